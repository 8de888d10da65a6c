# Reference values for cfinv_test.cpp: the inverse and the determinant of the
# Hilbert matrix H(i, j) = 1 / (i + j - 1) of order 5, in exact rational
# arithmetic (the inverse has integer entries).  Run with /usr/bin/python3.
from fractions import Fraction
from mpmath import mp, matrix, det, inverse

n = 5
mp.dps = 50
h = matrix(n, n)
for i in range(n):
    for j in range(n):
        h[i, j] = mp.mpf(1) / (i + j + 1)
inv = inverse(h)
print("inverse:")
for i in range(n):
    print([int(mp.nint(inv[i, j])) for j in range(n)])
print("det =", mp.nstr(det(h), 20))
print("1/det =", mp.nint(1 / det(h)))
