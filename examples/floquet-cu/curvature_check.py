#!/usr/bin/python3
"""The curvature check of the LMTO form of the floquet mode on copper.

A slow weak field A(t) = A sin(wt) x shifts an isolated band by the time
average of e(k + A(t)) - e(k), that is 1/4 A e_xx A.  The script takes e_xx
from the engine's static bands at k and k +- A (finite differences, one
zero-field run with nfzone 0) and compares the zone-0 quasi-energy of the
band in windows of growing width with it.  A is in 1/bohr, k in 2 pi / a.

Run it in a copy of this folder (it rewrites cu.flo and cu.fat):
    curvature_check.py ZIVAZO SHARE_SORVANE
(for instance build/stage/bin/zivazo and build/stage/share/sorvane).
"""
import math
import os
import subprocess
import sys

PAR = 6.822            # par0 of cu.ini
K = (0.6, 0.3, 0.1)    # a general point
BAND = 7               # 1.443 Ry, 0.36 Ry from its neighbours
A, OMEGA, NFZONE = 0.01, 0.01, 6


def run(zivazo, share, nfzone, vp, low, top, points):
    with open("cu.flo", "w") as f:
        f.write("<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=%d; omgflo=%r\n  numlow=%d; numtop=%d\n"
                "  vp1(:)=%r,0,0\n  vp2(:)=0,0,0\n  mf1(:)=0,0,0\n  mf2(:)=0,0,0\n" % (nfzone, OMEGA, low, top, vp))
    with open("cu.fat", "w") as f:
        f.write("<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = klst\n fatdata = none\n winbot = 5.0\n"
                " wintop = 5.0\n<SECTION=KLST>\n %d\n" % len(points))
        for p in points:
            f.write(" %.17g, %.17g, %.17g\n" % p)
    with open("curv.ctr", "w") as f:
        f.write("cu\nini+str+scs+flo\nfat\n")
    here = os.getcwd()
    subprocess.run([zivazo, "%s|%s/|%s/Nuvrel/|curv.ctr|curv.log|curv.abr" % (here, here, share)], check=True,
                   stdout=subprocess.DEVNULL)
    words = open("cu.fat").read().split("<SECTION=DATA>")[1].split("\n", 1)[1].split()

    def number(w):
        try:
            return float(w)
        except ValueError:
            return None
    # One atom of one sort: 15 dimensions, the sort name and the path
    # letters (words), the two orbital maps (lmaxb + 1 numbers each), then a
    # record of k and energies per point.
    head = [float(w) for w in words[:15]]
    lmaxb, nbnd, nk = int(head[5]), int(head[8]), int(head[11])
    values = [x for x in map(number, words[15:]) if x is not None][2 * (lmaxb + 1):]
    return [values[i * (3 + nbnd) + 3:(i + 1) * (3 + nbnd)] for i in range(nk)]


def main():
    zivazo, share = sys.argv[1], sys.argv[2]
    h = A * PAR / (2 * math.pi)
    static = run(zivazo, share, 0, 0.0, 1, 9, [K, (K[0] + h, K[1], K[2]), (K[0] - h, K[1], K[2])])
    e0 = static[0][BAND - 1]
    expected = 0.25 * (static[1][BAND - 1] + static[2][BAND - 1] - 2 * e0)
    print("band %d at k = %s: %.10f Ry; 1/4 A e_xx A = %.6e Ry (1/2 A^2 = %.6e)" % (BAND, K, e0, expected, 0.5 * A * A))
    for low, top in [(7, 7), (6, 8), (4, 9), (1, 9)]:
        q = run(zivazo, share, NFZONE, A, low, top, [K])[0]
        shift = min(q, key=lambda e: abs(e - e0 - expected)) - e0
        print("window %d-%d: shift %.6e Ry, %.4f of 1/4 A e_xx A" % (low, top, shift, shift / expected))


if __name__ == "__main__":
    main()
