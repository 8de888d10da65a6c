#!/usr/bin/python3
"""Double-delta corner weights v <lambda_n delta(E1 - mu) delta(E2 - mu)> of
one tetrahedron, for the double-delta cases of tetra_cuts_test.cpp.

Independent of the kernel's line clipping: the cut E1 = mu is built as the
polygon of edge crossings, E2 - E1 is followed round its rim, and the segment
where it vanishes is measured.  Corners where the two bands are equal (a face
or an edge) are split by +eps and -eps at 60 digits and the two results
averaged: the limit of slightly split corners.
"""
import itertools
from mpmath import mp, mpf, sqrt

mp.dps = 60
EDGES = list(itertools.combinations(range(4), 2))
CORNER = [[mpf(0)] * 3, [mpf(1), 0, 0], [0, mpf(1), 0], [0, 0, mpf(1)]]


def lam(p):
    return [1 - p[0] - p[1] - p[2], p[0], p[1], p[2]]


def weights(e1, e2, mu, v):
    f = [mpf(x) - mu for x in e1]
    d = [mpf(y) - mpf(x) for x, y in zip(e1, e2)]
    # polygon vertices of f = 0 on the edges, with the edge they lie on
    poly = []
    for i, j in EDGES:
        if f[i] * f[j] < 0:
            s = f[i] / (f[i] - f[j])
            p = [CORNER[i][k] + s * (CORNER[j][k] - CORNER[i][k]) for k in range(3)]
            poly.append(((i, j), p, d[i] + s * (d[j] - d[i])))
    # rim edges: crossings on tetrahedron edges sharing a corner
    ends = []
    for (ea, pa, da), (eb, pb, db) in itertools.combinations(poly, 2):
        if set(ea) & set(eb) and da * db < 0:
            s = da / (da - db)
            ends.append([pa[k] + s * (pb[k] - pa[k]) for k in range(3)])
    w = [mpf(0)] * 4
    if len(ends) != 2:
        return w
    a, b = ends
    ga = [f[k + 1] - f[0] for k in range(3)]
    gb = [d[k + 1] - d[0] for k in range(3)]
    cr = [ga[1] * gb[2] - ga[2] * gb[1], ga[2] * gb[0] - ga[0] * gb[2], ga[0] * gb[1] - ga[1] * gb[0]]
    length = sqrt(sum((a[k] - b[k]) ** 2 for k in range(3)))
    norm = sqrt(sum(x * x for x in cr))
    la, lb = lam(a), lam(b)
    return [6 * v * length / norm * (la[n] + lb[n]) / 2 for n in range(4)]


def split_limit(e1, e2, mu, v, eps=mpf("1e-30")):
    same = [n for n in range(4) if mpf(e1[n]) == mpf(e2[n])]
    out = [mpf(0)] * 4
    for sign in (1, -1):
        e2s = [mpf(e2[n]) + (sign * eps * (n + 1) if n in same else 0) for n in range(4)]
        out = [o + x / 2 for o, x in zip(out, weights(e1, e2s, mpf(mu), mpf(v)))]
    return out


CASES = [
    # small face case: equal on corners 1, 2, 3
    ((0.3, -0.2, 0.1, -0.1), (0.7, -0.2, 0.1, -0.1), 0.0, 1.0),
    # a copper tetrahedron at X: equal on corners 1, 2, 3
    ((0.82227233041306402, 0.87371270322740124, 0.81535012436311516, 0.93750402031349656),
     (0.94627068682475424, 0.87371270322740124, 0.81535012436311516, 0.93750402031349656),
     0.82708709292123805, 1.0),
    # equal on the edge 2-3
    ((0.3, -0.2, 0.1, -0.1), (0.7, -0.5, 0.1, -0.1), 0.0, 0.5),
    # equal at corner 0 only
    ((0.05, -0.2, 0.1, 0.3), (0.05, 0.4, -0.3, 0.2), 0.0, 0.5),
]

if __name__ == "__main__":
    for e1, e2, mu, v in CASES:
        print("{", ", ".join(mp.nstr(x, 17) for x in split_limit(e1, e2, mu, v)), "},")
