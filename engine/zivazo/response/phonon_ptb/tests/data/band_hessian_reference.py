#!/usr/bin/python3
"""Reference for dynamical_band_terms_test.cpp: the Hessian of the band
energy of a three-band insulator (bands 1 and 2 full) at two k-points with
two atoms, in Cartesian displacements i = 3 (atom - 1) + alpha (from 0):
H(u) = H0 + sum_i u_i H_i + 1/2 sum_ij u_i u_j H_ij, from the eigenvalues
by central differences.  The matrix elements are the closed forms below,
written out the same way in the test."""
import math

import numpy as np

E = [[-0.8, -0.3, 0.6], [-0.6, -0.1, 0.9]]
W = [0.25, 0.75]


def first(i, k):
    m = np.zeros((3, 3), dtype=complex)
    for r in range(3):
        m[r, r] = 0.25 * math.cos(0.5 * i + 1.9 * r + 0.3 * k)
        for c in range(r + 1, 3):
            m[r, c] = complex(0.3 * math.sin(1.3 * i + 0.7 * r + 1.1 * c + 2.1 * k),
                              0.2 * math.cos(0.9 * i + 1.7 * r - 0.4 * c + k))
            m[c, r] = np.conj(m[r, c])
    return m


def second(i, j, k):
    s, p = i + j, i * j
    m = np.zeros((3, 3), dtype=complex)
    for r in range(3):
        m[r, r] = 0.15 * math.cos(0.4 * s + 0.1 * p + 1.2 * r + k)
        for c in range(r + 1, 3):
            m[r, c] = complex(0.1 * math.sin(0.8 * s + 0.3 * p + 0.7 * r + 1.3 * c + k),
                              0.1 * math.cos(0.6 * s + 0.2 * p + r - 0.5 * c + 2 * k))
            m[c, r] = np.conj(m[r, c])
    return m


def energy(u):
    total = 0.0
    for k in range(2):
        h = np.diag(np.array(E[k], dtype=complex))
        for i in range(6):
            h = h + u[i] * first(i, k)
            for j in range(6):
                h = h + 0.5 * u[i] * u[j] * second(i, j, k)
        total += W[k] * np.sum(np.linalg.eigvalsh(h)[:2])
    return total


d = 1e-4
hess = np.zeros((6, 6))
for i in range(6):
    for j in range(6):
        def at(si, sj):
            u = np.zeros(6)
            u[i] += si * d
            u[j] += sj * d
            return energy(u)
        hess[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * d * d)
for row in hess:
    print("{" + ", ".join(f"{x:.9f}" for x in row) + "},")
