#!/usr/bin/env python3
"""Compares the quasi-energies of chain.fat with the one-zone band of the
driven chain, 2 t J0(rho) cos(k a), t = -0.25 Ry, rho = vp1 a.

    python3 chain_floquet.py chain.fat [rho]
"""
import math
import sys

from scipy.special import j0

T = -0.25


def records(path):
    lines = open(path).read().split("\n")
    start = next(i for i, l in enumerate(lines) if "<SECTION=DATA>" in l)
    # The data head: two lines of switches, the counts, the atom names, the
    # path labels and two lines of path indices; then per k-point the
    # vector (units 2 pi / a) with the energies and a line of weights.
    body = [l.split() for l in lines[start + 8:] if l.strip()]
    for kline, wline in zip(body[0::2], body[1::2]):
        values = [float(x) for x in kline]
        yield values[:3], values[3:], [float(x) for x in wline]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "chain.fat"
    rho = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    worst = 0.0
    print("   k_x (2pi/a)     file (Ry)     2t J0(rho) cos(ka)   weight")
    for k, e, w in records(path):
        ref = 2.0 * T * j0(rho) * math.cos(2.0 * math.pi * k[0])
        worst = max(worst, abs(e[0] - ref))
        print(f"  {k[0]:10.5f}  {e[0]:15.10f}  {ref:15.10f}   {w[0]:.10f}")
    print(f"largest difference {worst:.2e} Ry")


if __name__ == "__main__":
    main()
