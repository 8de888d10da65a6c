# Reference values of the spherical Bessel function j_l(x) used by the
# special-functions tests (frame/variables/tests/functions_table_test.cpp).
# Run with Debian's python3-mpmath: /usr/bin/python3 spherical_bessel.py
from mpmath import mp, sqrt, pi, besselj

mp.dps = 30


def sph_j(l, x):
    return sqrt(pi / (2 * x)) * besselj(l + mp.mpf(1) / 2, x)


for l, x in [(0, 1), (1, 2), (2, 3.5)]:
    print(l, x, mp.nstr(sph_j(l, mp.mpf(x)), 20))
