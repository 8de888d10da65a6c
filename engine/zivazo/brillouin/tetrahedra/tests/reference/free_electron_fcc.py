#!/usr/bin/python3
"""Double-delta sum of the free-electron bands of an fcc lattice, for
DoubleDelta.FoldedFreeElectronSheetsGiveTheFermiSurfaceIntegral in
tetra_cuts_test.cpp.

Units: k in 2 pi / a, E = |k + G|^2; three electrons per atom, so that
kF = (3 pi^2 n)^(1/3) with n = 12 / a^3 (kF^2 the Fermi level); the
Brillouin zone is the cell of b1 = (-1, 1, 1), b2 = (1, -1, 1),
b3 = (1, 1, -1), of volume 4.

Summed over every pair of sheets (the spheres about -G at k and about -G'
at k + q), the zone integral of delta(E - mu) delta(E' - mu) unfolds into
the integral over all k-space of delta(|k|^2 - mu) delta(|k + Q|^2 - mu)
for each Q = q + G, which is pi / (2 |Q|) while |Q| < 2 kF.  The closed
form is checked here against a direct quadrature of the same integral with
both deltas broadened into Gaussians (scipy), before the sum is printed as
the share of the zone that the corner weights of the test add up to.
"""
import itertools
import math

from mpmath import mp, mpf, pi, sqrt, cbrt
from scipy import integrate

mp.dps = 30
kF = cbrt(3 * pi**2 * 12) / (2 * pi)
mu = kF**2
B = [(-1, 1, 1), (1, -1, 1), (1, 1, -1)]


def closed(Q):
    return pi / (2 * Q) if Q < 2 * kF else mpf(0)


def smeared(Q, s):
    # In spherical coordinates about the first centre, with the angle to Q:
    # delta(k^2 - mu) -> Gaussian of width s in k^2, the same for the second.
    g = lambda x: math.exp(-0.5 * (x / s) ** 2) / (s * math.sqrt(2 * math.pi))
    m, q = float(mu), float(Q)
    f = lambda c, k: 2 * math.pi * k * k * g(k * k - m) * g(2 * k * q * c + q * q + k * k - m)
    kf = math.sqrt(m)
    val, _ = integrate.dblquad(f, kf - 8 * s, kf + 8 * s, -1.0, 1.0, epsabs=1e-11, epsrel=1e-9)
    return val


def total(q):
    t = mpf(0)
    for n in itertools.product(range(-3, 4), repeat=3):
        G = [sum(n[i] * B[i][d] for i in range(3)) for d in range(3)]
        Q = sqrt(sum((mpf(q[d]) + G[d]) ** 2 for d in range(3)))
        t += closed(Q)
    return t / 4


if __name__ == "__main__":
    for Q in (0.5, 1.5, 2.06):
        # broadening s in k^2: the quadrature tends to the closed form as s^2
        print("Q", Q, "closed", float(closed(mpf(Q))), "smeared", [smeared(Q, s) for s in (0.03, 0.02)])
    # the points of the 4 x 4 x 4 q-mesh other than Gamma, and (1/4, 1/4, 0)
    for q in ((0, 0, 0.5), (0.25, 0.25, 0), (-0.25, 0.25, 0.25), (-0.5, 0.5, 0.5), (-0.25, 0.25, 0.75),
              (0.5, -0.5, 0), (0, 0, 1), (0, 0.5, 1)):
        print("q", q, "zone share", mp.nstr(total(q), 17))
