#!/usr/bin/python3
"""Bare static susceptibility of the simple-cubic band
e(k) = -2 t (cos kx + cos ky + cos kz), t = 0.1 Ry, one spin, at the
Fermi level ef = -0.2 Ry, for q = 2 pi (s / 24, 0, 0):

    chi(q) = (1/N) sum_k [f(e_k) - f(e_{k+q})] / (e_{k+q} - e_k).

For q along x the sum over kx is the chain's closed form at the level
ef - e_perp(ky, kz), e_perp = -2 t (cos ky + cos kz):
chi_1(q; kF) = ln|tan((q/2 + kF)/2) / tan((q/2 - kF)/2)| / (4 pi t sin(q/2)),
cos kF = -(ef - e_perp) / 2t, 0 where the line is wholly filled or empty;
The (ky, kz) mean runs on an n^2 midpoint mesh; n = 2000 and 4000 agree
to 1.2e-4.  (A direct point sum over a 200^3 mesh is good to about 1 %
only: it moves by that much from 200^3 to 260^3.)
"""
import sys

import numpy as np

t, ef = 0.1, -0.2
n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
k = 2 * np.pi * (np.arange(n) + 0.5) / n
eperp = -2 * t * (np.cos(k)[:, None] + np.cos(k)[None, :])
c = -(ef - eperp) / (2 * t)
inside = np.abs(c) < 1
kf = np.arccos(np.clip(c, -1, 1))[inside]
for s in (3, 6, 9):
    q = 2 * np.pi * s / 24
    chi = np.log(np.abs(np.tan((q / 2 + kf) / 2) / np.tan((q / 2 - kf) / 2))) / (4 * np.pi * t * np.sin(q / 2))
    print(f"s = {s}  chi = {np.sum(chi) / n**2:.6f}")
