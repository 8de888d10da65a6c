#!/usr/bin/python3
# The rotation of the complex spherical harmonics of l = 1 (Condon-Shortley
# phases, m = -1, 0, 1) by the angle 0.7 about the axis (1, 2, 2)/3:
# D(m, m') = <1 m| exp(-i 0.7 n.L) |1 m'>, from the angular-momentum
# matrices and the matrix exponential, printed row by row for the listing
# test of the susceptibility's site frames.
import numpy as np
import scipy.linalg as sl

l = 1
ms = np.arange(-l, l + 1)
Lz = np.diag(ms).astype(complex)
Lp = np.zeros((3, 3), complex)
for i, m in enumerate(ms[:-1]):
    Lp[i + 1, i] = np.sqrt(l * (l + 1) - m * (m + 1))
Lm = Lp.conj().T
Lx, Ly = (Lp + Lm) / 2, (Lp - Lm) / 2j
n = np.array([1.0, 2.0, 2.0]) / 3.0
D = sl.expm(-1j * 0.7 * (n[0] * Lx + n[1] * Ly + n[2] * Lz))
for i in range(3):
    print(", ".join("{%.17g, %.17g}" % (D[i, j].real, D[i, j].imag) for j in range(3)) + ",")
