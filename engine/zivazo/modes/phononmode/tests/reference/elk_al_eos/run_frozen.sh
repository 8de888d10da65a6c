#!/bin/sh
# The longitudinal frozen phonon of fcc Al at X from all-electron total
# energies (Debian elk-lapw 8.4.30, its species file Al.in, LDA
# Perdew-Wang): the two-atom cell (1/2,1/2,0), (-1/2,1/2,0), (0,0,1) a,
# a = 7.65 bohr, atoms at 0 and (1/2,0,1/2) a moved oppositely along z by u
# (units of a).  frozen.in with ngridk, rgkmax and the Methfessel-Paxton width
# (Ha) replaced per run.  E(u) = E(0) + D d^2 + c d^4, d = u a.
# Usage: run_frozen.sh "K1 K2 K3" RGKMAX SWIDTH [WORKDIR]
#   -> frozen_<K1>_<K3>_<RGKMAX>_<SWIDTH>.txt (u, E in Ry).
# Threads: OMP_NUM_THREADS, default 1.
set -e
here=$(cd "$(dirname "$0")" && pwd)
k=$1; g=$2; w=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
set -- $k
out="$here/frozen_$1_$3_${g}_${w}.txt"
echo "# u(a) E(Ry)   elk-lapw, ngridk $k, rgkmax $g, Methfessel-Paxton $w Ha" > "$out"
for u in ${US:-0 0.01 0.02}; do
    mkdir -p u$u && cd u$u
    u2=$(echo "0.5 - $u" | bc -l)
    sed -e "s/U1/$u/" -e "s/U2/$u2/" -e "/^ngridk/{n;s/.*/  $k/}" -e "/^rgkmax/{n;s/.*/  $g/}" \
        -e "/^swidth/{n;s/.*/  $w/}" "$here/frozen.in" > elk.in
    elk-lapw > elk.log 2>&1
    e=$(awk '/^ *total energy/ {e=$NF} END {printf "%.10f", 2*e}' INFO.OUT)
    echo "$u $e" | tee -a "$out"
    cd ..
done
