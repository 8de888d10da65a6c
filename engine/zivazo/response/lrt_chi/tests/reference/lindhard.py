#!/usr/bin/python3
"""Reference numbers of the Lindhard check of lrt_chi/tests/chitet_test.cpp.

One band eps = k^2 (Ry, k in 1/bohr) on the fcc lattice with A = 2 pi bohr,
so that reciprocal vectors in units of 2 pi / A are in 1/bohr:
b1 = (-1, 1, 1), b2 = (1, -1, 1), b3 = (1, 1, -1); zone volume 4.
Fermi level 1/12 Ry (k_F = 1/(2 sqrt 3)), q = (m/24) b1, m = 2, 4, 6, so
x = q / (2 k_F) = 0.25, 0.5, 0.75.  Values per unit zone share, both spins
(the file's spin factor 2 / nspin with nspin = 1).

Independent of the closed form, the static susceptibility is integrated
here numerically with scipy from its definition
    chi0(q) = 2 / V_BZ  int d^3k [f(k) - f(k+q)] / (eps(k+q) - eps(k)),
and the double-delta sum from
    2 / V_BZ  int d^3k delta(eps(k) - E_F) delta(eps(k+q) - E_F) = pi / (q V_BZ).
"""
import numpy as np
from scipy import integrate

V_BZ = 4.0
kF = 1.0 / (2.0 * np.sqrt(3.0))
N = 4.0 * np.pi * kF / V_BZ  # both spins: 2 * d/dE [(4/3) pi k^3] / V_BZ at k_F

def lindhard(x):
    return N * (0.5 + (1 - x * x) / (4 * x) * np.log(abs((1 + x) / (1 - x))))

def chi_numeric(q):
    # Occupied k inside the sphere: the pair (k, k+q) adds 1/(eps(k+q)-eps(k))
    # where k+q is empty, and the mirror region gives the same again; the
    # principal value is taken by scipy's 'cauchy' weight in k.q.
    # In spherical coordinates about q: eps(k+q) - eps(k) = 2 k q c + q^2.
    def inner(k):
        # int_{-1}^{1} dc theta(|k+q| > kF) / (2kqc + q^2), both signs of
        # the occupied/empty roles combined into one principal value.
        f = lambda c: 1.0 / (2 * k * q * c + q * q)
        cmin = (kF * kF - k * k - q * q) / (2 * k * q)  # |k+q| = kF
        lo = max(-1.0, min(1.0, cmin))
        val, _ = integrate.quad(f, lo, 1.0, limit=200)
        return val
    val, _ = integrate.quad(lambda k: 2 * np.pi * k * k * inner(k), 0.0, kF, limit=200)
    # the region k empty, k+q occupied gives the same by k -> -(k+q).
    return 2.0 / V_BZ * 2.0 * val

if __name__ == "__main__":
    print("N(E_F) = %.10f" % N)
    b1 = np.array([-1.0, 1.0, 1.0])
    for m in (2, 4, 6):
        q = m / 24.0 * np.linalg.norm(b1)
        x = q / (2 * kF)
        print("m=%d x=%.4f chi0=%.10f numeric=%.10f double_delta=%.10f" %
              (m, x, lindhard(x), chi_numeric(q), np.pi / (q * V_BZ)))
