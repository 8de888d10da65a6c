#!/usr/bin/python3
"""The band-pair real part of chain.hiq after the run, against the closed
form of the chain's bare static susceptibility per spin,

    chi(q) = ln|tan((q/2 + kF)/2) / tan((q/2 - kF)/2)| / (4 pi t sin(q/2)),
    chi(0) = 1 / (2 pi t sin kF),

with t = 0.25 Ry and kF = 0.35 pi (q and kF in units of 1/a).  The file
holds Re[hi] = -2 chi: both spins of the one band, with the sign of the
weights.  Usage: chain_chi.py [chain.hiq]
"""
import math
import sys

t, kf = 0.25, 0.35 * math.pi


def closed(q):
    if q == 0:
        return 1 / (2 * math.pi * t * math.sin(kf))
    return math.log(abs(math.tan((q / 2 + kf) / 2) / math.tan((q / 2 - kf) / 2))) / (4 * math.pi * t * math.sin(q / 2))


lines = open(sys.argv[1] if len(sys.argv) > 1 else "chain.hiq").read().splitlines()
start = next(i for i, l in enumerate(lines) if "<SECTION=REHI>" in l) + 2
worst = 0.0
for i in range(start, len(lines) - 1, 2):
    if "<SECTION" in lines[i]:
        break
    qx, qy, qz = (float(v) for v in lines[i].split())
    if qy != 0 or qz != 0:
        continue
    chi = -float(lines[i + 1].split()[0]) / 2
    q = 2 * math.pi * (qx % 1.0)  # the zone repeats
    ref = closed(q)
    if q != 0:
        worst = max(worst, abs(chi - ref) / ref)
    print(f"q = {qx:8.5f} (2 pi/a)   file {chi:.5f}   closed form {ref:.5f}")
print(f"largest relative difference at q > 0: {worst:.1e}")
