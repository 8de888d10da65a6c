#!/bin/sh
# Reruns ph.x at the middle of Gamma-X, q = (1/2, 0, 0) 2 pi / a, for fcc Al
# on the ground state of al.scf.in (Debian quantum-espresso 6.7, the LDA
# pseudopotential Al.pz-vbc.UPF of quantum-espresso-data): the reference row
# (ecutwfc 40 Ry, 40^3 k, 0.02 Ry Marzari-Vanderbilt, as al.scf.in) and the
# cheaper row 40 Ry, 24^3, 0.05 Ry.  Writes results_D.txt here.
# Usage: run_qe_D.sh [WORKDIR]   (at most three processes)
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Al.pz-vbc.UPF "$here"/al.ph_D.in .
RUN="mpirun --allow-run-as-root -np 3"
export OMP_NUM_THREADS=1
out="$here/results_D.txt"
echo "# ecutwfc(Ry) k degauss(Ry)  (1/2,0,0): T T L (THz)" > "$out"
row() {
    sed -e "s/ecutwfc=[0-9.]*/ecutwfc=$1/" -e "s/degauss=[0-9.]*/degauss=$3/" \
        -e "s/^ 40 40 40 / $2 $2 $2 /" "$here/al.scf.in" > scf.in
    rm -rf tmp _ph0
    $RUN pw.x -in scf.in > scf.out
    $RUN ph.x -in al.ph_D.in > ph_D.out
    f=$(grep -E '^ +freq \( +[0-9]+\) =' ph_D.out | awk '{printf " %9.4f", $5}')
    echo "$1 $2 $3 $f" | tee -a "$out"
}
row 40 24 0.05
row 40 40 0.02
