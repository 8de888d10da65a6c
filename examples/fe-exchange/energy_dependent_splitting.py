#!/usr/bin/env python3
"""How much the energy dependence of the spin splitting moves J_ij.

The published method takes the vertex of J_ij = (1/4 pi) Im int Tr[Delta_i
G^up_ij Delta_j G^dn_ji] dE from the potential functions, Delta(E) = P_up(E)
- P_dn(E), at the energy of the integral.  The getjey sum of a linear-band
method takes the torque of the exchange field of its energy-independent
Hamiltonian between band states.  This script measures the gap between the
two on a model where the exact answer is known.

Model: the open chain of force_theorem_convention.py (11 sites, one orbital,
hopping t = -1 as the structure constants S, 9 electrons, Fermi level in a
gap), each site with the potential function

    P_i(E) = E + (Delta0 + Delta1 E) / 2 sigma.e_i,   Delta(E) = Delta0 + Delta1 E,

so the spin splitting grows linearly with energy.  The bands are the roots
of det(P(E) - S) = 0: the generalised problem H x = E O x with
O = 1 + (Delta1/2) sigma.e_i and H = -(Delta0/2) sigma.e_i + S (O is
independent of E, so the Lloyd count of the roots is exact).

  exact  K_ij: mixed derivative of the sum of the 9 lowest roots as the
         fields of sites i and j turn about y (P_i and P_j rotate whole);
  green  the formula above with Delta(E) on the contour: must be -K_ij/2
         at every Delta1 (the check of the model);
  field  the linear-band torque sum: the orthonormal Hamiltonian
         O^-1/2 H O^-1/2 (same bands, spin-dependent hopping t/(1 +- Delta1/2)),
         of which only the on-site exchange field (C_up - C_dn)/2 sigma.e is
         turned; K from the sum over states
         sum_{n occ, m empty} 2 Re <n|T_i|m><m|T_j|n> / (E_n - E_m), T = dH/dtheta,
         and, as a check, from the mixed derivative of the band energy;
  fixed  the Green-function formula with the vertex frozen at the band
         centre, Delta(0) = Delta0, for every E.

At Delta1 = 0 all four agree; the script prints J = -K/2 for each (sites i, j
from the command line, 0 and 2 by default), the
relative gaps and their slope in Delta1 (a central difference at 0.05).

Then a metal in three dimensions (one orbital on a bcc lattice, both spin
bands partly filled): J1 and J2 of the exact (Green-function) formula and
of the field sum, from a Matsubara sum that the chain checks first.

Exit status 1 when a check fails: green against exact to 1e-6, the field
sum against its own finite difference and against its Green-function form,
the Matsubara sum against the contour.
"""
import os
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

N, T, NEL, D0 = 11, -1.0, 9, 1.5
I, J = (int(a) for a in sys.argv[1:3]) if len(sys.argv) > 2 else (0, 2)
H_STEP = 1e-3


def sigma_e(a):
    return np.array([[np.cos(a), np.sin(a)], [np.sin(a), -np.cos(a)]])


def hopping():
    s = np.zeros((2 * N, 2 * N))
    for i in range(N - 1):
        for sp in range(2):
            s[2 * i + sp, 2 * (i + 1) + sp] = s[2 * (i + 1) + sp, 2 * i + sp] = T
    return s


def pencil(theta, d1):
    """H and O of the roots of det(P(E) - S) = 0 with the fields turned by theta."""
    h, o = hopping(), np.eye(2 * N)
    for i in range(N):
        b = slice(2 * i, 2 * i + 2)
        h[b, b] += -(D0 / 2) * sigma_e(theta[i])
        o[b, b] += (d1 / 2) * sigma_e(theta[i])
    return h, o


def roots(h, o):
    lo = np.linalg.cholesky(o)
    li = np.linalg.inv(lo)
    return np.sort(np.linalg.eigvalsh(li @ h @ li.T))


def mixed(energy):
    def at(a, b):
        th = np.zeros(N)
        th[I] += a
        th[J] += b
        return energy(th)
    hh = H_STEP
    return (at(hh, hh) - at(hh, -hh) - at(-hh, hh) + at(-hh, -hh)) / (4 * hh * hh)


def exact_k(d1):
    return mixed(lambda th: roots(*pencil(th, d1))[:NEL].sum())


