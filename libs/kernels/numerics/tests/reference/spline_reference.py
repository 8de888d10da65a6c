#!/usr/bin/python3
"""Reference values of cubic splines for spline_kernels_test.cpp.

Writes spline_reference.inc next to this script.  The splines are built
here independently of the C++ kernel: the second derivatives M(1..N) solve
the full N x N system (continuity of the first derivative at the inside
knots; not-a-knot: continuity of the third derivative at X(2) and X(N-1);
natural: M(1) = M(N) = 0) with mpmath at 40 digits, and the cubic of each
interval is evaluated from M.  The tensor-product grid fit applies the 1D
spline along dimension 1, then 2, then 3.

Knots, output points and the smooth test function
    f(x, y, z) = sin(1.3 x + 0.4) exp(-0.5 y) + 0.3 cos(2.1 x y) + 0.2 z^2 x
come from a fixed random seed; every number is written with 17 significant
digits, so the C++ doubles are the points that were evaluated.
"""
import os
import random

import mpmath as mp

mp.mp.dps = 40


def second_derivatives(x, f, not_a_knot):
    n = len(x)
    h = [x[i + 1] - x[i] for i in range(n - 1)]
    s = [(f[i + 1] - f[i]) / h[i] for i in range(n - 1)]
    a = mp.zeros(n, n)
    b = mp.zeros(n, 1)
    for i in range(1, n - 1):
        a[i, i - 1] = h[i - 1]
        a[i, i] = 2 * (h[i - 1] + h[i])
        a[i, i + 1] = h[i]
        b[i] = 6 * (s[i] - s[i - 1])
    if not_a_knot:
        # (M2 - M1)/h1 = (M3 - M2)/h2, and the same at the right end.
        a[0, 0] = -1 / h[0]
        a[0, 1] = 1 / h[0] + 1 / h[1]
        a[0, 2] = -1 / h[1]
        a[n - 1, n - 3] = -1 / h[n - 3]
        a[n - 1, n - 2] = 1 / h[n - 3] + 1 / h[n - 2]
        a[n - 1, n - 1] = -1 / h[n - 2]
    else:
        a[0, 0] = 1
        a[n - 1, n - 1] = 1
    m = mp.lu_solve(a, b)
    return [m[i] for i in range(n)]


def spline(x, f, at, not_a_knot=True):
    """Values, first and second derivatives at the points `at` (ascending knots)."""
    m = second_derivatives(x, f, not_a_knot)
    out = []
    for t in at:
        i = 0
        while i < len(x) - 2 and t > x[i + 1]:
            i += 1
        h = x[i + 1] - x[i]
        u, v = x[i + 1] - t, t - x[i]
        val = (m[i] * u ** 3 + m[i + 1] * v ** 3) / (6 * h) + (f[i] / h - m[i] * h / 6) * u + (f[i + 1] / h - m[i + 1] * h / 6) * v
        d1 = (-m[i] * u ** 2 + m[i + 1] * v ** 2) / (2 * h) - (f[i] / h - m[i] * h / 6) + (f[i + 1] / h - m[i + 1] * h / 6)
        d2 = (m[i] * u + m[i + 1] * v) / h
        out.append((val, d1, d2))
    return out


def resample(x, f, at):
    """1D resampling of values given in any order of x (descending allowed)."""
    pairs = sorted(zip(x, f))
    order = sorted(range(len(at)), key=lambda k: at[k])
    values = spline([p[0] for p in pairs], [p[1] for p in pairs], [at[k] for k in order])
    result = [None] * len(at)
    for k, v in zip(order, values):
        result[k] = v[0]
    return result


def func(x, y=0, z=0):
    x, y, z = mp.mpf(x), mp.mpf(y), mp.mpf(z)
    return mp.sin(mp.mpf('1.3') * x + mp.mpf('0.4')) * mp.exp(-y / 2) + mp.mpf('0.3') * mp.cos(mp.mpf('2.1') * x * y) + mp.mpf('0.2') * z * z * x


def text(v):
    return mp.nstr(mp.mpf(v), 17, min_fixed=-30, max_fixed=30) if v != 0 else "0.0"


