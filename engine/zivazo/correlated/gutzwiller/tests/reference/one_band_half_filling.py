#!/usr/bin/python3
"""Reference numbers of the one-band shell at half filling.

With one orbital (two spin-orbitals) at n = 1/2 per spin the Gutzwiller
energy at fixed kinetic term e (per spin-orbital) is 2 e R + U d with
R = sqrt(8 d (1 - 2 d)); the double occupancy d minimises it.  Printed:
e, U, R, d to 15 digits, as kept in solver_test.cpp.

Brinkman-Rice: with e = 2 R eps_sigma (eps_sigma the kinetic energy per
spin of the free band) the minimum gives Z = R^2 = 1 - (U/Uc)^2 with
Uc = 16 |eps_sigma|; for a semicircle of half-width 1, eps_sigma = -2/(3 pi).
"""
from math import pi, sqrt

from scipy.optimize import brentq


def R(d):
    return sqrt(8.0 * d * (1.0 - 2.0 * d))


def optimum(e, U):
    # d/dd (2 e R + U d) = 2 e R'(d) + U, R' = (8 - 32 d) / (2 R)
    g = lambda d: 2.0 * e * (8.0 - 32.0 * d) / (2.0 * R(d)) + U
    d = brentq(g, 1e-14, 0.25 - 1e-15, xtol=1e-16, rtol=1e-15, maxiter=500)
    return R(d), d


for e, U in [(-1.0, 2.0), (-0.5, 3.0), (-1.0, 6.0), (-0.25, 0.4)]:
    r, d = optimum(e, U)
    print(f"{e} {U} {r:.15f} {d:.15f}")

eps = -2.0 / (3.0 * pi)
Uc = 16.0 * abs(eps)
print(f"Uc = {Uc:.15f}  Z(U=2) = {1.0 - (2.0 / Uc) ** 2:.15f}")
