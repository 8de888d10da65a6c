#!/usr/bin/python3
"""Space-group operations of the test crystals, for space_group_test.cpp.

Prints, per crystal, the operations x' = W x + w in fractional coordinates
of the cell given (W integer, w reduced into [0, 1) and written in
twelfths), sorted, as C++ initialisers.  Run with Debian's python3-spglib.
"""
import math
import spglib

c_hcp = math.sqrt(8.0 / 3.0)
crystals = {
    "fcc": ([[0, .5, .5], [.5, 0, .5], [.5, .5, 0]], [[0, 0, 0]], [1]),
    "bcc": ([[-.5, .5, .5], [.5, -.5, .5], [.5, .5, -.5]], [[0, 0, 0]], [1]),
    "hcp": ([[1, 0, 0], [-.5, math.sqrt(3) / 2, 0], [0, 0, c_hcp]],
            [[1 / 3, 2 / 3, .25], [2 / 3, 1 / 3, .75]], [1, 1]),
}
for name, cell in crystals.items():
    sym = spglib.get_symmetry(cell, symprec=1e-5)
    ops = []
    for W, w in zip(sym["rotations"], sym["translations"]):
        t = [round(12 * (x % 1.0)) % 12 for x in w]
        ops.append(tuple(int(v) for v in W.flatten()) + tuple(t))
    ops.sort()
    print(f"// {name}: {len(ops)} operations")
    print(f"const std::vector<Op> {name.upper()}_OPS = {{")
    for o in ops:
        print("    {{" + ", ".join(map(str, o[:9])) + "}, {" + ", ".join(map(str, o[9:])) + "}},")
    print("};")
