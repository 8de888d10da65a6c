#!/bin/sh
# Plane-wave equation of state of fcc Cu (Debian quantum-espresso 6.7,
# pw.x, the LDA ultrasoft pseudopotential Cu.pz-d-rrkjus.UPF of
# quantum-espresso-data, as the phonon reference in ../qe_cu_xl):
# one ground state per lattice constant, Marzari-Vanderbilt smearing,
# Gamma-centred k-mesh.  Prints "a E" (bohr, Ry); fit with bm_fit.py.
# Usage: run_qe_eos.sh K DEGAUSS ECUTWFC ECUTRHO a1 a2 ...  [> table]
# (scratch in a temporary folder, one process, one thread).
set -e
k=$1; dg=$2; ew=$3; er=$4; shift 4
work=$(mktemp -d)
cp /usr/share/espresso/pseudo/Cu.pz-d-rrkjus.UPF "$work"/
cd "$work"
export OMP_NUM_THREADS=1
for a in "$@"; do
    cat > scf.in <<EOT
 &control
    calculation='scf', prefix='cu', pseudo_dir='./', outdir='./tmp/'
 /
 &system
    ibrav=2, celldm(1)=$a, nat=1, ntyp=1,
    ecutwfc=$ew, ecutrho=$er,
    occupations='smearing', smearing='marzari-vanderbilt',
    degauss=$dg,
 /
 &electrons
    conv_thr=1.0d-12, mixing_beta=0.7
 /
ATOMIC_SPECIES
 Cu  63.546 Cu.pz-d-rrkjus.UPF
ATOMIC_POSITIONS alat
 Cu 0.00 0.00 0.00
K_POINTS {automatic}
 $k $k $k  0 0 0
EOT
    rm -rf tmp
    pw.x -in scf.in > scf.out 2>&1
    echo "$a $(grep '^!' scf.out | awk '{print $5}')"
done
cd / && rm -rf "$work"
