#!/usr/bin/python3
# The imaginary part of the bare susceptibility's orbital records for a
# two-band model: atoms A (on-site -d) at 0 and B (+d) at a/2 along x,
# A-B hopping t to both B neighbours along x, hopping t' of every atom to
# its own images along y and z, one spin, E_F = 0 (two electrons per cell,
# the spectrum is symmetric).  With h(k) = 2 t cos(pi kx) and
# c(k) = 2 t' (cos 2 pi ky + cos 2 pi kz) (k in units 2 pi / a):
#   e(k) = c(k) -+ sqrt(d^2 + h^2), |z_A|^2 = (1 +- d / sqrt(d^2 + h^2)) / 2.
# For the records (XX, YY), X, Y = A or B:
#   Im = -pi (2 / nspin) < sum over n, n' of f_n(k) (1 - f_n'(k+q))
#        |z_X^n(k)|^2 |z_Y^n'(k+q)|^2 delta(omega - e_n'(k+q) + e_n(k)) >_k
# (zone average), from a midpoint mesh of M^3 points and a histogram bin
# of width w around omega; printed for two M and w to show the error.
# With the argument "transitions" [M]: the transitions alone, by counts.
import sys

import numpy as np

d, t, tp = 0.1, -0.1, -0.05
q, omega = np.array([0.25, 0.125, 0.0]), 0.15


def bands(kx, ky, kz):
    h = 2 * t * np.cos(np.pi * kx)
    c = 2 * tp * (np.cos(2 * np.pi * ky) + np.cos(2 * np.pi * kz))
    r = np.sqrt(d * d + h * h)
    e = np.stack([c - r, c + r])
    one = np.ones_like(c)
    wa = np.stack([one * (1 + d / r) / 2, one * (1 - d / r) / 2])  # |z_A|^2 of the lower, upper band
    return e, wa, 1 - wa


def im_records(M, width):
    g = (np.arange(M) + 0.5) / M
    ky, kz = np.meshgrid(g, g, indexing="ij")
    out = np.zeros((2, 2))
    for kx in g:
        e, wa, wb = bands(kx, ky, kz)
        eq, wqa, wqb = bands(kx + q[0], ky + q[1], kz + q[2])
        for n in range(2):
            for m in range(2):
                hit = (e[n] < 0) & (eq[m] > 0) & (np.abs(omega - eq[m] + e[n]) < width / 2)
                for i, zk in enumerate((wa, wb)):
                    for j, zq in enumerate((wqa, wqb)):
                        out[i, j] += np.sum(zk[n][hit] * zq[m][hit])
    return -np.pi * 2.0 * out / (M ** 3 * width)


def transitions(M, widths):
    # The transitions alone (every orbital product 1): -pi (2 / nspin) times
    # the count of occupied-to-empty transitions below omega + w/2 less
    # the count below omega - w/2, over w.
    g = (np.arange(M) + 0.5) / M
    ky, kz = np.meshgrid(g, g, indexing="ij")
    below = np.zeros((len(widths), 2))
    for kx in g:
        e = bands(kx, ky, kz)[0]
        eq = bands(kx + q[0], ky + q[1], kz + q[2])[0]
        for n in range(2):
            for m in range(2):
                de = (eq[m] - e[n])[(e[n] < 0) & (eq[m] > 0)]
                for i, w in enumerate(widths):
                    below[i] += (np.count_nonzero(de < omega + w / 2), np.count_nonzero(de < omega - w / 2))
    return [-np.pi * 2.0 * (b[0] - b[1]) / (M ** 3 * w) for b, w in zip(below, widths)]


if len(sys.argv) > 1 and sys.argv[1] == "gapped":
    # The insulator of the window test: on-site -+0.3, t' = -0.02, omega
    # 0.7 Ry (the lower band filled and the upper empty everywhere).
    d, tp, omega = 0.3, -0.02, 0.7
    for M, w in ((400, 0.004), (400, 0.002)):
        r = im_records(M, w)
        print(M, w, "AA %.5f BB %.5f" % (r[0, 0], r[1, 1]))
elif len(sys.argv) > 1 and sys.argv[1] == "transitions":
    # 1200^3: -4.352 ... -4.373 for bins 0.002 ... 0.01 Ry, -3.815 for 0.04.
    widths = (0.002, 0.004, 0.01, 0.04)
    for w, x in zip(widths, transitions(int(sys.argv[2]) if len(sys.argv) > 2 else 1200, widths)):
        print("bin %.3f transitions %.4f" % (w, x))
else:
    for M, w in ((400, 0.004), (400, 0.002), (600, 0.002)):
        r = im_records(M, w)
        print(M, w, "AA %.5f AB %.5f BA %.5f BB %.5f" % (r[0, 0], r[0, 1], r[1, 0], r[1, 1]))
