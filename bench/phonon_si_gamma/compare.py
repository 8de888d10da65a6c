#!/usr/bin/python3
"""Rows of D(1,1) zz (Ry/bohr^2): central differences of the band mode's
force contributions of atom 1 (listings of the cells moved by +u and -u)
beside the dynmat listing's rows.  usage: compare.py PLUS MINUS DYNMAT U_BOHR"""
import re
import sys
import os
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchcheck  # noqa: E402

# It reads only the files named on its command line.
if benchcheck.check_requested():
    benchcheck.require([], True)

num = re.compile(r"[-+]?\d\.\d+E[-+]\d\d")


def force_rows(path):
    text = open(path).read()
    block = text[text.rfind("DIFFERENT CONTRIBUTIONS TO DERIVATIVES"):]
    block = block[:block.find("Position", block.find("Position") + 10)]  # atom 1 only
    rows = {}
    for line in block.split("\n"):
        m = re.match(r"\s*\*\s*(.+?)\s*deriv:.*Fz=\s*(\S+)", line)
        if m and m.group(1) not in rows:
            rows[m.group(1)] = float(m.group(2))
    return rows


def dynmat_rows(path):
    text = open(path).read()
    i = text.rfind("DIFFERENT CONTRIBUTIONS TO THE DYNAMICAL MATRIX")
    lines = text[i:text.find("Elements: atom # 1", text.find("Elements: atom # 1", i) + 10)].split("\n")
    rows = []
    for j, line in enumerate(lines):
        if ":" in line and "Elements" not in line and "Q-vector" not in line and "Panel" not in line:
            r = [num.findall(lines[j + k]) for k in (1, 2, 3)]
            if all(len(x) == 6 for x in r):
                rows.append((line.split(":")[0].strip(), float(r[2][4])))
    return rows


plus, minus, u = force_rows(sys.argv[1]), force_rows(sys.argv[2]), float(sys.argv[4])
print("frozen phonon (d deriv / du):")
for name in plus:
    if name in minus:
        print("  %-12s %9.4f" % (name, (plus[name] - minus[name]) / (2 * u)))
print("response (dynmat):")
for name, v in dynmat_rows(sys.argv[3]):
    if "integral" not in name:
        print("  %-36s %9.4f" % (name, v))
