#!/usr/bin/env python3
"""Writes the default LMTO data files "lmt.<symbol>" of every element.

Usage: make_lmt.py <atomic-data directory>

Each file has the layout of one INIFILE sort section: the sort keys name,
amas and lmaxb; a semicore subsection; the default valence basis of the first
tail energy (l = 0..4); and the atomic configuration of the element's ground
state in a "<subsection=conf" block, one level per record (columns 1-9 hold a
label the engine ignores; then n, l, kappa, an unused integer, occupation and
energy in Rydberg).

The configurations follow the Madelung filling order with the known
ground-state exceptions listed below.  Level energies are screened-hydrogen
estimates from Slater's screening rules, E = -(Z_eff / n*)^2 Ry; they are only
starting values (the engine's core search refines them), so where the
estimate would put a deep-core level above a band level, or a semicore level
above a valence level, the deeper level is moved just below, keeping the
order the engine expects: E(deep core) < E(semicore) < E(valence).
"""

import os
import sys

SYMBOLS = [
    "e", "h", "he", "li", "be", "b", "c", "n", "o", "f", "ne", "na", "mg", "al", "si", "p", "s", "cl",
    "ar", "k", "ca", "sc", "ti", "v", "cr", "mn", "fe", "co", "ni", "cu", "zn", "ga", "ge", "as", "se",
    "br", "kr", "rb", "sr", "y", "zr", "nb", "mo", "tc", "ru", "rh", "pd", "ag", "cd", "in", "sn", "sb",
    "te", "i", "xe", "cs", "ba", "la", "ce", "pr", "nd", "pm", "sm", "eu", "gd", "tb", "dy", "ho", "er",
    "tm", "yb", "lu", "hf", "ta", "w", "re", "os", "ir", "pt", "au", "hg", "tl", "pb", "bi", "po", "at",
    "rn", "fr", "ra", "ac", "th", "pa", "u", "np", "pu", "am", "cm", "bk", "cf", "es", "fm", "md", "no",
    "lw",
]

# Standard atomic weights; for elements without stable isotopes the mass
# number of the longest-lived isotope.
MASSES = [
    0.0, 1.008, 4.0026, 6.94, 9.0122, 10.81, 12.011, 14.007, 15.999, 18.998, 20.180, 22.990, 24.305,
    26.982, 28.085, 30.974, 32.06, 35.45, 39.948, 39.098, 40.078, 44.956, 47.867, 50.942, 51.996,
    54.938, 55.845, 58.933, 58.693, 63.546, 65.38, 69.723, 72.630, 74.922, 78.971, 79.904, 83.798,
    85.468, 87.62, 88.906, 91.224, 92.906, 95.95, 98.0, 101.07, 102.91, 106.42, 107.87, 112.41,
    114.82, 118.71, 121.76, 127.60, 126.90, 131.29, 132.91, 137.33, 138.91, 140.12, 140.91, 144.24,
    145.0, 150.36, 151.96, 157.25, 158.93, 162.50, 164.93, 167.26, 168.93, 173.05, 174.97, 178.49,
    180.95, 183.84, 186.21, 190.23, 192.22, 195.08, 196.97, 200.59, 204.38, 207.2, 208.98, 209.0,
    210.0, 222.0, 223.0, 226.0, 227.0, 232.04, 231.04, 238.03, 237.0, 244.0, 243.0, 247.0, 247.0,
    251.0, 252.0, 257.0, 258.0, 259.0, 262.0,
]

MADELUNG = [(1, 0), (2, 0), (2, 1), (3, 0), (3, 1), (4, 0), (3, 2), (4, 1), (5, 0), (4, 2), (5, 1),
            (6, 0), (4, 3), (5, 2), (6, 1), (7, 0), (5, 3), (6, 2), (7, 1)]

# Ground states that differ from the Madelung filling: the occupations to set.
EXCEPTIONS = {
    24: {(3, 2): 5, (4, 0): 1},
    29: {(3, 2): 10, (4, 0): 1},
    41: {(4, 2): 4, (5, 0): 1},
    42: {(4, 2): 5, (5, 0): 1},
    44: {(4, 2): 7, (5, 0): 1},
    45: {(4, 2): 8, (5, 0): 1},
    46: {(4, 2): 10, (5, 0): 0},
    47: {(4, 2): 10, (5, 0): 1},
    57: {(4, 3): 0, (5, 2): 1},
    58: {(4, 3): 1, (5, 2): 1},
    64: {(4, 3): 7, (5, 2): 1},
    78: {(5, 2): 9, (6, 0): 1},
    79: {(5, 2): 10, (6, 0): 1},
    89: {(5, 3): 0, (6, 2): 1},
    90: {(5, 3): 0, (6, 2): 2},
    91: {(5, 3): 2, (6, 2): 1},
    92: {(5, 3): 3, (6, 2): 1},
    93: {(5, 3): 4, (6, 2): 1},
    96: {(5, 3): 7, (6, 2): 1},
    103: {(6, 2): 0, (7, 1): 1},
}

