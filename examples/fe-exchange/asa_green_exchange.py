#!/usr/bin/python3
"""J1 and J2 of bcc Fe from the atomic-sphere Green function of the run's own
sphere potential, on a path that shares nothing with getjey.

From the spherical potential of each spin in POTFILE fe.pot the script
integrates the scalar-relativistic radial equation (Ry units, as the run) at
complex energies z, takes the logarithmic derivative D_l(z) at the sphere
radius s and forms the potential function of the atomic spheres

    P0_l(z) = 2 (2l + 1) (D_l + l + 1) / (D_l - l)       (w = s, one atom),

screens it, P_l = P0_l / (1 - alpha_l P0_l), with the usual screening
constants, and builds the screened structure constants S = S0 (1 - alpha
S0)^-1 on a real-space cluster from the canonical ones, S0_{L'L}(R) given by
the expansion K_L(r - R) = -sum_L' J_L'(r) S0_{L'L}(R) of the irregular
solid harmonics K_L = (r/w)^(-l-1) Y_L about the origin, J_L = (r/w)^l Y_L /
(2 (2l + 1)); the expansion is evaluated by quadrature on a small sphere, so
no table of two-centre integrals enters.  With g(z, k) = (P(z) - S(k))^-1
for s, p and d,

    N_sigma(E_F) = -(1/pi) Im int^{E_F} (1/N) sum_k Tr[g Pdot] dz,
    J_0R = (1/4 pi) Im int^{E_F} Tr[delta g^up_0R delta g^dn_R0] dz,

delta = P_up - P_dn, with the step at E_F replaced by a Fermi function of
a small temperature (the Matsubara sum keeps every point off the real
axis, where a zone sum on a finite mesh is noisy), with g_0R
summed over a full k-mesh of the zone: no q-mesh, so no aliasing.  The
Fermi level is the one that holds the eight valence electrons.  J is
printed with the trace over s, p and d and over d alone (the exchange
site of fe.hub is the d shell).

Usage: asa_green_exchange.py FOLDER [NK [NZ [E_BOTTOM [E_F [TEMP]]]]]   (FOLDER holds fe.pot;
NK^3 k-points, NZ Gauss points on each contour line from E_BOTTOM, E_F given or
found, TEMP the Fermi function's temperature in Ry, default 0.004)
"""
import itertools
import pathlib
import sys

import numpy as np
from scipy.interpolate import CubicSpline
from scipy.special import sph_harm

from fe_exchange import spherical_blocks

A = 5.42          # bohr
ZNUC, ZVAL = 26.0, 8.0
LMAX = 2
C_LIGHT = 274.0720      # speed of light, Ry units
ALPHA = np.array([0.3485, 0.05303, 0.010714])   # screening constants s, p, d
LS = np.array([l for l in range(LMAX + 1) for _ in range(2 * l + 1)])
NL = len(LS)


def real_harmonics(lmax, theta, phi):
    """Real orthonormal spherical harmonics, columns ordered (l, m)."""
    out = []
    for l in range(lmax + 1):
        for m in range(-l, l + 1):
            y = sph_harm(abs(m), l, phi, theta)
            if m > 0:
                out.append(np.sqrt(2) * (-1) ** m * y.real)
            elif m < 0:
                out.append(np.sqrt(2) * (-1) ** m * y.imag)
            else:
                out.append(y.real)
    return np.array(out).T


def canonical_structure_constants(r_vec, w):
    """S0_{L'L}(R) from the expansion of K_L(r - R) about the origin."""
    d = np.linalg.norm(r_vec)
    rho = 1e-3 * d
    xg, wg = np.polynomial.legendre.leggauss(24)
    ph = np.arange(48) * 2 * np.pi / 48
    th = np.arccos(xg)
    tt, pp = np.meshgrid(th, ph, indexing="ij")
    ww = np.outer(wg, np.full(48, 2 * np.pi / 48)).ravel()
    pts = rho * np.stack([np.sin(tt) * np.cos(pp), np.sin(tt) * np.sin(pp), np.cos(tt)], -1).reshape(-1, 3)
    y_here = real_harmonics(LMAX, tt.ravel(), pp.ravel())          # (npt, NL)
    rel = pts - r_vec
    rr = np.linalg.norm(rel, axis=1)
    y_far = real_harmonics(LMAX, np.arccos(rel[:, 2] / rr), np.arctan2(rel[:, 1], rel[:, 0]))
    k_far = (rr[:, None] / w) ** (-LS[None, :] - 1.0) * y_far       # K_L(r - R)
    proj = (y_here * ww[:, None]).T @ k_far                          # (L', L)
    j_norm = (rho / w) ** LS / (2 * (2 * LS + 1))
    return -proj / j_norm[:, None]


