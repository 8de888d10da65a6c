#!/bin/bash
# The frozen phonon at X of fcc copper under a constraining potential of
# +0.3 Ry on its d shell (lda+c, bench/phonon_fold_al/cu-c.hub), for
# CopperUnderAConstrainingPotentialAtXIsTheFrozenPhononOfItsForces in
# zivazo_run_test.cpp: the two-atom cell of bench/phonon_fold_al with the
# atoms moved oppositely along z by u = 0.005 and 0.01 a (Smt 2.3, the f
# tail, k-mesh 8 8 4, nfft 24 24 48, epsrho 1e-8), frcpul = full.  Prints
# the total energies with the constraint's energy E{ext} = Tr(Vc n), D from
# the total energies, from the total energies with E{ext} added back, and
# from the QIR 1 forces (the test's figure: their limit u -> 0).
# Usage: constrained_cu_frozen.sh <staged zivazo>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)"
exec /usr/bin/python3 "$here/bench/phonon_fold_al/frozen_cu_energy" --zivazo "$(realpath "$1")" --mesh 8 \
    --hub "$here/bench/phonon_fold_al/cu-c.hub" --forces
