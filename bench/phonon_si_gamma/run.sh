#!/bin/sh
# Two-atom Si at Gamma: the dynamical matrix of the phonon mode against a
# frozen phonon at matched settings (same fixed sphere, mesh and basis).
# Three ground states (atom 1 at z = 0, +0.005 a, -0.005 a), an fstart run
# at Gamma to 1e-10 on the undisplaced one, then dynmat in the full
# step-function mode; prints both sets of rows.  About 6 minutes on one
# core at 8^3 k.  Usage: bench/phonon_si_gamma/run.sh [build folder] [ndiv]
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../benchcheck.sh"
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
build=${1:-${SORVANE_BUILD_DIR:-$here/../../build}}
ndiv=${2:-8}
example=$here/../../examples/si
bench_require "$check" "$build/stage/share/sorvane/Nuvrel" "x:$build/stage/bin/zivazo" "$example/si.ini" "$example/si.str" "$example/si.ctr" "$here/make_inputs.py" "$here/compare.py"
stage=$(cd "$build/stage" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# run FOLDER CONTROL: the listing goes to FOLDER/out_CONTROL.txt; the exit
# status is the program's.
run() { (cd "$1" && OPENBLAS_NUM_THREADS=1 "$stage/bin/zivazo" \
    "$1/|$1/|$stage/share/sorvane/Nuvrel/|$2|si.log|si.abr" > "out_${2%.ctr}.txt" 2>&1); }
# need FILE TEXT: stop, showing the listing's end, unless FILE holds TEXT.
need() { grep -q "$2" "$1" || { tail -20 "$1"; exit 1; }; }
for c in 0:0 p:0.005 m:-0.005; do
    python3 -B "$here/make_inputs.py" "$example" "$work/${c%%:*}" "${c#*:}" "$ndiv"
done
run "$work/p" si.ctr & run "$work/m" si.ctr & run "$work/0" si.ctr || true; wait
for c in 0 p m; do need "$work/$c/out_si.txt" "convergence reached"; done
cd "$work/0"
cp si.scf si.scs
printf '<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n dynmat=oka*\n<section=iter>\n epsrho=1e-10\n<section=file>\n outfile=STDOUT\n' > si.lrt
printf 'input=modern\n<section=ctrl>\n nqdiv(:)= 2 2 2\n' > si.pnt
printf 'si\nini+str+scs+lrt+pnt\nphonons: fstart+1+all\n' > ph.ctr
printf 'si\nini+str+scs+lrt+pnt\nphonons: dynmat+1+all\n' > dm.ctr
run "$work/0" ph.ctr || true
need "$work/0/out_ph.txt" "Density convergence reached"
run "$work/0" dm.ctr || true   # the run stops before PHNFILE, after its matrix
need "$work/0/out_dm.txt" "DIFFERENT CONTRIBUTIONS TO THE DYNAMICAL MATRIX"
for c in 0 p m; do echo "cell $c: last total energy $(grep 'TOTAL ENERGY' "$work/$c/out_si.txt" | tail -1 | awk '{print $(NF-1)}') Ry"; done
python3 -B "$here/compare.py" "$work/p/out_si.txt" "$work/m/out_si.txt" "$work/0/out_dm.txt" \
    "$(python3 -c 'print(0.005 * 10.263)')"
