#!/usr/bin/python3
# Third-order Birch-Murnaghan fit of E(a) for a one-atom fcc cell (V = a^3/4).
# Input: a text file whose lines hold "a E" (bohr, Ry), or "LABEL a E" with
# --col 1; a line that starts with '#' ends a block and names the next one,
# and each block is fitted alone. --hartree: E in Ha.
# Prints a0 (bohr), B (GPa), B' and the largest fit residual (Ry).
# Usage: bm_fit.py FILE [--col N] [--hartree]
import argparse
import numpy as np
from scipy.optimize import curve_fit

RY_PER_BOHR3_IN_GPA = 14710.507848260711


def bm(V, E0, V0, B0, B1):
    x = (V0 / V) ** (2.0 / 3.0)
    return E0 + 9.0 * V0 * B0 / 16.0 * ((x - 1) ** 3 * B1 + (x - 1) ** 2 * (6 - 4 * x))


def fit(a, E):
    a, E = np.asarray(a, float), np.asarray(E, float)
    V = a ** 3 / 4
    c = np.polyfit(V, E, 2)
    V0 = -c[1] / (2 * c[0])
    p, _ = curve_fit(bm, V, E, p0=[E.min(), V0, 2 * c[0] * V0, 4.5], maxfev=20000)
    return (4 * p[1]) ** (1 / 3), p[2] * RY_PER_BOHR3_IN_GPA, p[3], np.abs(E - bm(V, *p)).max()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--col", type=int, default=0)
    ap.add_argument("--hartree", action="store_true")
    args = ap.parse_args()
    # Blocks of data lines, each fitted alone; the comment line before a
    # block names it.
    blocks, name = [], ""
    for line in open(args.file):
        if line.startswith("#"):
            name = line[1:].strip()
            continue
        w = line.split()
        if len(w) <= args.col + 1:
            continue
        if not blocks or blocks[-1][0] is not name:
            blocks.append((name, [], []))
        blocks[-1][1].append(float(w[args.col]))
        blocks[-1][2].append(float(w[args.col + 1]) * (2.0 if args.hartree else 1.0))
    for name, a, E in blocks:
        a0, B, B1, r = fit(a, E)
        print("a0 = %.4f bohr  B = %.1f GPa  B' = %.2f  max|res| = %.1e Ry  (%d points)  %s" % (a0, B, B1, r, len(a), name))
