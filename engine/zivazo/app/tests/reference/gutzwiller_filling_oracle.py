#!/usr/bin/python3
"""Gutzwiller approximation, independent of the engine, of M degenerate
spin-orbitals at any filling n per spin-orbital, with the interaction U on
every pair of electrons (the SU(M) shell of the engine's Gutzwiller
scheme).

Every configuration of N electrons has the same probability x_N; the
probabilities sum to one, sum_N C(M, N) x_N = 1, and give the filling,
sum_N N C(M, N) x_N = M n.  The Gutzwiller factor of each spin-orbital is

    R = sum_{N=0}^{M-1} C(M-1, N) sqrt(x_N x_{N+1}) / sqrt(n (1 - n)),

and the energy per site M R^2 eps + U sum_N C(M, N) x_N N (N - 1) / 2,
eps the kinetic energy per spin-orbital of the bare band (its hopping part:
the band energy of the occupied states about the orbital's own level).  It
is minimised over the x_N, the two constraints solved for the two particle
numbers about the filling and the others free (Nelder-Mead, then Powell, on
their square roots, from several starts), and Z = R^2.

Checks before any figure is printed: U = 0 gives Z = 1; one orbital
(M = 2) at half filling gives Brinkman-Rice, Z = 1 - (U / 16 |eps|)^2; at
U -> infinity (no configuration above one electron) Z is
(1 - M n) / (1 - n).

Usage: gutzwiller_filling_oracle.py M n eps U [U ...]   (eps in Ry per
spin-orbital), prints Z per U;  gutzwiller_filling_oracle.py --uc M n eps
prints the U at which Z first vanishes (integer fillings only)."""
import sys
from math import comb, sqrt

import numpy as np
from scipy.optimize import minimize


def factor(x, M, n):
    s = sum(comb(M - 1, N) * sqrt(max(x[N] * x[N + 1], 0.0)) for N in range(M))
    return s / sqrt(n * (1.0 - n))


def interaction(x, M):
    return sum(comb(M, N) * x[N] * N * (N - 1) / 2.0 for N in range(M + 1))


def gutzwiller_Z(M, n, eps, U):
    """Z = R^2 of the minimum; the constraints are exact at the result."""
    if U == 0.0:
        return 1.0
    mult = np.array([comb(M, N) for N in range(M + 1)], dtype=float)
    counts = np.arange(M + 1, dtype=float)
    # The two constraints fix the probabilities of the two particle numbers
    # about the filling; the others are the free variables (square roots,
    # so that they stay positive).
    a = min(int(np.floor(M * n)), M - 1)
    free = [N for N in range(M + 1) if N not in (a, a + 1)]

    def probabilities(y):
        x = np.zeros(M + 1)
        x[free] = y * y
        rest, count = 1.0 - np.dot(mult[free], x[free]), M * n - np.dot((mult * counts)[free], x[free])
        # mult[a] x_a + mult[a+1] x_a+1 = rest, a mult[a] x_a + (a+1) mult[a+1] x_a+1 = count
        x[a + 1] = (count - a * rest) / mult[a + 1]
        x[a] = (rest - mult[a + 1] * x[a + 1]) / mult[a]
        return x

    def energy(y):
        x = probabilities(y)
        if x[a] < 0.0 or x[a + 1] < 0.0:
            return 1e3 * (1.0 + abs(min(x[a], 0.0)) + abs(min(x[a + 1], 0.0)))
        return M * factor(x, M, n) ** 2 * eps + U * interaction(x, M)

    best = None
    uncorrelated = np.array([n ** N * (1.0 - n) ** (M - N) for N in range(M + 1)])
    for damp in (1.0, 0.3, 0.1, 0.01, 0.0):
        y0 = np.sqrt(uncorrelated[free]) * damp
        r = minimize(energy, y0, method="Nelder-Mead",
                     options={"xatol": 1e-13, "fatol": 1e-17, "maxiter": 200000, "maxfev": 200000})
        r = minimize(energy, r.x, method="Powell", options={"xtol": 1e-13, "ftol": 1e-17, "maxiter": 200000})
        if best is None or r.fun < best.fun:
            best = r
    x = probabilities(best.x)
    assert min(x) >= -1e-15
    return factor(x, M, n) ** 2


def critical_U(M, n, eps):
    lo, hi = 0.0, 100.0 * abs(eps)
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        if gutzwiller_Z(M, n, eps, mid) > 1e-7:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def self_checks():
    eps = -0.025
    for U in (0.1, 0.2, 0.35):
        z = gutzwiller_Z(2, 0.5, eps, U)
        assert abs(z - (1.0 - (U / (16.0 * abs(eps))) ** 2)) < 2e-7, (U, z)
    for M, n in ((2, 0.25), (4, 0.25), (4, 0.125), (6, 0.1)):
        z = gutzwiller_Z(M, n, eps, 1e4)
        assert abs(z - (1.0 - M * n) / (1.0 - n)) < 1e-4, (M, n, z)


if __name__ == "__main__":
    self_checks()
    if sys.argv[1] == "--uc":
        M, n, eps = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
        uc = critical_U(M, n, eps)
        print(f"M = {M}, n = {n}, eps = {eps}: U_c = {uc:.6f} Ry = {uc / abs(eps):.4f} |eps|")
    else:
        M, n, eps = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
        for U in map(float, sys.argv[4:]):
            print(f"M = {M}, n = {n}, eps = {eps}, U = {U}: Z = {gutzwiller_Z(M, n, eps, U):.8f}")
