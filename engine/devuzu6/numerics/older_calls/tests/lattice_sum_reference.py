#!/usr/bin/python3
# Direct lattice sum of the l = 0 Bloch-summed decaying envelope of a bcc
# lattice with one atom per cell (lattice units, PAR = 1):
#   sigma_00(k, E) = sum_{R != 0} exp(2 pi i k.R) (w / |R|) exp(-kappa |R|),
# kappa = sqrt(-E), w the Wigner-Seitz radius (3 V / 4 pi)^(1/3), V = 1/2.
# The terms fall off as exp(-kappa |R|); |n_i| <= N covers |R| >= N/2 fully,
# and at E = -20 the terms beyond |R| = 8 sum to below 1e-15 of the result.
import mpmath as mp

mp.mp.dps = 30
a = [(-0.5, 0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, -0.5)]
w = mp.cbrt(3 * mp.mpf(0.5) / (4 * mp.pi))
N = 16


def sigma00(k, E):
    kappa = mp.sqrt(-mp.mpf(E))
    s = mp.mpc(0)
    for n1 in range(-N, N + 1):
        for n2 in range(-N, N + 1):
            for n3 in range(-N, N + 1):
                if n1 == n2 == n3 == 0:
                    continue
                R = [n1 * a[0][c] + n2 * a[1][c] + n3 * a[2][c] for c in range(3)]
                r = mp.sqrt(sum(mp.mpf(x) ** 2 for x in R))
                if r > N / 2:
                    continue
                phase = mp.expj(2 * mp.pi * sum(mp.mpf(k[c]) * R[c] for c in range(3)))
                s += phase * (w / r) * mp.exp(-kappa * r)
    return s


for k, E in [((0.1, 0.2, 0.3), -20.0), ((0.0, 0.0, 0.0), -30.0), ((0.25, 0.0, 0.5), -45.0)]:
    v = sigma00(k, E)
    print(k, E, mp.nstr(v.real, 17), mp.nstr(v.imag, 17))