def bcc_sites(rmax):
    n = int(np.ceil(2 * rmax)) + 1
    pts = []
    for i, j, k in itertools.product(range(-n, n + 1), repeat=3):
        for h in (0.0, 0.5):
            v = np.array([i + h, j + h, k + h])
            if np.linalg.norm(v) <= rmax + 1e-9:
                pts.append(v)
    pts.sort(key=lambda v: (np.linalg.norm(v), tuple(v)))
    return np.array(pts)


def screened_hoppings(w, cluster=2.05, keep=1.8):
    """Screened S_{0R} (blocks NL x NL) for |R| <= keep (units a)."""
    sites = bcc_sites(cluster)
    n = len(sites)
    s0 = np.zeros((n * NL, n * NL))
    cache = {}
    for i in range(n):
        for j in range(n):
            if i != j:
                key = tuple(np.round(2 * (sites[j] - sites[i])).astype(int))
                if key not in cache:
                    cache[key] = canonical_structure_constants((sites[j] - sites[i]) * A, w)
                s0[i * NL:(i + 1) * NL, j * NL:(j + 1) * NL] = cache[key]
    al = np.tile(ALPHA[LS], n)
    s_alpha = s0 @ np.linalg.inv(np.eye(n * NL) - al[:, None] * s0)
    idx = [j for j in range(n) if np.linalg.norm(sites[j]) <= keep + 1e-9]
    return sites[idx], np.array([s_alpha[:NL, j * NL:(j + 1) * NL] for j in idx])


class Sphere:
    """Radial solutions of one spin's spherical potential at complex energies."""

    def __init__(self, r, v_l0):
        keep = r > 0                              # the mesh starts at the nucleus
        r, v = r[keep], v_l0[keep] / np.sqrt(4 * np.pi)   # V(r), Ry
        self.s = r[-1]
        x = np.log(r)
        self.x0, self.x1 = x[0], x[-1]
        self.steps = 6000
        # r V(r) (smooth near the nucleus) on the half steps of the RK4 mesh
        self.rv = CubicSpline(x, r * v)(np.linspace(self.x0, self.x1, 2 * self.steps + 1))

    def log_derivative(self, l, z):
        z = np.asarray(z, dtype=complex)
        steps = self.steps
        h = (self.x1 - self.x0) / steps
        x = self.x0
        r = np.exp(x)
        # Scalar-relativistic radial equations (no spin-orbit), Ry units, for
        # P = r phi and Q = P' / M - P / (M r) with M = 1 + (z - V) / c^2:
        #   dP/dx = r M Q + P,   dQ/dx = -Q + r (l(l+1) / (M r^2) + V - z) P,
        # x = ln r; started with the non-relativistic regular solution.
        p = np.full(z.shape, r ** (l + 1), dtype=complex)
        q = np.full(z.shape, l * r ** l, dtype=complex)
        y = np.stack([p, q])

        def f(i, y):                               # i: index of the half step
            r = np.exp(self.x0 + i * h / 2)
            v = self.rv[i] / r
            m = 1 + (z - v) / C_LIGHT ** 2
            return np.stack([r * m * y[1] + y[0], -y[1] + r * (l * (l + 1) / (m * r * r) + v - z) * y[0]])

        for n in range(steps):
            k1 = f(2 * n, y)
            k2 = f(2 * n + 1, y + h / 2 * k1)
            k3 = f(2 * n + 1, y + h / 2 * k2)
            k4 = f(2 * n + 2, y + h * k3)
            y = y + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
        m = 1 + (z - self.rv[-1] / self.s) / C_LIGHT ** 2
        # D = s phi'(s) / phi(s) of the large component
        return self.s * m * y[1] / y[0]

    def potential_function(self, z):
        """Screened P_L(z) (NL values per z) and its derivative."""
        hz = 1e-4
        out, dot = [], []
        for l in range(LMAX + 1):
            vals = []
            for zz in (z, z + hz, z - hz):
                dl = self.log_derivative(l, zz)
                p0 = 2 * (2 * l + 1) * (dl + l + 1) / (dl - l)
                vals.append(p0 / (1 - ALPHA[l] * p0))
            out += [vals[0]] * (2 * l + 1)
            dot += [(vals[1] - vals[2]) / (2 * hz)] * (2 * l + 1)
        return np.array(out).T, np.array(dot).T      # (nz, NL)


