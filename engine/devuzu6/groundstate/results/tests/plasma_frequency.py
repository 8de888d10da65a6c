#!/usr/bin/python3
"""Reference of band_velocity_test.cpp: the Fermi-surface sum
<v_x^2> = 2 (spins) x integral over the zone of v_x^2 delta(e(k) - 0), per
cell, for e(k) = 2t (cos kx a + cos ky a + cos kz a) at half filling, and
the bare plasma frequency 13.6058 sqrt(8 pi <v_x^2> / a^3) eV.  The k_x
integral of the delta function is done by its two roots, where
|v_x| = 2|t| a sqrt(1 - c^2), c = cos ky a + cos kz a; the (ky, kz) average
on a 4000 x 4000 midpoint grid."""
import numpy as np
a, t = 4.0, 0.125
M = 4000
k = (np.arange(M) + 0.5) / M * 2 * np.pi
cy, cz = np.meshgrid(np.cos(k), np.cos(k))
c = cy + cz
avg = np.where(np.abs(c) <= 1, np.sqrt(np.clip(1 - c * c, 0, None)), 0).mean()
I = 2 * (a / (2 * np.pi)) * 4 * t * a * avg
print(avg, I, 13.6058 * np.sqrt(8 * np.pi * I / a**3))
