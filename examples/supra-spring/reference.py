#!/usr/bin/python3
# Independent numbers for the supra run of this folder: the spring model's
# frequencies at the points of the 4x4x4 mesh (mpmath's symmetric
# eigensolver), the coupling constants of make_spring_files.py and the
# Allen-Dynes formula with its strong-coupling factors f1 and f2.
import math
import mpmath
import make_spring_files as m

HBAR_OMEGA = math.sqrt(109.75199890136719) * 0.0430253220124  # eV per sqrt(Ry/bohr^2/amu), the engine's scale
MASS = 26.982                                                 # Al, amu (the engine's element table)
KELVIN = 11605.0                                              # K per eV
MUSTAR = 0.1

modes = []  # (weight, omega in K) of every mode of every mesh node
for i3 in range(m.N):
    for i2 in range(m.N):
        for i1 in range(m.N):
            d = mpmath.matrix(m.dynamical_matrix(m.node((i1, i2, i3))))
            for e in mpmath.eigsy(d)[0]:
                w = HBAR_OMEGA * math.sqrt(max(float(e), 0.0) / MASS) * KELVIN
                modes.append((1.0 / m.N**3, w))
# Modes below the threshold (0.1 THz, the Gamma modes) carry no coupling.
coupled = [(w, o) for w, o in modes if o / KELVIN * 241.807 >= 0.1]
lam = sum(w * m.ALPHA for w, _ in coupled)
wlog = math.exp(sum(w * math.log(o) for w, o in coupled) / sum(w for w, _ in coupled))
w2 = math.sqrt(sum(w * o * o for w, o in coupled) / sum(w for w, _ in coupled))
l1 = 2.46 * (1 + 3.8 * MUSTAR)
l2 = 1.82 * (1 + 6.3 * MUSTAR) * (w2 / wlog)
f1 = (1 + (lam / l1) ** 1.5) ** (1 / 3)
f2 = 1 + (w2 / wlog - 1) * lam**2 / (lam**2 + l2**2)
# the run prints Tc without the factors, and the factors beside it
tc = wlog / 1.2 * math.exp(-1.04 * (1 + lam) / (lam - MUSTAR * (1 + 0.62 * lam)))
print("lambda      %.7f" % lam)
print("omega_log   %.4f K" % wlog)
print("<omega^2>^(1/2) %.4f K" % w2)
print("f1, f2      %.6f %.6f" % (f1, f2))
print("Tc          %.5f K (f1 f2 Tc %.5f K)" % (tc, f1 * f2 * tc))
print("top frequency %.5f THz" % (max(o for _, o in modes) / KELVIN * 241.807))
