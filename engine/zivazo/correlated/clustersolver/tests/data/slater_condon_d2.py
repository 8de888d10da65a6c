#!/usr/bin/python3
# Term energies of two electrons in a d shell from Slater-Condon rules,
# built from sympy's Gaunt integrals (independent of the engine's Coulomb
# matrix) and diagonalised with numpy.  F0 = 0, F2 = 0.8, F4 = 0.5 Ry.
# Prints each distinct energy with its degeneracy, lowest first, and the
# Racah-form check 3F = A - 8B, 3P = A + 7B, 1D = A - 3B + 2C,
# 1G = A + 4B + 2C, 1S = A + 14B + 7C.
from itertools import combinations
from sympy import Rational, sqrt, pi, simplify
from sympy.physics.wigner import gaunt

l = 2
F = {0: Rational(0), 2: Rational(4, 5), 4: Rational(1, 2)}
ms = list(range(-l, l + 1))
so = [(s, m) for s in (0, 1) for m in ms]   # spin outermost, as the engine


def ck(k, m1, m2):
    # sqrt(4 pi/(2k+1)) * int conj(Y_l,m1) Y_k,m1-m2 Y_l,m2
    return sqrt(4 * pi / (2 * k + 1)) * (-1) ** m1 * gaunt(l, k, l, -m1, m1 - m2, m2)


def v(a, b, c, d):
    # <a b|V|c d>: electron 1 c -> a, electron 2 d -> b
    (sa, ma), (sb, mb), (sc, mc), (sd, md) = so[a], so[b], so[c], so[d]
    if sa != sc or sb != sd or ma + mb != mc + md:
        return 0
    return sum(ck(k, ma, mc) * ck(k, md, mb) * F[k] for k in (0, 2, 4))


basis = list(combinations(range(len(so)), 2))
n = len(basis)
H = [[0] * n for _ in range(n)]
for i, (p, q) in enumerate(basis):          # |p q> = c+_p c+_q |0>, p < q
    for j, (r, s) in enumerate(basis):
        # <p q|H|r s> = <pq|V|rs> - <pq|V|sr>
        H[i][j] = simplify(v(p, q, r, s) - v(p, q, s, r))
import numpy
w = numpy.linalg.eigvalsh(numpy.array([[float(x) for x in row] for row in H]))
levels = []
for e in w:
    if levels and abs(e - levels[-1][0]) < 1e-9:
        levels[-1][1] += 1
    else:
        levels.append([e, 1])
for e, d in levels:
    print(f"{e:.12f} {d}")
B = F[2] / 49 - 5 * F[4] / 441
C = 35 * F[4] / 441
A = F[0] - 49 * F[4] / 441
print("3F", float(A - 8 * B), "3P", float(A + 7 * B), "1D", float(A - 3 * B + 2 * C),
      "1G", float(A + 4 * B + 2 * C), "1S", float(A + 14 * B + 7 * C))
