#!/bin/sh
# E(a) of fcc Al with pw.x (Debian quantum-espresso 6.7, Al.pz-vbc.UPF of
# quantum-espresso-data: LDA Perdew-Zunger, norm-conserving, 3 electrons),
# the set-up of ../qe_al_xl: ecutwfc, k-mesh and Marzari-Vanderbilt
# smearing of al.scf.in replaced per row.  One process.
# Usage: run_qe.sh ECUT K DEGAUSS [WORKDIR]  -> eos_<ECUT>_<K>_<DEGAUSS>.txt
# (a in bohr, total energy in Ry, pressure in kbar).
set -e
here=$(cd "$(dirname "$0")" && pwd)
ecut=$1; k=$2; dg=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Al.pz-vbc.UPF .
export OMP_NUM_THREADS=1
out="$here/eos_${ecut}_${k}_${dg}.txt"
echo "# a(bohr) E(Ry) P(kbar)   ecutwfc $ecut Ry, $k^3, MV $dg Ry" > "$out"
for a in 7.30 7.35 7.40 7.45 7.50 7.55 7.60 7.65 7.70 7.75 7.80; do
    sed -e "s/celldm(1)=[0-9.]*/celldm(1)=$a/" -e "s/ecutwfc=[0-9.]*/ecutwfc=$ecut/" \
        -e "s/degauss=[0-9.]*/degauss=$dg/" -e "s/^ 32 32 32 / $k $k $k /" "$here/al.scf.in" > scf.in
    rm -rf tmp
    pw.x -in scf.in > scf.out
    e=$(grep '^!' scf.out | awk '{print $5}')
    p=$(grep 'P=' scf.out | sed 's/.*P= *//')
    echo "$a $e $p" | tee -a "$out"
done
