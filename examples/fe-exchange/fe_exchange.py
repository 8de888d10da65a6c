#!/usr/bin/env python3
"""J1, J2 of bcc Fe from the JEYFILEs of a getjey run, against Pajda et al.

The run writes, per irreducible point q of the PNTFILE mesh, the transverse
correlation function of the exchange-field torque of the Fe sphere,
K(q) = sum_{pp'} (f_p - f_p') / (e_p - e_p') <p|T_x|p'><p'|T_x|p>,
T = i[S, V_mag], as the x-x element of the "lsd-lsd" block of JMAT (Ry).

A small rotation theta_i of the exchange field on site i perturbs the bands
by -theta_i T_y(i); the band energy changes at second order by
(1/2) sum_ij theta_i theta_j K_ij (the on-site second-order term aside).  The
Heisenberg form H = -sum_{i != j} J_ij e_i.e_j of Pajda et al. (each pair
counted twice) changes by -sum_{i != j} J_ij theta_i theta_j, so that
    J_ij = -K_ij / 2,   K_0R = (1/N) sum_q K(q) exp(-i q.R)
over the full q mesh.  That is the convention of Pajda et al., Phys. Rev. B
64, 174402 (2001), Table I: J1 = 1.432 mRy (8 neighbours at a(1/2,1/2,1/2)),
J2 = 0.815 mRy (6 at a(1,0,0)), J3 = -0.016 mRy, J4 = -0.126 mRy.

This script does not use the run's q weights: it builds the full mesh
q = (n1 b1 + n2 b2 + n3 b3) / N of the bcc reciprocal vectors
b1 = (0,1,1), b2 = (1,0,1), b3 = (1,1,0) (units 2 pi / a) and finds for every
point the irreducible point of the files that the 48 cubic operations and a
reciprocal lattice vector map onto it.

The q = 0 value is checked on its own against the torque sum rule: a rigid
rotation of the exchange field changes nothing, so K(0) = <[S_x, [S_x, V_mag]]>
= int B(r) m(r) d3r with B = (V_up - V_dn) / 2, the field times the
magnetisation density.  The script integrates that from the spherical sphere
potential (POTFILE fe.pot) and the density (SCFFILE fe.scf) of the
self-consistent run when they lie in the folder.

Usage: fe_exchange.py FOLDER NDIV   (the folder with jey1 .. jeyM)
Exit status 1 when J1 or J2 lies more than 15 % from the paper, or K(0) more
than 5 % from the sum rule.
"""
import itertools
import pathlib
import re
import sys

import numpy as np
from scipy.integrate import simpson

PAPER = {"J1": 1.432, "J2": 0.815, "J3": -0.016, "J4": -0.126}  # mRy
SHELLS = {"J1": (0.5, 0.5, 0.5), "J2": (1.0, 0.0, 0.0), "J3": (1.0, 1.0, 0.0), "J4": (1.5, 0.5, 0.5)}


def read_jey(path):
    """q (2 pi / a) and the x-x element of lsd-lsd at the first frequency."""
    lines = path.read_text().splitlines()
    start = next(i for i, l in enumerate(lines) if "<SECTION=JMAT>" in l)
    q = np.array([float(x) for x in lines[start + 1].split("!")[0].split()])
    for i in range(start, len(lines)):
        if lines[i].rstrip().endswith("!lsd-lsd"):
            row = lines[i + 2]
            re_xx = float(re.match(r"\s*\(\s*([-0-9.Ee+]+)\s*,", row).group(1))
            return q, re_xx
    raise ValueError(f"{path}: no lsd-lsd block")


def spherical_blocks(path):
    """Radial mesh and the two spin blocks of the L = 0 component (the file's
    values times sqrt(4 pi)) of a POTFILE or SCFFILE of one atom with a
    spherical potential."""
    lines = path.read_text().splitlines()
    head = next(i for i, l in enumerate(lines) if len(l.split()) == 3 and all(t.isdigit() for t in l.split()))
    # The mesh, then per spin a line with the component's count and its
    # complex values.
    mesh, values = [], []
    for l in lines[head + 1:]:
        t = l.split()
        if "(" in l:
            values += [float(m.group(1)) for m in re.finditer(r"\(\s*([-0-9.Ee+]+)\s*,", l)]
        elif len(t) == 1 and t[0].isdigit():
            continue
        elif not values:
            mesh += [float(x) for x in t]
        else:
            break
    n = len(mesh)
    if n != int(lines[head].split()[0]) + 1 or len(values) != 2 * n:
        raise ValueError(f"{path}: not one spherical component on {n} points ({len(values)} values)")
    return np.array(mesh), np.array(values[:n]), np.array(values[n:])


