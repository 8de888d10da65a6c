#!/usr/bin/python3
# Hubbard-I self-energy of a p-shell atom with a two-level crystal field, by
# exact diagonalisation over its 64 Fock states.  Spin-orbitals in shell
# order (m = -1, 0, 1 of spin 1, then of spin 2); classes {m = -1} at level
# e1 = -2.0 and {m = 0, 1} at e2 = -1.75 Ry; U = 0.8, J = 0.1 Ry.  With one
# spin channel (a calculation with one spin) the interaction acts on the
# block as a whole, (U - J) N(N - 1)/2; with two channels
# U N(N - 1)/2 - J [Nup(Nup - 1)/2 + Ndn(Ndn - 1)/2].  At T = 0.01 Ry and
# w_n = (2n + 1) pi T, n = 0..20:
#   G_i(i w) = (1/Z) sum over states a without i of
#              (exp(-E_a/T) + exp(-E_{a+i}/T)) / (i w - (E_{a+i} - E_a)),
#   Sigma_i = i w - e_i - 1/G_i.
# Printed as the rows of crystal_field_reference.inc: channels, n, Sigma of
# class 1, Sigma of class 2 (real, imaginary).
import itertools
import numpy as np

T, U, J = 0.01, 0.8, 0.1
e = [-2.0, -1.75, -1.75, -2.0, -1.75, -1.75]
nw = 20


def energy(occ, channels):
    n, up, dn = sum(occ), sum(occ[:3]), sum(occ[3:])
    x = sum(o * l for o, l in zip(occ, e))
    if channels == 1:
        return x + (U - J) * n * (n - 1) / 2
    return x + U * n * (n - 1) / 2 - J * (up * (up - 1) / 2 + dn * (dn - 1) / 2)


states = list(itertools.product((0, 1), repeat=6))
index = {s: i for i, s in enumerate(states)}
for channels in (1, 2):
    E = np.array([energy(s, channels) for s in states])
    w = np.exp(-(E - E.min()) / T)
    Z = w.sum()
    for n in range(nw + 1):
        z = 1j * (2 * n + 1) * np.pi * T
        row = [channels, n]
        for i in (0, 1):
            g = 0j
            for a, s in enumerate(states):
                if s[i] == 0:
                    t = list(s)
                    t[i] = 1
                    b = index[tuple(t)]
                    g += (w[a] + w[b]) / (z - (E[b] - E[a]))
            g /= Z
            sig = z - e[i] - 1 / g
            row += [sig.real, sig.imag]
        print('{%d, %d, {%.17g, %.17g}, {%.17g, %.17g}},' % tuple(row))
