#!/usr/bin/python3
# The Methfessel-Paxton free energy of a finished elk-lapw cell, in Ry.
#
# With stype 1 (Methfessel-Paxton, first order) elk's INFO.OUT "total energy"
# is the plain Kohn-Sham energy of the smeared occupancies (kinetic + Coulomb
# + exchange-correlation; no entropic line is printed for this smearing), but
# the functional the self-consistent occupancies make stationary, and whose
# derivative the forces are, is the free energy F = E - sigma S with the
# order-1 entropy per state
#     -sigma S = sigma (2 x^2 - 1) exp(-x^2) / (4 sqrt(pi)),  x = (e_F - e) / sigma,
# summed with the k-point weights and the occupancy of a full state.  The
# occupancies f = erfc(-x) / 2 + x exp(-x^2) / (2 sqrt(pi)) are recomputed
# from EIGVAL.OUT's eigenvalues as a check of the convention (their largest
# difference from elk's own is printed to stderr).
# Usage: mp_free_energy.py CELL_DIR   -> "E F -sigmaS" (Ry)
import math
import os
import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchcheck  # noqa: E402

# It reads only the cell folder named on its command line.
if benchcheck.check_requested():
    benchcheck.require([], True)
if len(sys.argv) != 2:
    sys.exit("usage: mp_free_energy.py CELL_DIR")
cell = sys.argv[1]


def read(name):
    return open(os.path.join(cell, name)).read().splitlines()


sigma = None
lines = read("elk.in")
for i, l in enumerate(lines):
    if l.strip() == "swidth":
        sigma = float(lines[i + 1].split()[0])
    if l.strip() == "stype" and int(lines[i + 1].split()[0]) != 1:
        sys.exit("mp_free_energy.py: %s/elk.in: stype %s, not 1 (Methfessel-Paxton)" % (cell, lines[i + 1].strip()))
if sigma is None:
    sys.exit("mp_free_energy.py: %s/elk.in: no swidth" % cell)
energy = [float(l.split()[-1]) for l in read("INFO.OUT") if l.strip().startswith("total energy")][-1]
fermi = float(read("EFERMI.OUT")[0].split()[0])
weights = [float(l.split()[4]) for l in read("KPOINTS.OUT")[1:] if l.strip()]
occmax = 2.0  # spin-unpolarised, no spin-orbit coupling
ts, worst, total = 0.0, 0.0, 0.0
k = -1
for l in read("EIGVAL.OUT")[2:]:
    w = l.split()
    if "k-point" in l:
        k += 1
        continue
    if len(w) != 3 or not w[0].isdigit():
        continue
    e, occ = float(w[1]), float(w[2])
    x = (fermi - e) / sigma
    g = math.exp(-x * x) if abs(x) < 30 else 0.0
    f = 0.5 * math.erfc(-x) + x * g / (2 * math.sqrt(math.pi))
    worst = max(worst, abs(occmax * f - occ))
    total += weights[k] * occ
    ts += weights[k] * occmax * sigma * (2 * x * x - 1) * g / (4 * math.sqrt(math.pi))
if k + 1 != len(weights):
    sys.exit("mp_free_energy.py: %s: %d k-points in EIGVAL.OUT, %d in KPOINTS.OUT" % (cell, k + 1, len(weights)))
print("mp_free_energy.py: %s: occupancies within %.1e of elk's, %.6f electrons" % (cell, worst, total),
      file=sys.stderr)
print("%.10f %.10f %.10f" % (2 * energy, 2 * (energy + ts), 2 * ts))
