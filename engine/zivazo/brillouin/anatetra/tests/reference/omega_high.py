#!/usr/bin/python3
"""High-order resolvent moments over the unit triangle,
   Omega(n, m) = int_T x^n y^m / (z1 + z2 x + z3 y) dx dy,
at 30 digits with mpmath: the inner integral in y by quadrature of the
exact integrand, the outer in x likewise (split where z1 + z2 x + z3 y
comes nearest zero).  Prints rows for omega_high_values.inc:
  {'R', {z1r, z1i, z2r, z2i, z3r, z3i}, n, m, re, im},"""
from mpmath import mp, mpc, quad

mp.dps = 30

SETS = [
    # slopes 0.2 of z1: the closed form's reduction lost everything here
    ((1, 0), (0.2, 0.05), (-0.15, 0.12)),
    # slopes 0.5 and 0.6 of z1, complex
    ((0.5, -0.3), (0.3, 0.1), (-0.2, 0.35)),
    # z1 + z2 x vanishes near x = 1, small z3
    ((1, 0.01), (-1, 0), (0.05, 0.02)),
    # larger slope in x than in y
    ((0.3, 0.2), (1.1, -0.4), (0.25, 0.1)),
]
ORDERS = [(0, 0), (3, 11), (14, 14), (15, 15), (15, 0), (0, 15)]


def omega(z1, z2, z3, n, m):
    def inner(x):
        return quad(lambda y: y**m / (z1 + z2 * x + z3 * y), [0, (1 - x) / 2, 1 - x])
    return quad(lambda x: x**n * inner(x), [0, 0.5, 0.9, 1])


for a, b, c in SETS:
    z1, z2, z3 = mpc(*a), mpc(*b), mpc(*c)
    for n, m in ORDERS:
        v = omega(z1, z2, z3, n, m)
        print("{'R', {%s, %s, %s, %s, %s, %s}, %d, %d, %s, %s}," % (a[0], a[1], b[0], b[1], c[0], c[1], n, m,
                                                                mp.nstr(v.real, 20), mp.nstr(v.imag, 20)))
