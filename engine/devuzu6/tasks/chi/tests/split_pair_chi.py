#!/usr/bin/python3
# The static orbital record (AA, AA) at q = 0 of a two-band model whose
# lower band is filled everywhere: atoms A and B (on-site 0) half a cell
# apart along x, A-B hopping t to both B neighbours along x, t' of every
# atom to its own images along y and z, one spin, three electrons per cell.
# With h(k) = 2 t cos(pi kx), c(k) = 2 t' (cos 2 pi ky + cos 2 pi kz)
# (k in units 2 pi / a): e(k) = c -+ |h|, and |z_A|^2 = 1/2 in both bands,
# so every band pair weighs 1/4:
#   chi(AA, AA) = (2 / nspin) (1/4) < -delta(e_2 - E_F)
#                 + 2 (f_1 - f_2) / (e_1 - e_2) >_k
#              = (1/2) < -delta(e_2 - E_F) - (1 - f_2) / |h| >_k
# (zone average; band 1 lies below E_F everywhere).  Midpoint mesh of M^3
# points, E_F by bisection on the band-2 count 1/2, the delta as a
# histogram bin of width w; printed for two M and w to show the error.
import numpy as np

t, tp = -0.1, -0.02


def average(M, width):
    g = (np.arange(M) + 0.5) / M
    ky, kz = np.meshgrid(g, g, indexing="ij")
    c = (2 * tp * (np.cos(2 * np.pi * ky) + np.cos(2 * np.pi * kz))).ravel()
    h = np.abs(2 * t * np.cos(np.pi * g))
    e2 = (c[None, :] + h[:, None]).ravel()
    hh = np.repeat(h, c.size)
    ef = np.sort(e2)[e2.size // 2]  # half of band 2 filled
    assert (c - h.min()).max() < ef  # band 1 below E_F everywhere
    dos = np.mean(np.abs(e2 - ef) < width / 2) / width
    empty = e2 > ef
    inter = np.sum(1.0 / hh[empty]) / e2.size
    return ef, 0.5 * (-dos - inter)


for M, w in ((300, 0.004), (600, 0.002), (600, 0.004)):
    ef, chi = average(M, w)
    print(f"M {M} w {w}: E_F {ef:.5f} chi(AA,AA) {chi:.4f}")
