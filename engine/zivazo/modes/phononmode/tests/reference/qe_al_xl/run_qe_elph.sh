#!/bin/sh
# The electron-phonon coupling of fcc Al at X and L with the plane-wave
# reference of this folder: the ground state of al.scf.in at 20 Ry and 16^3
# k (Marzari-Vanderbilt 0.02 Ry), ph.x at each point keeping its first-order
# potential (al.ph_?_dv.in), then ph.x's electron-phonon step on the fine
# k-grid of al.elph_?.in (48^3 or the grid given), Gaussian double delta of
# widths 0.005 .. 0.05 Ry.  Prints DOS (states/spin/Ry) and lambda, gamma
# per mode for each width; results_elph.txt keeps the widths 0.02 and 0.03.
# Usage: run_qe_elph.sh [WORKDIR] [K]   (one process)
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d)}
k=${2:-48}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Al.pz-vbc.UPF .
export OMP_NUM_THREADS=1
sed -e "s/ecutwfc=[0-9.]*/ecutwfc=20.0/" -e "s/^ 40 40 40 / 16 16 16 /" "$here/al.scf.in" > scf.in
pw.x -in scf.in > scf.out
for q in X L; do
    ph.x -in "$here/al.ph_${q}_dv.in" > ph_$q.out
    sed "s/nk1=48, nk2=48, nk3=48/nk1=$k, nk2=$k, nk3=$k/" "$here/al.elph_$q.in" > elph_$q.in
    ph.x -in elph_$q.in > elph_$q.out
    echo "== $q, $k^3"
    grep -E '^ +freq \( +[0-9]+\) =' ph_$q.out | awk '{printf " %9.4f THz", $5}'; echo
    grep -E 'Gaussian Broadening|DOS =|lambda\(' elph_$q.out
done
