#!/usr/bin/python3
"""Inverse and 1-norm reciprocal condition of the fixed matrices of linpack_test.cpp (numpy)."""
import numpy as np

rng = np.random.default_rng(20261229)
for n in (1, 3, 5):
    A = rng.uniform(-1.0, 1.0, (n, n))
    inv = np.linalg.inv(A)
    rc = 1.0 / (np.linalg.norm(A, 1) * np.linalg.norm(inv, 1))
    print(f"n = {n}  det = {np.linalg.det(A):.15e}  rcond = {rc:.15e}")
    print("A (column-major):", ", ".join(f"{x:.15f}" for x in A.flatten(order="F")))
    print("inv (column-major):", ", ".join(f"{x:.15e}" for x in inv.flatten(order="F")))
