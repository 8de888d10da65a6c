#!/usr/bin/env python3
"""Independent reference for AsaMadelung.PointChargeFieldsOfAnIonicCrystal.

The potential that the point charges of a periodic crystal make around one
site, without that site's own charges, by Ewald's sum (real-space erfc
terms, reciprocal-space Gaussians, the G = 0 term dropped, as for a
neutral cell in a conducting surrounding), expanded about the site:

    phi_ext(tau_i + r n) = sum_lm c_lm r^l Y_lm(n),

Y_lm complex with the Condon-Shortley phase, phi in charge / bohr.  The
coefficients come from a Gauss-Legendre x uniform quadrature on a small
sphere about the site.  The engine's boundary amplitude of the component
(l, m) of atom i is then QLM = i^(-l) S_i^l c_lm, so that the Rydberg
potential 2 phi_ext (e^2 = 2) is 2 QLM (r/S)^l in the i^l Y_lm expansion.

The crystal is the example's NiO cell (the rhombohedral cell of two
formula units, a = 7.88 bohr).  Case "charges": excess electrons Q on the
four sites (two Ni, two O, a neutral set that breaks the cubic symmetry).
Case "dipole": a dipole p along z on the first O, made of charges +-p/(2d)
at +-d (the pair's octupole changes the fields by about (d/R)^2).

Pure python, no dependencies; runs in about a minute.
"""
import cmath
import math


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def ylm(l, m, th, ph):
    am = abs(m)
    x = math.cos(th)
    somx2 = math.sqrt(max(0.0, 1 - x * x))
    pmm, fact = 1.0, 1.0
    for _ in range(am):
        pmm *= -fact * somx2
        fact += 2
    if l == am:
        p = pmm
    else:
        pmmp1 = x * (2 * am + 1) * pmm
        for ll in range(am + 2, l + 1):
            pmm, pmmp1 = pmmp1, (x * (2 * ll - 1) * pmmp1 - (ll + am - 1) * pmm) / (ll - am)
        p = pmmp1
    norm = math.sqrt((2 * l + 1) / (4 * math.pi) * math.factorial(l - am) / math.factorial(l + am))
    y = norm * p * cmath.exp(1j * am * ph)
    return (-1) ** am * y.conjugate() if m < 0 else y


def gauss_legendre(n):
    xs, ws = [], []
    for k in range(1, n + 1):
        x = math.cos(math.pi * (k - 0.25) / (n + 0.5))
        for _ in range(100):
            p0, p1 = 1.0, x
            for ll in range(2, n + 1):
                p0, p1 = p1, ((2 * ll - 1) * x * p1 - (ll - 1) * p0) / ll
            dp = n * (x * p1 - p0) / (x * x - 1)
            x -= p1 / dp
            if abs(p1 / dp) < 1e-15:
                break
        xs.append(x)
        ws.append(2 / ((1 - x * x) * dp * dp))
    return xs, ws


class Crystal:
    def __init__(self, avec, charges):
        """avec: lattice vectors (bohr); charges: (position, charge, owner site)."""
        if abs(sum(q for _, q, _ in charges)) > 1e-12:
            raise ValueError("the cell must be neutral")
        self.avec, self.charges = avec, charges
        self.vol = abs(dot(avec[0], cross(avec[1], avec[2])))
        b = [cross(avec[1], avec[2]), cross(avec[2], avec[0]), cross(avec[0], avec[1])]
        self.b = [[2 * math.pi * x / self.vol for x in v] for v in b]
        self.eta = math.sqrt(math.pi) / self.vol ** (1.0 / 3.0)

    def external_potential(self, site, r, nr=4, ng=4):
        """Potential at r of every charge but those of `site` in the home cell."""
        a, b, eta = self.avec, self.b, self.eta
        s = 0.0
        for pos, q, owner in self.charges:
            d = [r[k] - pos[k] for k in range(3)]
            for n1 in range(-nr, nr + 1):
                for n2 in range(-nr, nr + 1):
                    for n3 in range(-nr, nr + 1):
                        v = [d[k] - n1 * a[0][k] - n2 * a[1][k] - n3 * a[2][k] for k in range(3)]
                        rr = math.sqrt(dot(v, v))
                        if owner == site and n1 == n2 == n3 == 0:
                            s -= q * math.erf(eta * rr) / rr  # the smooth part of the own charge
                        else:
                            s += q * math.erfc(eta * rr) / rr
            for m1 in range(-ng, ng + 1):
                for m2 in range(-ng, ng + 1):
                    for m3 in range(-ng, ng + 1):
                        if m1 == m2 == m3 == 0:
                            continue
                        g = [m1 * b[0][k] + m2 * b[1][k] + m3 * b[2][k] for k in range(3)]
                        g2 = dot(g, g)
                        s += q * 4 * math.pi / self.vol * math.exp(-g2 / (4 * eta * eta)) / g2 * math.cos(dot(g, d))
        return s

    def expansion(self, site, centre, lmax, radius, nth=12, nph=24):
        xs, ws = gauss_legendre(nth)
        vals = []
        for x, w in zip(xs, ws):
            th = math.acos(x)
            for k in range(nph):
                ph = 2 * math.pi * k / nph
                n = [math.sin(th) * math.cos(ph), math.sin(th) * math.sin(ph), x]
                r = [centre[c] + radius * n[c] for c in range(3)]
                vals.append((th, ph, w * 2 * math.pi / nph, self.external_potential(site, r)))
        return {(l, m): sum(w * v * ylm(l, m, th, ph).conjugate() for th, ph, w, v in vals) / radius ** l
                for l in range(lmax + 1) for m in range(-l, l + 1)}


PAR = 7.88
CELL = [[0.5, 0.5, 1.0], [0.5, 1.0, 0.5], [1.0, 0.5, 0.5]]
SITES = [[0, 0, 0], [0.5, 0.5, 0], [0.5, 0, 0], [1, 0.5, 0]]  # Ni, Ni, O, O
RADII = [2.69132, 2.69132, 2.11426, 2.11426]


def boundary_amplitudes(crystal, tau, lmax, site, radius):
    c = crystal.expansion(site, tau[site], lmax, radius)
    return {(l, m): (1j) ** (-l) * RADII[site] ** l * v for (l, m), v in c.items()}


def main():
    avec = [[x * PAR for x in v] for v in CELL]
    tau = [[x * PAR for x in v] for v in SITES]
    charges = [-0.7, -1.1, 0.5, 1.3]
    cases = [("charges", Crystal(avec, [(tau[i], q, i) for i, q in enumerate(charges)]), 2)]
    p, d = 0.2, 0.005
    o = tau[2]
    cases.append(("dipole", Crystal(avec, [([o[0], o[1], o[2] + d], p / (2 * d), 2),
                                           ([o[0], o[1], o[2] - d], -p / (2 * d), 2)]), 1))
    for name, crystal, lmax in cases:
        print("case", name)
        for i in range(4):
            q = boundary_amplitudes(crystal, tau, lmax, i, 0.5)
            print("  atom", i + 1, " ".join("{%.9f, %.9f}" % (v.real, v.imag) for v in q.values()))


if __name__ == "__main__":
    main()
