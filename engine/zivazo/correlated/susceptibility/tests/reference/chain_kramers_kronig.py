#!/usr/bin/python3
"""Kramers-Kronig on the chain e(k) = -2 t cos k (t = 0.25 Ry, kF = 0.35 pi,
q = 2 pi s/30), per spin channel:

    chi(q, w) = (1/2 pi) int dk (f(k) - f(k+q)) / (w + e(k) - e(k+q))

Im chi is odd in w, so Re chi(w0) = (2/pi) P int_0^inf w Im chi(w) / (w^2 - w0^2) dw.
The script compares the dispersion integral of the closed-form Im chi
(sum over the roots of e(k+q) - e(k) = w, as in chiq/tests/hiq_chain_test.cpp)
with Re chi from a direct sum over 4e6 points with a broadening of 2e-5 Ry
(inside the continuum the sum moves linearly with it: 5e-4 and 5e-5 off), below
and inside the particle-hole continuum, at s = 6 (a continuum with the
1/sqrt edge at its top) and s = 3 (finite steps at both ends, the case of
the test).  For s = 3 it also gives the error of the test's quadrature (the
midpoint rule on 48 cells between the edges, and its Richardson
extrapolation with the 16-cell rule) on the closed form.  The test
(chi_sums_test.cpp, KramersKronig) checks the engine's Re against that
quadrature of the engine's own Im."""
import numpy as np
from scipy import integrate

t, kf = 0.25, 0.35 * np.pi
q = A = 0.0


def set_q(s):
    global q, A
    q = 2 * np.pi * s / 30
    A = 4 * t * np.sin(q / 2)


def occ(k):
    return (np.abs(np.remainder(k + np.pi, 2 * np.pi) - np.pi) < kf).astype(float)


def im_chi(w):
    # Im chi = -pi (1/2pi) sum_roots df / |d(e(k+q)-e(k))/dk|
    if abs(w) >= A:
        return 0.0
    tot = 0.0
    for x in (np.arcsin(w / A), np.pi - np.arcsin(w / A)):
        k = x - q / 2
        df = occ(np.array([k]))[0] - occ(np.array([k + q]))[0]
        tot += df / abs(A * np.cos(x)) / (2 * np.pi)
    return -np.pi * tot


def re_direct(w0, n=4_000_000, eta=2e-5):
    k = (np.arange(n) + 0.5) * 2 * np.pi / n - np.pi
    d = w0 - 2 * t * np.cos(k) + 2 * t * np.cos(k + q)
    df = occ(k) - occ(k + q)
    return np.sum(df * d / (d * d + eta * eta)) / n


def re_kk(w0):
    lo = A * np.sin(kf - q / 2)  # bottom of the continuum
    hi = A * np.sin(min(kf + q / 2, np.pi / 2))
    f = lambda w: w * im_chi(w) / (w + w0)
    if hi < A:  # no edge singularity
        if w0 < lo:
            return 2 / np.pi * integrate.quad(lambda w: w * im_chi(w) / (w * w - w0 * w0), lo, hi, limit=400)[0]
        return 2 / np.pi * integrate.quad(f, lo, hi, weight="cauchy", wvar=w0, limit=400)[0]
    if w0 < lo:
        g = lambda w: w * im_chi(w) / (w * w - w0 * w0)
        return 2 / np.pi * integrate.quad(g, lo, A, limit=400, points=[A])[0]
    # principal value around w0, the top edge handled by the substitution
    # w = A - u^2 (the 1/sqrt(A - w) edge becomes regular)
    pv = integrate.quad(f, lo, A - 1e-3, weight="cauchy", wvar=w0, limit=400)[0]
    tail = integrate.quad(lambda u: 2 * u * f(A - u * u) / (A - u * u - w0), 0, np.sqrt(1e-3), limit=200)[0]
    return 2 / np.pi * (pv + tail)


def test_quadrature():
    lo, hi = A * np.sin(kf - q / 2), A * np.sin(kf + q / 2)
    n = 48
    h = (hi - lo) / n
    w = lo + (np.arange(n) + 0.5) * h
    im = np.array([im_chi(x) for x in w])
    for w0 in (0.0, 0.1, lo + 24 * h):
        f = w * im / (w * w - w0 * w0)
        fine = 2 / np.pi * np.sum(f) * h
        rich = 2 / np.pi * (9 * np.sum(f) * h - np.sum(f[1::3]) * 3 * h) / 8
        exact = re_kk(w0)
        print("  w0 = %.4f  integral %.7f  48 cells %.1e  extrapolated %.1e" % (w0, exact, fine / exact - 1, rich / exact - 1))


if __name__ == "__main__":
    for s, points in ((6, (0.0, 0.15, 0.40)), (3, (0.0, 0.1, 0.2619))):
        set_q(s)
        print("s = %d: continuum %.6f .. %.6f Ry" % (s, A * np.sin(kf - q / 2), A * np.sin(min(kf + q / 2, np.pi / 2))))
        for w0 in points:
            print("  w0 = %.4f  Re direct %.6f  Re from Im %.6f (per spin)" % (w0, re_direct(w0), re_kk(w0)))
    set_q(3)
    print("s = 3, the test's quadrature on the closed form:")
    test_quadrature()
