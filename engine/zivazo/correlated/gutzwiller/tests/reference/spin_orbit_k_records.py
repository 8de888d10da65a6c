#!/usr/bin/python3
"""Reference numbers of k_records_test.cpp (spin-orbit case).

A p shell with both spins coupled (nspin = 2, norbs = 2) projected on two
bands, so four window states.  Everything below is written on the full
6 x 6 orbital-spin space, index a = 3 (t - 1) + (m + 1), t the orbital spin,
m = -1, 0, 1, and the 4 window states r = 2 (s - 1) + b (b the band, s its
spin); the inputs are the same closed forms the test uses.

  Y = 1 + P^H (B - 1) P,  X = E - eguz,
  H = eguz + Y (eps - eguz) Y + P^H (X - B X B) P        (SIG0 = VDBC = 0)

G(a, b; e) = psi_e^H dH/dB[a, b] psi_e with the derivative taken
analytically (and checked here by central differences), psi the
Gram-Schmidt orthonormalisation of a fixed matrix; EKIN[b, a] =
sum_e w_e G(a, b; e), w_e the weight of window state e.

Prints the window Hamiltonian and EKIN.
"""
import numpy as np

nc, ns, nb = 3, 2, 2
eguz = 0.05


def orb(t, m):  # t = 1, 2; m = -1, 0, 1
    return 3 * (t - 1) + (m + 1)


def proj(j, t, col):  # j = 1..3, t = 1..2, col = s + 2 (b - 1)
    return 0.3 * np.cos(1.1 * j + 0.7 * t + 1.3 * col) + 0.3j * np.sin(0.9 * j - 0.4 * t + 0.6 * col)


def herm(f, scale):
    A = np.array([[f(a, b) for b in range(1, 7)] for a in range(1, 7)])
    return scale * (A + A.conj().T) / 2


B = np.eye(6) + herm(lambda a, b: np.cos(0.5 * a + 1.7 * b) + 1j * np.sin(1.3 * a - 0.2 * b), 0.1)
E = eguz * np.eye(6) + herm(lambda a, b: np.sin(0.8 * a - 0.3 * b) + 1j * np.cos(0.6 * a + 1.1 * b), 0.2)
eps_band = {(b, s): -0.4 + 0.23 * b + 0.07 * s * s for b in (1, 2) for s in (1, 2)}

P = np.zeros((6, 4), complex)
eps = np.zeros(4)
for s in (1, 2):
    for b in (1, 2):
        r = (s - 1) * nb + (b - 1)
        col = s + ns * (b - 1)
        eps[r] = eps_band[(b, s)]
        for t in (1, 2):
            for j in (1, 2, 3):
                P[orb(t, j - 2), r] = proj(j, t, col)

# psi: classical Gram-Schmidt of the columns of A(r, e).
A = np.array([[np.cos(0.9 * r + 0.4 * e) + 1j * np.sin(0.3 * r * e + 0.2) + (2.0 if r == e else 0.0)
               for e in range(1, 5)] for r in range(1, 5)])
psi = np.zeros((4, 4), complex)
for e in range(4):
    v = A[:, e].copy()
    for f in range(e):
        v = v - np.vdot(psi[:, f], A[:, e]) * psi[:, f]
    psi[:, e] = v / np.sqrt(np.vdot(v, v).real)
assert np.allclose(psi.conj().T @ psi, np.eye(4), atol=1e-14)

X = E - eguz * np.eye(6)
W = np.diag(eps - eguz)


def window(Bm):
    Y = np.eye(4) + P.conj().T @ (Bm - np.eye(6)) @ P
    return eguz * np.eye(4) + Y @ W @ Y + P.conj().T @ (X - Bm @ X @ Bm) @ P


H = window(B)
Y = np.eye(4) + P.conj().T @ (B - np.eye(6)) @ P
G = np.zeros((6, 6, 4), complex)
for a in range(6):
    for b in range(6):
        Eab = np.zeros((6, 6))
        Eab[a, b] = 1.0
        dY = P.conj().T @ Eab @ P
        dH = dY @ W @ Y + Y @ W @ dY - P.conj().T @ (Eab @ X @ B + B @ X @ Eab) @ P
        h = 1e-5
        fd = (window(B + h * Eab) - window(B - h * Eab)) / (2 * h)
        assert np.abs(fd - dH).max() < 1e-9
        for e in range(4):
            G[a, b, e] = np.vdot(psi[:, e], dH @ psi[:, e])

# Weight of window state e = 2 (b - 1) + s (spin fastest), state = 2 (b - 1) + s.
w = np.array([0.1 * st + 0.05 for st in range(1, 5)])
ekin = np.zeros((6, 6), complex)
for e in range(4):
    b, s = e // 2 + 1, e % 2 + 1
    # psi column e is the solution's state e; its window weight is that of
    # state 2 (b - 1) + s of band b, spin s.
    ekin += w[2 * (b - 1) + s - 1] * G[:, :, e].T

np.set_printoptions(precision=17)
print("window H (r1, r2):")
for r1 in range(4):
    print("    " + ", ".join("{%.15e, %.15e}" % (H[r1, r2].real, H[r1, r2].imag) for r2 in range(4)) + ",")
print("EKIN (a, b):")
for a in range(6):
    print("    " + ", ".join("{%.15e, %.15e}" % (ekin[a, b].real, ekin[a, b].imag) for b in range(6)) + ",")