def green_j(d1, vertex):
    """vertex: "exact" Delta(z), "fixed" Delta(0), "field" the on-site field of
    the orthonormal Hamiltonian between its Green functions."""
    w = roots(*pencil(np.zeros(N), d1))
    ef = 0.5 * (w[NEL - 1] + w[NEL])
    emin = w[0] - 2.0
    centre, radius = 0.5 * (emin + ef), 0.5 * (ef - emin)
    s = hopping()[0::2, 0::2]
    x, wt = np.polynomial.legendre.leggauss(200)
    total = 0.0
    for phi, weight in zip(np.pi * (1 - x) / 2, wt):
        z = centre + radius * np.exp(1j * phi)
        dz = 1j * radius * np.exp(1j * phi) * (-np.pi / 2)
        p_up = z * (1 + d1 / 2) + D0 / 2
        p_dn = z * (1 - d1 / 2) - D0 / 2
        g_up = np.linalg.inv(p_up * np.eye(N) - s)
        g_dn = np.linalg.inv(p_dn * np.eye(N) - s)
        if vertex == "exact":
            factor = (p_up - p_dn) ** 2
        elif vertex == "fixed":
            factor = D0 ** 2
        else:
            factor = field_splitting(d1) ** 2 * (1 - d1 * d1 / 4)
        total += weight * factor * g_up[I, J] * g_dn[J, I] * dz
    return np.imag(total) / (4 * np.pi)


def field_splitting(d1):
    """C_up - C_dn: the on-site levels of the orthonormal Hamiltonian."""
    return -(D0 / 2) / (1 + d1 / 2) - (D0 / 2) / (1 - d1 / 2)


def field_hamiltonian(theta, d1):
    """Orthonormal linear Hamiltonian; only the on-site exchange field turns."""
    c_up = -(D0 / 2) / (1 + d1 / 2)
    c_dn = (D0 / 2) / (1 - d1 / 2)
    cbar, b = 0.5 * (c_up + c_dn), 0.5 * (c_up - c_dn)
    scale = np.tile([1 / np.sqrt(1 + d1 / 2), 1 / np.sqrt(1 - d1 / 2)], N)
    h = hopping() * np.outer(scale, scale)
    for i in range(N):
        bl = slice(2 * i, 2 * i + 2)
        h[bl, bl] += cbar * np.eye(2) + b * sigma_e(theta[i])
    return h


def field_k(d1):
    e, v = np.linalg.eigh(field_hamiltonian(np.zeros(N), d1))
    torque = []
    for site in (I, J):
        th = np.zeros(N)
        th[site] = H_STEP
        torque.append((field_hamiltonian(th, d1) - field_hamiltonian(-th, d1)) / (2 * H_STEP))
    ti, tj = (v.T @ t @ v for t in torque)
    occ, emp = slice(0, NEL), slice(NEL, 2 * N)
    denom = e[occ, None] - e[None, emp]
    k_sum = np.sum(2 * np.real(ti[occ, emp] * tj[emp, occ].T) / denom)
    k_fd = mixed(lambda th: np.linalg.eigvalsh(field_hamiltonian(th, d1))[:NEL].sum())
    return k_sum, k_fd


ok = True
print(f"chain N={N}, t={T}, Delta0={D0}, {NEL} electrons, J = -K/2 between sites {I} and {J}")
print(" Delta1    J_exact      J_green      J_field      J_fixed    field/exact-1  fixed/exact-1")
rows = {}
for d1 in (-0.2, -0.16, -0.1, -0.05, 0.0, 0.05, 0.1, 0.16, 0.2):
    j_exact = -exact_k(d1) / 2
    j_green = green_j(d1, "exact")
    k_sum, k_fd = field_k(d1)
    j_field = -k_sum / 2
    j_fixed = green_j(d1, "fixed")
    ok &= abs(green_j(d1, "field") - j_field) < 1e-6
    ok &= abs(j_green - j_exact) < 1e-6 and abs(k_sum - k_fd) < 1e-6
    rows[d1] = (j_exact, j_field, j_fixed)
    print(f"{d1:6.2f} {j_exact:12.9f} {j_green:12.9f} {j_field:12.9f} {j_fixed:12.9f}"
          f" {j_field / j_exact - 1:+13.5f} {j_fixed / j_exact - 1:+13.5f}")
for name, col in (("field", 1), ("fixed", 2)):
    slope = ((rows[0.05][col] / rows[0.05][0]) - (rows[-0.05][col] / rows[-0.05][0])) / 0.1
    print(f"d(J_{name}/J_exact)/dDelta1 at 0: {slope:+.4f}")


