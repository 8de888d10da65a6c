#!/usr/bin/python3
# The density of states of the square-lattice model of examples/flex-square
# (one s orbital, t = -0.25 Ry to the four neighbours in the plane):
#   e(k) = -0.5 (cos 2 pi x + cos 2 pi y) Ry, k = (x, y) in units 2 pi / a.
# Per spin and site: the number of states N(E) as a zone sum over an M x M
# mesh of cell midpoints (M = 2000: the count of a smooth function, within
# about 1e-6 of its limit), and the density in closed form,
#   rho(E) = K(1 - (E / 4|t|)^2) / (2 pi^2 |t|),
# K the complete elliptic integral of parameter m (mpmath's ellipk).
# Output: C++ initialisers {E, N(E), rho(E)} for tb_task_files_run_test.cpp.
import math
import mpmath as mp

t = 0.25
M = 2000
energies = [-0.9 + 0.2 * i for i in range(10)]
c = [math.cos(2 * math.pi * (i + 0.5) / M) for i in range(M)]
counts = [0] * len(energies)
for cx in c:
    for cy in c:
        e = -0.5 * (cx + cy)
        for j, E in enumerate(energies):
            if e < E:
                counts[j] += 1
for E, n in zip(energies, counts):
    rho = mp.ellipk(1 - (E / (4 * t)) ** 2) / (2 * mp.pi ** 2 * t)
    print("    {%.1f, %.7f, %.7f}," % (E, n / M / M, rho))
