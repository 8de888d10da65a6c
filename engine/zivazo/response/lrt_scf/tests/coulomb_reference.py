#!/usr/bin/python3
# Run with /usr/bin/python3 (scipy); the numbers are pasted into the test.
# Reference values for coulomb_test.cpp: the Coulomb potential (Ry) of the
# Bloch density e^{ik.r} is (8 pi / k^2) e^{ik.r}; inside a sphere centred at
# tau its component of i^l Y_lm(r) is (8 pi / k^2) 4 pi j_l(k r) conj(Y_lm(k)) e^{ik.tau}.
# The cell, q, G and the radial mesh are those of the test.
import numpy as np
from scipy.special import spherical_jn, sph_harm

a = 6.0
q = np.array([0.1, 0.2, 0.05])
G0 = np.array([1.0, 0.0, -1.0])
tau = np.array([0.5, 0.5, 0.5])
R, nrad, h = 2.0, 1000, 0.009

kv = (q + G0) * 2 * np.pi / a
k = np.linalg.norm(kv)
theta = np.arccos(kv[2] / k)
phi = np.arctan2(kv[1], kv[0])
b = R / (np.exp(nrad * h) - 1.0)
ph = np.exp(2j * np.pi * np.dot(q + G0, tau))
print("8pi/k^2 = %.17g" % (8 * np.pi / k**2))
for (l, m) in [(0, 0), (2, -1), (3, 2)]:
    for i in [200, 700, 1000]:
        r = R if i == nrad else b * (np.exp(i * h) - 1.0)
        y = sph_harm(m, l, phi, theta)  # scipy: (m, l, azimuth, polar), Condon-Shortley phase
        v = 8 * np.pi / k**2 * 4 * np.pi * spherical_jn(l, k * r) * np.conj(y) * ph
        print("{%d, %d, %d, {%.17g, %.17g}}," % (l, m, i, v.real, v.imag))
