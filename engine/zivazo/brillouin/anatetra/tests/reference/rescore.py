#!/usr/bin/python3
# Reference moments for resolvent_core_test.cpp: int over the reference
# tetrahedron of lambda_k / (u v), lambda = (1, x, y, z),
# u = A - D1 x - D2 y - D3 z, v = B - F1 x - F2 y - F3 z, by
# scipy.integrate.tplquad of real and imaginary parts (tolerances 1e-12).
# Writes rescore_values.inc beside this script: rows
#   {A, D1, D2, D3, B, F1, F2, F3 as (re, im) pairs, M0..M3 as (re, im)}.
import os

from scipy.integrate import tplquad

u0 = (0.5 + 0.4j, 1 + 0.2j, 0.3, -0.6)
v0 = (0.1 + 0.5j, -0.5, 0.7 + 0.1j, 0.25)
cases = [
    (u0, v0),                                                      # case 1
    ((1 + 0.5j, 0.05, 0.03j, -0.04), (2 - 1j, 0.1, -0.05, 0.08j)),  # series
    (u0, tuple((0.6 - 0.3j) * c for c in u0)),                     # v proportional to u: case 2
    ((0.5 + 0.4j, 0, 0.3, -0.6), v0),                              # u independent of x: case 5
    (u0, (0.1 + 0.5j, 0, 0.7 + 0.1j, 0.25)),                       # v independent of x: case 6
    ((0.5 + 0.4j, 0, 0.3 + 0.1j, -0.6), (0.1 + 0.5j, 0, 0.7, 0.25 - 0.05j)),  # planar: case 7
    ((0.5 + 0.4j, 0, 0.3 + 0.1j, -0.6), (0.1 + 0.5j, 0, 0, 0.25 - 0.05j)),    # planar: case 9
    ((0.5 + 0.4j, 0, 0, -0.6), (0.1 + 0.5j, 0, 0.7, 0.25 - 0.05j)),           # planar: case 10
    ((0.5 + 0.4j, 0, 0, -0.6), (0.1 + 0.5j, 0, 0, 0.25 - 0.05j)),             # planar: case 11
    ((0.5 + 0.4j, 0, 0.3 + 0.1j, -0.6), tuple((0.6 - 0.3j) * c for c in (0.5 + 0.4j, 0, 0.3 + 0.1j, -0.6))),  # case 8
]
rows = []
for (A, D1, D2, D3), (B, F1, F2, F3) in cases:
    vals = []
    for k in range(4):
        def f(z, y, x, part):
            lam = (1.0, x, y, z)[k]
            w = lam / ((A - D1 * x - D2 * y - D3 * z) * (B - F1 * x - F2 * y - F3 * z))
            return w.real if part == 0 else w.imag
        for part in (0, 1):
            r = tplquad(lambda z, y, x: f(z, y, x, part), 0, 1, lambda x: 0, lambda x: 1 - x,
                        lambda x, y: 0, lambda x, y: 1 - x - y, epsabs=1e-12, epsrel=1e-12)[0]
            vals.append(r)
    parts = []
    for c in (A, D1, D2, D3, B, F1, F2, F3):
        c = complex(c)
        parts += [repr(c.real), repr(c.imag)]
    rows.append("{%s, %s}," % (", ".join(parts), ", ".join("%.17g" % v for v in vals)))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rescore_values.inc")
with open(out, "w") as fh:
    fh.write("// Written by rescore.py (scipy tplquad, tolerances 1e-12).\n")
    fh.write("\n".join(rows) + "\n")
