#!/bin/sh
# E(a) of fcc Al, all-electron (Debian elk-lapw 8.4.30, its species file
# Al.in, LDA Perdew-Wang, scalar relativistic): elk.in with scale, ngridk,
# rgkmax and the Methfessel-Paxton width swidth (Ha) replaced per run.
# Usage: run_elk.sh K RGKMAX SWIDTH [WORKDIR] -> eos_<K>_<RGKMAX>_<SWIDTH>.txt
# (a in bohr, total energy in Ry: Elk's Ha times 2).  One thread.
set -e
here=$(cd "$(dirname "$0")" && pwd)
k=$1; g=$2; w=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=1
out="$here/eos_${k}_${g}_${w}.txt"
echo "# a(bohr) E(Ry)   elk-lapw, ngridk $k^3, rgkmax $g, Methfessel-Paxton $w Ha" > "$out"
for a in ${AS:-7.30 7.35 7.40 7.45 7.50 7.55 7.60 7.65 7.70 7.75 7.80}; do
    mkdir -p a$a && cd a$a
    sed -e "/^scale/{n;s/.*/  $a/}" -e "/^ngridk/{n;s/.*/  $k $k $k/}" -e "/^rgkmax/{n;s/.*/  $g/}" \
        -e "/^swidth/{n;s/.*/  $w/}" "$here/elk.in" > elk.in
    elk-lapw > elk.log 2>&1
    e=$(awk '/^ *total energy/ {e=$NF} END {printf "%.10f", 2*e}' INFO.OUT)
    echo "$a $e" | tee -a "$out"
    cd ..
done
