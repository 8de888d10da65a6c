#!/usr/bin/python3
"""Reference numbers of the older engine's two example runs, independent of
the engine: the space-group order and the irreducible points of the k-mesh
(spglib), and the touching sphere radius of one atom in an fcc cell.

Output (kept in devuzu6_example_test.cpp):
  cu  fcc  order 48  mesh 16  irreducible 145
  fe  bcc  order 48  mesh 20  irreducible 256
  cu  touching radius a/(2 sqrt 2) = 2.411941
  cu8 order 384 (48 rotations times the 8 translations of the doubled cell)
  cu8 stored plane waves inside the new sphere: 531 (530 besides G = 0)
  8 x 8 x 8 meshes (order, irreducible points):
  sc 48 35, sc with a centre atom of the same sort 96 35, diamond 48 29,
  hcp (c/a 1.633) 24 50
"""
import math

import numpy as np
import spglib

cells = {
    "cu": ("fcc", [[0, .5, .5], [.5, 0, .5], [.5, .5, 0]], 16),
    "fe": ("bcc", [[-.5, .5, .5], [.5, -.5, .5], [.5, .5, -.5]], 20),
}
for name, (kind, lattice, mesh) in cells.items():
    cell = (np.array(lattice, float), np.zeros((1, 3)), [1])
    order = len(spglib.get_symmetry(cell)["rotations"])
    mapping, _ = spglib.get_ir_reciprocal_mesh([mesh] * 3, cell, is_shift=[0, 0, 0])
    print(f"{name}  {kind}  order {order}  mesh {mesh}  irreducible {len(np.unique(mapping))}")
print(f"cu  touching radius a/(2 sqrt 2) = {6.822 / (2 * math.sqrt(2)):.6f}")

# The doubled cell: the same 48 rotations with each of the 8 lattice
# translations of the one-atom cell.
a = np.array(cells["cu"][1], float)
cell8 = (2 * a, np.array([[i, j, k] for i in (0, .5) for j in (0, .5) for k in (0, .5)]), [1] * 8)
print(f"cu8 order {len(spglib.get_symmetry(cell8)['rotations'])}")
# The one-atom plane waves (reciprocal lattice bcc, units 2 pi/a) inside the
# doubled cell's sphere, radius 4.5 sqrt 3 (|G|^2 = 60.75, as the run prints).
b = np.array([[-1, 1, 1], [1, -1, 1], [1, 1, -1]], float)
inside = sum(1 for i in range(-12, 13) for j in range(-12, 13) for k in range(-12, 13)
             if np.sum((i * b[0] + j * b[1] + k * b[2]) ** 2) <= 60.75 + 1e-9)
print(f"cu8 stored plane waves inside the new sphere: {inside} ({inside - 1} besides G = 0)")

# The structures of Devuzu6SetupRuns (copper in every site), 8 x 8 x 8 meshes.
c = 1.633
table = {
    "sc": ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 0, 0]]),
    "sc+centre": ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 0, 0], [.5, .5, .5]]),
    "diamond": ([[0, .5, .5], [.5, 0, .5], [.5, .5, 0]], [[0, 0, 0], [.25, .25, .25]]),
    "hcp": ([[1, 0, 0], [-.5, math.sqrt(3) / 2, 0], [0, 0, c]], [[0, 0, 0], [2 / 3, 1 / 3, .5]]),
}
for name, (lattice, positions) in table.items():
    cell = (np.array(lattice, float), np.array(positions, float), [1] * len(positions))
    order = len(spglib.get_symmetry(cell)["rotations"])
    mapping, _ = spglib.get_ir_reciprocal_mesh([8, 8, 8], cell, is_shift=[0, 0, 0])
    print(f"{name} {order} {len(np.unique(mapping))}")
