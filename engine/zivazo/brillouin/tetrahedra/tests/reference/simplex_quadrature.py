"""Averages over the unit tetrahedron by Gauss-Legendre quadrature in
collapsed (Duffy) coordinates; shared by the reference scripts here.

average(g) returns, for a function g of the barycentric coordinates
(l1, l2, l3, l4) given as numpy arrays, the mean of g over the tetrahedron.
"""
import numpy as np


def nodes(n):
    x, w = np.polynomial.legendre.leggauss(n)
    x = 0.5 * (x + 1.0)
    w = 0.5 * w
    u, v, t = np.meshgrid(x, x, x, indexing="ij")
    wu, wv, wt = np.meshgrid(w, w, w, indexing="ij")
    l2 = u
    l3 = (1 - u) * v
    l4 = (1 - u) * (1 - v) * t
    l1 = 1 - l2 - l3 - l4
    jac = (1 - u) ** 2 * (1 - v) * wu * wv * wt
    return l1, l2, l3, l4, 6.0 * jac


def average(g, n=60):
    l1, l2, l3, l4, w = nodes(n)
    return np.sum(g(l1, l2, l3, l4) * w)
