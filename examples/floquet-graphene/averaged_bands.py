#!/usr/bin/env python3
"""Compares the quasi-energies of graphene.fat with the bands of the
time-averaged hoppings of graphene driven along x with one zone:
E = +-|t| |J0(rho) (1 + exp(-i k.a1)) + exp(-i k.a2)|, t = -0.2 Ry,
rho = vp1 a / 2 (the x component of the two tilted bonds), k in 2 pi / a.

    python3 averaged_bands.py graphene.fat [rho]
"""
import cmath
import math
import sys

from scipy.special import j0

T = -0.2


def records(path):
    words = open(path).read().split("<SECTION=DATA>")[1].split("\n", 1)[1].split()
    # The data head: the counts (natom, nsort, nspin, norbs, the atoms'
    # sorts, lmaxb and atoms of each sort, nkap, the band count and range,
    # the k-points, lines, divisions and E_F), the sort names, the path
    # letters and the two orbital maps; then per k-point the vector, the
    # energies and the atom weights (fatdata = atom).
    natom, nsort, nspin = int(words[0]), int(words[1]), int(words[2])
    at = 4
    sorts = [int(w) for w in words[at:at + natom]]
    at += natom
    lmaxb = [int(w) for w in words[at:at + nsort]]
    at += 2 * nsort + 1
    nbnd, nkp, ndir = int(words[at]), int(words[at + 3]), int(words[at + 4])
    at += 7 + nsort + 2 * ndir
    at += 2 * sum(lmaxb[s - 1] + 1 for s in sorts)
    values = [float(w) for w in words[at:]]
    per_k = 3 + nbnd * nspin + natom * nbnd * nspin
    for i in range(nkp):
        v = values[i * per_k:(i + 1) * per_k]
        yield v[:3], v[3:3 + nbnd * nspin], v[3 + nbnd * nspin:]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "graphene.fat"
    rho = float(sys.argv[2]) if len(sys.argv) > 2 else 2.404826
    worst = 0.0
    print("   k_x          k_y        file (Ry)      formula (Ry)")
    for k, e, _ in records(path):
        tp = 2.0 * math.pi
        f = j0(rho) * (1.0 + cmath.exp(-1j * tp * k[0])) + cmath.exp(-1j * tp * (0.5 * k[0] + 0.5 * math.sqrt(3.0) * k[1]))
        band = abs(T) * abs(f)
        worst = max(worst, abs(e[0] + band), abs(e[1] - band))
        print(f"  {k[0]:9.5f}  {k[1]:9.5f}  {e[1]:15.10f}  {band:15.10f}")
    print(f"largest difference {worst:.2e} Ry")


if __name__ == "__main__":
    main()
