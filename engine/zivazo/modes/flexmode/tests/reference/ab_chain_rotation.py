#!/usr/bin/env python3
"""Force theorem on the ferromagnetic two-sublattice chain.

Sites A at 0 and B at a/2 with one s orbital each, the hopping t = -0.25 Ry
to the two neighbours (H_AB(k) = 2 t cos(k a / 2)), on both sites the
spin-splitting field -(Delta/2) sigma_z, and one electron per site (two per
cell): the up bands are full, the down bands empty.  The field of sublattice
B is turned rigidly by theta about y, -(Delta/2)(cos theta sigma_z +
sin theta sigma_x), and the band energy E(theta) of the two lowest bands is
summed over the zone without self-consistency.  The second derivative at
theta = 0 (a central difference) is what the transverse exchange sum
between the sublattices gives, E''(0) = -K_AB(q = 0): the row sum rule
K_BB + K_BA = <[S_y, [S_y, H_B]]> removes the on-site terms.

Printed per Delta/|t|: E''(0) per cell, -K_AB(0) and E''(0) / 2 per bond in
units of t^2 / Delta (approaching 1 for large Delta).
"""
import numpy as np

t = 0.25
nk = 4000
k = 2 * np.pi * (np.arange(nk) + 0.5) / nk
sz = np.diag([1.0, -1.0])
sx = np.array([[0.0, 1.0], [1.0, 0.0]])


def energy(theta, delta):
    hab = -2 * t * np.cos(k / 2)  # t < 0
    ha = -(delta / 2) * sz
    hb = -(delta / 2) * (np.cos(theta) * sz + np.sin(theta) * sx)
    H = np.zeros((nk, 4, 4))
    H[:, :2, :2] = ha
    H[:, 2:, 2:] = hb
    H[:, :2, 2:] = hab[:, None, None] * np.eye(2)
    H[:, 2:, :2] = hab[:, None, None] * np.eye(2)
    e = np.linalg.eigvalsh(H)
    return np.mean(e[:, 0] + e[:, 1])


for ratio in (10.0, 40.0):
    delta = ratio * t
    h = 1e-3
    d2 = (energy(h, delta) - 2 * energy(0.0, delta) + energy(-h, delta)) / h**2
    print(f"Delta = {ratio:4.0f} |t|: E''(0) = {d2:.7f} Ry per cell = -K_AB(0); "
          f"per bond {d2 / 2 / (t * t / delta):.4f} t^2/Delta")
