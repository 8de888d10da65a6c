#!/usr/bin/python3
# Zone averages of the occupation of the band
#   eps(k) = 0.1 * (-cos 2 pi k1 - cos 2 pi k2 - cos 2 pi k3) + 0.05   (Ry)
# at T = 0.01 Ry and mu = 0, without and with the one-pole self-energy
#   Sigma(z) = sinf + v^2 / (z - ep),
# whose Green function has the poles E+- of (E - eps - sinf)(E - ep) = v^2
# with residues Z+- = (E+- - ep)/(E+- - E-+): n = Z+ f(E+) + Z- f(E-).
# The integrand is smooth and periodic, so the plain mean over an n^3 grid
# converges fast; n = 96 and 192 agree to the digits printed.  Printed as
# the constants of green_ksum_test.cpp.
import numpy as np

T = 0.01
sinf, v, ep = -0.01, 0.03, 0.02


def f(e):
    return 0.5 * (1.0 - np.tanh(e / (2 * T)))


def band(n):
    k = np.arange(n) / n
    c = np.cos(2 * np.pi * k)
    return 0.1 * (-c[:, None, None] - c[None, :, None] - c[None, None, :]) + 0.05


def pole_occupation(eps):
    a = eps + sinf
    r = np.sqrt((a - ep) ** 2 + 4 * v * v)
    ep_, em = (a + ep + r) / 2, (a + ep - r) / 2
    zp, zm = (ep_ - ep) / (ep_ - em), (em - ep) / (em - ep_)
    return zp * f(ep_) + zm * f(em)


for n in (96, 192):
    e = band(n)
    print(n, repr(f(e).mean()), repr(pole_occupation(e).mean()))
