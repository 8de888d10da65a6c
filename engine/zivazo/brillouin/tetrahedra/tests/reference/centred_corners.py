#!/usr/bin/python3
"""Exact resolvent weights of tetrahedra with a corner on the centre of its
group of close corners, to the last bit (the group's mean of binary numbers
is exact), so that its offset from the centre is zero: all four corners in
one group, and three close corners beside a distant one.  Real corners, as
the band part of the k-sum has them.

The weights are the confluent divided differences of close_corners.py at 80
digits.  Writes centred_corners_reference.h (corner weights, not blocks).
"""

from near_corners import write_reference

A = 2.0 ** -15
# name, corners, z, the corners of the group and the one on its centre
CASES = [
    ("one group, corner 1 on its centre", [0.25, 0.25 + A, 0.25 - 2.0 ** -10, 0.25 + 2.0 ** -10 - A], 0.25 + 0.05j,
     [0, 1, 2, 3], 0),
    ("three close corners centred on corner 2, one apart", [0.25 + A, 0.25, 0.25 - A, 0.26], 0.255 + 0.01j,
     [0, 1, 2], 1),
]


def main():
    for _, e, _, group, centred in CASES:
        # the group's mean in double precision is the centred corner itself
        total = 0.0
        for i in group:
            total += e[i]
        assert total / len(group) == e[centred]
    write_reference("centred_corners_reference.h", "centred_corners.py", "CentredCornersReference",
                    [(name, e, z) for name, e, z, _, _ in CASES])

if __name__ == "__main__":
    main()
