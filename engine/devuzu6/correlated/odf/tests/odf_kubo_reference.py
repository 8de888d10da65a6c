#!/usr/bin/python3
"""Reference values of the odf task's tensor from the Kubo-Greenwood form
of eps_2 with spectral functions, in Rydberg units (hbar = 1, e^2 = 2,
m = 1/2):

  eps_ab(w) = 8 pi^2 / (w^2 V) * (2 / ns) * < sum_{b b'} (dH/dk_a)_{b'b} (dH/dk_b)_{b b'}
              * int_{Ef - w}^{Ef} de A_b(e) A_b'(e + w) >_k

with A_b(e) = (G/pi) / ((e - E_b)^2 + G^2), a constant self-energy -iG,
the zone average < > over a k-mesh and the energy integral by
Gauss-Legendre quadrature (not the closed-form logarithms of the code).

Model on a simple cubic lattice (a = alat, V = a^3, k in 2 pi / a):
  one band:  H = e1(k) = -2t (cos 2pi k1 + cos 2pi k2 + cos 2pi k3)
  two bands: H = [[e1, D], [D, 0.8 e1 + 0.3]] (nearly parallel bands)
dH/dk_x = diag(2ta sin 2pi k1, 0.8 2ta sin 2pi k1) (the second entry only
for two bands); t = 0.1 Ry, a = 5 bohr for the library tests, and the engine
example's t = 0.125 Ry, a = 4 bohr (one band).  Prints C++ initialisers for odf_task_test.cpp.
"""
import numpy as np

t, a, gam, ef, dhyb = 0.1, 5.0, 0.05, 0.1, 0.05
vol = a ** 3
omegas = [0.1, 0.2, 0.3, 0.4]
xg, wg = np.polynomial.legendre.leggauss(400)


def window_integral(e1, e2, w):
    """int_{ef-w}^{ef} A(e - e1) A(e + w - e2) de for arrays e1, e2."""
    lo, hi = ef - w, ef
    e = 0.5 * (hi - lo) * xg + 0.5 * (hi + lo)
    wt = 0.5 * (hi - lo) * wg
    A = lambda x: (gam / np.pi) / (x * x + gam * gam)
    return (A(e[None, :] - e1[:, None]) * A(e[None, :] + w - e2[:, None])) @ wt


def mesh(n):
    g = np.arange(n) / n
    k1, k2, k3 = np.meshgrid(g, g, g, indexing="ij")
    return k1.ravel(), k2.ravel(), k3.ravel()


def eps_xx(n, bands, w, ns=1):
    k1, k2, k3 = mesh(n)
    e1 = -2 * t * (np.cos(2 * np.pi * k1) + np.cos(2 * np.pi * k2) + np.cos(2 * np.pi * k3))
    dx = 2 * t * a * np.sin(2 * np.pi * k1)
    if bands == 1:
        s = dx ** 2 * window_integral(e1, e1, w)
    else:
        h = np.zeros((len(e1), 2, 2))
        h[:, 0, 0], h[:, 1, 1], h[:, 0, 1], h[:, 1, 0] = e1, 0.8 * e1 + 0.3, dhyb, dhyb
        E, U = np.linalg.eigh(h)
        dh = np.zeros_like(h)
        dh[:, 0, 0], dh[:, 1, 1] = dx, 0.8 * dx
        M = np.einsum("kib,kij,kjc->kbc", U, dh, U)  # band basis
        s = 0.0
        for b in range(2):
            for bp in range(2):
                s = s + M[:, bp, b] * M[:, b, bp] * window_integral(E[:, b], E[:, bp], w)
    return 8 * np.pi ** 2 / (w * w * vol) * (2 / ns) * s.mean()


if __name__ == "__main__":
    print("// one band, 8^3 mesh")
    print("{" + ", ".join("%.10e" % eps_xx(8, 1, w) for w in omegas) + "}")
    gam = 0.1  # the two-band test's self-energy -0.1 i
    print("// two bands, 48^3 mesh (converged)")
    print("{" + ", ".join("%.10e" % eps_xx(48, 2, w) for w in omegas) + "}")
    print("// two bands, 64^3 mesh (convergence check)")
    print("{" + ", ".join("%.10e" % eps_xx(64, 2, w) for w in omegas) + "}")
    # The engine's example examples/devuzu6-tb-sc (t = 0.125 Ry, a = 4 bohr)
    # with the self-energy -0.05 i and E_F = 0.1 of the engine test.
    t, a, vol, gam = 0.125, 4.0, 64.0, 0.05
    print("// examples/devuzu6-tb-sc, 8^3 mesh")
    print("{" + ", ".join("%.10e" % eps_xx(8, 1, w) for w in omegas) + "}")
