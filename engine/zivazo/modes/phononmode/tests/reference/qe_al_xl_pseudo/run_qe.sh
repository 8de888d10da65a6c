#!/bin/sh
# Plane-wave phonons of fcc Al at X and L with pseudopotentials other than
# Al.pz-vbc.UPF, made here by ld1.x (Debian quantum-espresso 6.7) from
# al_nc.in and al_nc_small.in (norm-conserving Troullier-Martins, one
# projector per channel, d local, scalar relativistic, non-linear core
# correction; LDA Perdew-Zunger; cut-off radii 1.9 / 2.1 / 2.2 and 1.6 /
# 1.7 / 1.8 bohr); a = 7.65 bohr, mass 26.982, as ../qe_al_xl.  One row:
# ld1.x (if the potential is not yet there), pw.x, then ph.x at X and at L.
# Usage: run_qe.sh PSEUDO ECUTWFC ECUTRHO K DEGAUSS [WORKDIR]
#   PSEUDO one of tm, tm-small, vbc (vbc: the packaged potential of ../qe_al_xl)
#   -> a line "pseudo ecutwfc ecutrho k degauss  X: T T L  L: T T L" (THz)
#      appended to results.txt here.
# Processes: NP, default 2.  Scratch in WORKDIR (default a temporary folder).
set -e
here=$(cd "$(dirname "$0")" && pwd)
pp=$1; ecut=$2; ecutrho=$3; k=$4; deg=$5
work=${6:-$(mktemp -d)}
mkdir -p "$work" && cd "$work"
RUN="mpirun --allow-run-as-root -np ${NP:-2}"
export OMP_NUM_THREADS=1
case $pp in
    tm)  upf=Al.pz-tm.UPF;  [ -f $upf ] || ld1.x < "$here/al_nc.in" > ld1_nc.out ;;
    tm-small) upf=Al.pz-tm-small.UPF; [ -f $upf ] || ld1.x < "$here/al_nc_small.in" > ld1_nc_small.out ;;
    vbc) upf=Al.pz-vbc.UPF; cp /usr/share/espresso/pseudo/$upf . ;;
    *) echo "unknown pseudopotential $pp" >&2; exit 2 ;;
esac
cp "$here/al.ph_X.in" "$here/al.ph_L.in" .
cat > scf.in <<EOI
 &control
    calculation='scf', prefix='al', pseudo_dir='./', outdir='./tmp/'
 /
 &system
    ibrav=2, celldm(1)=7.65, nat=1, ntyp=1,
    ecutwfc=$ecut, ecutrho=$ecutrho,
    occupations='smearing', smearing='marzari-vanderbilt', degauss=$deg,
 /
 &electrons
    conv_thr=1.0d-12, mixing_beta=0.7
 /
ATOMIC_SPECIES
 Al  26.982 $upf
ATOMIC_POSITIONS alat
 Al 0.00 0.00 0.00
K_POINTS {automatic}
 $k $k $k  0 0 0
EOI
rm -rf tmp _ph0
$RUN pw.x -in scf.in > scf_${pp}.out
f=""
for q in X L; do
    $RUN ph.x -in al.ph_$q.in > ph_${pp}_$q.out
    f="$f $(grep -E '^ +freq \( +[0-9]+\) =' ph_${pp}_$q.out | awk '{printf " %9.4f", $5}')"
done
echo "$pp $ecut $ecutrho $k $deg $f" | tee -a "$here/results.txt"
