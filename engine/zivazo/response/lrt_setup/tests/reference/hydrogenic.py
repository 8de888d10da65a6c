#!/usr/bin/python3
"""Reference numbers of lrt_setup/tests/delrad_test.cpp (mpmath, 30 digits).

Rydberg units, c = 274.072.  A point nucleus of charge Z, -rV = 2Z, changed
by dZ: dV = -2 dZ / r.
- Non-relativistic 1s: E = -Z^2, so dE/dZ = -2Z; R = 2 Z^(3/2) exp(-Z r),
  dR/dZ = (3/(2Z) - r) R (checked here by numerical differentiation).
- Dirac 1s1/2 (Sommerfeld): E = (c^2/2) (sqrt(1 - (2Z/c)^2) - 1),
  dE/dZ = -2Z / sqrt(1 - (2Z/c)^2).
"""
from mpmath import mp, mpf, sqrt, exp, diff

mp.dps = 30
c = mpf("274.072")

def E_dirac(Z):
    return c * c / 2 * (sqrt(1 - (2 * Z / c) ** 2) - 1)

def R(Z, r):
    return 2 * Z ** mpf(1.5) * exp(-Z * r)

if __name__ == "__main__":
    for Z in (mpf(1), mpf(30)):
        print("Z=%s  E_dirac=%s  dE/dZ dirac=%s  (closed form %s)  nonrel=%s" % (
            Z, mp.nstr(E_dirac(Z), 15), mp.nstr(diff(E_dirac, Z), 15),
            mp.nstr(-2 * Z / sqrt(1 - (2 * Z / c) ** 2), 15), -2 * Z))
    Z = mpf(1)
    for r in (mpf("0.5"), mpf(1), mpf(3)):
        print("r=%s dR/dZ=%s (3/(2Z)-r)R=%s" % (r, mp.nstr(diff(lambda z: R(z, r), Z), 15),
                                                 mp.nstr((3 / (2 * Z) - r) * R(Z, r), 15)))
