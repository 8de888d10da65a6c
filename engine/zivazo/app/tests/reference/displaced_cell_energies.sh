#!/bin/bash
# Prints the converged total energies of the two-atom cubic copper cell
# (bcc copper at the fcc example's volume per atom) with the second atom at
# (1/2, 1/2, z) for the z of the arguments (default 0.51 0.53), for the
# finite-difference check of the forces in force_run_test.cpp.  With
# --lsco S: spinor orbitals (nspin = norbs = 2) with the spin-orbit coupling
# scaled by S (displaced_cell_spin_orbit_energies.txt: S = 30).
# Usage: displaced_cell_energies.sh [--lsco S] <staged zivazo> [z ...]
set -euo pipefail
spin=()
if [ "${1:-}" = --lsco ]; then
  spin=(-e 's/nspin = 1/nspin = 2/' -e 's/norbs = 1/norbs = 2/' -e "s/lmaxt = 4/lmaxt = 4\nlsco = $2/" -e 's/niter1 = 30/niter1 = 60/')
  shift 2
fi
zivazo=$(realpath "$1"); shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)"
atoms="$(dirname "$zivazo")/../share/sorvane/Nuvrel"
for z in "${@:-0.51 0.53}"; do
  for zz in $z; do
    work=$(mktemp -d)
    sed -e 's/natom = 1/natom = 2/' -e 's/is(:) = 1/is(:) = 1 1/' -e 's/par0 = 6.822/par0 = 5.4147/' \
        -e 's/ndiv(:) = 16 16 16/ndiv(:) = 6 6 6/' -e 's/nfft(:) = 24 24 24/nfft(:) = 18 18 18/' \
        -e 's/smts = ?/smts = 2.25/' -e 's/lmaxv = 6/lmaxv = 4/' -e 's/lmaxt = 6/lmaxt = 4/' \
        -e 's/epsrho = 1.0e-6/epsrho = 1.0e-5/' "${spin[@]}" \
        "$here/examples/cu/cu.ini" > "$work/cu.ini"
    /usr/bin/python3 - "$here/examples/cu/cu.str" "$work/cu.str" "$zz" <<'PY'
import sys
s = open(sys.argv[1]).read()
for a, b in [("natom=1 ", "natom=2 "),
             ("  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0", "  1, 0, 0\n  0, 1, 0\n  0, 0, 1"),
             (" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0",
              " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0\n  1/2, 1/2, " + sys.argv[3])]:
    assert a in s
    s = s.replace(a, b)
open(sys.argv[2], "w").write(s)
PY
    printf 'cu\nini+str+scs\ncon+scf\n' > "$work/cu.ctr"
    ln -s "$atoms" "$work/atoms"
    (cd "$work" && "$zivazo" "$work|$work/|$work/atoms/|cu.ctr|cu.log|cu.abr" > "$work/cu.out")
    energy=$(grep 'TOTAL ENERGY    =' "$work/cu.out" | tail -1 | sed 's/.*= *\([^ ]*\) *\*/\1/')
    echo "energy.z$zz $energy"
    rm -rf "$work"
  done
done
