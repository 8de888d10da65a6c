#!/usr/bin/python3
"""Inputs of the two-atom Si comparison at Gamma: examples/si with LDA, no
f orbitals in the basis (bas 1 1 1 0), lmaxv = lmaxt = 6, a fixed sphere,
the full step-function (Pulay) mode and the density converged to 1e-10.
usage: make_inputs.py EXAMPLE_DIR OUT_DIR DZ [NDIV]   (DZ: atom 1's z, units of a)"""
import os
import shutil
import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchcheck  # noqa: E402

# It reads only the files named on its command line.
if benchcheck.check_requested():
    benchcheck.require([], True)

example, out, dz = sys.argv[1], sys.argv[2], float(sys.argv[3])
ndiv = sys.argv[4] if len(sys.argv) > 4 else "8"
os.makedirs(out, exist_ok=True)
ini = open(os.path.join(example, "si.ini")).read()
for old, new in [("gga = 96\n", ""), ("bas(:) = 1 1 1 1", "bas(:) = 1 1 1 0"),
                 ("smts = ?", "smts = 2.222\nlmaxv = 6\nlmaxt = 6"),
                 ("epstot = 1.0e-6", "epstot = 1.0e-12\nepsrho = 1.0e-10"),
                 ("niter1 = 30", "niter1 = 80"), ("fulpot = PLW", "fulpot = PLW\nfrcpul = full"),
                 ("ndiv(:) = 8 8 8", "ndiv(:) = %s %s %s" % (ndiv, ndiv, ndiv))]:
    if old not in ini:
        sys.exit("examples/si/si.ini lacks: " + old)
    ini = ini.replace(old, new)
open(os.path.join(out, "si.ini"), "w").write(ini)
st = open(os.path.join(example, "si.str")).read()
atoms = "  0, 0, 0\n  1/4, 1/4, 1/4"
if atoms not in st:
    sys.exit("examples/si/si.str lacks the two atoms")
open(os.path.join(out, "si.str"), "w").write(st.replace(atoms, "  0, 0, %.6f\n  1/4, 1/4, 1/4" % dz))
shutil.copy(os.path.join(example, "si.ctr"), out)
