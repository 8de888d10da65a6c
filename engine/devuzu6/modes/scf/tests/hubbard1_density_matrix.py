#!/usr/bin/python3
"""Reference numbers of FtbDensityMatrix.DmftFinalPassHandsTheHubbardOneDensityMatrixToTheRun:
the density matrix of the half-filled simple cubic s band
e(k) = 2t (cos 2pi kx + cos 2pi ky + cos 2pi kz), t = -0.125 Ry, with the
Hubbard-I self-energy of U = 0.8 Ry at T = 0.01 Ry and chemical potential 0.

G(k, z) = 1 / (z - e - U^2/(4z)) has the poles E+-(e) = (e +- sqrt(e^2 + U^2))/2
with the weights r+- = +-E+- / sqrt(e^2 + U^2), so the density of one spin at
k is n(e) = r+ f(E+) + r- f(E-).  The zone integral is the linear tetrahedron
one of the test's mesh (6^3 cells, six tetrahedra around the main diagonal
of each): the energy is linear in each tetrahedron and the Bloch phase
cos(2 pi k.R) is taken at the corners.  The k-sum splits the density into
the occupation of the reference band e(k) (the static self-energy's band)
and the difference n(e) - f(e); the reference band's occupation carries
Bloechl's correction, dw_c = D_T(mu)/40 * sum_j (e_j - e_c), the difference
is smooth and integrated as it is (collapsed Gauss-Legendre cubature in each
tetrahedron).  Two spins in one channel: D(R) = 2 sum over corners."""
import numpy as np

t, U, T, mu, n = -0.125, 0.8, 0.01, 0.0, 6
corners = np.array([[[0, 0, 0], [1, 0, 0], [1, 1, 0], [1, 1, 1]], [[0, 0, 0], [1, 0, 0], [1, 0, 1], [1, 1, 1]],
                    [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 1, 1]], [[0, 0, 0], [0, 1, 0], [0, 1, 1], [1, 1, 1]],
                    [[0, 0, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1]], [[0, 0, 0], [0, 0, 1], [0, 1, 1], [1, 1, 1]]], float)


def eps(k):
    return 2 * t * np.cos(2 * np.pi * k).sum(axis=-1)


def fermi(x):
    return 0.5 * (1 - np.tanh(x / (2 * T)))


def hubbard1(e):
    r = np.sqrt(e * e + U * U)
    ep, em = (e + r) / 2, (e - r) / 2
    return ep / r * fermi(ep - mu) - em / r * fermi(em - mu)


def cubature(m):
    """Barycentric points and weights (sum 1) on the unit tetrahedron."""
    x, w = np.polynomial.legendre.leggauss(m)
    x, w = (x + 1) / 2, w / 2
    pts, wts = [], []
    for a, wa in zip(x, w):
        for b, wb in zip(x, w):
            for c, wc in zip(x, w):
                u, v, s = a, (1 - a) * b, (1 - a) * (1 - b) * c
                pts.append([1 - u - v - s, u, v, s])
                wts.append(6 * wa * wb * wc * (1 - a) ** 2 * (1 - b))
    return np.array(pts), np.array(wts)


def dos(e, E):
    """Linear-tetrahedron density of states at E of a tetrahedron of volume 1."""
    e1, e2, e3, e4 = np.sort(e)
    if E <= e1 or E >= e4:
        return 0.0
    if E < e2:
        return 3 * (E - e1) ** 2 / ((e2 - e1) * (e3 - e1) * (e4 - e1))
    if E < e3:
        return (3 * (e2 - e1) + 6 * (E - e2) - 3 * (e3 - e1 + e4 - e2) * (E - e2) ** 2 / ((e3 - e2) * (e4 - e2))) / (
            (e3 - e1) * (e4 - e1))
    return 3 * (e4 - E) ** 2 / ((e4 - e1) * (e4 - e2) * (e4 - e3))


def density(R, m=8):
    P, W = cubature(m)
    cells = np.array([[i, j, l] for i in range(n) for j in range(n) for l in range(n)], float)
    vol = 1.0 / (6 * n ** 3)
    total = 0.0
    for c in corners:
        k = (cells[:, None, :] + c[None, :, :]) / n          # cell, corner, xyz
        ec = eps(k)
        phase = np.cos(2 * np.pi * (k @ np.array(R, float)))
        g = hubbard1(ec @ P.T)                                 # the density at the cubature points
        total += (vol * ((g * W) @ P) * phase).sum()
        for e, ph in zip(ec, phase):                           # Bloechl's correction of the reference band
            total += (vol * dos(e, mu) / 40 * (e.sum() - 4 * e) * ph).sum()
    return 2 * total


for R in ((0, 0, 0), (1, 0, 0)):
    print(f"D{R} = {density(R):.12f}   (cubature order 10: {density(R, 10):.12f})")