def sum_rule(folder, znuc=26.0):
    """int B m d3r (Ry) and the moment from fe.pot and fe.scf, or None."""
    pot, scf = folder / "fe.pot", folder / "fe.scf"
    if not (pot.exists() and scf.exists()):
        return None
    r, v_up, v_dn = spherical_blocks(pot)
    r2, n_up, n_dn = spherical_blocks(scf)
    if not np.allclose(r, r2):
        raise ValueError("fe.pot and fe.scf have different meshes")

    def integral(f):  # Simpson's rule on the (non-uniform) mesh
        return simpson(f, x=r)

    s4 = np.sqrt(4 * np.pi)
    charge = integral((n_up + n_dn) * r * r) * s4
    if abs(charge - znuc) > 1e-3:
        raise ValueError(f"fe.scf holds {charge} electrons, not {znuc}")
    moment = integral((n_up - n_dn) * r * r) * s4
    # B(r) m(r) integrated over the sphere: 4 pi int (V00_up - V00_dn) / (2 sqrt(4 pi))
    # (n00_up - n00_dn) / sqrt(4 pi) r^2 dr.
    return 0.5 * integral((v_up - v_dn) * (n_up - n_dn) * r * r), moment


def cubic_operations():
    ops = []
    for perm in itertools.permutations(range(3)):
        for signs in itertools.product((1, -1), repeat=3):
            m = np.zeros((3, 3))
            for r, c in enumerate(perm):
                m[r, c] = signs[r]
            ops.append(m)
    return ops


def is_reciprocal_vector(g):
    """bcc reciprocal lattice (units 2 pi / a): integer vectors with even sum."""
    n = np.rint(g)
    return np.allclose(g, n, atol=1e-6) and int(n.sum()) % 2 == 0


def star_of(r, ops):
    return {tuple(np.round(g @ np.array(r, dtype=float), 6)) for g in ops}


def transform(full, ops):
    """J of the four shells (mRy) from K(q) on the full mesh."""
    out = {}
    for name, r in SHELLS.items():
        star = star_of(r, ops)
        kr = np.mean([np.mean([k * np.cos(2 * np.pi * np.dot(q, R)) for R in star]) for q, k in full])
        out[name] = -0.5 * kr * 1000.0
    return out


def main():
    folder, ndiv = pathlib.Path(sys.argv[1]), int(sys.argv[2])
    files = sorted(folder.glob("jey[0-9]*"), key=lambda p: int(p.name[3:]))
    irr = [read_jey(p) for p in files]
    ops = cubic_operations()
    b = np.array([[0, 1, 1], [1, 0, 1], [1, 1, 0]], dtype=float)
    full, owner = [], []
    for n in itertools.product(range(ndiv), repeat=3):
        q = np.array(n, dtype=float) @ b / ndiv
        match = [k for k, (qi, _) in enumerate(irr) if any(is_reciprocal_vector(g @ qi - q) for g in ops)]
        if not match:
            sys.exit(f"mesh point {q} has no irreducible point in the files")
        full.append((q, irr[match[0]][1]))
        owner.append(match[0])
    print(f"{len(irr)} irreducible points, {len(full)} mesh points")
    # The transform itself: a K(q) made of the paper's first four shells on
    # the same irreducible points must give them back.
    def model(q):
        return sum(-2e-3 * PAPER[name] * sum(np.cos(2 * np.pi * np.dot(q, R)) for R in star_of(r, ops))
                   for name, r in SHELLS.items())
    back = transform([(q, model(irr[o][0])) for (q, _), o in zip(full, owner)], ops)
    # (the files hold q to seven digits)
    if any(abs(back[name] - PAPER[name]) > 1e-5 for name in PAPER):
        sys.exit(f"the transform does not give the model's shells back: {back}")
    k0 = irr[0][1]
    bad = False
    rule = sum_rule(folder)
    if rule is None:
        print(f"K(q=0) = {k0:.6f} Ry (no fe.pot and fe.scf in the folder: the sum rule is not checked)")
    else:
        dev = (k0 - rule[0]) / abs(rule[0])
        print(f"K(q=0) = {k0:.6f} Ry   sum rule int B m = {rule[0]:.6f} Ry (moment {rule[1]:.4f})   {100 * dev:+6.1f} %")
        bad = abs(dev) > 0.05
    k00 = np.mean([k for _, k in full])
    print(f"J0 = sum of J over all other sites = -(K(0) - <K>) / 2 = {-0.5 * (k0 - k00) * 1000:.3f} mRy")
    result = transform(full, ops)
    for name, j in result.items():
        ref = PAPER[name]
        dev = (j - ref) / abs(ref)
        checked = name in ("J1", "J2")
        print(f"{name} = {j:8.3f} mRy   Pajda et al. {ref:7.3f} mRy   {100 * dev:+6.1f} %" + ("" if checked else "  (not checked)"))
        if checked and abs(dev) > 0.15:
            bad = True
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
