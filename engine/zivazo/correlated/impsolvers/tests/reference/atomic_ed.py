#!/usr/bin/python3
"""Exact diagonalisation of small atoms and Anderson impurities, the oracle
of the Hubbard-I kernel tests (hubbard1_test.cpp).

The atoms have density-density interactions, so every Fock state is an
eigenstate with energy
    E = sum_a n_a eps_a + U N (N - 1) / 2 - J sum_s N_s (N_s - 1) / 2,
and the one-particle Green function of spin-orbital a follows from the
Lehmann sum
    G_a(z) = (1/Z) sum_{i,f} |<f|c+_a|i>|^2 (e^{-E_i/T} + e^{-E_f/T}) / (z - (E_f - E_i)).
The Anderson impurities (one orbital with spin, a few bath sites) are
diagonalised in the full Fock space with numpy and treated the same way.
Prints the C++ tables that hubbard1_test.cpp holds."""
import itertools
import numpy as np


def atom_green(eps, spin, U, J, T, orbital, zs):
    """eps: level per spin-orbital; spin: block (0/1) per spin-orbital."""
    m = len(eps)
    states = list(itertools.product((0, 1), repeat=m))

    def energy(s):
        n = sum(s)
        e = sum(e_a * n_a for e_a, n_a in zip(eps, s)) + U * n * (n - 1) / 2
        for b in (0, 1):
            nb = sum(n_a for n_a, sp in zip(s, spin) if sp == b)
            e -= J * nb * (nb - 1) / 2
        return e

    E = {s: energy(s) for s in states}
    e0 = min(E.values())
    Z = sum(np.exp(-(e - e0) / T) for e in E.values())
    out = []
    for z in zs:
        g = 0j
        for s in states:
            if s[orbital] == 1:
                continue
            f = list(s)
            f[orbital] = 1
            f = tuple(f)
            w = np.exp(-(E[s] - e0) / T) + np.exp(-(E[f] - e0) / T)
            g += w / (z - (E[f] - E[s]))
        out.append(g / Z)
    return out


def anderson_green(eps, U, vs, ebath, T, zs):
    """One impurity orbital with spin and bath sites (level ebath[i],
    hopping vs[i]) for each spin; returns G of the spin-up impurity orbital."""
    nb = len(vs)
    modes = 2 * (1 + nb)  # (impurity, bath...) for up, then for down
    dim = 2 ** modes

    def annihilate(k):
        c = np.zeros((dim, dim))
        for s in range(dim):
            if s >> k & 1:
                sign = (-1) ** bin(s & ((1 << k) - 1)).count("1")
                c[s ^ (1 << k), s] = sign
        return c

    c = [annihilate(k) for k in range(modes)]
    cd = [x.T for x in c]
    H = np.zeros((dim, dim))
    for sp in (0, 1):
        o = sp * (1 + nb)
        H += eps * cd[o] @ c[o]
        for i in range(nb):
            H += ebath[i] * cd[o + 1 + i] @ c[o + 1 + i]
            H += vs[i] * (cd[o] @ c[o + 1 + i] + cd[o + 1 + i] @ c[o])
    nup, ndn = cd[0] @ c[0], cd[1 + nb] @ c[1 + nb]
    H += U * nup @ ndn
    w, v = np.linalg.eigh(H)
    cdv = v.T @ cd[0] @ v
    e0 = w.min()
    bz = np.exp(-(w - e0) / T)
    Z = bz.sum()
    out = []
    for z in zs:
        num = (bz[None, :] + bz[:, None]) * np.abs(cdv) ** 2
        g = (num / (z - (w[:, None] - w[None, :]))).sum() / Z
        out.append(g)
    return out


def fmt(z):
    return "{%.17g, %.17g}" % (z.real, z.imag)


def matsubara(T, count):
    return [1j * (2 * n + 1) * np.pi * T for n in range(count)]


def table(name, values):
    print("const std::vector<cplx> %s = {%s};" % (name, ", ".join(fmt(v) for v in values)))


T = 0.1
zs = matsubara(T, 4) + [0.37 + 0.05j]
# Two spin blocks, sublevels of degeneracy 2 and 1 in each.
eps2 = [-0.3, -0.3, 0.1, -0.2, -0.2, 0.15]
spin2 = [0, 0, 0, 1, 1, 1]
table("kTwoBlockRep1Up", atom_green(eps2, spin2, 0.8, 0.2, T, 0, zs))
table("kTwoBlockRep2Dn", atom_green(eps2, spin2, 0.8, 0.2, T, 5, zs))
# SU(N): four equivalent spin-orbitals in one block, no exchange.
table("kSunFour", atom_green([-0.5] * 4, [0] * 4, 0.7, 0.0, 0.05, 0, matsubara(0.05, 4) + [0.37 + 0.05j]))
# Anderson impurity without interaction: Hubbard-I is exact there.
table("kAndersonFree", anderson_green(-0.2, 0.0, [0.3, 0.2], [-0.6, 0.7], 0.05, matsubara(0.05, 4)))