def kmesh(nk):
    """Full Monkhorst-Pack mesh of the bcc zone (units 2 pi / a), shifted."""
    b = np.array([[0, 1, 1], [1, 0, 1], [1, 1, 0]], float)
    f = (np.arange(nk) + 0.5) / nk
    return np.array([i * b[0] + j * b[1] + k * b[2] for i in f for j in f for k in f])


def main():
    folder = pathlib.Path(sys.argv[1])
    nk = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    r, v_up, v_dn = spherical_blocks(folder / "fe.pot")
    if abs(r[1] * v_up[1] / np.sqrt(4 * np.pi) + 2 * ZNUC) > 0.5:
        raise ValueError("fe.pot: r V(r) does not go to -2Z at the nucleus")
    spheres = [Sphere(r, v_up), Sphere(r, v_dn)]
    w = spheres[0].s
    # The canonical two-centre values for a bond along z at d = 2w, times
    # (d/w)^(l+l'+1): ss -2, pp sigma 12, pi -6, dd sigma -60, pi 40, delta -10.
    s_z = canonical_structure_constants(np.array([0.0, 0.0, 2 * w]), w) * 2.0 ** (np.add.outer(LS, LS) + 1)
    diag = np.diag(s_z)
    known = {0: -2, 1: -6, 2: 12, 3: -6, 4: -10, 5: 40, 6: -60, 7: 40, 8: -10}
    if any(abs(diag[i] - v) > 1e-4 * abs(v) for i, v in known.items()):
        raise ValueError(f"canonical structure constants {diag} are not the two-centre values")
    sites, hop = screened_hoppings(w)
    ks = kmesh(nk) * 2 * np.pi / A
    phase = np.exp(1j * ks @ (sites * A).T)                   # (nk3, nsite)
    s_k = np.einsum("kr,rab->kab", phase, hop)
    herm = np.max(np.abs(s_k - np.conj(np.transpose(s_k, (0, 2, 1)))))
    print(f"sphere radius {w:.4f} bohr, {len(sites)} sites in S(k), Hermiticity {herm:.1e}, {len(ks)} k-points")
    s_k = (s_k + np.conj(np.transpose(s_k, (0, 2, 1)))) / 2

    shell = {"J1": np.array([0.5, 0.5, 0.5]), "J2": np.array([1.0, 0.0, 0.0])}
    ph_shell = {n: np.exp(-1j * ks @ (v * A)) for n, v in shell.items()}

    xg, wg = np.polynomial.legendre.leggauss(int(sys.argv[3]) if len(sys.argv) > 3 else 32)

    temp = float(sys.argv[6]) if len(sys.argv) > 6 else 0.004   # Ry

    def contour(e_bot, e_f, npoles=8):
        """Points and complex weights w with sum w F(z) = int F(E + i0) f_T(E) dE
        for F analytic in the upper half-plane: the vertical side at e_bot up to
        Y = 2 npoles pi T, the line Im z = Y (where the Fermi function is real)
        to e_f + 25 T, minus 2 pi i T times the Matsubara poles below it."""
        y = 2 * npoles * np.pi * temp
        zv = e_bot + 1j * y * (xg + 1) / 2
        wv = 1j * y / 2 * wg
        # the line in two pieces, the second one across the Fermi edge
        xa, x1 = e_f - 25 * temp, e_f + 25 * temp
        zt = np.concatenate([e_bot + (xa - e_bot) * (xg + 1) / 2, xa + (x1 - xa) * (xg + 1) / 2]) + 1j * y
        wt = np.concatenate([(xa - e_bot) / 2 * wg, (x1 - xa) / 2 * wg])
        wt = wt / (np.exp(np.clip((zt.real - e_f) / temp, -700, 700)) + 1)
        zp = e_f + 1j * np.pi * temp * (2 * np.arange(npoles) + 1)
        wp = np.full(npoles, -2j * np.pi * temp)
        return np.concatenate([zv, zt, zp]), np.concatenate([wv, wt, wp])

    def count(e_f, e_bot):
        z, wz = contour(e_bot, e_f)
        n = 0.0
        for sp in spheres:
            p, pd = sp.potential_function(z)
            for iz in range(len(z)):
                g = np.linalg.inv(np.diag(p[iz])[None] - s_k)
                n += -np.imag(wz[iz] * np.mean(np.einsum("kab,ba->k", g, np.diag(pd[iz])))) / np.pi
        return n

    e_bot = float(sys.argv[4]) if len(sys.argv) > 4 else -0.3
    if len(sys.argv) > 5:                     # a given Fermi level (e.g. the run's)
        e_f = float(sys.argv[5])
    else:
        lo, hi = 0.3, 1.0
        for _ in range(16):
            mid = (lo + hi) / 2
            lo, hi = (mid, hi) if count(mid, e_bot) < ZVAL else (lo, mid)
        e_f = (lo + hi) / 2
    z, wz = contour(e_bot, e_f)
    (p_up, pd_up), (p_dn, pd_dn) = (sp.potential_function(z) for sp in spheres)
    moment = 0.0
    j = {(n, tr): 0.0 for n in shell for tr in ("spd", "d")}
    j[("J0", "spd")] = 0.0
    dmask = (LS == 2).astype(float)
    for iz in range(len(z)):
        g_up = np.linalg.inv(np.diag(p_up[iz])[None] - s_k)
        g_dn = np.linalg.inv(np.diag(p_dn[iz])[None] - s_k)
        moment += -np.imag(wz[iz] * (np.mean(np.einsum("kaa,a->k", g_up, pd_up[iz]))
                                     - np.mean(np.einsum("kaa,a->k", g_dn, pd_dn[iz])))) / np.pi
        delta = p_up[iz] - p_dn[iz]
        for n, ph in ph_shell.items():
            g0r_up = np.einsum("k,kab->ab", ph, g_up) / len(ks)
            gr0_dn = np.einsum("k,kab->ab", np.conj(ph), g_dn) / len(ks)
            for tr, mask in (("spd", np.ones(NL)), ("d", dmask)):
                dd = delta * mask
                val = np.trace(dd[:, None] * g0r_up @ (dd[:, None] * gr0_dn))
                j[(n, tr)] += np.imag(wz[iz] * val) / (4 * np.pi)
        # The sum over all other sites, from g^up - g^dn = -g^up delta g^dn:
        # sum_{R != 0} Tr[delta g^up_0R delta g^dn_R0]
        #   = -Tr[delta (g^up - g^dn)_00] - Tr[delta g^up_00 delta g^dn_00].
        g00_up, g00_dn = g_up.mean(axis=0), g_dn.mean(axis=0)
        # (the identity needs the whole delta: no d-only J0)
        val = -np.trace(delta[:, None] * (g00_up - g00_dn)) - np.trace(delta[:, None] * g00_up @ (delta[:, None] * g00_dn))
        j[("J0", "spd")] += np.imag(wz[iz] * val) / (4 * np.pi)
    print(f"E_F = {e_f:.5f} Ry, {count(e_f, e_bot):.4f} valence electrons, moment {moment:.4f} mu_B")
    for (n, tr), val in j.items():
        print(f"{n} ({tr} trace) = {1000 * val:.4f} mRy")


if __name__ == "__main__":
    main()
