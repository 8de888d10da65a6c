#!/usr/bin/python3
# Reference moments of the term evaluators for the logterms tests:
# mpmath.quad (30 digits) of x^k times the integrand, with every logarithm the
# principal value at lo continued along the interval.  Along a straight path
# z(x) that misses 0 the argument changes by less than pi, so the continued
# logarithm is Log z(lo) + Log(z(x)/z(lo)).
# Writes terms_values.inc beside this script: rows
#   {"code", Re p1, Im p1, Re p2, Im p2, Re p3, Im p3, Re p4, Im p4, lo, hi, k, Re A, Im A, S}
# with S = int |x^k f(x)| dx, the scale against which cancellation in a
# moment is judged (a moment can be far smaller than its integrand).
import os

import mpmath as mp

mp.mp.dps = 30
R = 4  # highest order


def clog(z, zlo):
    return mp.log(zlo) + mp.log(z / zlo)


def integrand(code, p1, p2, p3, p4, lo):
    if code.startswith("W"):  # the second closed form's operand table
        code = code[1:]
    z1 = lambda x: p1 + p2 * x
    z3 = lambda x: p3 + p4 * x
    if code == "Q":
        # z(lo) = 0 only on a ray from 0, along which the argument is constant.
        anchor = z1(lo) if z1(lo) != 0 else z1(lo + 1)
        return lambda x: clog(z1(x), anchor) if z1(x) != 0 else mp.mpf(0)
    if code == "R":
        return lambda x: 1 / z1(x)
    if code == "I":
        return lambda x: clog(z1(x), z1(lo)) / z3(x)
    if code == "L":
        return lambda x: clog(z1(x), z1(lo)) * clog(z3(x), z3(lo))
    if code == "T":
        return lambda x: (1 - x) / (z1(x) * z3(x))
    # Logarithms of ratios, continued as the sum of their straight factors.
    lw = lambda x: mp.log(z1(lo) / z3(lo)) + mp.log(z1(x) / z1(lo)) - mp.log(z3(x) / z3(lo))
    s = lambda x: z3(x) - z1(x)
    l1w = lambda x: mp.log(s(lo) / z3(lo)) + mp.log(s(x) / s(lo)) - mp.log(z3(x) / z3(lo))
    if code == "M":
        return lw
    if code == "X":  # log w log(1 - w)
        return lambda x: lw(x) * l1w(x)
    if code == "Y":  # log^2(-1/w)
        return lambda x: (mp.log(-z3(lo) / z1(lo)) + mp.log(z3(x) / z3(lo)) - mp.log(z1(x) / z1(lo))) ** 2
    raise ValueError(code)


# (code, p1, p2, p3, p4, lo, hi, what)
cases = []
for code in ("Q", "R"):
    cases += [
        (code, 0.3 + 0.2j, 1.1 - 0.4j, 0, 0, 0.1, 0.9, "closed form"),
        (code, -1 - 0.5j, 1j, 0, 0, 0.0, 1.0, "closed form, crosses the cut upwards"),
        (code, -1 + 0.5j, -0.3 - 1j, 0, 0, 0.0, 1.0, "closed form, crosses the cut downwards"),
        (code, 1 - 1j, -3 + 2j, 0, 0, 0.2, 0.95, "closed form, crossing inside [0.2, 0.95]"),
        (code, 0.01 + 0.02j, 1, 0, 0, 0.0, 1.0, "closed form, steep"),
        (code, 1, 0.05, 0, 0, 0.0, 1.0, "series, 11 terms"),
        (code, 1, 0.1, 0, 0, 0.0, 1.0, "series at the threshold"),
        (code, 3 + 1j, 0.2 - 0.1j, 0, 0, 0.3, 0.8, "series on [0.3, 0.8]"),
        (code, -1 - 0.05j, 0.1j, 0, 0, 0.0, 1.0, "series, z crosses the cut"),
        (code, -1 + 0.02j, -0.05j, 0, 0, 0.0, 1.0, "series, z crosses the cut downwards"),
        (code, 0, 1 + 0.5j, 0, 0, 0.2, 1.0, "p1 zero"),
        (code, 0, -1 + 0.5j, 0, 0, -1.0, -0.2, "p1 zero, negative interval"),
    ]
