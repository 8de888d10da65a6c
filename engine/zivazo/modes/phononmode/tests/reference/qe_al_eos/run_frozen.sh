#!/bin/sh
# The longitudinal frozen phonon of fcc Al at X from pw.x total energies
# (the set-up of al.scf.in): the two-atom cell (1/2,1/2,0), (-1/2,1/2,0),
# (0,0,1) a, a = 7.65 bohr, atoms at 0 and (1/2,0,1/2) a moved oppositely
# along z by u (units of a); ecutwfc, k-mesh and Marzari-Vanderbilt
# smearing of frozen.in replaced per run.  E(u) = E(0) + D d^2 + c d^4,
# d = u a (../elk_al_eos/frozen_fit.py).  One process.
# Usage: run_frozen.sh ECUT "K1 K2 K3" DEGAUSS [WORKDIR]
#   -> frozen_<ECUT>_<K1>_<K3>_<DEGAUSS>.txt (u, E in Ry)
set -e
here=$(cd "$(dirname "$0")" && pwd)
ecut=$1; k=$2; dg=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Al.pz-vbc.UPF .
export OMP_NUM_THREADS=1
set -- $k
out="$here/frozen_${ecut}_$1_$3_${dg}.txt"
echo "# u(a) E(Ry)   pw.x, ecutwfc $ecut Ry, k $k, MV $dg Ry" > "$out"
for u in ${US:-0 0.01 0.02}; do
    u2=$(echo "0.5 - $u" | bc -l)
    sed -e "s/U1/$u/" -e "s/U2/$u2/" -e "s/ecutwfc=[0-9.]*/ecutwfc=$ecut/" \
        -e "s/degauss=[0-9.]*/degauss=$dg/" -e "s/^ 16 16 12 / $k /" "$here/frozen.in" > scf.in
    rm -rf tmp
    pw.x -in scf.in > scf.out
    echo "$u $(grep '^!' scf.out | awk '{print $5}')" | tee -a "$out"
done
