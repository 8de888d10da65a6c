#!/usr/bin/python3
"""The transport kernel of graphene's nearest-neighbour model with a constant
broadening, summed over the k-mesh of examples/tb-graphene/graphene.tra:

    K_xx(w) = sum_k w_k sum_nm |<n|dH/dk_x|m>|^2 A_n(k, w) A_m(k, w),
    A_n(k, w) = (G / pi) / ((w - e_n(k))^2 + G^2),

with w_k = 2 / N (two spins), energies in Ry measured from the Fermi level
(the Dirac point), k in 1/bohr and the velocity in Ry bohr.  Writes the
table that zivazo_tight_binding_runs reads (frequency, K_xx)."""

import numpy as np

T = -0.2          # graphene.hop
ALAT = 4.65       # graphene.ini par0 (bohr)
GAMMA = 0.03      # graphene.tra damtra (Ry)
NDIV = 120        # graphene.tra ndiv(:) = 120 120 1
OMEGA = np.linspace(-0.4, 0.4, 9)  # nomgtra = 8, wmintra = -0.4, wmaxtra = 0.4

r3 = np.sqrt(3.0)
b1 = 2 * np.pi / ALAT * np.array([1.0, -1.0 / r3])
b2 = 2 * np.pi / ALAT * np.array([0.0, 2.0 / r3])
# The three bonds from site 1 to its neighbours on site 2 (bohr).
bonds = ALAT * np.array([[0.5, 0.5 / r3], [-0.5, 0.5 / r3], [0.0, -1.0 / r3]])

i, j = np.meshgrid(np.arange(NDIV), np.arange(NDIV), indexing="ij")
k = (i.reshape(-1, 1) * b1 + j.reshape(-1, 1) * b2) / NDIV
phase = np.exp(1j * k @ bonds.T)                  # (N, 3)
f = phase.sum(axis=1)
fx = (1j * bonds[:, 0] * phase).sum(axis=1)       # d f / d k_x
n = len(f)
H = np.zeros((n, 2, 2), complex)
H[:, 0, 1] = T * f
H[:, 1, 0] = T * np.conj(f)
V = np.zeros((n, 2, 2), complex)
V[:, 0, 1] = T * fx
V[:, 1, 0] = np.conj(T * fx)
e, U = np.linalg.eigh(H)
v = np.conj(np.transpose(U, (0, 2, 1))) @ V @ U
v2 = np.abs(v) ** 2

with open("graphene_kubo.txt", "w") as out:
    out.write("# w (Ry)   K_xx: graphene, damtra = %g Ry, %d x %d mesh\n" % (GAMMA, NDIV, NDIV))
    for w in OMEGA:
        A = GAMMA / np.pi / ((w - e) ** 2 + GAMMA ** 2)   # (N, 2)
        K = (2.0 / n) * np.einsum("kn,knm,km->", A, v2, A)
        out.write("%8.4f %.10e\n" % (w, K))
