#!/bin/bash
# Prints the converged total energies of fcc copper as its simple-cubic cell
# of four atoms with the first atom at (0, 0, z), for the z of the arguments
# (default 0.005 0.015, units of a), Gaussian weights (bzint Gaus), ndiv
# 4 4 4, the example's nfft 24 24 24, lmaxv = lmaxt = 4, smts 2.35, for the
# finite-difference check of the
# forces in force_run_test.cpp.
# Usage: displaced_cu4_energies.sh <staged zivazo> [z ...]
set -euo pipefail
zivazo=$(realpath "$1"); shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)"
atoms="$(dirname "$zivazo")/../share/sorvane/Nuvrel"
for z in ${@:-0.005 0.015}; do
  work=$(mktemp -d)
  sed -e 's/natom = 1/natom = 4/' -e 's/is(:) = 1/is(:) = 1 1 1 1/' -e 's/bzint = Ttrs/bzint = Gaus/' \
      -e 's/ndiv(:) = 16 16 16/ndiv(:) = 4 4 4/' -e 's/lmaxv = 6/lmaxv = 4/' -e 's/lmaxt = 6/lmaxt = 4/' \
      -e 's/smts = ?/smts = 2.35/' -e 's/niter1 = 30/niter1 = 60/' \
      "$here/examples/cu/cu.ini" > "$work/cu.ini"
  /usr/bin/python3 - "$here/examples/cu/cu.str" "$work/cu.str" "$z" <<'PY'
import sys
s = open(sys.argv[1]).read()
z = sys.argv[3]
for a, b in [("natom=1 ", "natom=4 "),
             ("  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1, 0, 0\n  0, 1, 0\n  0, 0, 1"),
             (" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0",
              " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, " + z + "\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0")]:
    assert a in s
    s = s.replace(a, b)
open(sys.argv[2], "w").write(s)
PY
  printf 'cu\nini+str+scs\ncon+scf\n' > "$work/cu.ctr"
  ln -s "$atoms" "$work/atoms"
  (cd "$work" && "$zivazo" "$work|$work/|$work/atoms/|cu.ctr|cu.log|cu.abr" > "$work/cu.out")
  grep -q 'Charge density convergence reached' "$work/cu.out"
  energy=$(grep 'TOTAL ENERGY    =' "$work/cu.out" | tail -1 | sed 's/.*= *\([^ ]*\) *\*/\1/')
  echo "energy.z$z $energy"
  rm -rf "$work"
done
