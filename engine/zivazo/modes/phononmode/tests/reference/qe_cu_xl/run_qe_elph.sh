#!/bin/sh
# The electron-phonon coupling of fcc Cu at X with the plane-wave reference
# of this folder: the ground state of cu.scf.in on 16^3 k, ph.x at X keeping
# its first-order potential (cu.ph_X_dv.in), then ph.x's electron-phonon
# step on the fine k-grid of cu.elph_X.in (48^3 or the grid given),
# Gaussian double delta of widths 0.005 .. 0.05 Ry.  Prints the frequencies,
# DOS (states/spin/Ry) and lambda, gamma per mode for each width.
# Usage: run_qe_elph.sh [WORKDIR] [K]   (one process)
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d)}
k=${2:-48}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Cu.pz-d-rrkjus.UPF .
export OMP_NUM_THREADS=1
sed -e "s/^ 24 24 24 / 16 16 16 /" "$here/cu.scf.in" > scf.in
pw.x -in scf.in > scf.out
ph.x -in "$here/cu.ph_X_dv.in" > ph_X.out
sed "s/nk1=48, nk2=48, nk3=48/nk1=$k, nk2=$k, nk3=$k/" "$here/cu.elph_X.in" > elph_X.in
ph.x -in elph_X.in > elph_X.out
grep -E '^ +freq \( +[0-9]+\) =' ph_X.out | awk '{printf " %9.4f THz", $5}'; echo
grep -E 'Gaussian Broadening|DOS =|lambda\(' elph_X.out