SEMICORE_P = {19, 20, 37, 38, 55, 56, 87, 88}  # (n-1)p of the heavier alkali and alkaline-earth metals
ACTINIDES = range(89, 104)                     # 5f in the valence basis
LETTERS = "spdfg"
N_STAR = {1: 1.0, 2: 2.0, 3: 3.0, 4: 3.7, 5: 4.0, 6: 4.2, 7: 4.2}


def configuration(z):
    occ = {}
    left = z
    for n, l in MADELUNG:
        if left == 0:
            break
        take = min(left, 2 * (2 * l + 1))
        occ[(n, l)] = take
        left -= take
    for shell, value in EXCEPTIONS.get(z, {}).items():
        occ[shell] = value
    occ = {s: o for s, o in occ.items() if o > 0}
    assert sum(occ.values()) == z, z
    return occ


def slater_group(n, l):
    """Index of Slater's group: [1s][2sp][3sp][3d][4sp][4d][4f][5sp][5d][5f][6sp][6d][7sp]."""
    order = [(1, "sp"), (2, "sp"), (3, "sp"), (3, "d"), (4, "sp"), (4, "d"), (4, "f"), (5, "sp"),
             (5, "d"), (5, "f"), (6, "sp"), (6, "d"), (7, "sp")]
    key = (n, "sp" if l <= 1 else LETTERS[l])
    return order.index(key)


def slater_energy(z, occ, n, l):
    group = slater_group(n, l)
    shielding = 0.0
    for (n2, l2), o in occ.items():
        g2 = slater_group(n2, l2)
        count = o - (1 if (n2, l2) == (n, l) else 0)
        if g2 == group:
            shielding += count * (0.30 if n == 1 else 0.35)
        elif g2 < group:
            if l <= 1 and n2 == n - 1:
                shielding += count * 0.85
            else:
                shielding += count * 1.00
    z_eff = max(z - shielding, 0.5)
    return -(z_eff / N_STAR[n]) ** 2


def basis(z):
    """Main quantum numbers (l = 0..4), basis flags and lmaxb of the default basis."""
    period = next(p for p, last in enumerate([0, 2, 10, 18, 36, 54, 86, 118]) if z <= last) if z > 0 else 1
    ns = period
    mqn = [ns, max(ns, 2), ns - 1 if ns >= 4 else 3, ns - 2 if ns >= 6 else 4, 5]
    if z in ACTINIDES:
        return mqn, [1, 1, 1, 1, 0], 3
    return mqn, [1, 1, 1, 0, 0], 2


def levels(z):
    occ = configuration(z)
    mqn, bas, lmaxb = basis(z)
    energies = {shell: slater_energy(z, occ, *shell) for shell in occ}
    valence = {(mqn[l], l) for l in range(lmaxb + 1) if bas[l] == 1}
    period = mqn[0]
    semicore = {(period - 1, 1)} if z in SEMICORE_P else set()
    cls = {s: (3 if s in valence else 2 if s in semicore else 1) for s in occ}
    # Keep E(deep core) < E(semicore) < E(valence).
    for deeper in (2, 1):
        shallower = [energies[s] for s in occ if cls[s] > deeper]
        if not shallower:
            continue
        ceiling = min(shallower) - 0.5
        for s in occ:
            if cls[s] == deeper and energies[s] > ceiling:
                energies[s] = ceiling
    return occ, energies, mqn, bas, lmaxb, sorted(semicore & set(occ))


def file_text(z):
    occ, energies, mqn, bas, lmaxb, semicore = levels(z)
    symbol = SYMBOLS[z]
    name = "E" if z == 0 else symbol.capitalize()
    out = [f"! Default LMTO data of {name} (Z = {z}): written by data/atomic/make_lmt.py",
           "<section=sort>",
           f"name = {name}",
           f"amas = {MASSES[z]:.4f}",
           f"lmaxb = {lmaxb}",
           "<subsection=semi>",
           f"nsem = {len(semicore)}"]
    for n, l in semicore:
        out.append(f"lsem = {n}{LETTERS[l]}")
        out.append(f"esem = ({energies[(n, l)]:.5f},0.00000)")
    top_s = energies.get((mqn[0], 0), -0.2)
    enu = [energies.get((mqn[l], l), top_s) for l in range(5)]
    out += ["<subsection=lmto>",
            "mqn(:) = " + " ".join(str(v) for v in mqn),
            "bas(:) = " + " ".join(str(v) for v in bas),
            "mnu(:) = 1 1 1 1 1",
            "enu(:) = " + " ".join(f"{v:.5f}" for v in enu),
            "dnu(:) = " + " ".join(f"{-(l + 1):.1f}" for l in range(5)),
            "<subsection=conf>",
            "level     n  l  k  i  occupation  energy(Ry)"]
    for n, l in sorted(occ, key=lambda s: energies[s]):
        label = f"{n}{LETTERS[l]}"
        out.append(f"{label:<9} {n:2d} {l:2d} {-(l + 1):2d}  0  {occ[(n, l)]:10.5f}  {energies[(n, l)]:14.5f}")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_lmt.py <atomic-data directory>")
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    for z, symbol in enumerate(SYMBOLS):
        path = os.path.join(target, "lmt." + symbol)
        text = file_text(z)
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
