#!/usr/bin/python3
"""Reference values for RoundNumber: half-up rounding of the decimal text of
a (Python's repr, the shortest text that reads back as the double) to the
leading decimal place of b, done in exact decimal arithmetic.  Run with
/usr/bin/python3; the printed table is the one in numeric_test.cpp."""
from decimal import Decimal, ROUND_HALF_UP

CASES = [
    (123.456, 25), (0.45, 1), (0.95, 1), (0.945, 1), (2.5, 1), (-7.77, 0.5),
    (0.049, 0.1), (0.05, 0.1), (1234.5, 100),
    # a digit of 5 or more below the rounding place must not carry twice
    (85.4956, 1), (4.99584, 10), (497.945, 1000), (0.0495, 0.1),
    # binary values just below the decimal text
    (0.35, 0.1), (1.005, 0.01), (2.675, 0.01),
    # b's binary value lies just below its power of ten
    (3.14159e-7, 1e-7),
    # a carry through nines into a new place
    (-9.96, 0.1), (999.97, 0.1),
]

for a, b in CASES:
    place = Decimal(repr(b)).adjusted()
    r = Decimal(repr(a)).quantize(Decimal(1).scaleb(place), rounding=ROUND_HALF_UP)
    print(f"{{{a!r}, {b!r}, {float(r)!r}}},")
