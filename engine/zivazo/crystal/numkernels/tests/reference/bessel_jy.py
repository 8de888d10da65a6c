#!/usr/bin/python3
# Reference values for LIB_BESSJY: J_n, J_n', Y_n, Y_n' from scipy.special
# (jv, jvp, yv, yvp), n = 0..6.  Output: C++ initialiser lines.

import numpy as np
import scipy.special as sp

print("// {x, {J_0..J_6}, {J'_0..}, {Y_0..}, {Y'_0..}}")
for x in [0.5, 1.0, 3.9, 4.1, 10.0, 25.3]:
    n = np.arange(7)
    rows = [sp.jv(n, x), sp.jvp(n, x), sp.yv(n, x), sp.yvp(n, x)]
    print("    {%r, %s}," % (x, ", ".join("{" + ", ".join("%.17g" % v for v in r) + "}" for r in rows)))
