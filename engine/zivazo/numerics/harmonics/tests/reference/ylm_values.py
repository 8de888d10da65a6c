# Reference values r^l Y(l,m) for two vectors, from scipy's spherical
# harmonics (Condon-Shortley phase included).  Run with /usr/bin/python3.
import numpy as np
from scipy.special import sph_harm

for v in [(0.3, -0.5, 0.7), (1.0, 0.2, 0.05)]:
    x, y, z = v
    r = np.sqrt(x * x + y * y + z * z)
    polar = np.arccos(z / r)
    azimuth = np.arctan2(y, x)
    for l in range(6):
        for m in range(-l, l + 1):
            val = r**l * sph_harm(m, l, azimuth, polar)
            print(f"    {{{x}, {y}, {z}, {l}, {m}, {val.real:.17g}, {val.imag:.17g}}},")
