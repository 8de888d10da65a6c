#!/usr/bin/python3
# Irreducible points of Gamma-centred k-meshes of the cubic examples, from
# spglib's own reduction (apt-get install python3-spglib): the numbers the
# band-mode set-up test expects from the k-mesh step.
import numpy as np
import spglib

fcc = ([[0, .5, .5], [.5, 0, .5], [.5, .5, 0]], [[0, 0, 0]], [29])
bcc = ([[-.5, .5, .5], [.5, -.5, .5], [.5, .5, -.5]], [[0, 0, 0]], [26])
for name, cell, n in [("fcc", fcc, 4), ("fcc", fcc, 16), ("bcc", bcc, 20), ("bcc", bcc, 4)]:
    mapping, _ = spglib.get_ir_reciprocal_mesh([n] * 3, cell, is_shift=[0, 0, 0])
    print(name, n, len(np.unique(mapping)))
# fcc 4 8
# fcc 16 145
# bcc 20 256
# bcc 4 8
