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
# SOC=1 adds spin-orbit coupling (spinpol and spinorb .true., no field, so
# no moment forms) -> frozen_..._soc.txt.  PARALLEL=1 runs the cells at
# once, each on OMP_NUM_THREADS threads.  NEMPTY=N sets elk's nempty (empty
# states per spin; the second-variational basis) -> ..._neN.txt.  MODES
# (default "L T") picks the modes.  START=DIR starts each cell from the
# converged state of the same cell in an earlier run's WORKDIR (elk task 1,
# DIR/<cell>/STATE.OUT), e.g. the run with the next smaller nempty.
# CORE=1 puts 4f and 5p in the (Dirac) core and drops their local orbitals,
# so that only 5d, 6s and the higher states take the coupling in elk's
# second variational step -> ..._core.txt.
# Threads: OMP_NUM_THREADS, default 1.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../benchcheck.sh"
# --check: only look for the inputs of this folder (the reference program
# and its species files are Debian's, outside the source tree).
[ "${1:-}" = --check ] && bench_require 1 "$here/frozen.in"
k=$1; g=$2; w=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
set -- $k
out="$here/frozen_$1_$3_${g}_${w}${SOC:+_soc}${NEMPTY:+_ne$NEMPTY}${CORE:+_core}.txt"
echo "# mode u(a) E(Ry) F1(Ry/bohr)   elk-lapw, ngridk $k, rgkmax $g, Methfessel-Paxton $w Ha${SOC:+, spin-orbit coupling}${NEMPTY:+, nempty $NEMPTY}${CORE:+, 4f and 5p in the core}" > "$out"
cell() {  # mode u pos1 pos2 column: one cell in its own folder, its line in row.txt
    mkdir -p "$work/$1$2" && cd "$work/$1$2"
    sed '5s/ 2.8000 / 2.5000 /' /usr/share/elk-lapw/species/Au.in > Au.in
    if [ -n "$CORE" ]; then  # core flags of 4f and 5p; the two local orbitals at -2.9275 and -2.0422 Ha go
        sed -i -e '/^   4   3   [34] /s/    F$/    T/' -e '/^   5   1   [12] /s/    F$/    T/' \
            -e 's/^   7\( *: nlorb\)/   5\1/' Au.in
        awk '{l[NR] = $0} END {for (i = 1; i <= NR; i++) {if (l[i + 2] ~ /^ *-2\.(9275|0422) /) {i += 2; continue}; print l[i]}}' \
            Au.in > Au.tmp && mv Au.tmp Au.in
    fi
    sed -e "s/POS1/$3/" -e "s/POS2/$4/" -e "/^ngridk/{n;s/.*/  $k/}" -e "/^rgkmax/{n;s/.*/  $g/}" \
        -e "/^swidth/{n;s/.*/  $w/}" "$here/frozen.in" > elk.in
    [ -n "$SOC" ] && printf '\nspinpol\n  .true.\n\nspinorb\n  .true.\n' >> elk.in
    [ -n "$NEMPTY" ] && printf '\nnempty\n  %s\n' "$NEMPTY" >> elk.in
    if [ -n "$START" ]; then
        cp "$START/$1$2/STATE.OUT" . && sed -i '/^tasks/{n;s/.*/  1/}' elk.in
    fi
    elk-lapw > elk.log 2>&1
    e=$(awk '/^ *total energy/ {e=$NF} END {printf "%.10f", 2*e}' INFO.OUT)
    # the last total force on atom 1, component $5 (1 = x, 3 = z), Ha/bohr -> Ry/bohr
    f=$(awk -v c=$5 '/^ *atom *: *1 *$/ {a=1} a && /total force/ {v=$(c+3); a=0} END {printf "%.8f", 2*v}' INFO.OUT)
    echo "$1 $2 $e $f" > row.txt
}
run() {  # as cell, at once in the background with PARALLEL=1
    if [ -n "$PARALLEL" ]; then (cell "$@") & else (cell "$@"); cat "$work/$1$2/row.txt"; fi
    cells="$cells $1$2"
}
cells=""
run 0 0 "0.0 0.0 0.0" "0.5 0.5 0.5" 3
for u in ${US:-0.01}; do
    case " ${MODES:-L T} " in *" L "*) run L $u "0.0 0.0 $u" "0.5 0.5 $(echo "0.5 - $u" | bc -l)" 3 ;; esac
    case " ${MODES:-L T} " in *" T "*) run T $u "$u -$u 0.0" "$(echo "0.5 - $u" | bc -l) $(echo "0.5 + $u" | bc -l) 0.5" 1 ;; esac
done
wait
for c in $cells; do cat "$work/$c/row.txt" >> "$out"; done
cat "$out"
