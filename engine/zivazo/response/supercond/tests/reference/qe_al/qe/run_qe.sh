#!/bin/sh
# Reruns the plane-wave reference in this folder (Debian quantum-espresso
# 6.7-2+b1, "PHONON v.6.7MaX"): the LDA (Perdew-Zunger) pseudopotential of
# aluminium from al.ld1.in, the dense-mesh and 8x8x8 ground states, the
# phonons and electron-phonon coefficients on the 4x4x4 q-mesh and
# lambda.x; then copies what convert.py reads into out/.  At most four
# processes.
set -e
cd "$(dirname "$0")"
RUN="mpirun --allow-run-as-root -np 4"
export OMP_NUM_THREADS=1
ld1.x < al.ld1.in > al.ld1.out
$RUN pw.x -in al.scf.fit.in > al.scf.fit.out
$RUN pw.x -in al.scf.in > al.scf.out
$RUN ph.x -in al.elph.in > al.elph.out
lambda.x < lambda.in > lambda.out
mkdir -p out/elph_dir
cp al.dyn0 al.dyn[1-8] lambda.out out/
cp elph_dir/elph.inp_lambda.[1-8] out/elph_dir/
