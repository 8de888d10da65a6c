#!/usr/bin/python3
# Frequencies of the frozen phonon files of run_frozen.sh: per mode and u,
# D from the energy, (E(u) - E(0)) / d^2, and from the force on atom 1,
# -F1 / d (d = u a, a = 7.71 bohr), and nu = sqrt(D / M) / (2 pi) in THz.
# A mode at two displacements also gets the harmonic limits: the energies
# fitted to D d^2 + c d^4, the forces' D(u) = D + b u^2 taken to u -> 0.
# Usage: frozen_nu.py FILE...
import math
import sys
import os
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchcheck  # noqa: E402

# It reads only the files named on its command line.
if benchcheck.check_requested():
    benchcheck.require([], True)

A, MASS = 7.71, 196.97  # bohr, amu
RY, BOHR, AMU = 2.1798723611e-18, 0.529177210903e-10, 1.66053906660e-27


def thz(d):
    return math.sqrt(d * RY / BOHR ** 2 / (MASS * AMU)) / (2 * math.pi) / 1e12 if d > 0 else float("nan")


for name in sys.argv[1:]:
    rows = [l.split() for l in open(name) if l.strip() and not l.startswith("#")]
    e0 = next(float(r[2]) for r in rows if r[0] == "0")
    per_mode = {}
    for mode, u, e, f in (r[:4] for r in rows if r[0] != "0"):
        d = float(u) * A
        de, df = (float(e) - e0) / d ** 2, -float(f) / d
        per_mode.setdefault(mode, []).append((d * d, de, df))
        print("%s  %s u=%s  D(E)=%.4f Ry/bohr^2 nu=%.3f THz  D(F)=%.4f nu=%.3f THz" % (name, mode, u, de, thz(de), df, thz(df)))
    for mode, points in per_mode.items():
        if len(points) != 2:
            continue
        (x1, e1, f1), (x2, e2, f2) = sorted(points)
        de, df = (x2 * e1 - x1 * e2) / (x2 - x1), (x2 * f1 - x1 * f2) / (x2 - x1)
        print("%s  %s u->0  D(E)=%.4f Ry/bohr^2 nu=%.3f THz  D(F)=%.4f nu=%.3f THz" % (name, mode, de, thz(de), df, thz(df)))