def knots(rng, n, lo, hi):
    """n knots from lo to hi with random spacing, as doubles."""
    steps = [rng.uniform(0.5, 1.5) for _ in range(n - 1)]
    total = sum(steps)
    xs = [lo]
    for s in steps[:-1]:
        xs.append(xs[-1] + (hi - lo) * s / total)
    xs.append(hi)
    return [float(v) for v in xs]


def inside(rng, n, lo, hi):
    return sorted(float(rng.uniform(lo, hi)) for _ in range(n))


def array(name, values):
    return "const std::vector<double> %s = {%s};\n" % (name, ", ".join(text(v) for v in values))


def main():
    rng = random.Random(20240611)
    out = ["// Written by spline_reference.py; do not edit.\n"]

    # 1D: both end conditions with derivatives.
    x = knots(rng, 9, -1.0, 2.5)
    at = inside(rng, 15, -1.0, 2.5)
    f = [func(v) for v in x]
    out.append(array("kKnots1D", x))
    out.append(array("kPoints1D", at))
    for name, nak in (("NotAKnot", True), ("Natural", False)):
        res = spline([mp.mpf(v) for v in x], f, [mp.mpf(v) for v in at], nak)
        out.append(array("kValues1D" + name, [r[0] for r in res]))
        out.append(array("kFirst1D" + name, [r[1] for r in res]))
        out.append(array("kSecond1D" + name, [r[2] for r in res]))

    # 2D: 7 x 5 onto 9 x 8, the second coordinate descending.
    xi, yi = knots(rng, 7, 0.0, 2.0), knots(rng, 5, 0.0, 1.5)[::-1]
    xo, yo = inside(rng, 9, 0.0, 2.0), inside(rng, 8, 0.0, 1.5)
    fin = [func(xi[i], yi[j]) for j in range(len(yi)) for i in range(len(xi))]
    out.append(array("kIn2D", xi + yi))
    out.append(array("kOut2D", xo + yo))
    out.append(array("kValuesIn2D", fin))
    t1 = [[None] * len(yi) for _ in xo]
    for j in range(len(yi)):
        line = resample(xi, [fin[i + len(xi) * j] for i in range(len(xi))], xo)
        for i in range(len(xo)):
            t1[i][j] = line[i]
    fout = [None] * (len(xo) * len(yo))
    for i in range(len(xo)):
        line = resample(yi, t1[i], yo)
        for j in range(len(yo)):
            fout[i + len(xo) * j] = line[j]
    out.append(array("kValuesOut2D", fout))

    # 3D: 5 x 4 x 6 onto 6 x 5 x 7.
    xi, yi, zi = knots(rng, 5, 0.0, 1.0), knots(rng, 4, 0.0, 1.0), knots(rng, 6, -1.0, 1.0)
    xo, yo, zo = inside(rng, 6, 0.0, 1.0), inside(rng, 5, 0.0, 1.0), inside(rng, 7, -1.0, 1.0)
    n1, n2, n3 = len(xi), len(yi), len(zi)
    o1, o2, o3 = len(xo), len(yo), len(zo)
    fin = [func(xi[i], yi[j], zi[k]) for k in range(n3) for j in range(n2) for i in range(n1)]
    out.append(array("kIn3D", xi + yi + zi))
    out.append(array("kOut3D", xo + yo + zo))
    out.append(array("kValuesIn3D", fin))
    t1 = {}
    for k in range(n3):
        for j in range(n2):
            line = resample(xi, [fin[i + n1 * (j + n2 * k)] for i in range(n1)], xo)
            for i in range(o1):
                t1[i, j, k] = line[i]
    t2 = {}
    for i in range(o1):
        for k in range(n3):
            line = resample(yi, [t1[i, j, k] for j in range(n2)], yo)
            for j in range(o2):
                t2[i, j, k] = line[j]
    fout = [None] * (o1 * o2 * o3)
    for i in range(o1):
        for j in range(o2):
            line = resample(zi, [t2[i, j, k] for k in range(n3)], zo)
            for k in range(o3):
                fout[i + o1 * (j + o2 * k)] = line[k]
    out.append(array("kValuesOut3D", fout))

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spline_reference.inc")
    with open(path, "w") as handle:
        handle.write("".join(out))


if __name__ == "__main__":
    main()
