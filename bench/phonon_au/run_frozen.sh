#!/bin/sh
# The frozen phonon of fcc Au at X from all-electron total energies and
# forces (Debian elk-lapw 8.4.30, its species file Au.in with the muffin-tin radius 2.5 bohr, LDA Perdew-Wang):
# the two-atom cell (1/2,1/2,0), (-1/2,1/2,0), (0,0,1) a, a = 7.71 bohr,
# atoms at 0 and (0,1/2,1/2) a moved oppositely by u (units of a): along z
# (L, longitudinal) or along x (T, transverse).  frozen.in with the
# positions, ngridk, rgkmax and the Methfessel-Paxton width (Ha) replaced
# per run.  Per cell E(u) = E(0) + D d^2 + ..., d = u a, and the force on
# atom 1 along the displacement F = -D d; nu = sqrt(D / M) / (2 pi).
# Usage: run_frozen.sh "K1 K2 K3" RGKMAX SWIDTH [WORKDIR]
#   -> frozen_<K1>_<K3>_<RGKMAX>_<SWIDTH>.txt
#   (mode, u, E in Ry, force on atom 1 along the displacement in Ry/bohr).
# US (default "0.01") picks the displacements; u = 0 is always run.
# Threads: OMP_NUM_THREADS, default 1.
set -e
here=$(cd "$(dirname "$0")" && pwd)
k=$1; g=$2; w=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
set -- $k
out="$here/frozen_$1_$3_${g}_${w}.txt"
echo "# mode u(a) E(Ry) F1(Ry/bohr)   elk-lapw, ngridk $k, rgkmax $g, Methfessel-Paxton $w Ha" > "$out"
run() {  # mode u pos1 pos2 column
    mkdir -p $1$2 && cd $1$2
    sed '5s/ 2.8000 / 2.5000 /' /usr/share/elk-lapw/species/Au.in > Au.in
    sed -e "s/POS1/$3/" -e "s/POS2/$4/" -e "/^ngridk/{n;s/.*/  $k/}" -e "/^rgkmax/{n;s/.*/  $g/}" \
        -e "/^swidth/{n;s/.*/  $w/}" "$here/frozen.in" > elk.in
    elk-lapw > elk.log 2>&1
    e=$(awk '/^ *total energy/ {e=$NF} END {printf "%.10f", 2*e}' INFO.OUT)
    # the last total force on atom 1, component $5 (1 = x, 3 = z), Ha/bohr -> Ry/bohr
    f=$(awk -v c=$5 '/^ *atom *: *1 *$/ {a=1} a && /total force/ {v=$(c+3); a=0} END {printf "%.8f", 2*v}' INFO.OUT)
    echo "$1 $2 $e $f" | tee -a "$out"
    cd ..
}
run 0 0 "0.0 0.0 0.0" "0.5 0.5 0.5" 3
for u in ${US:-0.01}; do
    run L $u "0.0 0.0 $u" "0.5 0.5 $(echo "0.5 - $u" | bc -l)" 3
    run T $u "$u -$u 0.0" "$(echo "0.5 - $u" | bc -l) $(echo "0.5 + $u" | bc -l) 0.5" 1
done
