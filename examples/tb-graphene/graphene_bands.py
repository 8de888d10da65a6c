#!/usr/bin/env python3
"""Compares the bands of graphene.fat with the closed form of the
nearest-neighbour model, E(k) = +-|t| |1 + exp(-i k.a1) + exp(-i k.a2)|,
t = -0.2 Ry, a1 = (1, 0, 0) a, a2 = (1/2, sqrt 3/2, 0) a, k in units of 2 pi/a.

    python3 graphene_bands.py graphene.fat

Prints the number of points and the largest difference (Ry)."""
import cmath
import math
import sys

T = -0.2
A1 = (1.0, 0.0)
A2 = (0.5, math.sqrt(3.0) / 2.0)


def records(path):
    lines = open(path).read().split("\n")
    start = next(i for i, l in enumerate(lines) if "<SECTION=DATA>" in l)
    # Per k-point: a line of the vector with the two energies, then a line
    # of the four weights (two bands on two sites).
    for line in lines[start + 1:]:
        values = line.split()
        if len(values) == 5 and all("." in v for v in values):
            yield [float(v) for v in values]


def main():
    worst, count = 0.0, 0
    for kx, ky, _, e1, e2 in records(sys.argv[1] if len(sys.argv) > 1 else "graphene.fat"):
        phase = lambda a: cmath.exp(-2j * math.pi * (kx * a[0] + ky * a[1]))
        e = abs(T) * abs(1.0 + phase(A1) + phase(A2))
        worst = max(worst, abs(e1 + e), abs(e2 - e))
        count += 1
    print(f"points {count}")
    print(f"largest difference {worst:.2e} Ry")


if __name__ == "__main__":
    main()
