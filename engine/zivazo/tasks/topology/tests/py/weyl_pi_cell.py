#!/usr/bin/python3
"""The flux sum of one Weyl-mesh cell, written out independently of the
engine: the face phase F = arg(l1 l2r / l2 / l1u) of each orientation, the
third variant -F/pi, and the cell sum over its six faces.  It searches the
smallest link configurations (values 1 and exp(+-i(pi - 1e-9))) for one
whose sum is non-zero, and prints the sums of the cases of
WeylCellWithFacesOfPhasePiIsNotCounted."""
import cmath
import itertools
import math

P, Q, R = [1, 2, 3], [2, 3, 1], [3, 1, 2]
EDGES = []
for d in (1, 2, 3):
    for a in (0, 1):
        for b in (0, 1):
            x = [0, 0, 0]
            o = [i for i in (1, 2, 3) if i != d]
            x[o[0] - 1], x[o[1] - 1] = a, b
            EDGES.append((tuple(x), d))


def cell_sum(links):
    val = {}
    for d in (1, 2, 3):
        p, q, r = P[d - 1], Q[d - 1], R[d - 1]

        def pt(i, j, k):
            x = [0, 0, 0]
            x[p - 1], x[q - 1], x[r - 1] = i, j, k
            return tuple(x)

        for k in (0, 1):
            l1, l1u = links[(pt(0, 0, k), p)], links[(pt(0, 1, k), p)]
            l2, l2r = links[(pt(0, 0, k), q)], links[(pt(1, 0, k), q)]
            val[(pt(0, 0, k), d)] = -cmath.phase(l1 * l2r / l2 / l1u) / math.pi
    c = (0, 0, 0)
    return (val[(c, 1)] - val[((0, 0, 1), 1)] + val[(c, 2)] - val[((1, 0, 0), 2)]
            + val[(c, 3)] - val[((0, 1, 0), 3)])


def field(a):
    links = {e: 1 for e in EDGES}
    links[((0, 0, 0), 1)] = cmath.rect(1, a)
    links[((0, 0, 1), 1)] = cmath.rect(1, -a)
    return links


noisy = [cmath.rect(1, math.pi - 1e-9), cmath.rect(1, -(math.pi - 1e-9))]
for chosen in itertools.combinations(range(len(EDGES)), 2):
    for v in itertools.product(noisy, repeat=2):
        links = {e: 1 for e in EDGES}
        for i, x in zip(chosen, v):
            links[EDGES[i]] = x
        if abs(cell_sum(links)) > 0.5:
            print("first non-zero sum:", [EDGES[i] for i in chosen], cell_sum(links))
            break
    else:
        continue
    break
for a in (0.0, 0.99 * math.pi, math.pi - 1e-9, -(math.pi - 1e-9)):
    print("a/pi = %.10f  sum %+.6f" % (a / math.pi, cell_sum(field(a))))
