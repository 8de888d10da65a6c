#!/usr/bin/env python3
"""Reads a REWFILE (or IMWFILE) with numpy, independently of the workbench's
reader, and prints the nine arrays the data pass forms with every
representation and every spin summed: per point the frequency, then Im and Re
of Gff, Gcc, Del and Sig, one point per line.

The data section follows the line holding "<section=data" (any case): a record
nrep nspin nlast first last [band width], a record of the degeneracies
lrep(1..nrep), then per point the frequency and, spin by spin and inside each
spin level by level, Re and Im of Gff, Gcc, Del and Sig (the values of a
point may run over several lines).  Each (level, spin) counts lrep(level)
times and each spin once: Gff and Gcc are that weighted sum, Del and Sig
(one orbital's quantities) the weighted mean, the value per state.
"""
import sys

import numpy as np


def main(path):
    with open(path) as f:
        lines = f.read().splitlines()
    start = next(i for i, l in enumerate(lines[:100]) if "<section=data" in l.lower())
    header = lines[start + 1].split()
    nrep, nspin, nlast = int(header[0]), int(header[1]), int(header[2])
    lrep = np.array([int(x) for x in lines[start + 2].split()], dtype=float)
    assert lrep.size == nrep
    values = np.array(" ".join(lines[start + 3:]).replace("D", "E").split(), dtype=float)
    width = 1 + 8 * nrep * nspin
    points = nlast + 1
    table = values[: points * width].reshape(points, width)
    functions = table[:, 1:].reshape(points, nspin, nrep, 8)
    sums = np.einsum("psrk,r->pk", functions, lrep)
    states = nspin * lrep.sum()
    sums[:, 4:] /= states
    # Re before Im in the file, Im before Re in the arrays.
    order = [1, 0, 3, 2, 5, 4, 7, 6]
    out = np.column_stack([table[:, 0], sums[:, order]])
    for row in out:
        print(" ".join(repr(float(x)) for x in row))


if __name__ == "__main__":
    main(sys.argv[1])
