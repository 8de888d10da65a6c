#!/usr/bin/env python3
"""The exchange sum of the bcc half-metal, summed directly over the zone.

One s orbital per site of the bcc lattice, e(k) = 8 t1 cos(k_x a/2)
cos(k_y a/2) cos(k_z a/2) + 2 t2 (cos k_x a + cos k_y a + cos k_z a), t1 =
-0.05 Ry, t2 = -0.02 Ry (the band runs from -0.52 to 0.28 Ry), the spins split by
the constrained on-site field V_up = -b0, V_dn = +b0, b0 = 0.6 Ry, and 0.6
electrons per site: e_s(k) = e(k) -/+ b0, the up band partly filled, the
down band empty.  The torque of the field, T_x = b sigma_y with b = -b0,
gives

  K(q) = b0^2 < f_up(k) / (e_up(k) - e_dn(k+q)) + f_up(k+q) / (e_up(k+q) - e_dn(k)) >_k

(the zone average, T = 0), and K(0) = -b0 n_up, the torque sum rule.

The zone is the bcc one, k = (n1 b1 + n2 b2 + n3 b3) / n with b1 = (0,1,1),
b2 = (1,0,1), b3 = (1,1,0) in units of 2 pi / a, on a shifted n^3 mesh; the
Fermi level halves the gap between the states that hold 0.6 n^3 electrons.
Printed for n = 128 and 240 (they agree within 5e-5 Ry): K(q) at the
irreducible points of the 4 x 4 x 4 q-mesh in the order of the run's q
list.
"""
import numpy as np

t1, t2, b0, fill = -0.05, -0.02, 0.6, 0.6
QS = [(0, 0, 0), (0, .25, .25), (0, .5, .5), (.25, .25, .5), (.5, .5, .5), (.5, 1, 1), (.75, .75, 1), (1, 1, 1)]


def eps(kx, ky, kz):
    return (8 * t1 * np.cos(np.pi * kx) * np.cos(np.pi * ky) * np.cos(np.pi * kz)
            + 2 * t2 * (np.cos(2 * np.pi * kx) + np.cos(2 * np.pi * ky) + np.cos(2 * np.pi * kz)))


def sums(n):
    i = (np.arange(n) + 0.5) / n
    a, b, c = np.meshgrid(i, i, i, indexing="ij")
    kx, ky, kz = (b + c).ravel(), (a + c).ravel(), (a + b).ravel()
    e = eps(kx, ky, kz)
    up = np.sort(e - b0)
    count = int(round(fill * up.size))
    mu = 0.5 * (up[count - 1] + up[count])
    fu = (e - b0 < mu).astype(float)
    out = []
    for q in QS:
        eq = eps(kx + q[0], ky + q[1], kz + q[2])
        fq = (eq - b0 < mu).astype(float)
        out.append(b0**2 * np.mean(fu / ((e - b0) - (eq + b0)) + fq / ((eq - b0) - (e + b0))))
    return mu, fu.mean(), out


for n in (128, 240):
    mu, m, K = sums(n)
    print(f"n = {n}: mu = {mu:.6f} Ry, n_up = {m:.6f}")
    for q, k in zip(QS, K):
        print(f"  q = {q}: K = {k:.7f} Ry")
