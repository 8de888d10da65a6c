#!/usr/bin/python3
# Anderson dimer by brute force: spin-orbitals d-up, d-down, b-up, b-down
# (Jordan-Wigner in that order), H = ed n_d + U n_du n_dd + eb n_b
# + V sum_s (d+_s b_s + h.c.).  Prints the ground energy (chemical potential
# 0, every N) and the poles Delta and weights of G_{d-up,d-up} from that
# state: removal Delta = E0 - Em, weight |<m|d|0>|^2; addition
# Delta = Em - E0, weight |<m|d+|0>|^2.
import numpy as np
import sys

U, V = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0, float(sys.argv[2]) if len(sys.argv) > 2 else 0.5
ed, eb = -U / 2, 0.0
n = 4
dim = 2 ** n


def c(k):
    m = np.zeros((dim, dim))
    for p in range(dim):
        if p >> k & 1:
            sign = (-1) ** bin(p & ((1 << k) - 1)).count("1")
            m[p & ~(1 << k), p] = sign
    return m


C = [c(k) for k in range(n)]
N = [x.T @ x for x in C]
H = ed * (N[0] + N[1]) + U * N[0] @ N[1] + eb * (N[2] + N[3])
for s in (0, 1):
    H += V * (C[s].T @ C[2 + s] + C[2 + s].T @ C[s])
E, Z = np.linalg.eigh(H)
g = Z[:, 0]
print(f"E0 {E[0]:.12f} gap {E[1] - E[0]:.6f} N {g @ sum(N) @ g:.6f}")
for kind, op, sgn in (("removal", C[0], 1), ("addition", C[0].T, -1)):
    a = Z.T @ (op @ g)
    for m in range(dim):
        if a[m] ** 2 > 1e-14:
            print(f"{kind} {sgn * (E[0] - E[m]):.12f} {a[m] ** 2:.12f}")
