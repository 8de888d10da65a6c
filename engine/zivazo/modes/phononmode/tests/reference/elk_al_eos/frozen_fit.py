#!/usr/bin/python3
# D of the longitudinal X pattern from files of lines "u(a) E(Ry)" holding
# u = 0 and two displacements: E(u) = E(0) + D d^2 + c d^4, d = u a, and
# the frequency nu = sqrt(D / M) (M of Al, 26.982 amu) in THz.
# Usage: frozen_fit.py FILE... [--a 7.65]
import argparse, math
import numpy as np

ap = argparse.ArgumentParser()
ap.add_argument("files", nargs="+")
ap.add_argument("--a", type=float, default=7.65)
args = ap.parse_args()
RY_AMU_BOHR2_THZ = 0.0430253220124 * math.sqrt(109.75199890136719) * 241.8070068359375
for f in args.files:
    d = np.loadtxt(f, comments="#", ndmin=2)
    e0 = d[d[:, 0] == 0.0][0, 1]
    (u1, e1), (u2, e2) = [(u * args.a, e - e0) for u, e in d[d[:, 0] != 0.0][:2]]
    x1, x2 = u1 * u1, u2 * u2
    D = (x2 * x2 * e1 - x1 * x1 * e2) / (x1 * x2 * (x2 - x1))
    print("%s: D = %.4f Ry/bohr^2 (%.4f / %.4f from each u alone), nu = %.3f THz"
          % (f, D, e1 / x1, e2 / x2, RY_AMU_BOHR2_THZ * math.sqrt(D / 26.982)))
