#!/usr/bin/python3
# Irreducible points of Gamma-centred meshes from spglib
# (get_ir_reciprocal_mesh, without time reversal, as the engine's reduction
# adds no -k image beyond the group's own inversion).  Prints, per case, the
# number of irreducible points and the sorted star sizes.
import numpy as np
import spglib

def reduce(lattice, positions, types, n):
    mapping, grid = spglib.get_ir_reciprocal_mesh([n, n, n], (lattice, positions, types),
                                                  is_shift=[0, 0, 0], is_time_reversal=False)
    ir, counts = np.unique(mapping, return_counts=True)
    return len(ir), sorted(counts.tolist())

sc = np.eye(3)
fcc = np.array([[0, .5, .5], [.5, 0, .5], [.5, .5, 0]])
bcc = np.array([[-.5, .5, .5], [.5, -.5, .5], [.5, .5, -.5]])
for name, lat in (("sc", sc), ("fcc", fcc), ("bcc", bcc)):
    for n in (4, 8, 12):
        print(name, n, reduce(lat, [[0, 0, 0]], [1], n)[0])
# Low symmetry: two kinds of atoms on the z axis of a cubic cell (C4v).
count, stars = reduce(sc, [[0, 0, 0], [0, 0, 0.3]], [1, 2], 4)
print("c4v", 4, count, stars)
