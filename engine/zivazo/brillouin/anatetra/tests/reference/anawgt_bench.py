#!/usr/bin/python3
"""Reference moments of 1/((z1 - E1)(z2 - E2)) over a tetrahedron at 30
digits (mpmath; Debian's python3-mpmath), for sets that `bench/anatetra
--show N,M,...` prints, or for the inputs of a test table.

    anawgt_bench.py SHOW_FILE [--check]

The moments M(0) = int 1/(A B), M(1..3) = int lambda_k / (A B) over the
reference tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), times 6 V, with
A = z1 - E1(r), B = z2 - E2(r), E linear between the corners.  The corner
values are taken exactly as given (no merging of nearly equal corners).

The integral along z (lambda_3) is done in closed form: with
A = alpha + a z, B = beta + b z and D = a beta - b alpha,
  int dz / (A B)   = [log A - log B] / D,
  int z dz / (A B) = [-(alpha / a) log A + (beta / b) log B] / D,
where each logarithm is continuous along the segment because Im A and Im B
keep their signs on the tetrahedron (the principal branch serves).  The
remaining integral over the triangle 0 <= y <= 1 - x is a nested tanh-sinh
quadrature: in y between the points where Re A or Re B vanishes at either
end of the z segment (where the integrand varies on the scale of the
broadening), in x between the points where two of those lines, or one of
them and a side of the triangle, meet.  Each interval's level is refined
until two levels agree to 1e-20 of the sum's size.

--check also integrates with the corners renumbered (corner 2 last, so that
the closed-form direction is another edge) and prints the difference of the
two, mapped back: an estimate of the reference's own error.

Prints, per set, the reference moments (17 digits) and the largest
difference of each code's moments from them relative to the largest
reference moment.

Checked on constant values, V/(A B) (1, 1/4, 1/4, 1/4) to 6e-17 (the
rounding of the inputs), and on bench sets where the two codes agree
(to 1e-10 of the largest moment) the reference agrees with both to
that, and the renumbered integration with it to 1e-31.
The table of analytic_weights_test.cpp
(FacesWithAResultantFlatAlongYAgainstAnIndependentIntegration) came from
here.  A few minutes a set (faster with Debian's python3-gmpy2 beside
mpmath).
"""
import sys

from mpmath import mp, mpf, mpc, log, tanh, sinh, cosh, exp, pi

mp.dps = 30
TOL = mpf("1e-20")
MAX_LEVEL = 9


class TanhSinh:
    """Nodes and weights of the tanh-sinh rule on [-1, 1], level by level:
    level k has step 2^-k and adds the odd multiples of it.  Each node is
    kept with its distance to the nearer end (1 - |x|, computed without
    cancellation)."""

    def __init__(self, levels):
        self.levels = []
        for k in range(levels + 1):
            h = mpf(2) ** (-k)
            nodes = []
            j = 0 if k == 0 else 1
            step = 1 if k == 0 else 2
            while True:
                t = j * h
                u = pi / 2 * sinh(t)
                # 1 - tanh(u) = 2 / (exp(2u) + 1)
                gap = 2 / (exp(2 * u) + 1)
                w = h * (pi / 2) * cosh(t) / cosh(u) ** 2
                if gap < mpf(10) ** (-mp.dps - 5) or w < mpf(10) ** (-mp.dps - 10):
                    break
                nodes.append((gap, w, j == 0))
                j += step
            self.levels.append(nodes)


RULE = None


def integrate(f, a, b, n):
    """Tanh-sinh on [a, b] of a function returning a list of n values."""
    half = (b - a) / 2
    total = [mpc(0)] * n
    prev = None
    for k, nodes in enumerate(RULE.levels):
        add = [mpc(0)] * n
        for gap, w, centre in nodes:
            pts = [(a + half, 1)] if centre else [(a + half * gap, 1), (b - half * gap, 1)]
            for x, _ in pts:
                v = f(x)
                for i in range(n):
                    add[i] += w * v[i]
        # Level k halves the step: the earlier sum is halved, the new nodes added.
        total = [t / 2 + ad for t, ad in zip(total, add)] if k > 0 else add
        cur = [half * t for t in total]
        if prev is not None and k >= 3:
            size = max(abs(c) for c in cur)
            diff = max(abs(c - p) for c, p in zip(cur, prev))
            if diff <= TOL * max(size, mpf("1e-300")):
                return cur, diff
        prev = cur
    return cur, diff


