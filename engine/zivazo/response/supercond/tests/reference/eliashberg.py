#!/usr/bin/python3
# The linearised isotropic Eliashberg equations on the Matsubara axis, solved
# with numpy independently of the engine, for the tests of the coupling
# estimates (spectral_sums_test.cpp) and of the supra run's ELIFILE
# (app/tests/supra_run_test.cpp).
#
# With w_n = pi T (2n + 1), the coupling of the boson frequencies
# nu_l = 2 pi T l,
#
#   lambda(l) = 2 int_0^inf a2F(w) w / (w^2 + nu_l^2) dw,
#
# the renormalisation w_n Z_n = pi T (2n + 1 + lambda(0) + 2 sum_{l=1}^{n} lambda(l))
# and an even gap Delta_{-n-1} = Delta_n, the gap equation on n, m >= 0 is
#
#   sum_m [lambda(n - m) + lambda(n + m + 1) - 2 mu*] Delta_m / (2m + 1)
#       = (w_n Z_n / pi T) Delta_n / (2n + 1),
#
# with the sum cut at w_m <= w_c (mu* is the pseudopotential for that
# cut).  Scaled by sqrt(2m + 1) the kernel is symmetric; Tc is the
# temperature at which its largest eigenvalue crosses zero (positive below).
#
#   eliashberg.py einstein
#       Einstein spectra, a2F = (lambda Omega / 2) delta(w - Omega):
#       "einstein lambda Tc" for Omega = 300 K, mu* = 0.1, w_c = 10 Omega,
#       lambda = 0.4, 1, 2, and "limit lambda Tc/(sqrt(lambda) Omega)" for
#       mu* = 0 at lambda = 25 and 100 (w_c = 400 Omega); the strong-coupling
#       limit is 0.1827.
#   eliashberg.py ELIFILE mu*
#       The first data section of a supra run's ELIFILE (energy in the
#       file's unit, a2F dimensionless): "lambda" = 2 int a2F/w dw and "tc"
#       in K for mu* with w_c = 10 times the highest frequency of the file.
import os
import sys

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # small matrices; the machine is shared
os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np
from scipy.optimize import brentq

# Kelvin per unit of the ELIFILE energies (the engine's eV of 11605 K).
KELVIN = {"ev": 11605.0, "k": 1.0, "thz": 11605.0 / 241.807, "rsm": 11605.0 / 8065.5}


def largest_eigenvalue(T, lam_of, mu, wc):
    n = max(int(np.floor(wc / (2 * np.pi * T) - 0.5)) + 1, 1)  # w_m <= w_c
    lam = lam_of(2 * np.pi * T * np.arange(2 * n + 1))
    i = np.arange(n)
    K = lam[np.abs(i[:, None] - i[None, :])] + lam[i[:, None] + i[None, :] + 1] - 2 * mu
    zw = (2 * i + 1) + lam[0] + 2 * np.concatenate(([0.0], np.cumsum(lam[1:n])))
    s = np.sqrt(2 * i + 1.0)
    return np.linalg.eigvalsh(K / (s[:, None] * s[None, :]) - np.diag(zw / (2 * i + 1)))[-1]


def tc(lam_of, mu, wc, guess):
    f = lambda T: largest_eigenvalue(T, lam_of, mu, wc)
    hi = guess
    while f(hi) > 0:
        hi *= 2
    lo = hi / 2
    while f(lo) < 0:
        lo /= 2
        if wc / lo > 2e4:
            return 0.0  # below 1e-4 of the cut: no transition worth the name
    return brentq(f, lo, 2 * lo, xtol=1e-9 * lo)  # f(lo) >= 0 > f(2 lo)


def einstein(lam, omega):
    return lambda nu: lam * omega**2 / (omega**2 + nu**2)


def read_elifile(path):
    unit, rows, section = None, [], 0
    for line in open(path):
        s = line.strip()
        low = s.lower().replace(" ", "")
        if low.startswith("units="):
            unit = KELVIN[low[6:].split("!")[0].strip()]
        elif low.startswith("<section=data>"):
            section += 1
        elif section == 1 and "!" in s and "OMG[" in s:
            w, _, a2f = (float(x) for x in s.split("!")[0].split())
            rows.append((w * unit, a2f))
    return np.array(rows)


def main():
    if sys.argv[1] == "einstein":
        for lam in (0.4, 1.0, 2.0):
            print("einstein", lam, "%.6f" % tc(einstein(lam, 300.0), 0.1, 3000.0, 50.0))
        for lam in (25.0, 100.0):
            t = tc(einstein(lam, 300.0), 0.0, 400 * 300.0, 0.2 * np.sqrt(lam) * 300)
            print("limit", lam, "%.6f" % (t / (np.sqrt(lam) * 300.0)))
        return
    data = read_elifile(sys.argv[1])
    mu = float(sys.argv[2])
    w, a2f = data[:, 0], data[:, 1]
    keep = w > 0
    w, a2f = w[keep], a2f[keep]

    def lam_of(nu):
        nu = np.asarray(nu, float)[:, None]
        return 2 * np.trapz(a2f * w / (w**2 + nu**2), w, axis=1)

    print("lambda %.8f" % lam_of([0.0])[0])
    print("tc %.6f" % tc(lam_of, mu, 10 * w.max(), 0.1 * w.max()))


main()
