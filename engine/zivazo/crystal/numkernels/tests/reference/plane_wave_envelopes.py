#!/usr/bin/python3
# Solid harmonics |K|^l Y_lm(K) (Condon-Shortley phase, scipy.special.sph_harm)
# at K = q + G for the plane-wave list of plane_wave_envelopes_test.cpp, with
# alat = 2 pi so that K is q + G itself.  Output: {g, l, m, re, im} lines.
import numpy as np
from scipy.special import sph_harm

q = np.array([0.1, 0.2, -0.3])
gplw = [(0, 0, 0), (1, 0, 0), (0, 1, 1), (-1, 1, 0), (1, 1, 1)]
for g, G in enumerate(gplw):
    K = q + np.array(G, dtype=float)
    k = np.linalg.norm(K)
    theta = np.arccos(K[2] / k)
    phi = np.arctan2(K[1], K[0])
    for l in range(3):
        for m in range(-l, l + 1):
            v = sph_harm(m, l, phi, theta) * k ** l
            print("    {%d, %d, %d, %.17g, %.17g}," % (g, l, m, v.real, v.imag))
