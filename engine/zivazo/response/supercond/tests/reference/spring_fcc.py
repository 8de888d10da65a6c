#!/usr/bin/python3
# Reference numbers of tests/phonon_frequencies_test.cpp.
#
# fcc, one atom of mass M (amu), nearest-neighbour central springs of constant
# K (Ry/bohr^2): D_ab(q) = K sum_R (1 - cos q.R) R_a R_b / R^2 over the twelve
# neighbours R = a/2 (+-1, +-1, 0) and permutations.  At X = 2 pi/a (1, 0, 0)
# the matrix is diagonal: D_xx = 8K (longitudinal), D_yy = D_zz = 4K.
# hbar omega = hbar sqrt(D / M) with CODATA 2018 constants, in eV.
import math
Ry = 2.1798723611035e-18      # J
bohr = 5.29177210903e-11      # m
amu = 1.66053906660e-27       # kg
hbar = 1.054571817e-34        # J s
eV = 1.602176634e-19          # J
K, M = 0.05, 26.9815385
for name, d in (("L", 8 * K), ("T", 4 * K)):
    print(name, hbar * math.sqrt(d * Ry / bohr**2 / (M * amu)) / eV)
# The engine's constants (109.752, 0.0430253220124) put every frequency
# 1.6e-4 above these values.
print("engine/CODATA", math.sqrt(109.752) * 0.0430253220124 / (hbar * math.sqrt(Ry / bohr**2 / amu) / eV))
