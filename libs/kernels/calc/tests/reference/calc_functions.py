#!/usr/bin/python3
"""Reference values for the calculator's function tests (calculator_test.cpp).

Each value is computed with 40 significant digits by mpmath and printed with
17 significant digits, enough to pin the nearest double.
Run: /usr/bin/python3 calc_functions.py
"""
from mpmath import mp, mpf, cos, sin, tan, exp, log, sqrt, cbrt, pi

mp.dps = 40

cases = [
    ("cos(1)", cos(1)),
    ("sin(0.5)", sin(mpf("0.5"))),
    ("tan(1)", tan(1)),
    ("exp(1)", exp(1)),
    ("log(10)", log(10)),
    ("sqrt(2)", sqrt(2)),
    ("cbrt(2)", cbrt(2)),
    ("2^0.5", sqrt(2)),
    ("cos(pi/3)", cos(pi / 3)),
    ("cbrt(27)", cbrt(27)),
    ("exp(-1)*2", 2 * exp(-1)),
    ("tan(0.5)*2", 2 * tan(mpf("0.5"))),     # t = 0.5, t1 = 2 in tan(t)*t1
    ("sin(x)+x1 x=0.25 x1=3", sin(mpf("0.25")) + 3),
]
for text, value in cases:
    print(f"{text:28s} {mp.nstr(value, 17)}")
