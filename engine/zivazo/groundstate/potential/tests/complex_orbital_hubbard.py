#!/usr/bin/python3
"""Reference levels of LdaU.ComplexOrbitalSeesNoSelfInteraction (lda_u_test.cpp).

One spin-up electron in psi = (|2> + i|1>)/sqrt 2 of a d shell with
F0, F2, F4 = 0.5, 0.6, 0.38 Ry.  The Hartree-Fock levels of the rotationally
invariant interaction <m1 m3|V|m2 m4> = sum_k 4 pi/(2k+1) F^k
<m1|Y_kq|m2> <m4|Y_kq|m3>, built here from sympy's Gaunt integrals:
  spin up, conj(psi):  <phi psi|V|phi psi> - <phi psi|V|psi phi>
  spin down, psi:      <psi psi|V|psi psi>
  spin up, psi:        0 (no self-interaction)
Run with /usr/bin/python3 (numpy, sympy).
"""
from sympy.physics.wigner import gaunt
import numpy as np

L = 2
F = {0: 0.5, 2: 0.6, 4: 0.38}
MS = range(-L, L + 1)


def ykq(a, k, q, b):
    """<l a|Y_kq|l b> = integral of conj(Y_la) Y_kq Y_lb."""
    return float((-1) ** a * gaunt(L, k, L, -a, q, b))


def u(m1, m3, m2, m4):
    return sum(4 * np.pi / (2 * k + 1) * f * ykq(m1, k, q, m2) * ykq(m4, k, q, m3)
               for k, f in F.items() for q in range(-k, k + 1))


def v(a, b, c, d):
    return sum(np.conj(a[m1]) * np.conj(b[m3]) * u(m1, m3, m2, m4) * c[m2] * d[m4]
               for m1 in MS for m2 in MS for m3 in MS for m4 in MS)


r = 1 / np.sqrt(2)
psi = {m: 0.0 for m in MS}
psi[1], psi[2] = 1j * r, r
phi = {m: np.conj(psi[m]) for m in MS}
print("spin up, conj(psi):", (v(phi, psi, phi, psi) - v(phi, psi, psi, phi)).real)
print("spin down, psi:    ", v(psi, psi, psi, psi).real)
print("spin up, psi:      ", abs(v(psi, psi, psi, psi) - v(psi, psi, psi, psi)))
