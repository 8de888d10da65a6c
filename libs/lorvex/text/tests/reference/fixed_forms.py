#!/usr/bin/python3
"""Six-decimal forms ("%f", classic locale) of the ordinary values in
number_text_test.cpp, and the exponent forms with fifteen significant digits
of the values that six decimals would lose.  Python's % formatting rounds the
exact binary value as C's printf does."""

ordinary = [0.25, 3.0, -1234.5, 0.0, -0.0, 100.0, 0.1 + 0.2, 0.05, 0.123456789,
            2.675, 1e6, -7.0000004, 0.030000000000000002]
small = [1e-7, 1.5e-6, -2.5e-9, 0.0001234567, 1.2345670000000001e-05, 3e-300]

for v in ordinary:
    print(repr(v), "%f" % v)
for v in small:
    fixed = "%f" % v
    print(repr(v), fixed, "%.14e" % v, "relative change %.3g" % (abs(float(fixed) - v) / abs(v)))
