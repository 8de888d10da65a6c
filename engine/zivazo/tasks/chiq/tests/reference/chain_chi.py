#!/usr/bin/python3
"""Bare static susceptibility of the 1D chain e(k) = -2 t cos k, one spin.

chi(q) = (1/N) sum_k [f(e_k) - f(e_{k+q})] / (e_{k+q} - e_k)
       = ln|tan((q/2 + kF)/2) / tan((q/2 - kF)/2)| / (4 pi t sin(q/2)),
chi(0) = 1 / (2 pi t sin kF) = DOS(E_F) per spin.

The closed form is checked against the direct sum on a mesh of 2e6 points
(shifted by half a step so that no point sits on the Fermi surface) and the
values the tests use are printed.  q = 2 pi s / 30, kF = 0.35 pi, t = 0.25 Ry.
"""
import numpy as np

t, kf = 0.25, 0.35 * np.pi
ef = -2 * t * np.cos(kf)


def closed(q):
    if q == 0:
        return 1 / (2 * np.pi * t * np.sin(kf))
    return np.log(abs(np.tan((q / 2 + kf) / 2) / np.tan((q / 2 - kf) / 2))) / (4 * np.pi * t * np.sin(q / 2))


def direct(q, n=2_000_000):
    k = 2 * np.pi * (np.arange(n) + 0.5) / n
    e1, e2 = -2 * t * np.cos(k), -2 * t * np.cos(k + q)
    f1, f2 = (e1 < ef).astype(float), (e2 < ef).astype(float)
    d = e2 - e1
    num = f1 - f2
    ok = num != 0
    return np.sum(num[ok] / d[ok]) / n


print(f"ef = {ef:.12f}")
for s in (0, 1, 3, 6, 10, 12):
    q = 2 * np.pi * s / 30
    c = closed(q)
    line = f"s = {s:2d}  chi = {c:.10f}"
    if s:
        dsum = direct(q)
        line += f"  direct = {dsum:.10f}  rel = {abs(dsum - c) / c:.1e}"
    print(line)
