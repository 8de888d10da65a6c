#!/usr/bin/python3
"""Reference numbers of quasiparticle_bands_test.cpp (the state records).

Two bands (energies -0.4 and 0.25 Ry) projected on the p orbitals m = -1, 0
with the rows (0.6, 0.8) and (-0.8, 0.6); masses 0.9 (m = -1) and 0.6
(m = 0), no level shift.  The window Hamiltonian of the quasiparticle
bands of the post pass is H = Y E Y with Y = 1 + P^H (B - 1) P; its
eigenvectors, in ascending order of energy, are the combinations of the
band states that the post pass writes.
"""
import numpy as np

E = np.array([-0.4, 0.25])
P = np.array([[0.6, -0.8], [0.8, 0.6]])  # P[m, b]
B = np.diag([0.9, 0.6])
Y = np.eye(2) + P.conj().T @ (B - np.eye(2)) @ P
H = Y @ np.diag(E) @ Y
w, X = np.linalg.eigh(H)
np.set_printoptions(precision=17)
print("energies", repr(w))
print("X", repr(X))
