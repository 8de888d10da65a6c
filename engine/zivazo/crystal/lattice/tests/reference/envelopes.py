# Reference values of the envelope functions in the engine's normalisation,
# from mpmath's spherical Bessel functions (30 digits):
#   J_l = (2l+1)!! j_l(r sqrt E) / (w sqrt E)^l
#   K_l = -(w sqrt E)^(l+1) y_l(r sqrt E) / (2l-1)!!          (Re E > 0)
#   K_l = (2/pi) (w kappa)^(l+1) k_l(kappa r) / (2l-1)!!      (Re E <= 0, E != 0)
# with k_l the modified spherical Bessel function of the second kind
# (k_0(x) = pi/2 exp(-x)/x).
import mpmath as mp
mp.mp.dps = 30

def dfact(n):
    p = mp.mpf(1)
    while n > 1:
        p *= n; n -= 2
    return p

def jl(l, z):
    return mp.sqrt(mp.pi / (2 * z)) * mp.besselj(l + mp.mpf(1)/2, z)

def yl(l, z):
    return mp.sqrt(mp.pi / (2 * z)) * mp.bessely(l + mp.mpf(1)/2, z)

def J(l, r, E, w):
    k = mp.sqrt(E)
    return dfact(2*l+1) * jl(l, r*k) / (w*k)**l

def K(l, r, E, w):
    if mp.re(E) > 0:
        k = mp.sqrt(E)
        return -(w*k)**(l+1) * yl(l, r*k) / dfact(2*l-1)
    kap = mp.sqrt(-E)
    kl = mp.sqrt(mp.pi/(2*kap*r)) * mp.besselk(l + mp.mpf(1)/2, kap*r)
    return (2/mp.pi) * (w*kap)**(l+1) * kl / dfact(2*l-1)

cases = [(1.3, mp.mpc(0.7, 0), 0.9), (0.8, mp.mpc(-2.5, 0), 1.1), (2.1, mp.mpc(3.0, 0.4), 1.0),
         (1.7, mp.mpc(-0.6, -0.3), 1.4), (0.5, mp.mpc(150.0, 0), 1.0)]
for r, E, w in cases:
    print('    {%r, {%r, %r}, %r,' % (r, float(E.real), float(E.imag), w))
    print('     {' + ', '.join('{%s, %s}' % (mp.nstr(mp.re(J(l, r, E, w)), 17), mp.nstr(mp.im(J(l, r, E, w)), 17)) for l in range(5)) + '},')
    print('     {' + ', '.join('{%s, %s}' % (mp.nstr(mp.re(K(l, r, E, w)), 17), mp.nstr(mp.im(K(l, r, E, w)), 17)) for l in range(5)) + '}},')
