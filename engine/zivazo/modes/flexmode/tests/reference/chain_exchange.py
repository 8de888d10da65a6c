#!/usr/bin/env python3
"""The exchange sum of the spin-split chain, summed directly over the zone.

The chain of examples/tb-chain-chi (one s orbital, e(k) = -2|t| cos(k a),
t = -0.25 Ry) with two spins and 0.7 electrons per site, its spins split
by a constrained on-site field V_up = -b0, V_dn = +b0 (b0 = 0.05 Ry):
e_s(k) = e(k) -/+ b0.  The spin torque of the field, T = i[S, b sigma_z]
with b = (V_up - V_dn)/2 = -b0, has T_x = b sigma_y, one spin-flip element
of modulus |b| between the two spins, and the transverse sum is

  K(q) = b^2 sum_k [(f_up(k) - f_dn(k+q)) / (e_up(k) - e_dn(k+q))
                    + (f_dn(k) - f_up(k+q)) / (e_dn(k) - e_up(k+q))]

(the zone average, T = 0).  At q = 0 every denominator is -2 b0 and
K(0) = -b0 (n_up - n_dn): the torque sum rule, the field times the moment.
The Fermi level comes from the electron count of the closed form
n_s(mu) = arccos(-(mu -/+ b0) / 2|t|) / pi.

Printed: mu, the moment and K(q) for q a = 2 pi n / 30, n = 0, 1, 8, 15
(the points 1, 2, 9 and 16 of the run's q list).
"""
import numpy as np
from scipy.optimize import brentq

t, b0, fill = 0.25, 0.05, 0.7


def n_spin(mu, shift):
    x = np.clip(-(mu - shift) / (2 * t), -1.0, 1.0)
    return np.arccos(x) / np.pi


mu = brentq(lambda m: n_spin(m, -b0) + n_spin(m, b0) - fill, -1.0, 1.0)
moment = n_spin(mu, -b0) - n_spin(mu, b0)
print(f"mu = {mu:.7f} Ry, n_up - n_dn = {moment:.7f}, -b0 m = {-b0 * moment:.7f} Ry")

nk = 2_000_000
k = 2 * np.pi * (np.arange(nk) + 0.5) / nk


def pair(ea, eb):
    fa, fb = (ea < mu).astype(float), (eb < mu).astype(float)
    d = ea - eb
    return np.mean(np.where(fa == fb, 0.0, (fa - fb) / d))


for n in (0, 1, 8, 15):
    q = 2 * np.pi * n / 30
    e0, e1 = -2 * t * np.cos(k), -2 * t * np.cos(k + q)
    K = b0**2 * (pair(e0 - b0, e1 + b0) + pair(e0 + b0, e1 - b0))
    print(f"n = {n:2d}: K(q) = {K:.7f} Ry")
