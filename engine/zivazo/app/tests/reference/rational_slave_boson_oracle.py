#!/usr/bin/python3
"""Slave-boson quasiparticle weights of the half-filled simple cubic band of
examples/tb-hubbard1 (e(k) = 2 t (cos kx + cos ky + cos kz), t = -0.025 Ry),
independent of the engine: the band's density of states from a cell-centred
sum of 160^3 points (3000 bins), Matsubara sums over 4000 positive
frequencies (2 T sum over w_n > 0 of the real parts, the 1/w^2 tail beyond
added), the Kotliar-Ruckenstein
slave-boson impurity of two spin-orbitals at half filling (amplitudes of 0,
1 and 2 electrons, the level at the particle-hole point) iterated as the
engine's SU(N) kernel does: renormalisation r from the amplitudes,
hybridisation energy S2 = 2 T sum Re(Delta G_qp), G_qp = 1/(i w - z Delta),
new amplitudes the lowest eigenvector of the boson matrix.

1. The slave-boson solution in DMFT: the lattice self-energy (1 - 1/Z) i w
   (about mu = U/2), Delta = i w - Sigma - 1/G_loc, Z from the impurity,
   repeated to the fixed point.  At T -> 0 this is Brinkman-Rice,
   Z = 1 - (U / 8 |E|)^2, E the band energy of both spins (checked first,
   at T = 5e-4 Ry, to 1e-3).
2. The slave-boson impurity in the hybridisation of a lattice whose
   self-energy is the rational scheme's: U/2 + sum_p w_p / (i w - e_p), the
   poles read from a run's " Self-Energy Pole Expansion Results".

Usage: rational_slave_boson_oracle.py U T [e1 w1 e2 w2 ...]
  e.g. 0.27 0.002 0.10655 0.0034361 -0.10655 0.0034361 (the 16^3 run)."""
import sys

import numpy as np

t = -0.025
n = 160
k = 2 * np.pi * (np.arange(n) + 0.5) / n
c = np.cos(k)
band = (2 * t * (c[:, None, None] + c[None, :, None] + c[None, None, :])).ravel()
hist, edges = np.histogram(band, bins=3000, range=(-0.15, 0.15))
eps = 0.5 * (edges[1:] + edges[:-1])
rho = hist / hist.sum()
m2 = (rho * eps**2).sum()


def matsubara(T, count=4000):
    return 1j * (2 * np.arange(count) + 1) * np.pi * T


def local_green(iw, sigma):
    return (rho[None, :] / (iw[:, None] - eps[None, :] - sigma[:, None])).sum(1)


def impurity_weight(iw, T, U, delta):
    mult = np.array([1.0, 2.0, 1.0])
    En = np.array([0.0, -U / 2, 0.0])
    psi = np.sqrt(np.array([0.25, 0.25, 0.25]))
    psi /= np.sqrt((mult * psi**2).sum())
    for _ in range(2000):
        Y = 1 / np.sqrt(abs(1 - (psi[1] ** 2 + psi[2] ** 2)))
        P = 1 / np.sqrt(abs(1 - (psi[0] ** 2 + psi[1] ** 2)))
        r = (psi[0] * psi[1] + psi[1] * psi[2]) * Y * P
        z = r * r
        # The frequencies beyond the last: Delta G -> -m2 / w^2, m2 the
        # band's second moment, summed as 2 T sum_{n >= N} 1/((2n+1) pi T)^2.
        S2 = 2 * T * np.sum(np.real(delta / (iw - z * delta))) - m2 / (2 * np.pi**2 * T * len(iw))
        H = np.diag([En[m] + S2 * r * r * (m * Y * Y + (2 - m) * P * P) for m in range(3)])
        for m in range(2):
            H[m, m + 1] = S2 * r * Y * P * (2 - m)
            H[m + 1, m] = S2 * r * Y * P * (m + 1)
        ev, vec = np.linalg.eig(H)
        v = np.abs(vec[:, np.argmin(ev.real)].real)
        v /= np.sqrt((mult * v**2).sum())
        change = ((mult * (psi - v)) ** 2).sum()
        psi = 0.65 * psi + 0.35 * v
        psi /= np.sqrt((mult * psi**2).sum())
        if change < 1e-15:
            break
    return z


def lattice_weight(U, T):
    iw = matsubara(T)
    z = 0.6
    for _ in range(500):
        sigma = (1 - 1 / z) * iw
        delta = iw - sigma - 1 / local_green(iw, sigma)
        znew = impurity_weight(iw, T, U, delta)
        if abs(znew - z) < 1e-10:
            return znew
        z = 0.5 * (z + znew)
    return z


def rational_weight(U, T, poles):
    iw = matsubara(T)
    sigma = sum(w / (iw - e) for e, w in poles)
    delta = iw - sigma - 1 / local_green(iw, sigma)
    return impurity_weight(iw, T, U, delta)


if __name__ == "__main__":
    E = 2 * (rho * np.minimum(eps, 0.0)).sum()
    for U in (0.1, 0.2):
        assert abs(lattice_weight(U, 5e-4) - (1 - (U / (8 * abs(E))) ** 2)) < 1e-3
    U, T = float(sys.argv[1]), float(sys.argv[2])
    print(f"slave-boson lattice solution: Z = {lattice_weight(U, T):.5f}")
    rest = [float(x) for x in sys.argv[3:]]
    if rest:
        poles = list(zip(rest[0::2], rest[1::2]))
        print(f"slave-boson impurity in the rational lattice's hybridisation: Z = {rational_weight(U, T, poles):.5f}")
