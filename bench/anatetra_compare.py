#!/usr/bin/env python3
"""Compares two files written by `anatetra --dump FILE` set by set.

    anatetra_compare.py OLD NEW [threshold]

Prints how many sets differ in status, how many have identical moments bit
for bit, and the largest difference of the moments relative to the largest
moment of the set (with the sets above the threshold, default 1e-13).
Exit status 1 when a status differs or a set is above the threshold.
"""
import sys
import os
import benchcheck

# It reads only the files named on its command line.
if benchcheck.check_requested():
    benchcheck.require([], True)


def read(path):
    sets = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            vals = [float.fromhex(t) for t in w[2:]]
            sets[int(w[0])] = (int(w[1]), [complex(vals[i], vals[i + 1]) for i in range(0, len(vals), 2)])
    return sets


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    old, new = read(sys.argv[1]), read(sys.argv[2])
    threshold = float(sys.argv[3]) if len(sys.argv) == 4 else 1e-13
    if old.keys() != new.keys():
        print("the files hold different sets")
        return 1
    status = same = 0
    worst, worst_set, above = 0.0, -1, []
    for k in sorted(old):
        (so, mo), (sn, mn) = old[k], new[k]
        if so != sn:
            status += 1
            continue
        if mo == mn:
            same += 1
            continue
        size = max(max(abs(x) for x in mo), max(abs(x) for x in mn))
        d = max(abs(a - b) for a, b in zip(mo, mn)) / size if size > 0 else 0.0
        if d > worst:
            worst, worst_set = d, k
        if d > threshold:
            above.append((k, d))
    print(f"{len(old)} sets: status differs {status}; identical {same}; "
          f"largest relative difference {worst:.3g} (set {worst_set}); above {threshold:g}: {len(above)}")
    for k, d in above[:20]:
        print(f"  set {k}: {d:.3g}")
    return 1 if status or above else 0


if __name__ == "__main__":
    sys.exit(main())
