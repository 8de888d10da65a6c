#!/usr/bin/python3
"""The mean-field shift of each spin's band of a one-orbital Hubbard model
under LDA+U with the fully localised double counting, as the tight-binding
example test uses it
(Devuzu6TightBindingExample.StaticSchemesShiftEachSpinByTheirPotential).

The interaction energy of the orbital in the Hartree-Fock decoupling is
E_int = U n_up n_dn (an s shell has no exchange between its own orbitals);
the double counting is E_dc = U N (N - 1) / 2 with N = n_up + n_dn.  The
potential of spin s is the derivative of E_int - E_dc with respect to n_s,
taken here by central differences, and every band of that spin moves by it.
"""

import numpy as np

U = 0.2                      # F0 (Ry)
n = np.array([0.8, 0.35])    # the occupations of HUBFILE's dhub section


def energy(occ):
    N = occ.sum()
    return U * occ[0] * occ[1] - U * N * (N - 1.0) / 2.0


h = 1e-6
for s, name in enumerate(("up", "down")):
    step = np.zeros(2)
    step[s] = h
    v = (energy(n + step) - energy(n - step)) / (2.0 * h)
    print(f"shift {name} = {v:.10f}")
# shift up = -0.0600000000
# shift down = 0.0300000000

# The self-consistent fixed point of the same model on the simple cubic s
# band e(k) = 2t (cos 2pi kx + cos 2pi ky + cos 2pi kz), t = -0.125 Ry, one
# electron per site, at U = 1.2 Ry
# (Devuzu6TightBindingExample.LdaPlusUReachesTheMeanFieldFixedPoint): each
# spin's band moves rigidly by its potential, so its occupation is the
# linear-tetrahedron count of the plain band on the full 12^3 mesh (six
# tetrahedra around the (0,0,0)-(1,1,1) diagonal of every cell, the textbook
# corner formulas) at mu - v_s.  With n = (1 +- m)/2 the potentials are
# -+ U m / 2, and the moment m and the level mu solve the two counts.
# The same count gives the band energy of the plain half-filled band
# (Devuzu6TightBindingExample.ScfLevelConvergesOnTheBandEnergy):
# E = E_F n(E_F) - integral of n(E) up to E_F, both spins, and with the
# corner weights' correction for the curvature of the band.
from scipy.integrate import quad
from scipy.optimize import brentq

t, N = -0.125, 12
g = np.arange(N + 1) / N
corner = np.array([(b & 1, b >> 1 & 1, b >> 2 & 1) for b in range(8)])
tets = [(0, 1, 3, 7), (0, 1, 5, 7), (0, 2, 3, 7), (0, 2, 6, 7), (0, 4, 5, 7), (0, 4, 6, 7)]
cells = np.array(np.meshgrid(range(N), range(N), range(N), indexing="ij")).reshape(3, -1).T
e_tet = []
for tet in tets:
    idx = cells[:, None, :] + corner[list(tet)][None, :, :]
    e_tet.append(2 * t * np.cos(2 * np.pi * g[idx]).sum(axis=2))
e_tet = np.sort(np.concatenate(e_tet), axis=1)
e1, e2, e3, e4 = e_tet.T


def count(E):
    """Electrons per cell of one spin below E."""
    n = np.where(E >= e4, 1.0, 0.0)
    with np.errstate(divide="ignore", invalid="ignore"):
        a = (E > e1) & (E < e2)
        n = np.where(a, (E - e1) ** 3 / ((e2 - e1) * (e3 - e1) * (e4 - e1)), n)
        b = (E >= e2) & (E < e3)
        x = E - e2
        c = ((e3 - e1) + (e4 - e2)) / ((e3 - e2) * (e4 - e2))
        n = np.where(b, ((e2 - e1) ** 2 + 3 * (e2 - e1) * x + 3 * x ** 2 - c * x ** 3) / ((e3 - e1) * (e4 - e1)), n)
        d = (E >= e3) & (E < e4)
        n = np.where(d, 1.0 - (e4 - E) ** 3 / ((e4 - e1) * (e4 - e2) * (e4 - e3)), n)
    return n.sum() / len(e_tet)


def dos(E):
    """The density of states of one spin of every tetrahedron at E."""
    g = np.zeros_like(e1)
    with np.errstate(divide="ignore", invalid="ignore"):
        a = (E > e1) & (E < e2)
        g = np.where(a, 3 * (E - e1) ** 2 / ((e2 - e1) * (e3 - e1) * (e4 - e1)), g)
        b = (E >= e2) & (E < e3)
        x = E - e2
        c = ((e3 - e1) + (e4 - e2)) / ((e3 - e2) * (e4 - e2))
        g = np.where(b, (3 * (e2 - e1) + 6 * x - 3 * c * x ** 2) / ((e3 - e1) * (e4 - e1)), g)
        d = (E >= e3) & (E < e4)
        g = np.where(d, 3 * (e4 - E) ** 2 / ((e4 - e1) * (e4 - e2) * (e4 - e3)), g)
    return g


ef = brentq(lambda E: count(E) - 0.5, -0.75, 0.75, xtol=1e-14)
breaks = np.unique(np.concatenate([e1, e2, e3, e4]))
breaks = breaks[breaks < ef]
integral = sum(quad(count, lo, hi, epsabs=1e-14)[0] for lo, hi in zip(np.r_[-0.75, breaks], np.r_[breaks, ef]) if hi > lo)
linear = 2 * (ef * count(ef) - integral)
# The corrected weights add g(E_F)/40 sum_j (e_j - e_i) to corner i of
# each tetrahedron: the band energy gains g/40 ((sum e)^2 - 4 sum e^2).
correction = 2 * (dos(ef) / 40 * (e_tet.sum(axis=1) ** 2 - 4 * (e_tet ** 2).sum(axis=1))).sum() / len(e_tet)
print(f"E_F = {ef:.12f}, band energy: linear {linear:.12f}, corrected {linear + correction:.12f}")

U = 1.2


def level(m):
    return brentq(lambda mu: count(mu + U * m / 2) + count(mu - U * m / 2) - 1.0, -2.0, 2.0, xtol=1e-15)


def residual(m):
    mu = level(m)
    return count(mu + U * m / 2) - count(mu - U * m / 2) - m


m = brentq(residual, 0.3, 0.999, xtol=1e-13)
print(f"U = {U}: moment = {m:.10f}, n_up = {(1 + m) / 2:.10f}, n_dn = {(1 - m) / 2:.10f}")
