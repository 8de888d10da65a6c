#!/usr/bin/python3
"""Gutzwiller approximation of the half-filled one-band simple cubic model
(t = -0.025 Ry) on an n^3 Gamma-centred mesh integrated by linear tetrahedra
with Bloechl's correction, independent of the engine.

At half filling the Gutzwiller energy per site is q(d) E0 + U d with E0 the
band energy of both spins of the bare band and q(d) = 8 d (1 - 2 d); its
minimum is Z = q = 1 - (U / U_c)^2, U_c = 8 |E0|.  The quasiparticle band is
Z e(k) about mu = 0 (particle-hole symmetry), and the linear-tetrahedron
integral of a band scaled about the level scales with it, so on the mesh the
fixed point is exactly this Z with E0 the mesh's own bare band energy.  At a
temperature T the kinetic term is E(T / Z) of the bare band, and the fixed
point solves Z = 1 - (U / (8 |E(T / Z)|))^2; both are printed."""
import sys
import numpy as np

t = -0.025
n = int(sys.argv[1]) if len(sys.argv) > 1 else 12

k = 2.0 * np.pi * np.arange(n) / n
c = np.cos(k)
eps = 2.0 * t * (c[:, None, None] + c[None, :, None] + c[None, None, :])

# Six tetrahedra per cube around the main diagonal 0-7 (corner bits x, y, z).
cube = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (0, 0, 1), (1, 0, 1), (0, 1, 1), (1, 1, 1)]
tets = [(0, 1, 3, 7), (0, 1, 5, 7), (0, 2, 3, 7), (0, 2, 6, 7), (0, 4, 5, 7), (0, 4, 6, 7)]
i, j, l = np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing="ij")
corners = []
for tet in tets:
    corners.append(np.stack([eps[(i + cube[v][0]) % n, (j + cube[v][1]) % n, (l + cube[v][2]) % n].ravel()
                             for v in tet], axis=1))
E = np.concatenate(corners)            # (6 n^3, 4) corner energies
vol = 1.0 / E.shape[0]


def bloechl_energy(E, ef, bloechl=True):
    """Sum over tetrahedra of the occupied band energy with Bloechl's
    corrected corner weights (Phys. Rev. B 49, 16223 (1994))."""
    e = np.sort(E, axis=1)
    e1, e2, e3, e4 = e.T
    w = np.zeros_like(e)
    dos = np.zeros(len(e))
    full = ef >= e4
    w[full] = 0.25
    a = (ef > e1) & (ef <= e2)
    if a.any():
        x = ef - e1[a]
        d21, d31, d41 = e2[a] - e1[a], e3[a] - e1[a], e4[a] - e1[a]
        C = 0.25 * x**3 / (d21 * d31 * d41)
        w[a, 0] = C * (4 - x * (1 / d21 + 1 / d31 + 1 / d41))
        w[a, 1] = C * x / d21
        w[a, 2] = C * x / d31
        w[a, 3] = C * x / d41
        dos[a] = 3 * x**2 / (d21 * d31 * d41)
    b = (ef > e2) & (ef <= e3)
    if b.any():
        d31, d41, d32, d42 = e3[b] - e1[b], e4[b] - e1[b], e3[b] - e2[b], e4[b] - e2[b]
        x1, x2, x3, x4 = ef - e1[b], ef - e2[b], e3[b] - ef, e4[b] - ef
        C1 = 0.25 * x1**2 / (d41 * d31)
        C2 = 0.25 * x1 * x2 * x3 / (d41 * d32 * d31)
        C3 = 0.25 * x2**2 * x4 / (d42 * d32 * d41)
        w[b, 0] = C1 + (C1 + C2) * x3 / d31 + (C1 + C2 + C3) * x4 / d41
        w[b, 1] = C1 + C2 + C3 + (C2 + C3) * x3 / d32 + C3 * x4 / d42
        w[b, 2] = (C1 + C2) * x1 / d31 + (C2 + C3) * x2 / d32
        w[b, 3] = (C1 + C2 + C3) * x1 / d41 + C3 * x2 / d42
        dos[b] = (3 * d32 + 6 * x2 - 3 * (d31 + d42) * x2**2 / (d32 * d42)) / (d31 * d41)
    cc = (ef > e3) & (ef < e4)
    if cc.any():
        x = e4[cc] - ef
        d41, d42, d43 = e4[cc] - e1[cc], e4[cc] - e2[cc], e4[cc] - e3[cc]
        C = 0.25 * x**3 / (d41 * d42 * d43)
        w[cc, 0] = 0.25 - C * x / d41
        w[cc, 1] = 0.25 - C * x / d42
        w[cc, 2] = 0.25 - C * x / d43
        w[cc, 3] = 0.25 - C * (4 - x * (1 / d41 + 1 / d42 + 1 / d43))
        dos[cc] = 3 * x**2 / (d41 * d42 * d43)
    # Bloechl's correction: dw_i = dos_T / 40 * sum_j (e_j - e_i).
    if bloechl:
        w += (dos / 40.0)[:, None] * (e.sum(axis=1)[:, None] - 4.0 * e)
    return 2.0 * vol * (w * e).sum(), 2.0 * vol * w.sum(), 2.0 * vol * dos.sum()


