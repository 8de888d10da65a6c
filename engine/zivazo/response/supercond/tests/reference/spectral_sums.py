#!/usr/bin/python3
# Reference values of tests/spectral_sums_test.cpp, at 30 digits with mpmath.
import mpmath as mp
mp.mp.dps = 30

# Allen-Dynes (McMillan) form: lambda = 1, mu* = 0.1, omega_log = 100 K.
lam, mu, wl = 1, mp.mpf('0.1'), 100
print('Tc', wl / 1.2 * mp.exp(-1.04 * (1 + lam) / (lam - mu * (1 + 0.62 * lam))))

# Strong-coupling prefactors: lambda = 1.5, mu* = 0.12, omega_2/omega_log = 1.3.
lam, mu, r = mp.mpf('1.5'), mp.mpf('0.12'), mp.mpf('1.3')
L1 = 2.46 * (1 + 3.8 * mu)
L2 = 1.82 * (1 + 6.3 * mu) * r
print('f1', (1 + (lam / L1) ** 1.5) ** mp.mpf('0.3333333333333'))
print('f2', 1 + lam ** 2 * (r - 1) / (lam ** 2 + L2 ** 2))

# Harmonic thermal sums on the grid rules: modes (w(q), omega eV), h = w/2,
# F = sum h T ln|1 - exp(-omega/T)|, Cv = sum h x^2 e^x/(e^x-1)^2 for 0 < x < 20.
modes = [(0.5, mp.mpf('0.02')), (1.5, mp.mpf('0.035')), (0.5, mp.mpf('-0.01')), (0.5, 0)]
for T in [mp.mpf('0.01'), mp.mpf('0.001')]:
    F = C = 0
    for w, o in modes:
        if o == 0:
            continue
        x, h = o / T, mp.mpf(w) / 2
        F += h * T * mp.log(abs(1 - mp.exp(-x)))
        if 0 < x < 20:
            C += h * x ** 2 * mp.exp(x) / (mp.exp(x) - 1) ** 2
    print('T', T, 'F', mp.nstr(F, 20), 'Cv', mp.nstr(C, 20))
