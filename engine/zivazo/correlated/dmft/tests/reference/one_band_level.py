# Exact chemical potential of the simple-cubic s band e = 2t(cos x + cos y + cos z),
# t = -0.025 Ry, for 0.7 electrons (two spins) at zero temperature.
import numpy as np
from scipy.optimize import brentq
t = -0.025
M = 6000
x = (np.arange(M) + 0.5) * np.pi / M
cx = np.cos(x)
def count(mu):
    b = mu / (2 * t)           # e < mu  <=>  sum cos > b  (t < 0)
    tot = 0.0
    for c in cx:
        a = np.clip(b - c - cx, -1.0, 1.0)
        tot += np.sum(np.arccos(a)) / np.pi
    return 2.0 * tot / (M * M)
mu = brentq(lambda m: count(m) - 0.7, -0.15, 0.15, xtol=1e-13)
print(repr(mu), count(mu))
