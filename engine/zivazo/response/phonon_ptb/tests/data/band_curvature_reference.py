#!/usr/bin/python3
"""Reference for dynamical_band_terms_test.cpp: the curvature of the band
energy of a three-band insulator (bands 1 and 2 full) at two k-points,
from the eigenvalues of H(u, v) = H0 + u H1 + u^2/2 H2 + v V by central
differences.  E_uu is what the band terms give without screening, E_uu +
E_uv with the first-order potential V of an induced density handed in."""
import numpy as np


def herm(d, up):
    m = np.diag(np.array(d, dtype=complex))
    (a, b, c) = up
    m[0, 1], m[0, 2], m[1, 2] = a, b, c
    m[1, 0], m[2, 0], m[2, 1] = np.conj(a), np.conj(b), np.conj(c)
    return m


kpoints = [
    dict(w=0.25, e=[-0.8, -0.3, 0.6],
         h1=herm([0.2, -0.1, 0.05], [0.1 + 0.05j, 0.3 - 0.1j, 0.15 + 0.2j]),
         h2=herm([0.4, 0.3, 0.2], [0.1j, 0.05, -0.1]),
         v=herm([0.1, 0.0, -0.1], [0.05, -0.2 + 0.1j, 0.1 - 0.05j])),
    dict(w=0.75, e=[-0.6, -0.1, 0.9],
         h1=herm([-0.1, 0.2, 0.1], [0.2 - 0.1j, 0.1 + 0.25j, -0.3 + 0.1j]),
         h2=herm([0.1, 0.5, 0.3], [0.2, -0.1j, 0.05 + 0.05j]),
         v=herm([0.0, 0.2, 0.05], [-0.1j, 0.15, 0.2 + 0.1j])),
]


def energy(u, v):
    total = 0.0
    for k in kpoints:
        h = np.diag(np.array(k["e"], dtype=complex)) + u * k["h1"] + 0.5 * u * u * k["h2"] + v * k["v"]
        total += k["w"] * np.sum(np.linalg.eigvalsh(h)[:2])
    return total


h = 1e-4
euu = (energy(h, 0) - 2 * energy(0, 0) + energy(-h, 0)) / h**2
euv = (energy(h, h) - energy(h, -h) - energy(-h, h) + energy(-h, -h)) / (4 * h * h)
print(f"E_uu = {euu:.10f}")
print(f"E_uv = {euv:.10f}")
