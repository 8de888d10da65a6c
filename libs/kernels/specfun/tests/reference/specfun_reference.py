#!/usr/bin/python3
"""Reference values for the special-function kernel tests.

Run with Debian's /usr/bin/python3 (python3-mpmath, python3-scipy); it prints
C++ initialiser rows that are pasted into the tests named below.  Everything is
computed at 30 digits with mpmath except the Wigner blocks, which come from
the matrix exponential exp(-i w n.L) built from the angular-momentum matrices
of the Condon-Shortley basis (L+ |l,m> = sqrt((l-m)(l+m+1)) |l,m+1>).
"""
import mpmath as mp
import numpy as np
from scipy.linalg import expm

mp.mp.dps = 30


def dfact(n):  # (2l-1)!! for n = 2l-1; 1 for n <= 0
    r = mp.mpf(1)
    while n > 1:
        r *= n
        n -= 2
    return r


def sph_j(l, x):
    x = mp.mpf(x)
    return mp.sqrt(mp.pi / (2 * x)) * mp.besselj(l + mp.mpf(1) / 2, x)


def sph_n(l, x):  # sign convention n_0 = +cos x / x
    x = mp.mpf(x)
    return -mp.sqrt(mp.pi / (2 * x)) * mp.bessely(l + mp.mpf(1) / 2, x)


def sph_k(l, x):  # k_0 = exp(-x)/x
    x = mp.mpf(x)
    return mp.sqrt(2 / (mp.pi * x)) * mp.besselk(l + mp.mpf(1) / 2, x)


def bessel_tables():
    print("// bessel_test.cpp: {l, x, j_l(x)}")
    for l in (0, 1, 2, 4, 7, 12, 20):
        for x in ("1e-6", "0.001", "0.5", "1", "2.5", "7.3", "9.99", "10", "10.01", "12", "25", "60"):
            print("    {%d, %s, %s}," % (l, x, mp.nstr(sph_j(l, x), 17)))
    print("// bessel_test.cpp: {l, x, n_l(x)/(2l-1)!!, k_l(x)/(2l-1)!!}")
    for l in (0, 1, 2, 5, 10, 20):
        for x in ("0.05", "0.7", "3.14159265358979312", "8.5", "30"):
            d = dfact(2 * l - 1)
            print("    {%d, %s, %s, %s}," % (l, x, mp.nstr(sph_n(l, x) / d, 17), mp.nstr(sph_k(l, x) / d, 17)))


def direction():
    v = [mp.mpf("0.3"), mp.mpf("-0.5"), mp.mpf("0.8")]
    r = mp.sqrt(sum(c * c for c in v))
    theta = mp.acos(v[2] / r)
    phi = mp.atan2(v[1], v[0])
    return v, theta, phi


def ylm_tables():
    v, theta, phi = direction()
    print("// harmonics_test.cpp: Y(l,m) of (0.3,-0.5,0.8)/r: {l, m, re, im}")
    for l in range(0, 5):
        for m in range(-l, l + 1):
            y = mp.spherharm(l, m, theta, phi)
            print("    {%d, %d, %s, %s}," % (l, m, mp.nstr(y.real, 17), mp.nstr(y.imag, 17)))
    print("// harmonics_test.cpp: |Y(l,m)| of (0.3,-0.5,0.8) for large l: {l, m, value}")
    for l, m in ((30, 0), (30, 7), (30, 30), (120, 3), (200, 150), (500, 1)):
        print("    {%d, %d, %s}," % (l, m, mp.nstr(abs(mp.spherharm(l, m, theta, phi)), 17)))


def wigner_block(l, axis, w):
    n = np.array(axis, dtype=float)
    n = n / np.linalg.norm(n)
    dim = 2 * l + 1
    ms = np.arange(-l, l + 1)
    lz = np.diag(ms).astype(complex)
    lp = np.zeros((dim, dim), complex)
    for k, m in enumerate(ms[:-1]):
        lp[k + 1, k] = np.sqrt((l - m) * (l + m + 1))
    lx = (lp + lp.conj().T) / 2
    ly = (lp - lp.conj().T) / 2j
    return expm(-1j * w * (n[0] * lx + n[1] * ly + n[2] * lz))


def wigner_tables():
    print("// wigner_test.cpp: D(m',m) for l = 2, axis (1,2,-0.5), w = 0.9: {m', m, re, im}")
    d = wigner_block(2, (1.0, 2.0, -0.5), 0.9)
    for mp_ in range(-2, 3):
        for m in range(-2, 3):
            z = d[mp_ + 2, m + 2]
            print("    {%d, %d, %.17g, %.17g}," % (mp_, m, z.real, z.imag))
    print("// wigner_test.cpp: D(m',m) for l = 3, axis (-0.2,0.1,0.7), w = 2.4: {m', m, re, im}")
    d = wigner_block(3, (-0.2, 0.1, 0.7), 2.4)
    for mp_ in range(-3, 4):
        for m in range(-3, 4):
            z = d[mp_ + 3, m + 3]
            print("    {%d, %d, %.17g, %.17g}," % (mp_, m, z.real, z.imag))


if __name__ == "__main__":
    bessel_tables()
    ylm_tables()
    wigner_tables()
