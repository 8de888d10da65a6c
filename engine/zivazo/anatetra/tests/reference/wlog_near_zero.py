#!/usr/bin/python3
# Reference integrals for log_triangle_test.cpp, faces whose resultant
# Delta(x) = z6 L - z3 D has its zero near the segment [0, 1]:
# int_T log L / D, int_T y log L / D, int_T x log L / D over the unit
# triangle, L = z1 + z2 x + z3 y (principal logarithm), D = z4 + z5 x + z6 y,
# by mpmath.quad (30 digits), the x-interval split at Re of the zero.
# Prints one C++ row per face: {z1..z6 as (re, im) pairs, out0..out2 as (re, im) pairs}.
import mpmath as mp

mp.mp.dps = 30
L0 = [mp.mpc(5.276, 0.0687), mp.mpc(-7.309), mp.mpc(-0.920)]
D0 = [mp.mpc(1.102, 0.125), mp.mpc(-3.358, -0.150), mp.mpc(0.333, -0.046)]
faces = [L0 + D0]  # the zero at 0.502 - 0.00095i
# The same L, z4 and z6 with z5 chosen to put the zero at x0.
for x0 in (mp.mpc(0.502, 0.001), mp.mpc(0.9, -0.001), mp.mpc(0.1, -0.01)):
    z1, z2, z3 = L0
    z4, z6 = D0[0], D0[2]
    d0 = z1 * z6 - z3 * z4
    z5 = (z2 * z6 + d0 / x0) / z3
    # Rounded to doubles, as the test passes them.
    faces.append([mp.mpc(complex(v)) for v in (z1, z2, z3, z4, z5, z6)])

# A face of bench/anatetra's set 72479 as the tetrahedron weights form it
# (the zero at 0.575 - 0.0084i, the exchanged order's 0.12 off its segment).
faces.append([mp.mpc(a, b) for a, b in ((-0.99989244079580919, 0.014666521113698412), (1.7394251914493597, 0),
                                          (-0.00018740295201281936, 0), (-50.317945050642798, 0.66717505685372203),
                                          (87.051987155056324, 0), (0.52984376927905175, 0))])

for z1, z2, z3, z4, z5, z6 in faces:
    d1 = z2 * z6 - z3 * z5
    xs = -(z1 * z6 - z3 * z4) / d1
    split = [0, 1] if not 0 < xs.real < 1 else [0, xs.real, 1]
    vals = []
    for w in (lambda x, y: 1, lambda x, y: y, lambda x, y: x):
        f = lambda x: mp.quad(lambda y: w(x, y) * mp.log(z1 + z2 * x + z3 * y) / (z4 + z5 * x + z6 * y), [0, 1 - x])
        vals.append(mp.quad(f, split))
    parts = []
    for z in (z1, z2, z3, z4, z5, z6):
        parts += [repr(float(z.real)), repr(float(z.imag))]
    print("{{%s}, {%s}}," % (", ".join(parts), ", ".join("%.17g, %.17g" % (float(v.real), float(v.imag)) for v in vals)))
