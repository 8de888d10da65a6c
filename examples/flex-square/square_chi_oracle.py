#!/usr/bin/env python3
"""The bare susceptibility of the square-lattice chain's getchi step against
a direct zone sum.

The band e(k) = -0.5 (cos kx a + cos ky a) Ry, 0.8 electrons per site
(0.4 per spin).  For every CHIFILE `chiNN` of the folder the static value
(frequency 0) of the (Up-Up Up-Up) block is compared with the Lindhard sum
of one spin channel,

    chi0(q, 0) = (1/N) sum_k (f_k - f_k+q) / (e_k - e_k+q),

summed here on an M x M zone mesh with Fermi functions of temperature
kT = 2 mRy (a degenerate pair takes the derivative f'(e_k)).  At q = 0 it
is minus the density of states per spin at E_F, which the closed form
N(E_F) = K(1 - (E_F / 4|t|)^2) / (2 pi^2 |t|) gives as well (K the complete
elliptic integral of parameter m); the script checks the zone sum against
that first.  The Fermi level is found by counting the states of the same
mesh.

The run's values come from tetrahedra on the 16 x 16 band mesh and the
32 x 32 weights mesh, so they differ from the zone sum by the mesh's error,
largest at the q where the sum has its kinks (the 2 k_F points): measured
4.9 % of the largest |chi0| there and 1 % in the median on the example's
meshes, 14 % on meshes of half the divisions.  The script prints every
point and exits with status 1 when one lies more than TOL (default 6 %, of
the largest |chi0|) from the sum.

Usage: square_chi_oracle.py FOLDER [M = 1024] [TOL = 0.06]
"""
import pathlib
import re
import sys

import numpy as np
from scipy.special import ellipk

T_HOP = 0.25  # |t| (Ry)
FILL = 0.4    # electrons per site and spin


def read_static_chi(path):
    """q (units 2 pi / a) and Re chi0 of (Up-Up Up-Up) at frequency 0."""
    lines = path.read_text().splitlines()
    start = next(i for i, l in enumerate(lines) if "<SECTION=CHI0>" in l.upper())
    q = np.array([float(x) for x in lines[start + 1].split("!")[0].split()])
    for i in range(start + 2, len(lines)):
        if "Frequency" in lines[i] and abs(float(lines[i].split("!")[0])) < 1e-12:
            for j in range(i + 1, len(lines)):
                if lines[j].rstrip().endswith("Up-Up Up-Up"):
                    m = re.match(r"\s*\(\s*([-0-9.Ee+]+)\s*,", lines[j + 1])
                    return q, float(m.group(1))
    raise ValueError(f"{path}: no static (Up-Up Up-Up) block")


def main():
    folder = pathlib.Path(sys.argv[1])
    M = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    tol = float(sys.argv[3]) if len(sys.argv) > 3 else 0.06
    x = 2 * np.pi * np.arange(M) / M
    kx, ky = np.meshgrid(x, x, indexing="ij")
    e = -2 * T_HOP * (np.cos(kx) + np.cos(ky))
    s = np.sort(e.ravel())
    ef = 0.5 * (s[int(FILL * s.size) - 1] + s[int(FILL * s.size)])
    kt = 0.002
    f = 1.0 / (np.exp((e - ef) / kt) + 1.0)
    df = -f * (1.0 - f) / kt

    def chi0(n1, n2):
        """(n1, n2): q in units of 2 pi / (a M)."""
        e2, f2 = np.roll(e, (-n1, -n2), (0, 1)), np.roll(f, (-n1, -n2), (0, 1))
        de = e - e2
        small = np.abs(de) < 1e-9
        r = np.where(small, df, (f - f2) / np.where(small, 1.0, de))
        return r.mean()

    dos = ellipk(1.0 - (ef / (4 * T_HOP)) ** 2) / (2 * np.pi ** 2 * T_HOP)
    print(f"E_F = {ef:.5f} Ry (state count on {M}^2); N(E_F) per spin: closed form {dos:.5f}, "
          f"zone sum {-chi0(0, 0):.5f} (kT = {kt} Ry)")
    if abs(-chi0(0, 0) - dos) > 0.01 * dos:
        sys.exit("the zone sum does not give the closed form's density of states")
    files = sorted(folder.glob("chi[0-9]*"), key=lambda p: int(p.name[3:]))
    if not files:
        sys.exit(f"no chiNN files in {folder}")
    rows = []
    for p in files:
        q, run = read_static_chi(p)
        n = np.rint(q[:2] * M).astype(int)
        if np.max(np.abs(q[:2] * M - n)) > 1e-3:
            sys.exit(f"{p.name}: q = {q} is not on the {M}^2 mesh")
        rows.append((p.name, q, run, chi0(int(n[0]) % M, int(n[1]) % M)))
    scale = max(abs(r[3]) for r in rows)
    worst = 0.0
    for name, q, run, ref in rows:
        dev = (run - ref) / scale
        worst = max(worst, abs(dev))
        print(f"{name}  q = ({q[0]:.4f}, {q[1]:.4f})  run {run:9.5f}  zone sum {ref:9.5f}  {100 * dev:+6.2f} %")
    med = np.median([abs(r[2] - r[3]) / scale for r in rows])
    print(f"largest deviation {100 * worst:.2f} % of max |chi0| = {scale:.5f}, median {100 * med:.2f} %")
    sys.exit(1 if worst > tol else 0)


if __name__ == "__main__":
    main()
