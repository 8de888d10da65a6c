#!/usr/bin/python3
"""The PBE exchange-correlation energy of a spherical density, from the
formulas alone: Slater exchange with the PBE enhancement (kappa 0.804,
mu = beta pi^2 / 3), PW92 correlation with the PBE gradient term
(beta 0.06672455060314922, gamma = (1 - ln 2) / pi^2); the radial
derivative from a cubic spline on the logarithmic mesh, Simpson's rule.

Used to place the 1.2 mRy between the ratscf loop's PBE total of Fe and
ld1.x's (ld1_inputs.txt): on ld1.x's own density (its input with
file_charge='fe.rho') this gives Exc = -110.21223 Ry where ld1.x prints
-110.21346; on the loop's density (the RDEN section of its RSCFILE) it
gives -110.21225 where the loop prints -110.21227.  The local part (PW92)
is -105.77864 Ry on both.

Run: /usr/bin/python3 pbe_exc_check.py fe.rho        (ld1.x: r, 4 pi r^2 n)
     /usr/bin/python3 pbe_exc_check.py fe.rsc 0.03   (RSCFILE, mesh step h)
"""
import sys

import numpy as np
from scipy.interpolate import CubicSpline


def simpson(f):
    if len(f) % 2 == 0:
        return simpson(f[:-1]) + (f[-2] + f[-1]) / 2
    return (f[0] + f[-1] + 4 * f[1:-1:2].sum() + 2 * f[2:-1:2].sum()) / 3


def exc(r, drdi, n, g, grad=True):
    mu, beta, gamma, kap = 0.2195149727645171, 0.06672455060314922, (1 - np.log(2)) / np.pi**2, 0.804
    n = np.maximum(n, 1e-30)
    kf = (3 * np.pi**2 * n) ** (1 / 3)
    ex = -(3 / 4) * (3 / np.pi) ** (1 / 3) * n ** (1 / 3)
    s = np.abs(g) / (2 * kf * n)
    fx = 1 + kap - kap / (1 + mu * s**2 / kap) if grad else 1.0
    rs = (3 / (4 * np.pi * n)) ** (1 / 3)
    a, a1, b1, b2, b3, b4 = 0.031091, 0.21370, 7.5957, 3.5876, 1.6382, 0.49294
    ec = -2 * a * (1 + a1 * rs) * np.log(1 + 1 / (2 * a * (b1 * rs**0.5 + b2 * rs + b3 * rs**1.5 + b4 * rs**2)))
    h = 0.0
    if grad:
        t = np.abs(g) / (2 * np.sqrt(4 * kf / np.pi) * n)
        with np.errstate(all="ignore"):
            aa = beta / gamma / (np.exp(-ec / gamma) - 1)
            h = gamma * np.log(1 + beta / gamma * t**2 * (1 + aa * t**2) / (1 + aa * t**2 + aa**2 * t**4))
    f = np.where(n > 1e-14, n * (ex * fx + ec + h), 0.0) * 4 * np.pi * r**2 * drdi
    return 2 * simpson(f)  # Ry


path = sys.argv[1]
if path.endswith(".rsc"):
    lines = open(path).read().splitlines()
    at = [k for k, l in enumerate(lines) if "Section=RDEN" in l][0]
    m = int(lines[at + 1].split()[0])
    d = np.array([[float(x) for x in lines[at + 2 + k].split()[:2]] for k in range(m)])
    r, n = d[:, 0], d[:, 1]
    step = float(sys.argv[2])
    drdi = r[1] / (np.exp(step) - 1) * step * np.exp(step * np.arange(m))
else:
    d = np.loadtxt(path)
    r = d[:, 0]
    n = d[:, 1] / (4 * np.pi * r**2)
    drdi = r * np.log(r[1] / r[0])
g = CubicSpline(np.arange(len(r)), n)(np.arange(len(r)), 1) / drdi
print("PBE Exc (Ry)  %.5f" % exc(r, drdi, n, g))
print("PW92 Exc (Ry) %.5f" % exc(r, drdi, n, g, grad=False))
