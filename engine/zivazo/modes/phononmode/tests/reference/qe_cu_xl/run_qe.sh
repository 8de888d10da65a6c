#!/bin/sh
# Reruns the plane-wave phonons of fcc Cu at X and L kept in this folder
# (Debian quantum-espresso 6.7, the LDA ultrasoft pseudopotential
# Cu.pz-d-rrkjus.UPF of quantum-espresso-data, a = 6.822 bohr as the
# engine's copper cell, the engine's mass 63.546).  Each row of results.txt
# is one ground state (pw.x) and ph.x at X and at L, with ecutwfc/ecutrho,
# the k-mesh and the Marzari-Vanderbilt smearing of cu.scf.in replaced by
# the row's values.
# Usage: run_qe.sh [WORKDIR]   (scratch in WORKDIR, default a temporary
# folder; at most three processes; results.txt is written here).
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Cu.pz-d-rrkjus.UPF "$here"/cu.ph_X.in "$here"/cu.ph_L.in .
RUN="mpirun --allow-run-as-root -np 3"
export OMP_NUM_THREADS=1
out="$here/results.txt"
echo "# ecutwfc/ecutrho(Ry) k degauss(Ry)  X: T T L (THz)  L: T T L (THz)" > "$out"
row() {
    sed -e "s/ecutwfc=[0-9.]*/ecutwfc=$1/" -e "s/ecutrho=[0-9.]*/ecutrho=$2/" -e "s/degauss=[0-9.]*/degauss=$4/" \
        -e "s/^ 24 24 24 / $3 $3 $3 /" "$here/cu.scf.in" > scf.in
    rm -rf tmp _ph0
    $RUN pw.x -in scf.in > scf.out
    f=""
    for q in X L; do
        $RUN ph.x -in cu.ph_$q.in > ph_$q.out
        f="$f $(grep -E '^ +freq \( +[0-9]+\) =' ph_$q.out | awk '{printf " %9.4f", $5}')"
    done
    echo "$1/$2 $3 $4 $f" | tee -a "$out"
}
# the smearing at each mesh (ecutwfc 30, ecutrho 300)
for k in 8 12 16 20; do
    for d in 0.05 0.03 0.02; do row 30 300 $k $d; done
done
row 30 300 24 0.02
# the cut-offs at 16^3 and 0.02 Ry
row 40 400 16 0.02
row 50 500 16 0.02