def tetra_dos(E, grid):
    """Linear-tetrahedron DOS (both spins) on an energy grid."""
    e = np.sort(E, axis=1)
    e1, e2, e3, e4 = (x[:, None] for x in e.T)
    g = grid[None, :]
    d = np.zeros((len(e), len(grid)))
    with np.errstate(divide="ignore", invalid="ignore"):
        a = (g > e1) & (g <= e2)
        d = np.where(a, 3 * (g - e1)**2 / ((e2 - e1) * (e3 - e1) * (e4 - e1)), d)
        b = (g > e2) & (g <= e3)
        x2 = g - e2
        d31, d41, d32, d42 = e3 - e1, e4 - e1, e3 - e2, e4 - e2
        d = np.where(b, (3 * d32 + 6 * x2 - 3 * (d31 + d42) * x2**2 / (d32 * d42)) / (d31 * d41), d)
        cc = (g > e3) & (g < e4)
        d = np.where(cc, 3 * (e4 - g)**2 / ((e4 - e1) * (e4 - e2) * (e4 - e3)), d)
    return 2.0 * vol * np.nan_to_num(d).sum(axis=0)


e0, count, dos0 = bloechl_energy(E, 0.0)
uc = 8.0 * abs(e0)
print(f"{n}^3 mesh, linear tetrahedra with Bloechl's correction: band energy (both spins) {e0:.11f} Ry,"
      f" electrons {count:.12f}, DOS(0) {dos0:.7f} states/Ry, U_c = 8 |E0| = {uc:.8f} Ry")
# The scaling itself, on the mesh: the band energy of Z e(k) is Z E0.
z_test = 0.02
assert abs(bloechl_energy(z_test * E, 0.0)[0] / (z_test * e0) - 1.0) < 1e-12
temp = float(sys.argv[2]) if len(sys.argv) > 2 else 1e-6
for U in [float(u) for u in sys.argv[3:]] or [0.385, 0.39, 0.395, 0.39696]:
    z0 = 1.0 - (U / uc) ** 2
    # At T the kinetic term is that of the bare band at T / Z; its shift
    # (pi^2 / 6) (T / Z)^2 DOS(0) (Sommerfeld) moves U_c, and Z follows.
    z = z0
    for _ in range(50):
        z = 1.0 - (U / (8.0 * (abs(e0) - np.pi**2 / 6.0 * (temp / z) ** 2 * dos0))) ** 2
    print(f"U/U_c = {U / uc:.5f}: Z (T = 0) = 1 - (U/U_c)^2 = {z0:.7f}; at T = {temp:g} Ry Z = {z:.7f}"
          f" ({(z / z0 - 1.0) * 100:+.4f} %)")
