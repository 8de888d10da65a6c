# Reference moments for analytic_weights_test.cpp, two resolvents that
# agree along the edge from corner 1 to corner 2 (two bands degenerate on
# that edge, at one frequency): both vanish at one point of the edge's line,
# the configuration the closed form cannot integrate along that edge.
# Integrals of lambda_k / ((z - E1)(z - E2)) over the reference tetrahedron
# (0,0,0), (1,0,0), (0,1,0), (0,0,1), E linear between the corners, by
# scipy's adaptive cubature (Debian's python3-scipy), printed as rows of the
# test's table.
import numpy as np
from scipy import integrate

z = 0.01
e1 = np.array([-0.05 - 0.03j, 0.04 - 0.03j, 0.01 - 0.035j, -0.03 - 0.025j])
rows = [(0.03, -0.01), (0.03, 0.06)]  # real parts of E2 at corners 3 and 4


def lin(e, x, y, w):
    return e[0] + x * (e[1] - e[0]) + y * (e[2] - e[0]) + w * (e[3] - e[0])


def moment(e2, k, part):
    def f(w, y, x):
        lam = (1.0, x, y, w)[k]
        v = lam / ((z - lin(e1, x, y, w)) * (z - lin(e2, x, y, w)))
        return v.real if part == 0 else v.imag
    r, _ = integrate.tplquad(f, 0, 1, lambda x: 0, lambda x: 1 - x, lambda x, y: 0, lambda x, y: 1 - x - y,
                             epsabs=1e-11, epsrel=1e-12)
    return r


for a, b in rows:
    e2 = np.array([e1[0], e1[1], a - 0.02j, b - 0.04j])
    vals = ", ".join(f"cplx({moment(e2, k, 0):.15e}, {moment(e2, k, 1):.15e})" for k in range(4))
    print(f"{{{a}, {b}, {{{vals}}}}},")
