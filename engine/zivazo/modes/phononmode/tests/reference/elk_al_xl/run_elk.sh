#!/bin/sh
# Reruns the all-electron phonons of fcc Al at X and L kept in this folder
# (Debian elk-lapw 8.4.30, its species file Al.in, LDA, a = 7.65 bohr).
# Usage: run_elk.sh dfpt|supercell [RADKPT [RGKMAX]] [WORKDIR]
#   dfpt       dfpt.in: ground state and task 205 on the 2 2 2 q-grid
#   supercell  supercell.in: task 200 (displaced supercells of the 2 2 2
#              q-grid), its k-point density radkpt and rgkmax replaced
#              when given
# then task 230 writes the modes at X (1/2, 1/2, 0) and L (1/2, 0, 0)
# (lattice coordinates of the reciprocal cell) to PHONON.OUT, which is
# copied here as <kind>[_r<RADKPT>][_g<RGKMAX>].PHONON.OUT, and the
# frequencies are printed in THz (1 Ha = 6579.683920 THz).  Two threads.
set -e
here=$(cd "$(dirname "$0")" && pwd)
kind=$1; shift
radkpt=""; rgkmax=""
case "$1" in [0-9]*) radkpt=$1; shift;; esac
case "$1" in [0-9]*) rgkmax=$1; shift;; esac
work=${1:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=2
tag=$kind
cp "$here/$kind.in" elk.in
if [ -n "$radkpt" ]; then sed -i "/^radkpt/{n;s/.*/  $radkpt/}" elk.in; tag=${tag}_r$radkpt; fi
if [ -n "$rgkmax" ]; then printf 'rgkmax\n  %s\n\n' "$rgkmax" | cat - elk.in > t && mv t elk.in; tag=${tag}_g$rgkmax; fi
elk-lapw > elk.log
sed -i '/^tasks/,/^$/c\tasks\n  230\n' elk.in
printf '\nphwrite\n  2\n  0.5  0.5  0.0\n  0.5  0.0  0.0\n' >> elk.in
elk-lapw > elk230.log
cp PHONON.OUT "$here/$tag.PHONON.OUT"
awk '/q-point, vqlwrt/ {q = $2 " " $3 " " $4} /mode, frequency/ {printf "q = %s  mode %s  %.4f THz\n", q, $1, $2 * 6579.683920}' PHONON.OUT