cases.append(("Q", 0, 1 + 0.5j, 0, 0, 0.0, 1.0, "p1 zero, from 0"))
# The closed forms of sub-code T give orders 0 to 2 only.
cases += [
    ("T", 0.3 + 0.2j, 1.1 - 0.4j, 2 + 0.5j, 0.7 + 0.3j, 0.1, 0.9, "partial fractions"),
    ("T", -1 - 0.5j, 1j, 0.5 + 1j, -1 + 0.2j, 0.0, 1.0, "partial fractions, z1 crosses the cut"),
    ("T", 1 + 0.3j, -2 - 0.1j, -1 + 0.4j, 0.2 - 0.9j, 0.0, 1.0, "partial fractions, z3 crosses the cut"),
    ("T", -1 - 0.5j, 1j, -1 - 0.5j, 1j, 0.0, 1.0, "equal functions, crossing"),
    ("T", 1 - 1j, -3 + 2j, -2 + 2j, 6 - 4j, 0.2, 0.95, "proportional functions"),
    ("T", 1, 0.05 + 0.02j, 0.3 + 0.2j, 1.1 - 0.4j, 0.0, 1.0, "series in w1"),
    ("T", 2 - 1j, 0, -1 - 0.5j, 1j, 0.0, 1.0, "series in w1, constant z1, z3 crosses the cut"),
    ("T", -1 - 0.5j, 1j, 1, -0.1, 0.0, 1.0, "series in w3 at the threshold, z1 crosses the cut"),
    ("T", 0.5 + 1j, -1 + 0.2j, 3 + 1j, 0.2 - 0.1j, 0.3, 0.8, "series in w3"),
]
# zeta = -(p4/D) z1 = 2 - 0.5i + i x crosses the dilogarithm's cut at x = 0.5.
zeta_p2 = 1j / (2 - 0.5j)
cases += [
    ("I", 0.3 + 0.2j, 1.1 - 0.4j, 2 + 0.5j, 0.7 + 0.3j, 0.1, 0.9, "dilogarithm form"),
    ("I", -1 - 0.5j, 1j, 0.5 + 1j, -1 + 0.2j, 0.0, 1.0, "dilogarithm form, z1 crosses the cut"),
    ("I", 1 + 0.3j, -2 - 0.1j, -1 + 0.4j, 0.2 - 0.9j, 0.0, 1.0, "dilogarithm form, z3 crosses the cut"),
    ("I", 1, zeta_p2, -0.5 - 1j, 1, 0.0, 1.0, "dilogarithm form, zeta crosses beyond 1"),
    ("I", 1 - 1j, -3 + 2j, -2 + 2j, 6 - 4j, 0.2, 0.95, "proportional functions, z1 crosses the cut"),
    ("I", 1, 0.05 + 0.02j, 0.3 + 0.2j, 1.1 - 0.4j, 0.0, 1.0, "series in w1"),
    ("I", -1 - 0.05j, 0.1j, 0.5 + 1j, -1 + 0.2j, 0.0, 1.0, "series in w1, z1 crosses the cut"),
    ("I", -1 + 0.02j, -0.05j, 2 + 0.5j, 0.7 + 0.3j, 0.0, 1.0, "series in w1, z1 crosses the cut downwards"),
    ("I", 2 - 1j, 0, -1 - 0.5j, 1j, 0.0, 1.0, "series in w1, constant z1"),
    ("I", -1 - 0.5j, 1j, 1, -0.1, 0.0, 1.0, "series in w3 at the threshold, z1 crosses the cut"),
    ("I", 0.5 + 1j, -1 + 0.2j, 3 + 1j, 0.2 - 0.1j, 0.3, 0.8, "series in w3"),
]
cases += [
    ("L", 0.3 + 0.2j, 1.1 - 0.4j, 2 + 0.5j, 0.7 + 0.3j, 0.1, 0.9, "dilogarithm form"),
    ("L", -1 - 0.5j, 1j, 0.5 + 1j, -1 + 0.2j, 0.0, 1.0, "dilogarithm form, z1 crosses the cut"),
    ("L", 1 + 0.3j, -2 - 0.1j, -1 + 0.4j, 0.2 - 0.9j, 0.0, 1.0, "dilogarithm form, z3 crosses the cut"),
    ("L", 1, zeta_p2, -0.5 - 1j, 1, 0.0, 1.0, "dilogarithm form, zeta crosses beyond 1"),
    ("L", 1 - 1j, -3 + 2j, -2 + 2j, 6 - 4j, 0.2, 0.95, "proportional functions, both cross the cut"),
    ("L", -1 - 0.5j, 1j, -1 - 0.5j, 1j, 0.0, 1.0, "equal functions, crossing"),
    ("L", 1, 0.05 + 0.02j, 0.3 + 0.2j, 1.1 - 0.4j, 0.0, 1.0, "series in w1"),
    ("L", -1 - 0.05j, 0.1j, 0.5 + 1j, -1 + 0.2j, 0.0, 1.0, "series in w1, z1 crosses the cut"),
    ("L", -1 + 0.02j, -0.05j, 2 + 0.5j, 0.7 + 0.3j, 0.0, 1.0, "series in w1, z1 crosses the cut downwards"),
    ("L", 0.5 + 1j, -1 + 0.2j, -1 - 0.0005j, 0.001j, 0.0, 1.0, "series in w3, z3 crosses the cut at 0.5"),
    ("L", -1 - 0.5j, 1j, 3 + 1j, 0.2 - 0.1j, 0.3, 0.8, "series in w3, z1 crosses the cut"),
]

