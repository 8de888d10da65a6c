#!/usr/bin/python3
"""numpy's linalg.eig on the matrix bench/model_stream wrote (complex,
column-major, 1024 x 1024): the time and the lowest eigenvalue, to set
beside the engine's boson step."""
import sys
import time

import numpy as np
import os
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchcheck  # noqa: E402

# It reads only the files named on its command line.
if benchcheck.check_requested():
    benchcheck.require([], True)

n = 1024
a = np.fromfile(sys.argv[1], dtype=np.complex128).reshape((n, n), order="F")
t0 = time.perf_counter()
w, v = np.linalg.eig(a)
t = time.perf_counter() - t0
print("numpy linalg.eig, %d: %.3f s (lowest %.6f)" % (n, t, np.sort(w.real)[0]))
