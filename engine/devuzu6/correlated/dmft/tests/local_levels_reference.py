#!/usr/bin/python3
# Mean-field levels and inverse local overlap of a p shell in a four-orbital
# tight-binding model with overlap (s, p_-1, p_0, p_1 on one atom), four
# k-points with weights 0.3, 0.5, 0.7, 0.5 (sum 2), theta_j = 0.37 j:
#   H(k) = H0 + cos(theta) H1 + i sin(theta) H2 (+ 0.05 on the p diagonal for spin 2)
#   S(k) = 1 + 0.1 (cos(theta) S1 + i sin(theta) S2)
# Generalised eigenvectors V (V^H S V = 1) of the bands below the cut-off
# give A = 1/2 sum_k w sum_n V V^H and B = 1/2 sum_k w sum_n e_n V V^H on the
# p block; oinv = A^-1, eimp = A^-1 B A^-1.  Printed as the rows of
# local_levels_reference.inc: spin, cut, then oinv, eimp and A, column by
# column, real and imaginary parts.
import numpy as np
from scipy.linalg import eigh

H0 = np.array([[-0.30, 0.02, 0.01, 0.00], [0.02, 0.10, 0.03, 0.00], [0.01, 0.03, 0.12, 0.02], [0.00, 0.00, 0.02, 0.08]])
H1 = np.array([[0.20, 0.05, 0.00, 0.04], [0.05, -0.10, 0.02, 0.00], [0.00, 0.02, 0.06, 0.01], [0.04, 0.00, 0.01, -0.05]])
H2 = np.array([[0.0, 0.03, -0.02, 0.0], [-0.03, 0.0, 0.01, 0.02], [0.02, -0.01, 0.0, 0.015], [0.0, -0.02, -0.015, 0.0]])
S1 = np.array([[0.0, 0.3, 0.1, 0.0], [0.3, 0.0, 0.2, 0.1], [0.1, 0.2, 0.0, 0.3], [0.0, 0.1, 0.3, 0.0]])
S2 = np.array([[0.0, 0.2, 0.0, -0.1], [-0.2, 0.0, 0.1, 0.0], [0.0, -0.1, 0.0, 0.2], [0.1, 0.0, -0.2, 0.0]])
W = [0.3, 0.5, 0.7, 0.5]


def model(j, spin):
    t = 0.37 * j
    h = H0 + np.cos(t) * H1 + 1j * np.sin(t) * H2
    if spin == 2:
        h = h + 0.05 * np.diag([0, 1, 1, 1])
    s = np.eye(4) + 0.1 * (np.cos(t) * S1 + 1j * np.sin(t) * S2)
    return h, s


def levels(spin, cut):
    A = np.zeros((3, 3), complex)
    B = np.zeros((3, 3), complex)
    for j in range(1, 5):
        h, s = model(j, spin)
        e, v = eigh(h, s)
        for n in range(4):
            if e[n] < cut:
                p = np.outer(v[1:, n], v[1:, n].conj())
                A += 0.5 * W[j - 1] * p
                B += 0.5 * W[j - 1] * e[n] * p
    ai = np.linalg.inv(A)
    return ai, ai @ B @ ai, A


for spin in (1, 2):
    for cut in (10.0, 0.15):
        oinv, eimp, A = levels(spin, cut)
        vals = [x for m in (oinv, eimp, A) for x in m.T.flatten()]
        print('{%d, %s, {{%s}}},' % (spin, repr(cut), ', '.join('{%.17g, %.17g}' % (x.real, x.imag) for x in vals)))
