#!/bin/bash
# The frozen phonon at X of fcc copper with U = 4 eV on its d shell (lda+u,
# bench/phonon_fold_al/cu-u.hub) and the shell projected on the radial
# function phi alone (locpro = phis), for
# CopperWithLdaUProjectedOnPhiIsTheFrozenPhononOfItsForces in
# zivazo_run_test.cpp: the two-atom cell of bench/phonon_fold_al with the
# atoms moved oppositely along z by u = 0.005 and 0.01 a (Smt 2.3, the f
# tail, k-mesh 16 16 8, nfft 24 24 48, epsrho 1e-8), frcpul = full.  Prints
# D from the total energies and from the QIR 1 forces (the test's figure:
# their limit u -> 0).
# Usage: ldau_phis_cu_frozen.sh <staged zivazo>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)"
exec /usr/bin/python3 "$here/bench/phonon_fold_al/frozen_cu_energy" --zivazo "$(realpath "$1")" --mesh 16 \
    --hub "$here/bench/phonon_fold_al/cu-u.hub" --forces --ini "frcpul = none" $'frcpul = none\nlocpro = phis'
