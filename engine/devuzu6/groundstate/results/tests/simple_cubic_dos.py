#!/usr/bin/python3
"""Reference numbers of dos_file_test.cpp: the linear-tetrahedron density
of states and electron count of e(k) = 2t (cos 2pi kx + cos 2pi ky + cos 2pi kz)
(k in units 2 pi / a) on the full N x N x N mesh, each cell cut into the six
tetrahedra around its (0,0,0)-(1,1,1) diagonal, two spin directions per
state.  Written from the textbook corner formulas (Lehmann and Taut), not
from the engine's code."""
import itertools
import numpy as np

t, N = -0.125, 8
energies = [-0.76, -0.71, -0.4, -0.2625, -0.13, 0.05, 0.333, 0.7, 0.76]

k = np.arange(N + 1) / N
band = lambda i, j, l: 2 * t * (np.cos(2 * np.pi * k[i]) + np.cos(2 * np.pi * k[j]) + np.cos(2 * np.pi * k[l]))
vertex = [(b & 1, b >> 1 & 1, b >> 2 & 1) for b in range(8)]
tets = [(0, 1, 3, 7), (0, 1, 5, 7), (0, 2, 3, 7), (0, 2, 6, 7), (0, 4, 5, 7), (0, 4, 6, 7)]


def one(e, E):
    e1, e2, e3, e4 = sorted(e)
    if E <= e1:
        return 0.0, 0.0
    if E >= e4:
        return 1.0, 0.0
    if E < e2:
        d = (e2 - e1) * (e3 - e1) * (e4 - e1)
        return (E - e1) ** 3 / d, 3 * (E - e1) ** 2 / d
    if E < e3:
        a = 1.0 / ((e3 - e1) * (e4 - e1))
        c = ((e3 - e1) + (e4 - e2)) / ((e3 - e2) * (e4 - e2))
        x = E - e2
        n = a * ((e2 - e1) ** 2 + 3 * (e2 - e1) * x + 3 * x ** 2 - c * x ** 3)
        g = a * (3 * (e2 - e1) + 6 * x - 3 * c * x ** 2)
        return n, g
    d = (e4 - e1) * (e4 - e2) * (e4 - e3)
    return 1.0 - (e4 - E) ** 3 / d, 3 * (e4 - E) ** 2 / d


for E in energies:
    n = g = 0.0
    for i, j, l in itertools.product(range(N), repeat=3):
        for tet in tets:
            e = [band(i + vertex[c][0], j + vertex[c][1], l + vertex[c][2]) for c in tet]
            dn, dg = one(e, E)
            n += dn
            g += dg
    w = 2.0 / (6 * N ** 3)
    print(f"{{{E}, {n * w:.15g}, {g * w:.15g}}},")
