#!/usr/bin/python3
"""Reference numbers of ftb_density_matrix_test.cpp: the density matrix of
the simple cubic s band e(k) = 2t (cos 2pi kx + cos 2pi ky + cos 2pi kz),
t = -0.125 Ry, every state of the full 5 x 5 x 5 mesh below 0 occupied by
two electrons (one spin channel), summed over the mesh:
D(R) = 2/N^3 sum over occupied k of exp(2 pi i k.R); on the site R = 0 and
to a nearest neighbour R = (1, 0, 0) (real: the mesh holds -k with k)."""
import numpy as np

t, N = -0.125, 5
k = np.arange(N) / N
kx, ky, kz = np.meshgrid(k, k, k, indexing="ij")
e = 2 * t * (np.cos(2 * np.pi * kx) + np.cos(2 * np.pi * ky) + np.cos(2 * np.pi * kz))
occ = e < 0
w = 2.0 / N ** 3
print(f"occupied {occ.sum()}, D(0) = {w * occ.sum():.15f}, D(a) = {w * np.cos(2 * np.pi * kx)[occ].sum():.15f}")
print(f"band energy = {w * e[occ].sum():.15f}")
