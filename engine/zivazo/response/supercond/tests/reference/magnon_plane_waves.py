#!/usr/bin/python3
# The perturbation plane waves q + G of an fcc crystal (edge a, vectors in
# units of 2 pi / a), enumerated independently of the engine: spglib gives
# the point group of the fcc cell, numpy the reciprocal lattice.  For each
# (q, ptbmax) it prints the number of q + G inside the cutoff (the radius of
# star ptbmax - 1 of the non-zero G, |q| for ptbmax 1 or past the last star,
# plus 1e-10) and the
# degeneracy of each (its distinct images under the operations R with
# R q = q, acting on G alone), sorted.  The table of
# magnon_perturbations_test.cpp holds these numbers.
import itertools

import numpy as np
import spglib

A = np.array([[0, .5, .5], [.5, 0, .5], [.5, .5, 0]])  # lattice vectors (rows), units of a
B = np.linalg.inv(A).T                                 # reciprocal vectors (rows), units of 2 pi / a

rotations = spglib.get_symmetry((A, [[0, 0, 0]], [13]))["rotations"]
# spglib's rotations act on fractional coordinates; in Cartesian form
# R = A^T W A^-T, and reciprocal vectors turn with the same R.
cart = [A.T @ w @ np.linalg.inv(A.T) for w in rotations]
assert len(cart) == 48

G = [n @ B for n in itertools.product(range(-5, 6), repeat=3)]
G.sort(key=lambda g: (round(float(g @ g), 8)))
radii = sorted({round(float(np.sqrt(g @ g)), 10) for g in G if g @ g > 1e-12})


def key(v):
    return tuple(np.round(v, 8))


def case(q, ptbmax):
    q = np.array(q, float)
    # ptbmax beyond the stars (1000 here, past the engine's list too) keeps |q|
    r = radii[ptbmax - 2] if 2 <= ptbmax < 100 else float(np.sqrt(q @ q))
    members = [g for g in G if np.sqrt((q + g) @ (q + g)) <= r + 1e-10]
    little = [R for R in cart if np.allclose(R @ q, q)]
    inside = {key(g) for g in members}
    degeneracy = []
    for g in members:
        images = {key(R @ g) for R in little}
        assert images <= inside
        degeneracy.append(len(images))
    return len(members), len(little), sorted(degeneracy)


for q, s in [((0, 0, 0), 1), ((0, 0, 0), 2), ((0, 0, 0), 3), ((0, 0, 0.3), 2), ((0.25, 0.25, 0), 3),
             ((0.1, 0.2, 0.3), 3), ((0.5, 0.5, 0.5), 1), ((0, 0, 0.3), 1000)]:
    print(q, s, *case(q, s))
