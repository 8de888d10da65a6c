#!/usr/bin/python3
"""The second-order self-energy of examples/flex-square at q = 0, computed
apart from the engine's chain (getchi -> setint with soptkey -> sigmai).

The square lattice e(k) = -0.5 (cos kx a + cos ky a) Ry, two spin channels,
0.8 electrons per site, U = 0.2 Ry on the one orbital.  In second order the
interaction of setint is W = Gamma (chi0 / 2) Gamma (soptkey, no double
counting of the bubble); with one orbital the two spin patterns that reach
Sigma_up, (up up)(up up) and (up dn)(dn up), each hold U^2 chi0 / 2 with the
bubble of one spin channel

  chi0(p, nu) = (1/N) sum_k (f_k - f_k+p) / (nu + e_k - e_k+p + i0),

negative at nu = 0 (-N(E_F)), its imaginary part odd in nu.  The self-energy
of the point q sums the time-ordered form of W, sgn(nu) Im W(nu), over the
states between E_F and E_F + w:

  Im Sigma(q, w) = U^2 (1/N) sum over k' of sgn(nu) Im chi0(q - k', nu),
                   nu = xi_k' - w, xi_k' between 0 and w,

the second-order (Born) self-energy of the Hubbard model, negative on both
sides of E_F and ~ w^2 near it.

Done here without tetrahedra: Im chi0 at the nodes p of the run's n x n
q-mesh and the chi frequencies nu_l (-0.4 .. 0.4 Ry in 8 steps) from a
direct sum over an M x M zone mesh with a Gaussian delta of width 2 mRy;
the k' sum on the same M x M mesh with W(q - k') interpolated bilinearly
between the nodes and linearly on the chi mesh, as the run's W lives on
those meshes only.  E_F from the state count on the M x M mesh.

  usage: square_second_order.py n [M]     (the test: n = 8, M = 1024)

Prints E_F, Im chi0 at the node (1, 0) and Im Sigma at the FLEX frequencies
-0.2 .. 0.2 Ry (step 0.05).  Measured convergence: with the nodes at
n = 8, 16, 32 the values move by 2-4 %; with the chi mesh refined from 8 to
32 steps by up to 10 % (at w = -0.1): the chi mesh is part of the result."""
import sys

import numpy as np


def second_order(n, M=1024, U=0.2, fill=0.4, nchi=8, wchi=0.4, width=0.002,
                 omegas=(-0.2, -0.15, -0.1, -0.05, 0.05, 0.1, 0.15, 0.2)):
    x = np.arange(M) / M
    kx, ky = np.meshgrid(2 * np.pi * x, 2 * np.pi * x, indexing="ij")
    e = -0.5 * (np.cos(kx) + np.cos(ky))
    s = np.sort(e.ravel())
    ef = 0.5 * (s[int(fill * s.size) - 1] + s[int(fill * s.size)])
    f = (e < ef).astype(float)
    nu = np.linspace(-wchi, wchi, nchi + 1)
    step = M // n
    # Im chi0(p, nu_l) = -pi/N sum_k (f_k - f_k+p) delta(nu_l + e_k - e_k+p),
    # on the nodes of the q-mesh (a node is a shift of the zone mesh); the
    # square's eight operations give the rest.
    imchi = np.full((n, n, nchi + 1), np.nan)
    for j1 in range(n):
        for j2 in range(n):
            if not np.isnan(imchi[j1, j2, 0]):
                continue
            ep = np.roll(e, (-j1 * step, -j2 * step), (0, 1))
            fp = np.roll(f, (-j1 * step, -j2 * step), (0, 1))
            df = (f - fp).ravel()
            m = df != 0
            de, df = (ep - e).ravel()[m], df[m]
            g = np.exp(-0.5 * ((nu[:, None] - de[None, :]) / width) ** 2) / (np.sqrt(2 * np.pi) * width)
            val = -np.pi * (g * df[None, :]).sum(1) / e.size
            for a, b in ((j1, j2), (j2, j1)):
                for sa in (1, -1):
                    for sb in (1, -1):
                        imchi[(sa * a) % n, (sb * b) % n] = val
    xi = e - ef
    out = []
    for w in omegas:
        i1, i2 = np.nonzero((xi > min(0.0, w)) & (xi < max(0.0, w)))
        # p = q - k' = -k' in node units.
        u1, u2 = ((-i1) % M) / step, ((-i2) % M) / step
        a1, a2 = np.floor(u1).astype(int), np.floor(u2).astype(int)
        t1, t2 = u1 - a1, u2 - a2
        v = xi[i1, i2] - w
        h = 2 * wchi / nchi
        l = np.clip(np.floor((v + wchi) / h).astype(int), 0, nchi - 1)
        t = (v + wchi) / h - l
        r = np.arange(l.size)

        def node(b1, b2):
            c = imchi[b1 % n, b2 % n]
            return (1 - t) * c[r, l] + t * c[r, l + 1]

        W = ((1 - t1) * (1 - t2) * node(a1, a2) + t1 * (1 - t2) * node(a1 + 1, a2) +
             (1 - t1) * t2 * node(a1, a2 + 1) + t1 * t2 * node(a1 + 1, a2 + 1))
        out.append(U * U * np.sum(np.sign(v) * W) / e.size)
    return ef, imchi, omegas, out


if __name__ == "__main__":
    n = int(sys.argv[1])
    M = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    ef, imchi, omegas, out = second_order(n, M)
    print("ef", repr(ef))
    print("imchi0 at node (1, 0):", " ".join("%.6f" % v for v in imchi[1, 0]))
    for w, v in zip(omegas, out):
        print("imsig", w, repr(v))
