#!/usr/bin/python3
"""Reference strings for the fixed-width formatter tests.

An independent model of Fortran formatted output (F, E, G edit descriptors)
built on Python's decimal module: Decimal(float) is the exact value of the
double, and ROUND_HALF_UP on it is "nearest, halves away from zero".
Run it to print the rows used in fortran_format_test.cpp.
"""
from decimal import Decimal, ROUND_HALF_UP


def stars(w):
    return "*" * w


def fit(body, neg, w, optional_zero=True):
    if neg:
        body = "-" + body
    if len(body) > w and optional_zero:
        i = 1 if neg else 0
        if body[i] == "0":
            body = body[:i] + body[i + 1:]
    return stars(w) if len(body) > w else body.rjust(w)


def fmt_f(x, w, d):
    a = abs(Decimal(x)).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    body = format(a, "f")
    if d == 0:
        body += "."
    return fit(body, x < 0, w, body.startswith("0") and d > 0)


def sig_round(a, d):
    """a > 0 rounded to d significant digits -> (digit string, k) with a = 0.digits x 10**k."""
    a = Decimal(a)
    k = a.adjusted() + 1
    q = a.scaleb(-k).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    if q >= 1:
        k += 1
        q = a.scaleb(-k).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    return format(q, "f")[2:], k


def fmt_e(x, w, d):
    if x == 0:
        digits, k = "0" * d, 0
    else:
        digits, k = sig_round(abs(x), d)
    if abs(k) <= 99:
        exp = "E%s%02d" % ("-" if k < 0 else "+", abs(k))
    elif abs(k) <= 999:
        exp = "%s%03d" % ("-" if k < 0 else "+", abs(k))
    else:
        return stars(w)
    return fit("0." + digits + exp, x < 0, w)


def fmt_g(x, w, d):
    if x == 0:
        f = fmt_f(0.0, w - 4, d - 1)
        return stars(w) if f.startswith("*") else f + "    "
    _, k = sig_round(abs(x), d)
    if 0 <= k <= d:
        f = fmt_f(x, w - 4, d - k)
        return stars(w) if f.startswith("*") else f + "    "
    return fmt_e(x, w, d)


CASES = [
    ("F", 0.125, 5, 2), ("F", 2.675, 5, 2), ("F", -0.001, 5, 2), ("F", 0.5, 4, 2),
    ("F", -0.5, 4, 2), ("F", -0.5, 3, 2), ("F", 99999999.0, 10, 0), ("F", 0.3, 3, 0),
    ("F", 123.456, 5, 2), ("F", 9.9999999, 10, 7), ("F", 1e20, 25, 1), ("F", 0.0, 6, 3),
    ("F", 0.0, 1, 0), ("F", 0.3, 1, 0), ("F", 0.0, 2, 1),
    ("E", 1.5e8, 10, 4), ("E", -1.5e8, 10, 4), ("E", -1.5e8, 9, 4), ("E", 0.0, 10, 4),
    ("E", 1e100, 10, 4), ("E", 1e-100, 10, 4), ("E", 12345.0, 12, 4), ("E", 0.99995, 10, 4),
    ("E", 5e-8, 10, 4), ("E", 1e300, 12, 3),
    ("G", 1.5e8, 10, 4), ("G", -1.5e8, 10, 4), ("G", 5e-8, 10, 4), ("G", 0.1, 10, 4),
    ("G", 0.099996, 10, 4), ("G", 0.09999, 10, 4), ("G", 1.0, 10, 4), ("G", 9999.4, 10, 4),
    ("G", 9999.5, 10, 4), ("G", 9.99996, 10, 4), ("G", -2.5, 10, 4), ("G", 0.0, 10, 4),
    ("G", 1.5e6, 8, 2), ("G", -1.5e6, 8, 2), ("G", 1.5, 21, 14), ("G", 1.5e20, 21, 14),
    # Zero in fields too narrow for its fixed form, and just wide enough
    # (also what gfortran writes).
    ("G", 0.0, 7, 5), ("G", 0.0, 8, 5), ("G", 0.0, 5, 1), ("G", 0.0, 9, 5), ("G", 0.0, 6, 2),
]

if __name__ == "__main__":
    fns = {"F": fmt_f, "E": fmt_e, "G": fmt_g}
    for kind, x, w, d in CASES:
        print('    {"%s", %r, %d, %d, "%s"},' % (kind, x, w, d, fns[kind](x, w, d)))
