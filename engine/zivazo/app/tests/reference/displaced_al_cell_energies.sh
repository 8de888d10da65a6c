#!/bin/bash
# Prints the converged total energies of the two-atom tetragonal cell of fcc
# aluminium (translations (1/2,1/2,0), (1/2,-1/2,0), (0,0,1) a) with the
# atoms at (0, 0, u) and (1/2, 0, 1/2 - u), the zone-boundary (X) pattern
# along z, for the u of the arguments (default 0.005 0.015), for the
# finite-difference check of the forces in force_run_test.cpp.
# Usage: displaced_al_cell_energies.sh <staged zivazo> [u ...]
set -euo pipefail
zivazo=$(realpath "$1"); shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)"
atoms="$(dirname "$zivazo")/../share/sorvane/Nuvrel"
for u in ${@:-0.005 0.015}; do
  work=$(mktemp -d)
  sed -e 's/natom = 1/natom = 2/' -e 's/is(:) = 1/is(:) = 1 1/' \
      -e 's/ndiv(:) = 16 16 16/ndiv(:) = 8 8 6/' -e 's/nfft(:) = 24 24 24/nfft(:) = 18 18 24/' \
      -e 's/smts = ?/smts = 2.5/' -e 's/lmaxv = 6/lmaxv = 4/' -e 's/lmaxt = 6/lmaxt = 4/' \
      "$here/examples/al/al.ini" > "$work/al.ini"
  /usr/bin/python3 - "$here/examples/al/al.str" "$work/al.str" "$u" <<'PY'
import sys
s = open(sys.argv[1]).read()
u = sys.argv[3]
v = repr(round(0.5 - float(u), 12))
for a, b in [("natom=1 ", "natom=2 "),
             ("  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1/2, 1/2, 0\n  1/2, -1/2, 0\n  0, 0, 1"),
             (" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0",
              " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, " + u + "\n  1/2, 0, " + v)]:
    assert a in s
    s = s.replace(a, b)
open(sys.argv[2], "w").write(s)
PY
  printf 'al\nini+str+scs\ncon+scf\n' > "$work/al.ctr"
  ln -s "$atoms" "$work/atoms"
  (cd "$work" && "$zivazo" "$work|$work/|$work/atoms/|al.ctr|al.log|al.abr" > "$work/al.out")
  grep -q 'Charge density convergence reached' "$work/al.out"
  energy=$(grep 'TOTAL ENERGY    =' "$work/al.out" | tail -1 | sed 's/.*= *\([^ ]*\) *\*/\1/')
  echo "energy.u$u $energy"
  rm -rf "$work"
done
