#!/usr/bin/python3
"""Kinetic energy per spin of the half-filled simple cubic band
e(k) = 2 t (cos kx + cos ky + cos kz), t = -0.025 Ry (examples/tb-gutzwiller),
by a k-sum on an n^3 mesh of cell centres, and the Brinkman-Rice
renormalisation Z = 1 - (U / U_c)^2, U_c = 16 |e_sigma|, at U = 0.2 Ry."""
import numpy as np

t, U = -0.025, 0.2
for n in (100, 200, 300):
    k = 2.0 * np.pi * (np.arange(n) + 0.5) / n
    c = np.cos(k)
    e = 2.0 * t * (c[:, None, None] + c[None, :, None] + c[None, None, :])
    e_sigma = e[e < 0.0].sum() / n**3
    uc = 16.0 * abs(e_sigma)
    print(f"n = {n}: e_sigma = {e_sigma:.9f} Ry, U_c = {uc:.7f} Ry, Z = {1.0 - (U / uc) ** 2:.7f}")
# n = 100: e_sigma = -0.025060714 Ry, U_c = 0.4009714 Ry, Z = 0.7512099
# n = 200: e_sigma = -0.025060526 Ry, U_c = 0.4009684 Ry, Z = 0.7512061
# n = 300: e_sigma = -0.025060499 Ry, U_c = 0.4009680 Ry, Z = 0.7512056
