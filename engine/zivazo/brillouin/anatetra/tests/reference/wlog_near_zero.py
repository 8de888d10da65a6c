#!/usr/bin/python3
# Reference integrals for log_triangle_test.cpp, faces whose resultant
# Delta(x) = z6 L - z3 D has its zero near the segment [0, 1]:
# int_T log L / D, int_T y log L / D, int_T x log L / D over the unit
# triangle, L = z1 + z2 x + z3 y (principal logarithm), D = z4 + z5 x + z6 y,
# by mpmath.quad (20 digits).  The x-interval is split at Re of the zero, at
# the edges' zeros of L and D, and where D's zero crosses the segment of y
# (a pole inside the triangle, as in the fourth face); each inner integral
# in y at the poles and zeros of its line.
# Prints one C++ row per face: {z1..z6 as (re, im) pairs, out0..out2 as (re, im) pairs}.
# With an argument i, only face i (for running the faces side by side).
import sys

import mpmath as mp

mp.mp.dps = 20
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
# Seeded faces with the zero put near the segment (at 0.290 + 0.0090i,
# 0.738 - 0.0010i, 0.637 + 0.016i and 0.310 + 0.029i).
for v in ((-0.74114048418542144, 1.0197498260627513, 0.9675853705485703, 0.060399733261357128, 0.3724793481082822,
           -0.75257578012578452, 0.39195352086236102, 0.58973718936237685, -1.0276997036608888, -10.93738605953757,
           -0.22604288199962477, 1.8956777644398235),
          (0.37305227062453755, -0.63670132621429976, 1.2979065441956341, 0.6072501808000843, 0.32411083397028428,
           -1.6789295270475919, -0.75821324004743984, 0.53047032851207765, 2.0574666515877942, -2.2765075299070028,
           -1.0693254328174289, -1.388244613453099),
          (0.25317211362624603, -0.43791378280327869, -0.65558545614218044, -0.74114273065283542, 0.84300268087695629,
           -0.37102829270039267, 0.1997032249374385, -0.5790303827353589, -3.016562894788215, 1.8969104891145814,
           -0.98402029220347853, -1.5334586466421354),
          (0.57959959509987435, -1.2180146895332806, -1.0289583018495068, -0.89579079119300808, -0.64828181983562283,
           -0.027249776130751205, 0.40991874841944009, 0.59398020999886614, -3.8035038528406004, -6.6761239520573428,
           -0.62224463702771848, 0.3345556231953985)):
    faces.append([mp.mpc(v[2 * i], v[2 * i + 1]) for i in range(6)])
# A seeded face (zero at 0.4972 + 0.0002i) whose dilogarithm term's argument
# crosses (1, inf) at 0.146 and comes back at 0.484.
v = (-1.3164235300708673, -0.45608018560045011, -0.46350547962534361, -0.33836908647818814, -0.43562175722674185,
     -0.2361434804516768, 0.0032038233002928589, 0.6421667451278098, -4.0900167854808096, -11.800458345512588,
     -0.42345678999781922, -1.6105471933425566)
faces.append([mp.mpc(v[2 * i], v[2 * i + 1]) for i in range(6)])
# Two seeded faces (coefficients' parts uniform in [-2, 2], z5 chosen to put
# the zero within 0.15 of the segment) that the reduction in its first order
# gets wrong although every term and crossing it uses is right: the zero at
# 0.4462 - 0.00013i (first order 7e-5 off) and at 0.4045 + 0.0027i (5e-6).
for v in ((-0.25155116419473345, 0.6231259771218558, -1.1448301369413862, 0.5063243228313512, -0.18064867998156697,
           1.0873244335255978, 0.96080385197632578, 1.2962063321435333, -1.1401340704664453, 2.9631494605173079,
           1.726867194934405, 1.8988584539134079),
          (-1.4577259121572341, 1.4400849143294381, -0.34944359702028405, -0.60679447163229305, 1.642666501666127,
           -0.81565422230632478, -1.6269436490589575, 1.0440144468809835, 8.1479497634847231, -0.5795773084448298,
           -1.37342960288407, -1.0288765054128568)):
    faces.append([mp.mpc(v[2 * i], v[2 * i + 1]) for i in range(6)])


def inside(t, lo, hi):
    return lo < t < hi


def integrals(z1, z2, z3, z4, z5, z6):
    xs = {mp.mpf(0), mp.mpf(1)}
    d1 = z2 * z6 - z3 * z5
    if d1 != 0:
        xs.add(mp.re(-(z1 * z6 - z3 * z4) / d1))
    for a, b in ((z1, z2), (z4, z5), (z1 + z3, z2 - z3), (z4 + z6, z5 - z6)):
        if b != 0:
            xs.add(mp.re(-a / b))
    # Where D(x, y) = 0 for real x, y.
    det = z5.real * z6.imag - z6.real * z5.imag
    if det != 0:
        xs.add((-z4.real * z6.imag + z6.real * z4.imag) / det)
    xs = sorted(x for x in xs if 0 <= x <= 1)
    vals = []
    for w in (lambda x, y: 1, lambda x, y: y, lambda x, y: x):
        def inner(x):
            ys = {mp.mpf(0), 1 - x}
            for a, b in ((z4 + z5 * x, z6), (z1 + z2 * x, z3)):
                if b != 0 and inside(mp.re(-a / b), 0, 1 - x):
                    ys.add(mp.re(-a / b))
            return mp.quad(lambda y: w(x, y) * mp.log(z1 + z2 * x + z3 * y) / (z4 + z5 * x + z6 * y), sorted(ys))
        vals.append(mp.quad(inner, xs))
    return vals


for i, face in enumerate(faces):
    if len(sys.argv) > 1 and i != int(sys.argv[1]):
        continue
    vals = integrals(*face)
    parts = []
    for z in face:
        parts += [repr(float(z.real)), repr(float(z.imag))]
    print("{{%s}, {%s}}," % (", ".join(parts), ", ".join("%.17g, %.17g" % (float(v.real), float(v.imag)) for v in vals)))
