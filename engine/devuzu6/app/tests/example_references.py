#!/usr/bin/python3
"""Reference numbers of the older engine's two example runs, independent of
the engine: the space-group order and the irreducible points of the k-mesh
(spglib), and the touching sphere radius of one atom in an fcc cell.

Output (kept in devuzu6_example_test.cpp):
  cu  fcc  order 48  mesh 16  irreducible 145
  fe  bcc  order 48  mesh 20  irreducible 256
  cu  touching radius a/(2 sqrt 2) = 2.411941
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
