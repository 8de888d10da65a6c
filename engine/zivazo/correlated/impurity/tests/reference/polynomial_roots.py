#!/usr/bin/python3
"""Reference roots for the polynomial-root tests, from mpmath's polyroots
(50 digits).  Prints the C++ table that polynomials_test.cpp holds:
coefficients in ascending powers, then the roots.  Run with Debian's
python3-mpmath to regenerate."""
import random
import mpmath

mpmath.mp.dps = 50
random.seed(20240611)


def case(coefficients):
    roots = mpmath.polyroots(list(reversed(coefficients)), maxsteps=500, extraprec=200)
    return coefficients, roots


def fmt(z):
    z = complex(z)
    return "{%.17g, %.17g}" % (z.real, z.imag)


cases = []
for degree in (3, 4, 5, 6, 8, 10, 12):
    c = [complex(random.uniform(-2, 2), random.uniform(-2, 2)) for _ in range(degree + 1)]
    cases.append(case(c))
# A real polynomial with conjugate pairs and a wide spread of moduli.
cases.append(case([complex(v) for v in (-120.0, 274.0, -225.0, 85.0, -15.0, 1.0)]))
cases.append(case([complex(v) for v in (1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0)]))

for c, r in cases:
    print("    {{" + ", ".join(fmt(x) for x in c) + "},")
    print("     {" + ", ".join(fmt(x) for x in r) + "}},")
