#!/bin/sh
# Reruns the plane-wave phonons of fcc Al at X and L kept in this folder
# (Debian quantum-espresso 6.7, the LDA pseudopotential Al.pz-vbc.UPF of
# quantum-espresso-data, a = 7.65 bohr as the engine's aluminium cell, the
# engine's mass 26.982).  Each row of results.txt is one ground state (pw.x)
# and ph.x at X and at L, with ecutwfc, the k-mesh and the
# Marzari-Vanderbilt smearing of al.scf.in replaced by the row's values.
# Usage: run_qe.sh [WORKDIR]   (scratch in WORKDIR, default a temporary
# folder; at most three processes; results.txt is written here).
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Al.pz-vbc.UPF "$here"/al.ph_X.in "$here"/al.ph_L.in .
RUN="mpirun --allow-run-as-root -np 3"
export OMP_NUM_THREADS=1
out="$here/results.txt"
echo "# ecutwfc(Ry) k degauss(Ry)  X: T T L (THz)  L: T T L (THz)" > "$out"
row() {
    sed -e "s/ecutwfc=[0-9.]*/ecutwfc=$1/" -e "s/degauss=[0-9.]*/degauss=$3/" \
        -e "s/^ 40 40 40 / $2 $2 $2 /" "$here/al.scf.in" > scf.in
    rm -rf tmp _ph0
    $RUN pw.x -in scf.in > scf.out
    f=""
    for q in X L; do
        $RUN ph.x -in al.ph_$q.in > ph_$q.out
        f="$f $(grep -E '^ +freq \( +[0-9]+\) =' ph_$q.out | awk '{printf " %9.4f", $5}')"
    done
    echo "$1 $2 $3 $f" | tee -a "$out"
}
# the smearing at each mesh (ecutwfc 20)
for k in 8 12 16 20 24 32 40; do
    for d in 0.05 0.03 0.02 0.01; do row 20 $k $d; done
done
# the cut-off at 24^3 and 0.02 Ry (where the k-sum is not yet converged, so
# that the small shifts of the bands with the cut-off move the frequencies
# by up to 0.7 %), at 24^3 and 0.05 Ry (where 32^3 and 40^3 agree with 24^3
# to 0.02 %), and the converged row
for e in 15 25 30; do row $e 24 0.02; done
for e in 25 30 40; do row $e 24 0.05; done
row 30 40 0.02
row 40 40 0.02
