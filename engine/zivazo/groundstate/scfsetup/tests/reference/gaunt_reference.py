#!/usr/bin/env python3
"""Exact Gaunt coefficients for gaunt_tables_test.cpp.

The set-up table holds G(l; L1, L2) = integral of conj(Y_l1m1) Y_l2m2 Y_l(m1-m2).
With conj(Y_lm) = (-1)^m Y_l-m this is (-1)^m1 * gaunt(l1, l2, l, -m1, m2, m1-m2)
in sympy's convention (integral of the product of three harmonics).
"""
from sympy import N
from sympy.physics.wigner import gaunt

cases = [(0, 0, 0, 0, 0), (1, 0, 1, 0, 2), (2, 1, 1, 0, 1), (2, -2, 2, 1, 4),
         (3, 2, 1, -1, 2), (4, 4, 4, -4, 8), (3, -3, 5, -2, 4), (6, 1, 4, -2, 6)]
for l1, m1, l2, m2, l in cases:
    v = (-1) ** m1 * gaunt(l1, l2, l, -m1, m2, m1 - m2)
    print(f"        {{{l1}, {m1}, {l2}, {m2}, {l}, {N(v, 17)}}},")
