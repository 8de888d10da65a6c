#!/usr/bin/python3
# Reference moments over the unit triangle for omega_moments_test.cpp,
#   R: Omega(n, m) = int_T x^n y^m / (z1 + z2 x + z3 y),
#   L: Omega(n, m) = int_T x^n y^m log(z1 + z2 x + z3 y) (principal log),
# by scipy.integrate.dblquad of the real and imaginary parts (absolute and
# relative tolerance 1e-13).  Writes omega_values.inc beside this script:
# rows {'R' or 'L', Re z1, Im z1, Re z2, Im z2, Re z3, Im z3, n, m, Re, Im}.
import os

import cmath

from scipy.integrate import dblquad

cases = [
    (1 + 0.2j, 0.05 - 0.03j, 0.04 + 0.06j),     # double series
    (1 + 0.2j, 0.8 - 0.3j, 0.05 + 0.02j),       # series in z3
    (1 + 0.2j, 0.8 - 0.3j, 0.6 + 0.5j),         # general reduction
    (-0.3 + 0.1j, 1.2 + 0.2j, -0.9 + 0.4j),     # general, a and b cross the negative axis
    (0.7 - 0.4j, 1e-9, 0.9 + 0.3j),             # z2 negligible against z3
    (-0.5 + 0.05j, 0.3 - 0.6j, 1.1 - 0.2j),     # logarithms cross their cuts
]
# The logarithm's imaginary part keeps one sign over the triangle.
log_cases = [
    (1 + 0.2j, 0.05 - 0.03j, 0.04 + 0.06j),     # double series
    (1 + 0.2j, 0.8 - 0.1j, 0.05 + 0.02j),       # base term plus series in z3
    (1 + 0.2j, 0.8 - 0.1j, 0.6 + 0.5j),         # general reduction
    (-0.3 + 0.1j, 1.2 + 0.2j, -0.9 + 0.4j),     # general, the real part changes sign
    (0.7 - 0.4j, 1e-9, 0.9 + 0.3j),             # z2 negligible against z3
    (-0.5 - 0.05j, 0.3 - 0.6j, 1.1 - 0.2j),     # below the real axis
]
rows = []
for kind, z1, z2, z3 in [("R",) + c for c in cases] + [("L",) + c for c in log_cases]:
    for n, m in [(0, 0), (1, 0), (0, 1), (1, 1), (2, 1), (0, 3), (3, 2)]:
        if kind == "R":
            f = lambda y, x: x**n * y**m / (z1 + z2 * x + z3 * y)
        else:
            f = lambda y, x: x**n * y**m * cmath.log(z1 + z2 * x + z3 * y)
        re = dblquad(lambda y, x: f(y, x).real, 0, 1, 0, lambda x: 1 - x, epsabs=1e-13, epsrel=1e-13)[0]
        im = dblquad(lambda y, x: f(y, x).imag, 0, 1, 0, lambda x: 1 - x, epsabs=1e-13, epsrel=1e-13)[0]
        rows.append("{'%s', %r, %r, %r, %r, %r, %r, %d, %d, %.17g, %.17g}," % (
            kind, z1.real, z1.imag, complex(z2).real, complex(z2).imag, z3.real, z3.imag, n, m, re, im))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "omega_values.inc")
with open(out, "w") as fh:
    fh.write("// Written by omega.py (scipy dblquad, tolerances 1e-13).\n")
    fh.write("\n".join(rows) + "\n")
