#!/usr/bin/python3
# The frequency part of the interaction energy of the half-filled one-level
# Hubbard atom (level -U/2, U = 0.8 Ry, T = 0.01 Ry): Sigma = U/2 + a^2/z,
# G = 1/(z - a^2/z), a = U/2, so Re[G (Sigma - U/2)] = -a^2/(w^2 + a^2) at
# z = i w.  The older mesh replaces the sum over the linear frequencies
# (2m + 1) pi T, m = 0..1024, so the reference is that finite sum:
#   S = T sum_{m=0}^{1024} a^2 / (w_m^2 + a^2),
# and, for the physics, the infinite one a tanh(a / 2T) / 4 (mpmath).
from mpmath import mp, mpf, pi, nsum, tanh, inf

mp.dps = 30
T, U = mpf('0.01'), mpf('0.8')
a = U / 2
f = lambda m: a * a / (((2 * m + 1) * pi * T) ** 2 + a * a)
print('finite   S =', mp.nstr(T * nsum(f, [0, 1024]), 17))
print('infinite S =', mp.nstr(T * nsum(f, [0, inf]), 17), mp.nstr(a * tanh(a / (2 * T)) / 4, 17))
