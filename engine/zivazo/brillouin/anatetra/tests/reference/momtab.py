#!/usr/bin/python3
# Reference entries of the power-moment table for moment_table_test.cpp:
# T(n, m) = int_x0^x1 x^n (A + B x)^(-m) dx by mpmath.quad at 30 digits.
# Writes momtab_values.inc beside this script: C++ rows
#   {Re A, Im A, Re B, Im B, x0, x1, n, m, Re T, Im T}.
import os

import mpmath as mp

mp.mp.dps = 30
cases = [
    (1 + 0.5j, 2 - 1j, 0, 1),      # |B/A| = 2: the exact antiderivative
    (1 + 0.5j, 0.3 - 0.4j, 0, 1),  # |B/A| = 0.447: the binomial series
    (1 + 0.5j, 0.78 + 0.2j, 0, 1),  # |B/A| = 0.72, just beyond the switch
    (-0.4 + 0.1j, 1, 0, 1),        # A + B x passes near 0 (Im 0.1)
    (2, 0, 0, 1),
    (1 + 0.5j, 2 - 1j, 0.25, 0.75),
]
rows = []
for A, B, x0, x1 in cases:
    for n, m in [(0, 1), (0, 2), (3, 2), (1, 3), (5, 4), (6, 2), (2, 6)]:
        v = mp.quad(lambda x: x**n * (mp.mpc(A) + mp.mpc(B) * x) ** (-m), mp.linspace(x0, x1, 9))
        rows.append("{%r, %r, %r, %r, %r, %r, %d, %d, %s, %s}," % (
            complex(A).real, complex(A).imag, complex(B).real, complex(B).imag, float(x0), float(x1), n, m,
            mp.nstr(v.real, 20), mp.nstr(v.imag, 20)))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "momtab_values.inc")
with open(out, "w") as fh:
    fh.write("// Written by momtab.py (mpmath.quad, 30 digits).\n")
    fh.write("\n".join(rows) + "\n")

