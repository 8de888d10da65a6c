#!/usr/bin/python3
"""Static Lindhard sum of the half-filled simple cubic band.

e(k) = 2t (cos 2 pi kx + cos 2 pi ky + cos 2 pi kz), t = -0.125 Ry, E_F = 0,
one spin channel counted twice (2 / nspin with nspin = 1):

    chi(q) = 2 <(f(e_k) - f(e_k+q)) / (e_k - e_k+q)>_BZ,

the zone average taken as a midpoint sum on an M^3 mesh shifted by half a
step (no point lies on the Fermi surface exactly).  The sums at M = 256,
512 and 1024 converge slowly (the quotient is singular on the surface
where both bands meet E_F); their Aitken extrapolation is the reference.
q in units of 2 pi / a.  Prints q, the three sums and the limit:

(0.25, 0, 0)  -2.444041 -2.447087 -2.448142  -> -2.4487
(0.5, 0, 0)   -3.059986 -3.066116 -3.069354  -> -3.0730
(0.5, 0.5, 0) -2.729226 -2.742469 -2.749698  -> -2.7584
"""
import numpy as np

T = -0.125


def band(kx, ky, kz):
    return 2 * T * (np.cos(2 * np.pi * kx) + np.cos(2 * np.pi * ky) + np.cos(2 * np.pi * kz))


def chi(q, M):
    k = (np.arange(M) + 0.5) / M
    ky, kz = np.meshgrid(k, k, indexing="ij")
    total = 0.0
    for kx in k:
        e1 = band(kx, ky, kz)
        e2 = band(kx + q[0], ky + q[1], kz + q[2])
        num = (e1 < 0).astype(float) - (e2 < 0).astype(float)
        d = np.where(num != 0, e1 - e2, 1.0)
        total += np.sum(num / d)
    return 2 * total / M**3


for q in [(0.25, 0, 0), (0.5, 0, 0), (0.5, 0.5, 0)]:
    a, b, c = chi(q, 256), chi(q, 512), chi(q, 1024)
    print(q, a, b, c, c - (c - b) ** 2 / ((c - b) - (b - a)))
