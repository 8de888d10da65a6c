#!/usr/bin/python3
"""Reference numbers of the Hubbard-I runs of examples/devuzu6-tb-hubbard1 in
devuzu6_tb_example_test.cpp: the half-filled simple cubic s band
e(k) = 2t (cos 2pi kx + cos 2pi ky + cos 2pi kz), t = -0.125 Ry, U = 0.8 Ry,
T = 0.01 Ry, chemical potential 0, two spins in one channel.

The Hubbard-I self-energy U/2 + U^2/(4z) (less the double counting U/2)
gives G(k, z) = 1/(z - e - U^2/(4z)) with the poles
E+-(e) = (e +- sqrt(e^2 + U^2))/2 and the weights r+- = +-E+- / sqrt(e^2 + U^2):
  density matrix  D(R) = 2 <sum r+- f(E+-) cos(2 pi k.R)>,
  band term       Eband = 2 <e sum r+- f(E+-)> = 6 t D(nn),
  interaction     EintW = (U^2/4) <(f(E+) - f(E-)) / sqrt(e^2 + U^2)>,
the frequency part of the interaction being half the k-sum of
(Sigma - Sigma_inf) G over both spins.  <> is the zone average: the
continuum (midpoint sums on 120^3 points, converged), and the plain average
over the 6^3 mesh of the example, which the rational scheme's pass gives
exactly: its lower Hubbard band lies wholly below the chemical potential
and its upper band wholly above, so every tetrahedron is full or empty."""
import numpy as np

t, U, T = -0.125, 0.8, 0.01


def fermi(x):
    return 0.5 * (1 - np.tanh(x / (2 * T)))


def averages(k):
    kx, ky, kz = np.meshgrid(k, k, k, indexing="ij")
    e = 2 * t * (np.cos(2 * np.pi * kx) + np.cos(2 * np.pi * ky) + np.cos(2 * np.pi * kz))
    r = np.sqrt(e * e + U * U)
    ep, em = (e + r) / 2, (e - r) / 2
    n = ep / r * fermi(ep) - em / r * fermi(em)
    return (2 * n.mean(), 2 * (n * np.cos(2 * np.pi * kx)).mean(), 2 * (e * n).mean(),
            U * U / 4 * ((fermi(ep) - fermi(em)) / r).mean())


N = 120
for name, k in (("continuum", (np.arange(N) + 0.5) / N), ("6^3 mesh", np.arange(6) / 6)):
    d0, dnn, eband, eintw = averages(k)
    print(f"{name:9s}: D(0) = {d0:.10f}  D(nn) = {dnn:.10f}  Eband = {eband:.10f}  EintW = {eintw:.10f}")
