# Third-order Birch-Murnaghan fit of E(V) for a one-atom fcc cell
# (V = a^3 / 4): a0 (bohr), B0 (GPa), B0', and the pressure at a given a.
import numpy as np
from scipy.optimize import curve_fit

RY_BOHR3_GPA = 14710.507848260711  # 1 Ry/bohr^3 in GPa


def energy(v, e0, v0, b0, bp):
    x = (v0 / v) ** (2.0 / 3.0) - 1.0
    return e0 + 9.0 * v0 * b0 / 16.0 * (x ** 3 * bp + x ** 2 * (6.0 - 4.0 * (v0 / v) ** (2.0 / 3.0)))


def pressure(v, v0, b0, bp):
    r = (v0 / v) ** (1.0 / 3.0)
    return 1.5 * b0 * (r ** 7 - r ** 5) * (1.0 + 0.75 * (bp - 4.0) * (r ** 2 - 1.0))


def fit(a, e, at=7.65):
    a, e = np.asarray(a, float), np.asarray(e, float)
    v = a ** 3 / 4.0
    p, _ = curve_fit(energy, v, e, p0=[e.min(), v[np.argmin(e)], 0.0005, 4.0], maxfev=20000)
    e0, v0, b0, bp = p
    return {"a0": (4.0 * v0) ** (1.0 / 3.0), "B0": b0 * RY_BOHR3_GPA, "Bp": bp, "E0": e0, "at": at,
            "P": pressure(at ** 3 / 4.0, v0, b0, bp) * RY_BOHR3_GPA,
            "resid": float(np.max(np.abs(energy(v, *p) - e))), "n": len(a)}


def describe(f):
    return ("a0 = %.4f bohr  B0 = %.1f GPa  B0' = %.2f  P(%.2f) = %+.2f GPa  E0 = %.6f Ry  "
            "max resid %.1e Ry (%d points)" % (f["a0"], f["B0"], f["Bp"], f["at"], f["P"], f["E0"], f["resid"], f["n"]))
