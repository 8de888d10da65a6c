#!/usr/bin/python3
# Anderson dimer (shell d, one bath level b per spin) by brute force in the
# 16-state Fock space, at temperature T and chemical potential mu over the
# admitted cluster fillings: the impurity self-energy
# Sigma(z) = z + mu - ed - Delta(z) - 1/G_dd(z), Delta = V^2/(z + mu - eb),
# from the Lehmann sum of G_dd, its poles and residues (the zeros z0 of G
# other than eb - mu, residue -1/G'(z0)), Sigma(w + i damp) on a few real
# frequencies, the occupations and the lowest energies.
#   dimer_self_energy.py U ed eb V mu T damp fillings...
import numpy as np
import sys

U, ed, eb, V, mu, T, damp = map(float, sys.argv[1:8])
admitted = [int(x) for x in sys.argv[8:]] or list(range(5))
n = 4  # d-up, d-down, b-up, b-down
dim = 2 ** n


def c(k):
    m = np.zeros((dim, dim))
    for p in range(dim):
        if p >> k & 1:
            m[p & ~(1 << k), p] = (-1) ** bin(p & ((1 << k) - 1)).count("1")
    return m


C = [c(k) for k in range(n)]
N = [x.T @ x for x in C]
Ntot = sum(N)
H = ed * (N[0] + N[1]) + U * N[0] @ N[1] + eb * (N[2] + N[3])
for s in (0, 1):
    H += V * (C[s].T @ C[2 + s] + C[2 + s].T @ C[s])
E, Z = np.linalg.eigh(H)
Nst = np.rint(np.diag(Z.T @ Ntot @ Z)).astype(int)
keep = np.isin(Nst, admitted)
x = np.where(keep, -(E - mu * Nst), -np.inf)
if T > 0:
    w = np.exp((x - x.max()) / T)
else:
    w = (np.abs(x - x.max()) < 1e-10).astype(float)
w /= w.sum()
print(f"mean filling {np.sum(w * Nst):.8f}")
low = np.min(E[keep])
occ = E[np.argmax(w)]
print(f"lowest admitted {low:.8f} occupied ground {occ:.8f}")
for k in admitted:
    print(f"P(N={k}) {w[Nst == k].sum():.8f}")
# Removal and addition poles of G_dd (spin up), within the admitted fillings.
poles, weights = [], []
A = Z.T @ C[0] @ Z
for i in range(dim):
    for j in range(dim):
        a2 = A[j, i] ** 2  # <j|d|i>
        if a2 < 1e-14 or not keep[i] or not keep[j]:
            continue
        wt = w[i] + w[j]
        if wt < 1e-300:
            continue
        poles.append(E[i] - E[j] - mu)
        weights.append(a2 * wt)
poles, weights = np.array(poles), np.array(weights)
occd = sum(w[i] * (Z[:, i] @ N[0] @ Z[:, i]) for i in range(dim))
print(f"n(d-up) {occd:.8f} spectral weight {weights.sum():.8f}")


def G(z):
    return np.sum(weights / (z - poles))


def sigma(z):
    return z + mu - ed - V * V / (z + mu - eb) - 1.0 / G(z)


# Sigma's poles: the zeros of G away from eb - mu.
order = np.argsort(poles)
p, q = poles[order], weights[order]
# zeros lie between neighbouring poles; bisection on the real axis
zeros = []
for a, b in zip(p[:-1], p[1:]):
    if b - a < 1e-12:
        continue
    lo, hi = a + 1e-12 * (b - a), b - 1e-12 * (b - a)
    for _ in range(200):
        m = 0.5 * (lo + hi)
        if np.sign(G(lo).real) == np.sign(G(m).real):
            lo = m
        else:
            hi = m
    zeros.append(0.5 * (lo + hi))
for z0 in zeros:
    if abs(z0 - (eb - mu)) < 1e-6:
        continue
    dG = -np.sum(q / (z0 - p) ** 2)
    print(f"sigma pole {z0:.6f} residue {-1.0 / dG:.6f}")
for om in (-0.5, 0.0, 0.5, 1.0):
    s = sigma(om + 1j * damp)
    print(f"sigma({om:+.2f} + i damp) {s.real:.8f} {s.imag:.8f}")
