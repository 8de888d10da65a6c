#!/usr/bin/python3
# Exact occupations of one level with the one-pole self-energy
#   Sigma(z) = sinf + v^2 / (z - ep),  G(z) = 1 / (z - eps - Sigma(z)),
# at temperature T (Ry, energies from the chemical potential): G has the two
# poles E+- of (E - eps - sinf)(E - ep) = v^2 with residues
# Z+- = (E+- - ep)/(E+- - E-+), and n = Z+ f(E+) + Z- f(E-); with v = 0 it is
# f(eps + sinf).  Printed as the rows of occupation_sum_test.cpp.
from mpmath import mp, mpf, sqrt, exp

mp.dps = 40
T = mpf('0.01')


def f(e):
    return 1 / (exp(e / T) + 1)


rows = [
    ('0.03', '0', '0', '0'),
    ('-0.02', '0', '0', '0'),
    ('0.02', '0.01', '0', '0'),
    ('-0.4', '0.4', '0.4', '0'),
    ('0.03', '-0.01', '0.02', '0.05'),
    ('-0.02', '0.005', '0.03', '-0.04'),
    ('0.01', '0.0', '0.05', '0.02'),
]
for eps, sinf, v, ep in rows:
    a = mpf(eps) + mpf(sinf)
    v, ep = mpf(v), mpf(ep)
    if v == 0:
        n = f(a)
    else:
        r = sqrt((a - ep) ** 2 + 4 * v * v)
        ep_, em = (a + ep + r) / 2, (a + ep - r) / 2
        zp, zm = (ep_ - ep) / (ep_ - em), (em - ep) / (em - ep_)
        n = zp * f(ep_) + zm * f(em)
    print('    {%s, %s, %s, %s, %s},' % (eps, sinf, v, ep, mp.nstr(n, 17)))

# The tail that a plain sum over the linear frequencies (2m+1) pi T,
# m = 0..1024, misses: 2T sum_{m > 1024} eps / (w_m^2 + eps^2).
from mpmath import nsum, inf, pi
for eps in ('0.03', '-0.02'):
    e = mpf(eps)
    tail = 2 * T * nsum(lambda m: e / (((2 * m + 1) * pi * T) ** 2 + e * e), [1025, inf])
    print('    tail(%s) = %s' % (eps, mp.nstr(tail, 17)))