cases += [
    ("M", 0.3 + 0.2j, 1.1 - 0.4j, 2 + 0.5j, 0.7 + 0.3j, 0.1, 0.9, "log ratio"),
    ("M", -1 - 0.5j, 1j, 0.5 + 1j, -1 + 0.2j, 0.0, 1.0, "log ratio, z1 crosses the cut"),
    ("M", 1 + 0.3j, -2 - 0.1j, -1 + 0.4j, 0.2 - 0.9j, 0.0, 1.0, "log ratio, z3 crosses the cut"),
    ("M", -1 - 0.5j, 1j, 1, 0.5, 0.0, 1.0, "log ratio, the ratio crosses the cut"),
    ("M", 1, 0.05, 3 + 1j, 0.2 - 0.1j, 0.3, 0.8, "log ratio, both series"),
    ("X", 0.9 + 0.1j, 0.05, 1, 0.02, 0.0, 1.0, "log w log(1 - w), w near 1"),
    ("X", -1 - 0.2j, 0.4j, 1, 0, 0.0, 1.0, "log w log(1 - w), w crosses the cut at 0.5"),
    ("Y", 3 + 1j, 0.2, 1, 0.05, 0.0, 1.0, "log^2(-1/w), |w| about 3"),
    ("Y", 1, 0.5 - 1j, 0.4 + 0.1j, -0.3j, 0.0, 1.0, "log^2(-1/w), -1/w crosses the cut"),
]
# The second closed form's cases: one operand set and its variants
# p4 = p2, D = 0, p4 = 0, p2 = 0, p2 = p4 = 0; then two crossings.
w1, w2, w3, w4 = 0.8 + 0.3j, 0.5 - 0.2j, 1.1 + 0.4j, -0.3 + 0.25j
w_variants = [
    (w1, w2, w3, w4, "general"),
    (w1, w2, w3, w2, "p4 = p2"),
    (w1, w2, w1 * w4 / w2, w4, "D = 0"),
    (w1, w2, w3, 0, "p4 = 0"),
    (w1, 0, w3, w4, "p2 = 0"),
    (w1, 0, w3, 0, "p2 = p4 = 0"),
]
for code in ("WT", "WI", "WL"):
    cases += [(code, a, b, c, d, 0.1, 0.7, what) for a, b, c, d, what in w_variants]

# Dilogarithm of a ratio.  For the continued Li2(w(x)) the moments are
# Li2(w(lo)) m_k - int_lo^hi log(1 - w(t)) w'(t)/w(t) (hi^n - t^n)/n dt, the
# logarithm continued as above: no cut finder and no reflection formula.
P_cases = [
    (0.3 + 0.2j, 1.1 - 0.4j, 2 + 0.5j, 0.7 + 0.3j, 0.1, 0.9, "closed form, general"),
    (4 - 0.5j, -2 + 1j, 1, 0.5, 0.0, 1.0, "closed form, w crosses beyond 1 at 0.5"),
    (0.5 + 0.5j, 1, 2, 1, 0.0, 1.0, "closed form, constant difference"),
    (0.5 + 0.5j, 1, 2, 0, 0.0, 1.0, "constant denominator"),
    (0.5 + 0.5j, 0, 2, 1, 0.0, 1.0, "constant numerator"),
    (0.2 + 0.04j, 0.005 + 0.0023j, 1.4 + 0.214j, 0.05 - 0.12j, 0.0, 1.0, "pieces, small w"),
    (2.5 - 0.5j, 1j, 1, 0, 0.0, 1.0, "pieces, w crosses beyond 1 at 0.5"),
    (3 + 1j, 0.2, 1, 0.05, 0.0, 1.0, "pieces, |w| about 3"),
    (0.9 + 0.1j, 0.05, 1, 0.02, 0.0, 1.0, "pieces, w near 1"),
    (1.3 - 0.2j, 0.05j, 1, 0.03, 0.0, 1.0, "pieces, w near 1 outside the disc"),
    (0.1, 2 + 0.3j, 1, 0.05, 0.0, 1.0, "pieces, w from 0.1 to 2 through every region"),
    (-0.5 + 0.3j, 0.05, 1, 0.04 - 0.02j, 0.2, 0.9, "pieces, w near -0.5"),
    # w crosses beyond 1 (upwards at 0.482) and then the negative real axis
    # (at 0.587): the jump's log w is continued from the first crossing.
    (0.24841508407696311 - 0.03033167465593746j, -0.36356146490186264 + 0.050221703860317359j,
     0.47401578853636345 - 0.017911844933085456j, -0.94383477511764413 + 0.033871548275803326j, 0.0, 1.0,
     "closed form, w beyond 1, then negative"),
    (1, -0.05634931195277571 + 0.07552920026217176j, 1.1466130011505735 + 0.04519613573551708j,
     -4.80472791359587 - 0.2772454422317465j, 0.0, 1.0, "pieces, w beyond 1 at 0.145, then negative at 0.823"),
    # w crosses beyond 1 and comes back: continued between the crossings.
    (-0.41684940369714885 + 3.4815877816013137j, -0.17082421744464935 + 0.09857936412718227j,
     -0.3658749645167665 + 2.899153433398985j, 0.7334713806325632 - 5.830724766668326j, 0.1, 0.6,
     "pieces, w beyond 1 at 0.146 and back at 0.484"),
]

