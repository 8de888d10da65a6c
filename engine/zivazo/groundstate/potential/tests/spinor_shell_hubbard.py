#!/usr/bin/python3
"""Reference numbers of LdaU.RotatedSpinorShellFollowsItsSpin (lda_u_test.cpp).

A d shell (F0, F2, F4 = 0.5, 0.6, 0.38 Ry) with the collinear occupations
A (spin up) and B (spin down) below, turned in spin space by the SU(2)
matrix R: the full occupation D(i, j) = <c+_i c_j>, i = (spin, m), becomes
conj(R) D R^T.  Its Hartree-Fock potential
  V(i, j) = sum_kl (<i k|V|j l> - <i k|V|l j>) D(k, l),
with <m1 m3|V|m2 m4> = sum_k 4 pi/(2k+1) F^k <m1|Y_kq|m2> <m4|Y_kq|m3>
from sympy's Gaunt integrals (spin kept along each electron's line), and
the fully localised double counting
  Vdc(s m, s' m) = (U N - a (U - J)) delta_ss' - J sum_m' <c+_s'm' c_sm'>,
U = F0, J = (F2 + F4)/14, a = 0.5.  Prints the elements the test checks.
Run with /usr/bin/python3 (numpy, sympy).
"""
from sympy.physics.wigner import gaunt
import numpy as np

L = 2
F = {0: 0.5, 2: 0.6, 4: 0.38}
MS = list(range(-L, L + 1))
n = 2 * L + 1


def ykq(a, k, q, b):
    return float((-1) ** a * gaunt(L, k, L, -a, q, b))


Y = {(a, k, q, b): ykq(a, k, q, b) for a in MS for b in MS for k in F for q in range(-k, k + 1)}
u = np.zeros((n, n, n, n))  # u[m1, m3, m2, m4] = <m1 m3|V|m2 m4>
for i1, m1 in enumerate(MS):
    for i3, m3 in enumerate(MS):
        for i2, m2 in enumerate(MS):
            for i4, m4 in enumerate(MS):
                u[i1, i3, i2, i4] = sum(4 * np.pi / (2 * k + 1) * f * Y[(m1, k, q, m2)] * Y[(m4, k, q, m3)]
                                        for k, f in F.items() for q in range(-k, k + 1))


def occupation(diag, off):
    d = np.diag(np.array(diag, dtype=complex))
    d[0, 3] = off
    d[3, 0] = np.conj(off)
    d[1, 2] = 0.5 * off
    d[2, 1] = np.conj(0.5 * off)
    return d


A = occupation([0.9, 0.8, 0.7, 0.6, 0.5], 0.05 + 0.02j)
B = occupation([0.3, 0.25, 0.2, 0.15, 0.1], -0.03 + 0.04j)
a, b = np.cos(0.4) * np.exp(0.3j), np.sin(0.4) * np.exp(-0.7j)
R = np.array([[a, -np.conj(b)], [b, np.conj(a)]])
D0 = np.zeros((2 * n, 2 * n), dtype=complex)
D0[:n, :n], D0[n:, n:] = A, B
Rf = np.kron(R, np.eye(n))
D = np.conj(Rf) @ D0 @ Rf.T

V = np.zeros((2 * n, 2 * n), dtype=complex)
for si in range(2):
    for sj in range(2):
        blk = np.zeros((n, n), dtype=complex)
        for sk in range(2):
            # direct: spins of i, j equal and of k, l equal
            if si == sj:
                blk += np.einsum('acbd,cd->ab', u, D[sk * n:(sk + 1) * n, sk * n:(sk + 1) * n])
        # exchange: <i k|V|l j>, spin(l) = spin(i), spin(k) = spin(j)
        blk -= np.einsum('acdb,cd->ab', u, D[sj * n:(sj + 1) * n, si * n:(si + 1) * n])
        V[si * n:(si + 1) * n, sj * n:(sj + 1) * n] = blk

U, J, aconst = 0.5, (0.6 + 0.38) / 14.0, 0.5
N = np.trace(D).real
P = np.array([[np.trace(D[sp * n:(sp + 1) * n, s * n:(s + 1) * n]) for sp in range(2)] for s in range(2)])
Vdc = np.kron((U * N - aconst * (U - J)) * np.eye(2) - J * P, np.eye(n))


def el(M, s, m1, s2, m2):
    return M[s * n + m1 + L, s2 * n + m2 + L]


for name, M in (("V", V), ("Vdc", Vdc)):
    for (s, m1, s2, m2) in ((0, -2, 0, -2), (1, 1, 1, -2), (0, -2, 1, 1), (1, 0, 0, 0), (0, 2, 1, -1)):
        x = el(M, s, m1, s2, m2)
        print(f"{name} ({s + 1},{m1:2d};{s2 + 1},{m2:2d}) {x.real:.15f} {x.imag:.15f}")
