# Reference integrals of the spin-orbit test, by adaptive quadrature of the
# closed-form integrand (mpmath, 30 digits):
#   I(x, y; E) = int_0^R x y (U/r - U') (2/c^2) / (1 + (U/r + E)/c^2)^2 dr
# with U = 2 Z exp(-r), Z = 26, R = 2.5, 1/c^2 = 1.3312838e-05,
# P = r exp(-r), Q = r^2 exp(-2 r).
import mpmath as mp
mp.mp.dps = 30
Z, R, ic2 = 26, mp.mpf('2.5'), mp.mpf('1.3312838e-05')
def I(x, y, E):
    def f(r):
        U = 2 * Z * mp.exp(-r)
        dU = -U
        return x(r) * y(r) * (U / r - dU) * 2 * ic2 / (1 + (U / r + E) * ic2) ** 2
    return mp.quad(f, [0, mp.mpf('1e-4'), mp.mpf('1e-2'), 1, R])
P = lambda r: r * mp.exp(-r)
Q = lambda r: r ** 2 * mp.exp(-2 * r)
for E in (mp.mpf('-0.4'), mp.mpf('0.5')):
    print(f"E={E}: PP={mp.nstr(I(P, P, E), 17)} QP={mp.nstr(I(Q, P, E), 17)} QQ={mp.nstr(I(Q, Q, E), 17)}")
