#!/usr/bin/python3
# Reference values of the Ewald-type error-function integrals
#   Y(l) = a^(-2l) exp(-f(a)) int_a^inf xi^(2l) exp(f(xi)) dxi   (outer)
#   J(l) = a^(-2l) exp(-f(a)) int_0^a  xi^(2l) exp(f(xi)) dxi    (inner, Re z < 0)
# with f(xi) = -r^2 xi^2 + z / (4 xi^2), by direct quadrature in mpmath at
# 30 digits.  Output: C++ initialiser lines for erf_sums_test.cpp.
import mpmath as mp

mp.mp.dps = 30

def f(xi, r, z):
    return -r * r * xi * xi + z / (4 * xi * xi)

def outer(l, a, r, z):
    g = lambda xi: xi ** (2 * l) * mp.exp(f(xi, r, z) - f(a, r, z))
    return a ** (-2 * l) * mp.quad(g, [a, a + 1, a + 4, mp.inf])

def inner(l, a, r, z):
    g = lambda xi: xi ** (2 * l) * mp.exp(f(xi, r, z) - f(a, r, z)) if xi != 0 else mp.mpf(0)
    return a ** (-2 * l) * mp.quad(g, mp.linspace(0, a, 6))

def fmt(v):
    v = mp.mpc(v)
    return "{%s, %s}" % (mp.nstr(v.real, 17), mp.nstr(v.imag, 17))

print("// outer Y(l), l = -1..4: {a, r, Re z, Im z, {values}}")
for a, r, z in [(1.3, 0.8, -0.49), (1.1, 1.7, mp.mpc(-0.3, 0.2)), (0.9, 1.3, mp.mpc(0.7, 0.1)),
                (1.0, 1.0, mp.mpc(-0.999, 0.05)), (1.2, 2.5, -2.0), (0.7, 0.6, mp.mpc(2.5, -0.4)),
                (0.8, 0.3, mp.mpc(-0.2, -0.3))]:
    z = mp.mpc(z)
    vals = ", ".join(fmt(outer(l, a, r, z)) for l in range(-1, 5))
    print("    {%r, %r, %s, %s, {%s}}," % (a, r, mp.nstr(z.real, 17), mp.nstr(z.imag, 17), vals))

print("// inner J(l), l = -1..4, Re z < 0")
for a, r, z in [(1.3, 0.8, -0.49), (1.1, 1.7, mp.mpc(-0.3, 0.2)), (1.0, 1.0, mp.mpc(-0.999, 0.05)),
                (1.0, 1.0, mp.mpc(-1.001, 0.05)), (1.2, 2.5, -2.0), (0.8, 0.3, mp.mpc(-0.2, -0.3))]:
    z = mp.mpc(z)
    vals = ", ".join(fmt(inner(l, a, r, z)) for l in range(-1, 5))
    print("    {%r, %r, %s, %s, {%s}}," % (a, r, mp.nstr(z.real, 17), mp.nstr(z.imag, 17), vals))

print("// inner J(l) at r = 0, l = -1..4 (origin regime)")
for a, z in [(1.1, mp.mpc(-0.5, 0.3)), (0.9, mp.mpc(-2.0, 0))]:
    z = mp.mpc(z)
    vals = ", ".join(fmt(inner(l, a, 0, z)) for l in range(-1, 5))
    print("    {%r, 0.0, %s, %s, {%s}}," % (a, mp.nstr(z.real, 17), mp.nstr(z.imag, 17), vals))

# The plane-wave tail that SERFL2_PWCUT subtracts: the sum over p = pcut,
# pcut + 0.01, ... of w_l f(p), with w_l = 0.01 (2/pi)' E / (a^(2l) 2^(l+1)),
# (2/pi)' = 0.6366197715570119 as the engine has it, and
# f(p) = p^(l+2) j_l(p r) / r^l exp(-p^2 / (4 a^2)) / (p^2 - z).
# Summed here until the Gaussian makes the terms vanish.
print("// PWCUT tail for a = 1.3, r = 0.8, z = -0.49 + 0.1i, pcut = 2: l = 0..2")
a, r, z, pcut = 1.3, 0.8, complex(-0.49, 0.1), 2.0
E = mp.exp(a * a * r * r)
for l in range(3):
    wl = 0.01 * 0.6366197715570119 * E / (mp.mpf(a) ** (2 * l) * 2 ** (l + 1))
    s = mp.mpc(0)
    n = 0
    while True:
        p = mp.mpf(pcut) + n * mp.mpf("0.01")
        g = mp.exp(-p * p / (4 * a * a))
        if g < mp.mpf("1e-40"):
            break
        bl = mp.besselj(l + 0.5, p * r) * mp.sqrt(mp.pi / (2 * p * r)) / mp.mpf(r) ** l
        s += wl * p ** (l + 2) * bl * g / (p * p - z)
        n += 1
    print("    " + fmt(s) + ",")

# The same tail for orders above 20, which warn and go on, at a wider
# Gaussian so that j_l(p r) has grown before it is damped.
print("// PWCUT tail for a = 3, r = 2, z = -0.49 + 0.1i, pcut = 2: l = 21, 26")
a, r, z, pcut = 3.0, 2.0, complex(-0.49, 0.1), 2.0
E = mp.exp(a * a * r * r)
for l in (21, 26):
    wl = 0.01 * 0.6366197715570119 * E / (mp.mpf(a) ** (2 * l) * 2 ** (l + 1))
    s = mp.mpc(0)
    n = 0
    while True:
        p = mp.mpf(pcut) + n * mp.mpf("0.01")
        g = mp.exp(-p * p / (4 * a * a))
        if g < mp.mpf("1e-40"):
            break
        bl = mp.besselj(l + 0.5, p * r) * mp.sqrt(mp.pi / (2 * p * r)) / mp.mpf(r) ** l
        s += wl * p ** (l + 2) * bl * g / (p * p - z)
        n += 1
    print("    " + fmt(s) + ",")
