#!/usr/bin/env python3
"""The convention of fe_exchange.py, J_ij = -K_ij / 2, on a model.

An open chain of 11 sites (one orbital, hopping t = -1, on every site the
exchange field -(D/2) sigma_z, D = 1.5, 9 electrons, the Fermi level in a
gap).  Turning the fields of sites i and j by theta_i, theta_j (about y)
changes the band energy; its mixed derivative is K_ij, the quantity the
getjey sum gives.  The Green-function expression of Pajda et al., Phys. Rev.
B 64, 174402 (2001),

    J_ij = (1 / 4 pi) Im int^{E_F} Tr[Delta_i G^up_ij(E) Delta_j G^dn_ji(E)] dE,
    Delta = V_up - V_dn = -D,

integrated on a semicircle in the upper half plane, is the J of their
Heisenberg form H = -sum_{i != j} J_ij e_i.e_j (every pair counted twice).
The script prints both and exits with status 1 unless J_ij = -K_ij / 2 to
1e-6.
"""
import sys

import numpy as np

N, T, D, NEL = 11, -1.0, 1.5, 9
I, J = 0, 2


def hamiltonian(theta):
    h = np.zeros((2 * N, 2 * N), complex)
    for i in range(N - 1):
        for s in range(2):
            h[2 * i + s, 2 * (i + 1) + s] = h[2 * (i + 1) + s, 2 * i + s] = T
    for i in range(N):
        a = theta[i]
        h[2 * i:2 * i + 2, 2 * i:2 * i + 2] = -(D / 2) * np.array([[np.cos(a), np.sin(a)], [np.sin(a), -np.cos(a)]])
    return h


def band_energy(ti, tj):
    theta = np.zeros(N)
    theta[I] += ti
    theta[J] += tj
    return np.sort(np.linalg.eigvalsh(hamiltonian(theta)))[:NEL].sum()


h = 1e-3
K = (band_energy(h, h) - band_energy(h, -h) - band_energy(-h, h) + band_energy(-h, -h)) / (4 * h * h)

h0 = hamiltonian(np.zeros(N))
w = np.sort(np.linalg.eigvalsh(h0))
ef = 0.5 * (w[NEL - 1] + w[NEL])
up, dn = h0[0::2, 0::2], h0[1::2, 1::2]
emin = w[0] - 2.0
centre, radius = 0.5 * (emin + ef), 0.5 * (ef - emin)
x, wt = np.polynomial.legendre.leggauss(200)
total = 0.0
for phi, weight in zip(np.pi * (1 - x) / 2, wt):
    z = centre + radius * np.exp(1j * phi)
    dz = 1j * radius * np.exp(1j * phi) * (-np.pi / 2)
    g_up = np.linalg.inv(z * np.eye(N) - up)
    g_dn = np.linalg.inv(z * np.eye(N) - dn)
    total += weight * (-D) * g_up[I, J] * (-D) * g_dn[J, I] * dz
j_green = np.imag(total) / (4 * np.pi)
print(f"K_ij = {K:.9f}  -K_ij/2 = {-K / 2:.9f}  Green-function J_ij = {j_green:.9f}")
sys.exit(0 if abs(j_green + K / 2) < 1e-6 else 1)
