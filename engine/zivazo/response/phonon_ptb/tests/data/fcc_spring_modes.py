#!/usr/bin/python3
"""Reference phonon frequencies of a nearest-neighbour central-force fcc
model, for the dynamical-matrix eigenproblem test.

Spring constant kappa (Ry/bohr^2) between nearest neighbours, lattice
constant a; q in units of 2 pi / a.  One atom per cell:
    D(q) = kappa * sum_R (1 - cos(2 pi q.R / a)) R^ R^T,
and the same crystal as a simple-cubic cell of four atoms (corner A at 0,
face centres B at (0,1/2,1/2), (1/2,0,1/2), (1/2,1/2,0)) with masses M_A and
M_B, where each pair of atoms s, t couples through the neighbours R of t seen
from s:
    D_st(q) = -kappa sum_R exp(2 pi i q.R / a) R^ R^T   (s != t)
    D_ss    =  kappa sum_R R^ R^T  (all 12 neighbours: 4 kappa times 1).
Frequencies in eV are sqrt(eig(D / sqrt(M_s M_t))) times the engine's
factor sqrt(109.75199890136719) * 0.0430253220124 (eV per
sqrt(Ry bohr^-2 amu^-1)); the script also prints the CODATA value of that
factor for comparison.
"""
import itertools
import numpy as np
from scipy import constants as C

KAPPA, MA, MB = 0.05, 63.546, 26.9815
FACTOR = np.sqrt(109.75199890136719) * 0.0430253220124

nn = [np.array(v, float) / 2 for v in itertools.product((-1, 0, 1), repeat=3)
      if sum(abs(x) for x in v) == 2]
assert len(nn) == 12


def one_atom(q):
    D = np.zeros((3, 3))
    for R in nn:
        u = R / np.linalg.norm(R)
        D += KAPPA * (1 - np.cos(2 * np.pi * np.dot(q, R))) * np.outer(u, u)
    return D


def four_atom(q):
    basis = [np.zeros(3), np.array([0, .5, .5]), np.array([.5, 0, .5]), np.array([.5, .5, 0])]
    mass = [MA, MB, MB, MB]
    D = np.zeros((12, 12), complex)
    for s, t in itertools.product(range(4), repeat=2):
        blk = np.zeros((3, 3), complex)
        for R in nn:
            u = R / np.linalg.norm(R)
            # neighbour of s at tau_s + R belongs to sublattice t?
            d = basis[s] + R - basis[t]
            if np.allclose(d, np.round(d)):
                blk -= KAPPA * np.exp(2j * np.pi * np.dot(q, R)) * np.outer(u, u)
            if s == t:
                blk += KAPPA * np.outer(u, u)
        D[3 * s:3 * s + 3, 3 * t:3 * t + 3] = blk / np.sqrt(mass[s] * mass[t])
    return D


def freqs(H):
    w = np.linalg.eigvalsh(H)
    return np.sign(w) * np.sqrt(np.abs(w)) * FACTOR


if __name__ == "__main__":
    codata = C.hbar * np.sqrt(C.Rydberg * C.h * C.c / (C.physical_constants["Bohr radius"][0] ** 2 * C.atomic_mass)) / C.e
    print(f"factor {FACTOR:.10f} eV, CODATA {codata:.10f} eV, ratio {FACTOR / codata:.6f}")
    for q in [(0, 0, 0), (1, 0, 0), (.5, .5, .5), (1, .5, 0), (.3, .1, .2)]:
        print("one atom", q, " ".join(f"{x:.15e}" for x in freqs(one_atom(np.array(q, float)) / MA)))
    for q in [(0, 0, 0), (.5, 0, 0), (.2, .3, .1)]:
        print("four atoms", q, " ".join(f"{x:.15e}" for x in freqs(four_atom(np.array(q, float)))))