def matsubara(f, mu, temp, top):
    """(1/4 pi) Im int f_Fermi(E) F(E + i0) dE = -(T/2) sum_n Re F(mu + i w_n)."""
    total, n = 0.0, 0
    while np.pi * temp * (2 * n + 1) < top:
        total += np.real(f(mu + 1j * np.pi * temp * (2 * n + 1)))
        n += 1
    return -temp / 2 * total


def chain_matsubara(d1):
    w = roots(*pencil(np.zeros(N), d1))
    s = hopping()[0::2, 0::2]

    def f(z):
        p_up, p_dn = z * (1 + d1 / 2) + D0 / 2, z * (1 - d1 / 2) - D0 / 2
        g_up = np.linalg.inv(p_up * np.eye(N) - s)
        g_dn = np.linalg.inv(p_dn * np.eye(N) - s)
        return (p_up - p_dn) ** 2 * g_up[I, J] * g_dn[J, I]
    return matsubara(f, 0.5 * (w[NEL - 1] + w[NEL]), 0.002, 60.0)


# The Matsubara sum used on the metal below, checked on the chain (Fermi
# level in a gap, so T = 0.002 is the zero-temperature limit).
j_mats, j_contour = chain_matsubara(0.1), green_j(0.1, "exact")
ok &= abs(j_mats - j_contour) < 1e-6
print(f"Matsubara sum on the chain at Delta1 = 0.1: {j_mats:.9f} against the contour {j_contour:.9f}")

# A metal in three dimensions: one orbital on a bcc lattice (hopping t to the
# 8 nearest neighbours, band width 16|t| = 2), the same potential function
# with Delta0 = 0.8 (0.4 of the band width, as in iron), both spin bands
# partly filled at the chemical potential mu, T = 0.02, 32^3 k-points (the
# numbers move by 1e-3 of themselves on 48^3).  G_0R(z) by a fast Fourier
# transform of 1/(P(z) - eps_k); the field sum is the same expression with
# the orthonormal Green functions and the constant vertex C_up - C_dn.
# Shells: J1 at a(1/2, 1/2, 1/2) (primitive (1, 0, 0)), J2 at a(1, 0, 0)
# (primitive (0, 1, 1)).
BT, BD0, BT_K, NK = -0.125, 0.8, 0.02, 32
kap = np.arange(NK) / NK
k1, k2, k3 = np.meshgrid(kap, kap, kap, indexing="ij")
eps = 2 * BT * (np.cos(2 * np.pi * k1) + np.cos(2 * np.pi * k2) + np.cos(2 * np.pi * k3)
                + np.cos(2 * np.pi * (k1 + k2 + k3)))
SHELLS = ((1, 0, 0), (0, 1, 1))


def bcc_j(d1, mu):
    split = -(BD0 / 2) / (1 + d1 / 2) - (BD0 / 2) / (1 - d1 / 2)
    exact, field = np.zeros(2), np.zeros(2)
    n = 0
    while np.pi * BT_K * (2 * n + 1) < 30.0:
        z = mu + 1j * np.pi * BT_K * (2 * n + 1)
        p_up, p_dn = z * (1 + d1 / 2) + BD0 / 2, z * (1 - d1 / 2) - BD0 / 2
        g_up, g_dn = np.fft.ifftn(1 / (p_up - eps)), np.fft.ifftn(1 / (p_dn - eps))
        prod = np.array([g_up[r] * g_dn[r] for r in SHELLS])
        exact += np.real((p_up - p_dn) ** 2 * prod)
        field += np.real(split ** 2 * (1 - d1 * d1 / 4) * prod)
        n += 1
    return -BT_K / 2 * exact, -BT_K / 2 * field


print("bcc metal:   mu  Delta1   J1_exact    J1_field    J2_exact    J2_field   J1 f/e-1  J2 f/e-1")
for mu in (0.3, 0.5):
    for d1 in (-0.16, 0.0, 0.16):
        ex, fi = bcc_j(d1, mu)
        print(f"           {mu:4.1f} {d1:6.2f} {ex[0]:11.4e} {fi[0]:11.4e} {ex[1]:11.4e} {fi[1]:11.4e}"
              f" {fi[0] / ex[0] - 1:+9.4f} {fi[1] / ex[1] - 1:+9.4f}")
print("model check", "passed" if ok else "FAILED")
sys.exit(0 if ok else 1)
