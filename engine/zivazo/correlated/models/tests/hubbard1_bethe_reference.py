#!/usr/bin/env python3
"""Hubbard-I on the Bethe lattice: the fixed point of the DMFT loop.

The Hubbard-I self-energy is the atom's, Sigma_at(z) = z - eps - 1/G_at(z),
with G_at from the Boltzmann weights of the isolated shell; it does not
depend on the bath, so the loop's fixed point is the semicircular Green
function at the shifted argument, G(iw) = G_sc(iw - eps - Sigma_at(iw)),
G_sc(x) = (x - sqrt(x^2 - 4t^2)) / (2t^2) on the decaying branch.

Values for the test's MDLFILE: s shell (N = 2 spin-orbitals, SU(2)),
U = 2, eps = -U/2 (half filling), t = 0.5, T = 0.05, Matsubara points
w_n = (2n + 1) pi T.  Printed as the C++ table of the test.
"""
import math
import numpy as np

N, U, t, T = 2, 2.0, 0.5, 0.05
eps = -U / 2.0


def atom_green(z):
    # Atomic states with n electrons: energy n eps + U n (n - 1)/2, C(N, n) of them.
    energies = [n * eps + U * n * (n - 1) / 2.0 for n in range(N + 1)]
    weights = [math.comb(N, n) * math.exp(-(e - min(energies)) / T) for n, e in enumerate(energies)]
    zsum = sum(weights)
    p = [w / math.comb(N, n) / zsum for n, w in enumerate(weights)]  # per state
    # Adding one electron to an n-electron state: C(N-1, n) (p_n + p_(n+1)).
    return sum(math.comb(N - 1, n) * (p[n] + p[n + 1]) / (z - (energies[n + 1] - energies[n])) for n in range(N))


def semicircle(x):
    r = np.sqrt(x * x - 4 * t * t)
    g = (x - r) / (2 * t * t)
    if g.imag * x.imag > 0:  # the other root decays
        g = (x + r) / (2 * t * t)
    return g


for n in (0, 1, 2, 5, 10, 20, 40):
    z = 1j * (2 * n + 1) * math.pi * T
    sigma = z - eps - 1.0 / atom_green(z)
    g = semicircle(z - eps - sigma)
    print(f"        {{{n}, {{{g.real:.17g}, {g.imag:.17g}}}, {{{sigma.real:.17g}, {sigma.imag:.17g}}}}},")
