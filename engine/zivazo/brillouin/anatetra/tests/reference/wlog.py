#!/usr/bin/python3
# Reference integrals over the unit triangle for log_triangle_test.cpp:
# int_T log L / D, int_T y log L / D and int_T x log L / D with
# L = z1 + z2 x + z3 y (principal logarithm) and D = z4 + z5 x + z6 y, by
# scipy.integrate.dblquad of real and imaginary parts (tolerances 1e-13).
# Writes wlog_values.inc beside this script: rows
#   {z1..z6 as (re, im) pairs, out0, out1, out2 as (re, im) pairs}.
import cmath
import os

from scipy.integrate import dblquad

cases = [
    (1 + 0.2j, 0.3 - 0.1j, 0.4 + 0.1j, 2 + 0.5j, 0.05, 0.08j),         # D nearly constant
    (1 + 0.2j, 0.02, 0.05j, 1 - 0.5j, 0.6 + 0.2j, -0.4 + 0.3j),        # L nearly constant
    (1 + 0.2j, 0.8 - 0.1j, 0, 1 - 0.5j, 0.6 + 0.2j, 0),                # neither depends on y
    (1 + 0.2j, 0.8 - 0.1j, 0.5 + 0.3j, 1 - 0.5j, 0.6 + 0.2j, 0),       # D independent of y
    (1 + 0.2j, 0.8 - 0.1j, 0, 1 - 0.5j, 0.6 + 0.2j, -0.4 + 0.3j),      # L independent of y
    (2 + 0.4j, 1 + 0.2j, 1.2 + 0.2j, 1 + 0.2j, 0.5 + 0.1j, 0.6 + 0.1j),  # L = 2 D
    (1 + 0.2j, 0.8 - 0.1j, 0.5 + 0.3j, 1 - 0.5j, 0.6 + 0.2j, -0.4 + 0.3j),  # general
    (-0.6 + 0.3j, 1.5 + 0.1j, 0.2 + 0.4j, 1.5 - 0.4j, -0.9 + 0.3j, 0.7 + 0.6j),  # general, Re L changes sign
    (1 + 0.2j, 0.8 - 0.1j, 0, 0.3 - 0.2j, 0.6 + 0.2j, -0.5 + 0.5j),    # L independent of y, Im D changes sign
]
# L and D with a common zero on the line x = 0 (at y = -2.5 + 0.3i) and on
# the line x = 1 (at y = 1.8 - 0.4i), outside the triangle: their resultant
# in y vanishes at an end of [0, 1].
for x0, y0 in ((0.0, -2.5 + 0.3j), (1.0, 1.8 - 0.4j)):
    a3, a2, d6, d5 = 0.6 + 0.05j, 0.9 - 0.1j, -0.7 + 0.2j, 1.1 + 0.3j
    cases.append((-a3 * y0 - a2 * x0, a2, a3, -d6 * y0 - d5 * x0, d5, d6))
# A face of a tetrahedron with both y-slopes small (their product 9e-7 after
# the normalisation): neither is negligible.
cases.append((-0.62759142703114179 + 0.27341758574134567j, 1.3552373804601001, -0.00025923947898737199,
              5.4720862554724929 - 1.6617301850045296j, -10.050912517133375, 0.013427103954356312))
# A face whose D has a y-slope of 2e-6 of its constant: dropped.
cases.append((0.62265483888991169 + 0.0062360650448864321j, -1.8556370538343416, 0.64350956004176263,
              0.32450865339149176 + 0.15152001905639237j, -0.66837034152044683, 7.4272744487839659e-07))
rows = []
for c in cases:
    z1, z2, z3, z4, z5, z6 = [complex(v) for v in c]
    vals = []
    for w in (lambda x, y: 1, lambda x, y: y, lambda x, y: x):
        f = lambda y, x: w(x, y) * cmath.log(z1 + z2 * x + z3 * y) / (z4 + z5 * x + z6 * y)
        re = dblquad(lambda y, x: f(y, x).real, 0, 1, 0, lambda x: 1 - x, epsabs=1e-13, epsrel=1e-13)[0]
        im = dblquad(lambda y, x: f(y, x).imag, 0, 1, 0, lambda x: 1 - x, epsabs=1e-13, epsrel=1e-13)[0]
        vals += [re, im]
    parts = []
    for z in (z1, z2, z3, z4, z5, z6):
        parts += [repr(z.real), repr(z.imag)]
    rows.append("{%s, %s}," % (", ".join(parts), ", ".join("%.17g" % v for v in vals)))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wlog_values.inc")
with open(out, "w") as fh:
    fh.write("// Written by wlog.py (scipy dblquad, tolerances 1e-13).\n")
    fh.write("\n".join(rows) + "\n")
