#!/usr/bin/python3
"""Gutzwiller approximation, independent of the engine, of a shell of two
degenerate half-filled orbitals (four spin-orbitals, SU(4)) with the
interaction U on every pair, beside an empty third orbital that carries no
charge fluctuation (R = 1).  Each half-filled orbital has the simple cubic
band e(k) = 2 t (cos kx + cos ky + cos kz), t = -0.025 Ry.

The configurations of k electrons have the probability p_k each, particle-
hole symmetric at half filling: p0 = p4 = a, p1 = p3 = b, p2 = c with
2a + 8b + 6c = 1.  The Gutzwiller factor of a spin-orbital is
R = sum_k C(3, k) sqrt(p_k p_k+1) / sqrt(n (1 - n)) = 2 (2 sqrt(ab) + 6 sqrt(bc)),
the energy per site 4 R^2 eps + U (6a + 12b + 6c), eps the kinetic energy
per spin-orbital of the bare band; it is minimised over (a, b) on a grid and
polished.  For one orbital (two spin-orbitals) the same sum gives
Brinkman-Rice, Z = 1 - (U / 16 |eps|)^2, which the script checks first; for
the pair U_c = 24 |eps|.

Usage: gutzwiller_degenerate_pair.py [eps]   (eps in Ry; default: the
continuum value of the band, from a cell-centred sum of 400^3 points)."""
import sys
from math import comb

import numpy as np
from scipy.optimize import minimize


def factor(p, N):
    return sum(comb(N - 1, k) * np.sqrt(max(p[k] * p[k + 1], 0.0)) for k in range(N)) / 0.5


def energy(x, U, eps, N):
    a, b = x
    if N == 2:
        p = [a, (1.0 - 2.0 * a) / 2.0, a]
    else:
        c = (1.0 - 2.0 * a - 8.0 * b) / 6.0
        p = [a, b, c, b, a]
    if min(p) < 0.0:
        return 1e9
    R = factor(p, N)
    return N * R * R * eps + U * sum(comb(N, k) * p[k] * k * (k - 1) / 2.0 for k in range(N + 1))


def gutzwiller_R(U, eps, N=4):
    grid = [(a, b) for a in np.linspace(0.0, 0.125, 126) for b in np.linspace(0.0, 0.125, 126)]
    start = min(grid, key=lambda x: energy(x, U, eps, N))
    r = minimize(energy, start, args=(U, eps, N), method="Nelder-Mead",
                 options={"xatol": 1e-14, "fatol": 1e-18, "maxiter": 40000})
    a, b = r.x
    p = [a, (1.0 - 2.0 * a) / 2.0, a] if N == 2 else [a, b, (1.0 - 2.0 * a - 8.0 * b) / 6.0, b, a]
    return factor(p, N)


def continuum_eps(n=400):
    k = 2.0 * np.pi * (np.arange(n) + 0.5) / n
    c = 2.0 * -0.025 * np.cos(k)
    e = c[:, None, None] + c[None, :, None] + c[None, None, :]
    return e[e < 0.0].sum() / e.size


if __name__ == "__main__":
    eps = float(sys.argv[1]) if len(sys.argv) > 1 else continuum_eps()
    for U in (0.1, 0.2):
        R = gutzwiller_R(U, eps, N=2)
        assert abs(R * R - (1.0 - (U / (16.0 * abs(eps))) ** 2)) < 1e-8
    print(f"eps = {eps:.10f} Ry per spin-orbital, U_c of the pair = 24 |eps| = {24 * abs(eps):.6f} Ry")
    for U in (0.0, 0.15, 0.5):
        R = gutzwiller_R(U, eps)
        print(f"U = {U:.2f} Ry   R = {R:.7f}   Z = {R * R:.7f}")
