#!/usr/bin/python3
"""Denominators without a constant term, D = z5 x + z6 y, at 20 digits with
mpmath, for omega_moments_test.cpp and log_triangle_test.cpp.  With
x = r (1 - t), y = r t (Jacobian r) the resolvent moments separate,
  int_T x^n y^m / D = 1/(n + m + 1) int_0^1 (1 - t)^n t^m / (z5 + (z6 - z5) t) dt,
and the log-over-linear integrals become a double quadrature over the unit
square without a singularity."""
from mpmath import mp, mpc, quad, log

mp.dps = 20
z5, z6 = mpc(1, 0.3), mpc(0.4, -0.8)
for n, m in [(0, 0), (1, 0), (0, 1), (3, 2)]:
    v = quad(lambda t: (1 - t)**n * t**m / (z5 + (z6 - z5) * t), [0, 1]) / (n + m + 1)
    print("Omega", n, m, mp.nstr(v, 17))


def L(x, y):
    return mpc(0.7, 0.3) + mpc(0.5, 0.2) * x + mpc(-0.3, 0.1) * y


def D(x, y):
    return z5 * x + z6 * y


# A second L, z1 (1 + (0.3 + 0.1i) x + (0.2 + 0.05i) y): L/z1 keeps the sign
# of its imaginary part on T.
z1 = mpc(0.7, 0.3)


def L2(x, y):
    return z1 * (1 + mpc(0.3, 0.1) * x + mpc(0.2, 0.05) * y)


print("z2", z1 * mpc(0.3, 0.1), "z3", z1 * mpc(0.2, 0.05))
for logL in (L, L2):
    for name, w in (("out0", lambda x, y: 1), ("out1", lambda x, y: y), ("out2", lambda x, y: x)):
        def f(r, t):
            x, y = r * (1 - t), r * t
            return r * w(x, y) * log(logL(x, y)) / D(x, y)
        print(name, mp.nstr(quad(f, [0, 1], [0, 1]), 17))
