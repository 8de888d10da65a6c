#!/usr/bin/python3
"""Occupation of the Hubbard-I fixed point on the Bethe lattice off half
filling: 2 (1/2 + 2T sum_n Re G(i w_n)) over four million Matsubara
frequencies (what is left beyond them is below 1e-7), against the same sum
cut at n = nmsb.  G as in hubbard1_bethe_reference.py: s shell, U = 2,
t = 0.5, T = 0.05, level eps.
   hubbard1_occupation_reference.py eps nmsb
"""
import math
import sys

import numpy as np

N, U, t, T = 2, 2.0, 0.5, 0.05
eps, nmsb = float(sys.argv[1]), int(sys.argv[2])


def atom_green(z):
    energies = [n * eps + U * n * (n - 1) / 2.0 for n in range(N + 1)]
    weights = [math.comb(N, n) * math.exp(-(e - min(energies)) / T) for n, e in enumerate(energies)]
    zsum = sum(weights)
    p = [w / math.comb(N, n) / zsum for n, w in enumerate(weights)]
    return sum(math.comb(N - 1, n) * (p[n] + p[n + 1]) / (z - (energies[n + 1] - energies[n])) for n in range(N))


def semicircle(x):
    r = np.sqrt(x * x - 4 * t * t)
    g = (x - r) / (2 * t * t)
    return np.where(g.imag * x.imag > 0, (x + r) / (2 * t * t), g)


n = np.arange(0, 4000000)
z = 1j * (2 * n + 1) * math.pi * T
g = semicircle(z - eps - (z - eps - 1.0 / atom_green(z)))
print(f"eps {eps}: complete {2 * (0.5 + 2 * T * np.sum(g.real)):.8f}, "
      f"cut at nmsb = {nmsb} {2 * (0.5 + 2 * T * np.sum(g.real[:nmsb + 1])):.8f}")
