#!/usr/bin/python3
# Reference values of the complex dilogarithm for dilog_test.cpp: mpmath's
# polylog(2, z) at 30 digits on |z| from 1e-3 to 1e6 (log-spaced), phases
# k pi/12, the real axis from both sides, and points on the region borders
# |z| = 1, |z| = 0.5, |1 - z| = 0.5 and |1 - 1/z| = 0.5.
# On the cut (real z > 1) mpmath returns the lower side, so a zero imaginary
# part of sign s is evaluated at mpc(x, s 1e-40).
# Writes dilog_values.inc beside this script: rows {Re z, Im z, Re Li2, Im Li2}.
import math
import os

import mpmath as mp

mp.mp.dps = 30

points = []
moduli = [10 ** (-3 + 9 * k / 36) for k in range(37)]
for r in moduli:
    for k in range(-11, 12):
        if k == 0:
            continue
        t = k * math.pi / 12
        points.append(complex(r * math.cos(t), r * math.sin(t)))
    for x in (r, -r):
        points.append((x, 0.0))
        points.append((x, -0.0))
for t in [0.1 * k for k in range(-31, 32)]:
    for r in (1.0, 0.5, 1.0 - 1e-9, 1.0 + 1e-9, 2.0):
        points.append(complex(r * math.cos(t), r * math.sin(t)))
    points.append(1 + 0.5 * complex(math.cos(t), math.sin(t)))
    w = 1 + 0.5 * complex(math.cos(t), math.sin(t))  # |1 - 1/z| = 0.5 at z = 1/(1 - (w - 1))
    points.append(1 / (2 - w))
points += [complex(1 + 2e-10, 0.0), complex(1, 2e-10), complex(1.0000001 * math.cos(0.3), 1.0000001 * math.sin(0.3)),
           complex(0.9999999 * math.cos(0.3), 0.9999999 * math.sin(0.3)), (2.0, 0.0), (2.0, -0.0), (5e5, 0.0),
           (5e5, -0.0), complex(0.5, 0.0), complex(-1.0, 0.0)]

rows = []
for p in points:
    re, im = (p.real, p.imag) if isinstance(p, complex) else p
    zi = mp.mpf(im)
    if im == 0.0:
        zi = mp.mpf(-1e-40) if math.copysign(1.0, im) < 0 else mp.mpf(1e-40)
    v = mp.polylog(2, mp.mpc(re, zi))
    rows.append("{%r, %r, %s, %s}," % (re, im, mp.nstr(v.real, 20), mp.nstr(v.imag, 20)))

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dilog_values.inc"), "w") as f:
    f.write("// Written by dilog_values.py: {Re z, Im z, Re Li2(z), Im Li2(z)} (mpmath, 30 digits).\n")
    f.write("\n".join(rows) + "\n")