def reference(volume, z1, e1, z2, e2):
    z1, z2 = mpc(z1), mpc(z2)
    e1 = [mpc(c) for c in e1]
    e2 = [mpc(c) for c in e2]
    # A = A0 - d1 x - d2 y - d3 z, B likewise.
    A0, B0 = z1 - e1[0], z2 - e2[0]
    dA = [e1[k] - e1[0] for k in (1, 2, 3)]
    dB = [e2[k] - e2[0] for k in (1, 2, 3)]
    a, b = -dA[2], -dB[2]
    small = mpf(10) ** (-mp.dps + 2)
    scale = max(abs(A0), max(abs(d) for d in dA), abs(B0), max(abs(d) for d in dB))

    def segment(x, y):
        Z = 1 - x - y
        al = A0 - dA[0] * x - dA[1] * y
        be = B0 - dB[0] * x - dB[1] * y
        aZ, bZ = al + a * Z, be + b * Z
        az, bz = abs(a) <= small * scale, abs(b) <= small * scale
        if az and bz:
            p = 1 / (al * be)
            return [p * Z, p * Z * Z / 2]
        if az or bz:
            # One factor constant along z: 1/(c (g + s z)).
            c, g, s, gZ = (al, be, b, bZ) if az else (be, al, a, aZ)
            L = log(gZ) - log(g)
            return [L / (c * s), (Z - (g / s) * L) / (c * s)]
        D = a * be - b * al
        if abs(D) <= small * abs(a * be):
            # B proportional to A along the segment: (a / b) / A^2.
            r = a / b
            i0 = r * (1 / al - 1 / aZ) / a
            i1 = r * ((log(aZ) - log(al)) / a + al / a * (1 / aZ - 1 / al)) / a
            return [i0, i1]
        LA, LB = log(aZ) - log(al), log(bZ) - log(be)
        return [(LA - LB) / D, (-(al / a) * LA + (be / b) * LB) / D]

    # Lines c0 + cx x + cy y on which Re A or Re B vanishes at z = 0 and at
    # z = 1 - x - y.
    lines = []
    for P0, d in ((A0, dA), (B0, dB)):
        lines.append((P0.real, -d[0].real, -d[1].real))
        lines.append(((P0 - d[2]).real, -(d[0] - d[2]).real, -(d[1] - d[2]).real))
    sides = [(mpf(0), mpf(0), mpf(1)), (mpf(-1), mpf(1), mpf(1))]  # y = 0, x + y = 1

    xs = {mpf(0), mpf(1)}
    allines = lines + sides
    for i in range(len(allines)):
        for j in range(i + 1, len(allines)):
            c0, cx, cy = allines[i]
            e0, ex, ey = allines[j]
            det = cx * ey - cy * ex
            if det != 0:
                x = (cy * e0 - c0 * ey) / det
                if 0 < x < 1:
                    xs.add(x)
    xs = sorted(xs)

    def inner(x):
        top = 1 - x
        ys = {mpf(0), top}
        for c0, cx, cy in lines:
            if cy != 0:
                y = -(c0 + cx * x) / cy
                if 0 < y < top:
                    ys.add(y)
        ys = sorted(ys)
        out = [mpc(0)] * 4
        for lo, hi in zip(ys[:-1], ys[1:]):
            def f(y):
                i0, i1 = segment(x, y)
                return [i0, x * i0, y * i0, i1]
            part, _ = integrate(f, lo, hi, 4)
            out = [o + p for o, p in zip(out, part)]
        return out

    m = [mpc(0)] * 4
    err = mpf(0)
    for lo, hi in zip(xs[:-1], xs[1:]):
        part, e = integrate(inner, lo, hi, 4)
        m = [o + p for o, p in zip(m, part)]
        err += e
    c = 6 * mpf(volume)
    return [c * v for v in m], c * err


def renumbered(volume, z1, e1, z2, e2):
    """The moments with corners taken in the order 1, 3, 4, 2 (the closed-form
    direction becomes the edge from corner 1 to corner 2), mapped back."""
    order = (0, 2, 3, 1)
    q, err = reference(volume, z1, [e1[o] for o in order], z2, [e2[o] for o in order])
    corner = [q[0] - q[1] - q[2] - q[3], q[1], q[2], q[3]]
    m = [q[0], 0, 0, 0]
    for c, o in enumerate(order):
        if o != 0:
            m[o] = corner[c]
    return m, err


def read_show(path):
    sets, cur = [], None

    def val(w):
        return complex(float.fromhex(w[1]), float.fromhex(w[2]))

    with open(path) as fh:
        for line in fh:
            w = line.split()
            if not w:
                continue
            if w[0] == "set":
                cur = {"set": int(w[1]), "e1": [0] * 4, "e2": [0] * 4, "closed": [0] * 4, "feynman": [0] * 4}
            elif w[0] in ("volume", "tol"):
                cur[w[0]] = float.fromhex(w[1])
            elif w[0] in ("z1", "z2"):
                cur[w[0]] = val(w)
            elif w[0] == "status":
                cur["status"] = int(w[1])
            elif w[0] == "end":
                sets.append(cur)
            else:
                name, idx = w[0].rstrip("]").split("[")
                cur[name][int(idx)] = val(w)
    return sets


def rel(m, ref):
    size = max(abs(r) for r in ref)
    return max(abs(mpc(x) - r) for x, r in zip(m, ref)) / size


def main():
    global RULE
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    check = "--check" in sys.argv[2:]
    RULE = TanhSinh(MAX_LEVEL)
    for s in read_show(sys.argv[1]):
        ref, err = reference(s["volume"], s["z1"], s["e1"], s["z2"], s["e2"])
        size = max(abs(r) for r in ref)
        line = (f"set {s['set']}: closed {mp.nstr(rel(s['closed'], ref), 3)} "
                f"feynman {mp.nstr(rel(s['feynman'], ref), 3)} (quadrature {mp.nstr(err / size, 2)}")
        if check:
            alt, _ = renumbered(s["volume"], s["z1"], s["e1"], s["z2"], s["e2"])
            line += f", renumbered {mp.nstr(rel(alt, ref), 2)}"
        print(line + ")")
        for k, r in enumerate(ref):
            print(f"  ref[{k}] {mp.nstr(r.real, 17)} {mp.nstr(r.imag, 17)}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
