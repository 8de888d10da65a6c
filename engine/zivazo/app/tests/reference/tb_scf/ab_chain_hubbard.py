#!/usr/bin/python3
"""Mean-field occupations of the two-sublattice Hubbard chain of tb_scf_run_test.cpp.

Sites A (on-site -0.2 Ry) at 0 and B (+0.2 Ry) at a/2, hopping t = -0.25 Ry to
both neighbours, two electrons per cell in two spin channels, no moment.  The
lda+u potential of an s shell with F0 = U, exchange-free and with the fully
localised double counting, is U n(-s) - U (N - 1/2) = U (1 - N) / 2 on a site
holding N electrons.  The lower band is full and the gap keeps the Fermi level
away from it, so the occupation of A per spin is the zone average of
(1 + d / sqrt(d^2 + h^2)) / 2, d half the level difference B - A and
h = 2 t cos(pi k) (k in units 2 pi / a); N_A is solved self-consistently.
"""
import numpy as np
from scipy.optimize import brentq

T, EA, EB = -0.25, -0.2, 0.2
K = (np.arange(200000) + 0.5) / 200000
H = 2 * T * np.cos(np.pi * K)


def occupation_of_a(U):
    def out(NA):
        a = EA + U * (1 - NA) / 2
        b = EB + U * (1 - (2 - NA)) / 2
        d = (b - a) / 2
        return 2 * np.mean(0.5 * (1 + d / np.sqrt(d * d + H * H)))
    return brentq(lambda x: out(x) - x, 1.0, 2.0, xtol=1e-14) / 2


for U in (0.0, 0.5, 1.0):
    print(f"U = {U:.1f} Ry: n(A) per spin = {occupation_of_a(U):.10f}")
