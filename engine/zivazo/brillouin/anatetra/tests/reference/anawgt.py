# Reference moments for analytic_weights_test.cpp: the integrals of
# lambda_k / ((z1 - E1)(z2 - E2)) over the reference tetrahedron
# (0,0,0), (1,0,0), (0,1,0), (0,0,1), E linear between the corners, times
# 6 v for v = 1/6 (a factor 1), by scipy's adaptive cubature.
import numpy as np
from scipy import integrate

e1 = np.array([-0.05 - 0.01j, 0.03 - 0.01j, 0.01 - 0.012j, -0.02 - 0.008j])
e2 = np.conj(e1) + 0.004 * np.arange(4)
z1, z2 = 0.0, 0.01


def lin(e, x, y, z):
    return e[0] + x * (e[1] - e[0]) + y * (e[2] - e[0]) + z * (e[3] - e[0])


def moment(k, part):
    def f(z, y, x):
        lam = (1.0, x, y, z)[k]
        v = lam / ((z1 - lin(e1, x, y, z)) * (z2 - lin(e2, x, y, z)))
        return v.real if part == 0 else v.imag
    r, _ = integrate.tplquad(f, 0, 1, lambda x: 0, lambda x: 1 - x, lambda x, y: 0, lambda x, y: 1 - x - y,
                             epsabs=1e-10, epsrel=1e-10)
    return r


for k in range(4):
    print(f"#define REF{k}R {moment(k, 0):.15e}")
    print(f"#define REF{k}I {moment(k, 1):.15e}")
