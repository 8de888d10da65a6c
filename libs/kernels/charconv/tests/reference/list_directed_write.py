#!/usr/bin/python3
"""Reference strings for the list-directed number forms (I12, G25.17 and
"(re,im)"), built on the independent Fortran output model of
fortran_format_reference.py.  Run it to print the rows used in
list_directed_write_test.cpp."""
from fortran_format_reference import fmt_g

REALS = [0.0, 1.0, -2.5, 0.1, -0.25, 123456.789, 1e-5, 1e20, -6.02214076e23, 9.8765432109876e16,
         # a tie at the 18th digit rounds away from zero; 17 nines that round
         # up into a new leading digit; the ends of the exponent range
         12345678901234.5625, -123456789012345.625, 1e-14, 0.9999999999999999, 2.0 ** 128,
         1.2345678901234567e-16, -0.0, 5e-324, 1.7976931348623157e308]
COMPLEX = [(1.5, -0.25), (0.0, 1e-300)]

if __name__ == "__main__":
    for x in REALS:
        print('{%r, "%s"},' % (x, fmt_g(x, 25, 17)))
    for re, im in COMPLEX:
        print('{{%r, %r}, "(%s,%s)"},' % (re, im, fmt_g(re, 25, 17), fmt_g(im, 25, 17)))
