#!/bin/sh
# All-electron equation of state of fcc Cu (Debian elk-lapw 8.4.30, its
# species file Cu.in with the muffin-tin radius set to 2.1 bohr, so that
# the spheres stay apart down to a = 6.5 bohr and keep one radius; LDA of
# Perdew and Wang, xctype 3): one ground state per lattice constant,
# Methfessel-Paxton smearing 0.005 Ha.  Prints "a E" (bohr, Ha); fit with
# bm_fit.py --hartree.
# Usage: run_elk_eos.sh K RGKMAX a1 a2 ...  [> table]
# (scratch in a temporary folder, one process, one thread).
set -e
k=$1; rgk=$2; shift 2
work=$(mktemp -d)
sed 's/  2.4000   42.9740/  2.1000   42.9740/' /usr/share/elk-lapw/species/Cu.in > "$work"/Cu.in
grep -q '  2.1000   42.9740' "$work"/Cu.in
export OMP_NUM_THREADS=1
for a in "$@"; do
    d="$work/a$a"
    mkdir -p "$d" && cd "$d"
    cat > elk.in <<EOT
tasks
  0

xctype
  3

avec
  0.0 0.5 0.5
  0.5 0.0 0.5
  0.5 0.5 0.0

scale
  $a

sppath
  '../'

atoms
  1
  'Cu.in'
  1
  0.0 0.0 0.0 0.0 0.0 0.0

ngridk
  $k $k $k

stype
  1

swidth
  0.005

rgkmax
  $rgk

epsengy
  1.0e-7
EOT
    elk-lapw > elk.log 2>&1
    echo "$a $(tail -1 TOTENERGY.OUT | awk '{print $1}')"
    cd "$work" && rm -rf "$d"
done
cd / && rm -rf "$work"
