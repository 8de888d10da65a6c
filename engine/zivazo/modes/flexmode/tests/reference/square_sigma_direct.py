#!/usr/bin/python3
"""The square lattice of examples/flex-square, e(k) = -0.5 (cos kx a + cos ky a)
Ry, two spin channels, 0.8 electrons per site, with a local retarded
interaction whose imaginary part is linear in the frequency, Im W(nu) = c nu,
between opposite spins only (the spin-flip channels (up dn)(dn up) and
(dn up)(up dn)).  That is the form of second-order (weak-coupling)
perturbation theory with a local particle-hole bubble, Im chi_loc(nu) ~ nu,
and a self-energy of one spin is then made by the other spin's states
alone.  The sum takes the time-ordered form of W, sgn(nu) Im W(nu) = c |nu|:

  Im Sigma(w) = (1/N) sum over k' of c |xi_k' - w|, xi_k' between 0 and w,

xi = e - E_F (a step-function integrand: energy conservation ties the
frequency of W to xi_k' - w, so the double sum over k' and nu collapses to
one zone sum).  The sum runs directly on an M x M mesh of the zone, and E_F
is the level below which 0.4 of the states per spin lie.  Prints E_F and
Im Sigma at the FLEX frequencies the engine test checks."""
import numpy as np

M, c = 4000, 1.0
x = (np.arange(M) + 0.5) / M
kx, ky = np.meshgrid(2 * np.pi * x, 2 * np.pi * x, indexing="ij")
e = (-0.5 * (np.cos(kx) + np.cos(ky))).ravel()
e.sort()
ef = 0.5 * (e[int(0.4 * e.size) - 1] + e[int(0.4 * e.size)])
print("ef", repr(ef))
xi = e - ef
for w in (-0.2, -0.15, -0.1, -0.05, 0.05, 0.1, 0.15, 0.2):
    lo, hi = min(0.0, w), max(0.0, w)
    inside = (xi > lo) & (xi < hi)
    print("imsig", w, repr(c * np.sum(np.abs(xi[inside] - w)) / xi.size))
