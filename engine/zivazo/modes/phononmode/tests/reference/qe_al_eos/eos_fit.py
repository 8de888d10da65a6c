#!/usr/bin/python3
# Birch-Murnaghan fit of files of lines "a(bohr) E(Ry) ..." ('#' comments).
# Usage: eos_fit.py FILE... [--at 7.65] [--range AMIN AMAX]
import argparse, os, sys
import numpy as np
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import birch_murnaghan  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("files", nargs="+")
ap.add_argument("--at", type=float, default=7.65)
ap.add_argument("--range", nargs=2, type=float, default=None)
args = ap.parse_args()
for f in args.files:
    d = np.loadtxt(f, comments="#", usecols=(0, 1), ndmin=2)
    if args.range:
        d = d[(d[:, 0] >= args.range[0] - 1e-9) & (d[:, 0] <= args.range[1] + 1e-9)]
    print(os.path.basename(f) + ": " + birch_murnaghan.describe(birch_murnaghan.fit(d[:, 0], d[:, 1], args.at)))
