#!/usr/bin/python3
# Reference values of the Faddeeva function w(z) = exp(-z^2) erfc(-i z) and of
# erf / erfc / the normal distribution, computed with mpmath at 30 digits.
# Output: C++ initialiser lines pasted into error_functions_test.cpp.
import mpmath as mp

mp.mp.dps = 30

def w(z):
    return mp.exp(-z * z) * mp.erfc(-1j * z)

points = [
    (0.5, 0.5), (1.2, 0.3), (0.0, 2.0), (3.0, 0.0), (4.0, 1.0),
    (5.32, 0.1), (5.34, 0.1), (1.0, 4.28), (1.0, 4.30), (7.0, 2.0),
    (0.1, 10.0), (30.0, 0.5), (-2.5, 1.5), (-1.0, -0.7), (2.0, -0.3),
    (0.0, -1.5), (1e-3, 1e-3), (2.2, 3.7),
]
print("// Faddeeva w(z): {x, y, Re w, Im w}")
for x, y in points:
    v = w(mp.mpc(x, y))
    print("    {%r, %r, %s, %s}," % (x, y, mp.nstr(v.real, 20), mp.nstr(v.imag, 20)))

print("// {x, erf, erfc, normdist}")
for x in [-7.0, -4.5, -4.0, -1.3, -0.47, -0.1, 0.0, 1e-5, 0.3, 0.47, 0.5, 1.0, 2.5,
          4.0, 4.01, 5.5, 6.5, 9.0, -9.0]:
    X = mp.mpf(x)
    print("    {%r, %s, %s, %s}," % (x, mp.nstr(mp.erf(X), 20), mp.nstr(mp.erfc(X), 20),
                                    mp.nstr(mp.ncdf(X), 20)))
