#!/usr/bin/python3
"""Independent check of the ratscf loop's self-interaction correction.

A finite-difference radial solver (uniform mesh, scipy's tridiagonal
eigensolver) runs the atomic loop with the correction as the method ratscf
defines it: every orbital is solved in V = V_H[rho] - 2Z/r + v_x[rho], its
density rho_s = P^2/(4 pi) taken out (V - V_H[rho_s] - v_x[rho_s]) and the
orbital solved again there; the new density is the sum of the second
solutions.  Exchange only (Kohn-Sham, v_x = -2 (3 rho/pi)^(1/3) Ry; ldafun
gaspar), non-relativistic, Rydberg units.  Prints each orbital's level and
the total energy of the loop's energy step (levels minus the potential
energy plus Hartree, nuclear and exchange energies of the density).

    /usr/bin/python3 sic_radial_oracle.py
"""
import numpy as np
from scipy.linalg import eigh_tridiagonal

R = 30.0
N, r, dr = 0, None, 0.0


def use_mesh(points):
    global N, r, dr
    N = points
    r = np.linspace(R / N, R, N)
    dr = r[1] - r[0]


def integrate(f):
    return np.trapz(f, r)


def hartree(rho):
    q = np.concatenate(([0.0], np.cumsum(0.5 * (4 * np.pi * r[1:] ** 2 * rho[1:] + 4 * np.pi * r[:-1] ** 2 * rho[:-1]) * dr)))
    g = 4 * np.pi * r * rho
    outer = np.concatenate(([0.0], np.cumsum(0.5 * (g[1:] + g[:-1]) * dr)))
    return 2.0 * (q / r + outer[-1] - outer)


def vx(rho):
    return -2.0 * np.cbrt(3.0 * np.maximum(rho, 0.0) / np.pi)


def ex(rho):
    return 0.75 * vx(rho)


def solve(v, n, l):
    diag = 2.0 / dr**2 + v + l * (l + 1) / r**2
    off = -np.ones(N - 1) / dr**2
    k = n - l - 1
    e, u = eigh_tridiagonal(diag, off, select="i", select_range=(k, k))
    u = u[:, 0] / np.sqrt(integrate(u[:, 0] ** 2))
    return e[0], u


def atom(z, conf, sic=True, iterations=400, mix=0.3):
    rho = np.exp(-2.0 * z * r) * z**3 / np.pi * sum(o for _, _, o in conf)
    for _ in range(iterations):
        v = hartree(rho) - 2.0 * z / r + vx(rho)
        new = np.zeros(N)
        levels = []
        for n, l, occ in conf:
            e, u = solve(v, n, l)
            if sic:
                rs = u**2 / (4 * np.pi * r**2)
                e, u = solve(v - hartree(rs) - vx(rs), n, l)
            levels.append(e)
            new += occ * u**2 / (4 * np.pi * r**2)
        change = np.sqrt(integrate((new - rho) ** 2 * 4 * np.pi * r**2))
        if change < 1e-11:
            break
        rho = rho + mix * (new - rho)
    w = 4 * np.pi * r**2
    elev = sum(occ * e for (n, l, occ), e in zip(conf, levels))
    epot = integrate(new * v * w)
    vh = hartree(new)
    ecoul = 0.5 * integrate(new * vh * w) - 2.0 * z * integrate(new * 4 * np.pi * r)
    etot = elev - epot + ecoul + integrate(new * ex(new) * w)
    return levels, etot


if __name__ == "__main__":
    # The mesh's error falls as its step squared: two meshes and Richardson's
    # extrapolation.  About three minutes.
    for name, z, conf in [("H", 1, [(1, 0, 1.0)]), ("Ne", 10, [(1, 0, 2.0), (2, 0, 2.0), (2, 1, 6.0)])]:
        results = []
        for points in (60000, 120000):
            use_mesh(points)
            results.append(atom(z, conf))
        (la, ea), (lb, eb) = results
        levels = [b + (b - a) / 3.0 for a, b in zip(la, lb)]
        print(name, "levels", " ".join("%.6f" % e for e in levels), "total %.6f" % (eb + (eb - ea) / 3.0))

# Printed:
# H levels -0.937927 total -1.410576
# Ne levels -66.416157 -3.393362 -1.704377 total -276.118231
# Without the correction (atom(..., sic=False)), extrapolated the same way:
# H level -0.388500, total -0.813068.
