#!/bin/sh
# E(a) of fcc Au, all-electron (Debian elk-lapw 8.4.30, its species file
# Au.in with the muffin-tin radius 2.5 bohr instead of 2.8, so that the
# spheres do not touch at a >= 7.1 bohr nor in the displaced cells of
# run_frozen.sh; 4f, 5p, 5d, 6s valence with local orbitals, 5s and below
# core; LDA Perdew-Wang, xctype 3; scalar relativistic): elk.in with scale,
# ngridk, rgkmax and the Methfessel-Paxton width swidth (Ha) replaced per run.
# Usage: run_elk.sh K RGKMAX SWIDTH [WORKDIR] -> eos_<K>_<RGKMAX>_<SWIDTH>.txt
# (a in bohr, total energy in Ry: Elk's Ha times 2).
# Threads: OMP_NUM_THREADS, default 1.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../benchcheck.sh"
# --check: only look for the inputs of this folder (the reference program
# and its species files are Debian's, outside the source tree).
[ "${1:-}" = --check ] && bench_require 1 "$here/elk.in" "$here/cutoffs.in"
k=$1; g=$2; w=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
out="$here/eos_${k}_${g}_${w}${FINE:+_fine}.txt"
echo "# a(bohr) E(Ry)   elk-lapw, ngridk $k^3, rgkmax $g, Methfessel-Paxton $w Ha" > "$out"
for a in ${AS:-7.50 7.55 7.60 7.65 7.70 7.75 7.80 7.85}; do
    mkdir -p a$a && cd a$a
    sed '5s/ 2.8000 / 2.5000 /' /usr/share/elk-lapw/species/Au.in > Au.in
    sed -e "/^scale/{n;s/.*/  $a/}" -e "/^ngridk/{n;s/.*/  $k $k $k/}" -e "/^rgkmax/{n;s/.*/  $g/}" \
        -e "/^swidth/{n;s/.*/  $w/}" "$here/elk.in" > elk.in
    [ -n "$FINE" ] && cat "$here/cutoffs.in" >> elk.in
    elk-lapw > elk.log 2>&1
    e=$(awk '/^ *total energy/ {e=$NF} END {printf "%.10f", 2*e}' INFO.OUT)
    echo "$a $e" | tee -a "$out"
    cd ..
done
