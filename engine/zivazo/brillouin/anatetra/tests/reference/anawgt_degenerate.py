# Reference moments for analytic_weights_test.cpp
# (BandsAgreeingOnAFaceOrAnEdgeAgainstAnIndependentIntegration): the
# integrals of lambda_k / ((z - E1)(z - E2)) over the reference tetrahedron
# (0,0,0), (1,0,0), (0,1,0), (0,0,1), E linear between the corners, times
# 6 v for v = 1/6 (a factor 1), by scipy's adaptive cubature (Debian's
# python3-scipy).  Two bands that agree on a face (an hcp Co tetrahedron of
# the transport task) and along an edge.
import numpy as np
from scipy import integrate

SETS = {
    "hcp Co, face 2-3-4": (
        -0.099999999909999887, 0.01,
        [-0.059223295403294518, -0.034394358415784865, -0.065582990855770351, -0.097869387411928743],
        [-0.03538551525979472, -0.034394358415783755, -0.065582969209146746, -0.097869366828217452]),
    "edge 3-4": (
        0.041747322001503967, 0.013727843083866891,
        [-0.075834424796088568, -0.079905044206764808, -0.07900892507838933, -0.052953297663595411],
        [-0.056873055873935083, -0.026312561695037956, -0.07900892507838933, -0.052953297663595411]),
}


def lin(e, x, y, z):
    return e[0] + x * (e[1] - e[0]) + y * (e[2] - e[0]) + z * (e[3] - e[0])


for name, (z0, im, r1, r2) in SETS.items():
    e1 = np.array(r1) + 1j * im
    e2 = np.array(r2) + 1j * im

    def moment(k, part):
        def f(z, y, x):
            lam = (1.0, x, y, z)[k]
            v = lam / ((z0 - lin(e1, x, y, z)) * (z0 - lin(e2, x, y, z)))
            return v.real if part == 0 else v.imag
        r, _ = integrate.tplquad(f, 0, 1, lambda x: 0, lambda x: 1 - x, lambda x, y: 0, lambda x, y: 1 - x - y,
                                 epsabs=1e-11, epsrel=1e-12)
        return r

    print(name + ": " + ", ".join(f"cplx({moment(k, 0):.15e}, {moment(k, 1):.15e})" for k in range(4)))
