#!/usr/bin/python3
"""The all-electron lattice constant of MgO (spheres 1.8/1.4) from the energies
in README.md: a third-order Birch-Murnaghan fit of E(V), V = a^3/4.

    /usr/bin/python3 eos_fit.py
    rgkmax 8: a0 = 7.8691 bohr, B0 = 168 GPa
    rgkmax 9: a0 = 7.8682 bohr, B0 = 170 GPa (B' fixed at 4)
"""
import numpy as np
from scipy.optimize import curve_fit

RY_PER_BOHR3_IN_GPA = 14710.507848
HA = {  # a (bohr) -> total energy (Ha)
    8.0: {7.77: -274.476993914, 7.83: -274.477427329, 7.87: -274.477476487, 7.91: -274.477421066,
          7.97: -274.476978575},
    9.0: {7.77: -274.477936326, 7.87: -274.478449257, 7.97: -274.477937779},
}


def birch_murnaghan(v, e0, v0, b0, b1):
    x = (v0 / v) ** (2.0 / 3.0)
    return e0 + 9.0 * v0 * b0 / 16.0 * ((x - 1.0) ** 3 * b1 + (x - 1.0) ** 2 * (6.0 - 4.0 * x))


for rgkmax, points in HA.items():
    a = np.array(sorted(points))
    v = a ** 3 / 4.0
    e = np.array([2.0 * points[x] for x in a])
    start = [e.min(), v[np.argmin(e)], 0.01]
    if len(a) >= 4:
        e0, v0, b0, b1 = curve_fit(birch_murnaghan, v, e, p0=start + [4.0])[0]
        note = ""
    else:
        e0, v0, b0 = curve_fit(lambda v, e0, v0, b0: birch_murnaghan(v, e0, v0, b0, 4.0), v, e, p0=start)[0]
        note = " (B' fixed at 4)"
    print(f"rgkmax {rgkmax:.0f}: a0 = {(4.0 * v0) ** (1.0 / 3.0):.4f} bohr, B0 = {b0 * RY_PER_BOHR3_IN_GPA:.0f} GPa{note}")