P_cases = [(a, b, c, d, 0.1, 0.7, "second closed form, " + what, "WP") for a, b, c, d, what in w_variants] + [
    # Log(p3 - p1) - Log b is off the principal Log((p3 - p1)/b) by 2 pi i.
    (0.9 - 0.5j - (-1 + 0.1j), 0.3 - 0.1j, 0.9 - 0.5j, 0.3 - 0.1j, 0.05, 0.25, "second closed form, p4 = p2 across the cut", "WP"),
    # a/b crosses the real axis near 1.0043, beyond 1, downwards.
    (1.1816 - 0.15j, 0, 1.0841 - 0.2101j, 0.397 + 0.261j, 0.1, 0.9, "second closed form, p2 = 0 across the cut", "WP"),
] + [c + ("P",) for c in P_cases]

rows = []
for p1, p2, p3, p4, lo, hi, what, code in P_cases:
    p1, p2, p3, p4 = [mp.mpc(v) for v in (p1, p2, p3, p4)]
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    P = lambda x: p1 + p2 * x
    Q = lambda x: p3 + p4 * x
    S = lambda x: Q(x) - P(x)
    lam = lambda t: mp.log(S(lo) / Q(lo)) + mp.log(S(t) / S(lo)) - mp.log(Q(t) / Q(lo))
    g = lambda t: lam(t) * (p2 / P(t) - p4 / Q(t))
    pts = mp.linspace(lo, hi, 9)
    # A denominator vanishing within 1e-2 of the interval: its real part
    # (and 1e-3 either side) as breakpoints, or the quadrature misses the
    # near pole of the derivative (0.2 off on the row that needs them).
    if p4 != 0:
        xq = -p3 / p4
        if lo < xq.real < hi and abs(xq.imag) < 1e-2:
            pts = sorted(set(pts) | {xq.real - mp.mpf(1e-3), xq.real, xq.real + mp.mpf(1e-3)})
    w0 = mp.polylog(2, P(lo) / Q(lo))
    for k in range(R + 1):
        n = k + 1
        v = w0 * (hi**n - lo**n) / n - mp.quad(lambda t: g(t) * (hi**n - t**n) / n, pts)
        scale = max(mp.quad(lambda x: abs(x**k * mp.polylog(2, P(x) / Q(x))), pts), abs(v))
        parts = []
        for c in (p1, p2, p3, p4):
            c = complex(c)
            parts += [repr(c.real), repr(c.imag)]
        rows.append('{"%s", %s, %r, %r, %d, %s, %s, %s},  // %s' % (
            code, ", ".join(parts), float(lo), float(hi), k, mp.nstr(v.real, 20), mp.nstr(v.imag, 20), mp.nstr(scale, 6),
            what))

for code, p1, p2, p3, p4, lo, hi, what in cases:
    P = [mp.mpc(v) for v in (p1, p2, p3, p4)]
    f = integrand(code, *P, mp.mpf(lo))
    pts = mp.linspace(mp.mpf(lo), mp.mpf(hi), 9)
    top = 2 if code.lstrip("W") in "TIL" and "series" not in what else R
    for k in range(top + 1):
        v = mp.quad(lambda x: x**k * f(x), pts)
        scale = mp.quad(lambda x: abs(x**k * f(x)), pts)
        nums = [complex(c) for c in (p1, p2, p3, p4)]
        parts = []
        for c in nums:
            parts += [repr(c.real), repr(c.imag)]
        rows.append('{"%s", %s, %r, %r, %d, %s, %s, %s},  // %s' % (
            code, ", ".join(parts), lo, hi, k, mp.nstr(v.real, 20), mp.nstr(v.imag, 20), mp.nstr(scale, 6), what))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terms_values.inc")
with open(out, "w") as fh:
    fh.write("// Written by terms.py: {code, p1, p2, p3, p4 (re, im), lo, hi, k, Re A, Im A, int |x^k f|} (mpmath.quad, 30 digits).\n")
    for row in rows:
        fh.write(row + "\n")
print(len(rows), "rows")
