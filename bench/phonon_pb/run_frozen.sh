#!/bin/sh
# The frozen phonon of fcc Pb at X from all-electron forces (Debian
# elk-lapw 8.4.30, its species file Pb.in as shipped: muffin-tin radius
# 2.8 bohr; 5d, 6s, 6p valence with local orbitals, 5p and below in the
# Dirac core; LDA Perdew-Wang, xctype 3; scalar-relativistic valence, no
# spin-orbit coupling): the two-atom cell (1/2,1/2,0), (-1/2,1/2,0), (0,0,1) a,
# a = 9.21 bohr, atoms at 0 and (0,1/2,1/2) a moved oppositely by d bohr:
# along z (L, longitudinal) or along x (T, transverse), the X mode's own
# pattern.  The pattern reversed is the cell with its atoms swapped, so the
# force is odd in d and one cell per d is the central difference.
# frozen.in with the positions, ngridk and the Methfessel-Paxton width (Ha)
# replaced per run.  D = -F1 / d (F1 the force on atom 1 along its
# displacement), nu = sqrt(D / M) / (2 pi) (reference_x).
# Usage: run_frozen.sh "K1 K2 K3" SWIDTH [WORKDIR]
#   -> frozen_<K1>_<K3>_<SWIDTH>.txt
#   (mode, d in bohr, E in Ry, force on atom 1 along the displacement in Ry/bohr,
#   the Methfessel-Paxton free energy F in Ry: mp_free_energy.py; E is elk's
#   "total energy", which holds no entropy term for this smearing).
# DS (default "0.02 0.01") picks the displacements (bohr); MODES (default
# "L T") the modes; E0=1 also runs the undisplaced cell (its forces vanish by
# symmetry; its energy for the energy route).  PARALLEL=1 runs the cells at
# once.  RGKMAX (default 8.0) sets the plane-wave cut-off -> ..._gRGKMAX.txt.
# START=PATH/STATE.OUT starts every cell from that converged state (elk's
# task 1): the undisplaced cell then takes a few loops, a displaced one no
# fewer than from the atoms (its first loop lies further off).
# EPSENGY (Ha, default frozen.in's 2e-6) tightens the energy convergence for
# the energy route.
# SPECIES (default Debian's Pb.in) names another species file; EXTRA holds
# further elk.in blocks ("lmaxapw\n  10" and the like); TAG ends the output
# file's name (frozen_..._TAG.txt) for such variants.
# Threads: OMP_NUM_THREADS, default 1.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../benchcheck.sh"
# --check: only look for the inputs of this folder (the reference program
# and its species files are Debian's, outside the source tree).
[ "${1:-}" = --check ] && bench_require 1 "$here/frozen.in" "x:$here/mp_free_energy.py"
k=$1; w=$2
work=${3:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
a=9.21
set -- $k
g=${RGKMAX:-8.0}
out="$here/frozen_$1_$3_${w}${RGKMAX:+_g$RGKMAX}${TAG:+_$TAG}.txt"
echo "# mode d(bohr) E(Ry) F1(Ry/bohr) F(Ry)   elk-lapw, ngridk $k, rgkmax $g, Methfessel-Paxton $w Ha${EPSENGY:+, epsengy $EPSENGY}${TAG:+, $TAG}" > "$out"
cell() {  # mode d pos1 pos2 column: one cell in its own folder, its line in row.txt
    mkdir -p "$work/$1$2" && cd "$work/$1$2"
    cp "${SPECIES:-/usr/share/elk-lapw/species/Pb.in}" Pb.in
    task=0
    [ -n "$START" ] && { cp "$START" STATE.OUT; task=1; }
    sed -e "/^tasks/{n;s/.*/  $task/}" -e "s/POS1/$3/" -e "s/POS2/$4/" -e "/^ngridk/{n;s/.*/  $k/}" -e "/^rgkmax/{n;s/.*/  $g/}" \
        -e "/^swidth/{n;s/.*/  $w/}" ${EPSENGY:+-e "/^epsengy/{n;s/.*/  $EPSENGY/}"} "$here/frozen.in" > elk.in
    [ -n "$EXTRA" ] && printf '\n%b\n' "$EXTRA" >> elk.in
    timeout 2400 elk-lapw > elk.log 2>&1
    e=$(awk '/^ *total energy/ {e=$NF} END {printf "%.10f", 2*e}' INFO.OUT)
    # the last total force on atom 1, component $5 (1 = x, 3 = z), Ha/bohr -> Ry/bohr
    f=$(awk -v c=$5 '/^ *atom *: *1 *$/ {a=1} a && /total force/ {v=$(c+3); a=0} END {printf "%.8f", 2*v}' INFO.OUT)
    fe=$("$here/mp_free_energy.py" . | awk '{print $2}')
    echo "$1 $2 $e $f $fe" > row.txt
}
run() {  # as cell, at once in the background with PARALLEL=1
    if [ -n "$PARALLEL" ]; then (cell "$@") & else (cell "$@"); cat "$work/$1$2/row.txt"; fi
    cells="$cells $1$2"
}
cells=""
[ -n "$E0" ] && run 0 0 "0.0 0.0 0.0" "0.5 0.5 0.5" 3
for d in ${DS:-0.02 0.01}; do
    u=$(echo "$d / $a" | bc -l | awk '{printf "%.10f", $1}')
    case " ${MODES:-L T} " in *" L "*) run L $d "0.0 0.0 $u" "0.5 0.5 $(echo "0.5 - $u" | bc -l)" 3 ;; esac
    case " ${MODES:-L T} " in *" T "*) run T $d "$u -$u 0.0" "$(echo "0.5 - $u" | bc -l) $(echo "0.5 + $u" | bc -l) 0.5" 1 ;; esac
done
wait
for c in $cells; do cat "$work/$c/row.txt" >> "$out"; done
cat "$out"
