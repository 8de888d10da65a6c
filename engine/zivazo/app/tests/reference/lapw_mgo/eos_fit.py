#!/usr/bin/python3
"""The all-electron lattice constant of MgO (spheres 1.8/1.4) from the energies
in README.md: a third-order Birch-Murnaghan fit of E(V), V = a^3/4.

    /usr/bin/python3 eos_fit.py
    rgkmax 8: a0 = 7.8691 bohr, B0 = 168 GPa
    rgkmax 9: a0 = 7.8682 bohr, B0 = 170 GPa (B' fixed at 4)

and the fits of SETTINGS, one setting changed at a time (README.md lists them).
"""
import warnings

import numpy as np
from scipy.optimize import OptimizeWarning, curve_fit

warnings.simplefilter("ignore", OptimizeWarning)  # three points leave no covariance

RY_PER_BOHR3_IN_GPA = 14710.507848
HA = {  # a (bohr) -> total energy (Ha)
    8.0: {7.77: -274.476993914, 7.83: -274.477427329, 7.87: -274.477476487, 7.91: -274.477421066,
          7.97: -274.476978575},
    9.0: {7.77: -274.477936326, 7.87: -274.478449257, 7.97: -274.477937779},
}


# One setting changed at a time (6x6x6, Slater exchange with VWN5 correlation,
# the program's relativistic treatment unless named), E in Ha at a = 7.77,
# 7.87, 7.97 bohr (7.92 and 8.07 added where the minimum lies beyond 7.97).
# max |G+k| is rgkmax over the mean muffin-tin radius.
SETTINGS = {
    "1.8/1.4, max |G+k| 5.0 (rgkmax 8)":
        {7.77: -274.476993914, 7.87: -274.477476487, 7.97: -274.476978575},
    "  the same with PW92 correlation (xctype 3)":
        {7.77: -274.470017381, 7.87: -274.470518315, 7.97: -274.470037989},
    "  the same with Mg 2s in the core":
        {7.77: -274.476058240, 7.87: -274.476604127, 7.97: -274.476164945},
    "  the same with Mg 2s and 2p in the core (their leakage 0.094)":
        {7.77: -274.469920942, 7.87: -274.471053056, 7.97: -274.471143836},
    "1.8/1.4, max |G+k| 5.6":
        {7.77: -274.477916435, 7.87: -274.478436949, 7.97: -274.477922713},
    "  the same, non-relativistic (solscf 1000)":
        {7.77: -274.100086676, 7.87: -274.100603432, 7.97: -274.100085188},
    "  the same, 8x8x8":
        {7.77: -274.477932482, 7.87: -274.478445935, 7.97: -274.477936213},
    "  the same with Mg 2s and 2p in the core, 5 points":
        {7.77: -274.470787052, 7.87: -274.471954393, 7.92: -274.472113974, 7.97: -274.472027382,
         8.07: -274.471128383},
    "  the same with Mg 2s and 2p in the core, non-relativistic":
        {7.77: -274.095068267, 7.87: -274.096250531, 7.97: -274.096335497},
    "1.8/1.6, max |G+k| 5.6":
        {7.77: -274.478049622, 7.87: -274.478608092, 7.97: -274.478119881},
    "2.1/1.4, max |G+k| 5.6":
        {7.77: -274.475784386, 7.87: -274.476270964, 7.97: -274.475750271},
    "2.1/1.6, max |G+k| 5.6":
        {7.77: -274.475944510, 7.87: -274.476476838, 7.97: -274.475980969},
}


def birch_murnaghan(v, e0, v0, b0, b1):
    x = (v0 / v) ** (2.0 / 3.0)
    return e0 + 9.0 * v0 * b0 / 16.0 * ((x - 1.0) ** 3 * b1 + (x - 1.0) ** 2 * (6.0 - 4.0 * x))


def fit(points):
    """a0 (bohr) and B0 (GPa); B' fixed at 4 below four points."""
    a = np.array(sorted(points))
    v = a ** 3 / 4.0
    e = np.array([2.0 * points[x] for x in a])
    start = [e.min(), v[np.argmin(e)], 0.01]
    if len(a) >= 4:
        e0, v0, b0, b1 = curve_fit(birch_murnaghan, v, e, p0=start + [4.0])[0]
    else:
        e0, v0, b0 = curve_fit(lambda v, e0, v0, b0: birch_murnaghan(v, e0, v0, b0, 4.0), v, e, p0=start)[0]
    return (4.0 * v0) ** (1.0 / 3.0), b0 * RY_PER_BOHR3_IN_GPA


for rgkmax, points in HA.items():
    a0, b0 = fit(points)
    note = "" if len(points) >= 4 else " (B' fixed at 4)"
    print(f"rgkmax {rgkmax:.0f}: a0 = {a0:.4f} bohr, B0 = {b0:.0f} GPa{note}")

print("spheres Mg/O, setting: a0 (bohr), B0 (GPa); B' fixed at 4 below four points")
for what, points in SETTINGS.items():
    a0, b0 = fit(points)
    print(f"{what}: {a0:.4f}, {b0:.0f}")
