#!/usr/bin/python3
"""Second oracle of the Kramers-Kronig test: the principal-value integral

    R(w) = (1/pi) P int_a^b Im f(x) / (x - w) dx,   Im f(x) = -g / ((x - e)^2 + g^2),

by scipy's Cauchy-weight quadrature, against the closed form the C++ test
uses,

    R(w) = Im{ [log(b - z) - log(a - z) + ln(|w - a| / |b - w|)] / (w - z) } / pi,
    z = e + i g,

which tends to (w - e) / ((w - e)^2 + g^2) as the range grows.
"""
import cmath
import math

from scipy.integrate import quad

a, b, e, g = -2.0, 2.0, 0.1, 0.05


def closed(w):
    z = complex(e, g)
    s = cmath.log(b - z) - cmath.log(a - z) + math.log(abs(w - a) / abs(b - w))
    return (s / (w - z)).imag / math.pi


def scipy_pv(w):
    # quad with weight 'cauchy' integrates f(x) / (x - wvar).
    val, _ = quad(lambda x: -g / ((x - e) ** 2 + g ** 2), a, b, weight="cauchy", wvar=w, limit=400)
    return val / math.pi


worst = 0.0
for w in (-1.7, -0.6, -0.05, 0.0, 0.07, 0.1, 0.13, 0.4, 1.2, 1.9):
    c, s = closed(w), scipy_pv(w)
    worst = max(worst, abs(c - s))
    print(f"w = {w:6.2f}  closed {c: .10f}  scipy {s: .10f}  untruncated {(w - e) / ((w - e) ** 2 + g ** 2): .10f}")
print(f"largest difference closed - scipy: {worst:.2e}")
assert worst < 1e-8
