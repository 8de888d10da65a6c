#!/usr/bin/python3
# Reference for log_triangle_test.cpp: a face of bench/anatetra's set 52738,
# D nearly constant (the series in D's slopes) and L with a y-slope 0.02 of
# its x-slope: int_T log L / D, int_T y log L / D, int_T x log L / D over the
# unit triangle by mpmath.quad (20 digits), x split near L's zero at 0.74.
import mpmath as mp

mp.mp.dps = 20
z = [mp.mpc(0.99947562132218359, 0.032380278013141743), mp.mpc(-1.3456366265726925), mp.mpc(-0.026465191631884259),
     mp.mpc(-1.8798585743869098, 0.020248498030149976), mp.mpc(0.092783185585689099), mp.mpc(0.17696178972271479)]
for w in (lambda x, y: 1, lambda x, y: y, lambda x, y: x):
    inner = lambda x: mp.quad(lambda y: w(x, y) * mp.log(z[0] + z[1] * x + z[2] * y) / (z[3] + z[4] * x + z[5] * y),
                              [0, 1 - x])
    v = mp.quad(inner, [0, 0.72, 0.74, 0.76, 1])
    print("%.17g, %.17g" % (float(v.real), float(v.imag)))
