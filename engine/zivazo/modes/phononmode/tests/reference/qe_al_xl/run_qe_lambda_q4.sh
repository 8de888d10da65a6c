#!/bin/sh
# The electron-phonon coupling of fcc Al on the 4 x 4 x 4 q-mesh with the
# plane-wave reference of this folder, by ph.x's interpolated
# electron-phonon step: the ground state of al.scf.in at 20 Ry with the
# double-delta fit on a dense K^3 k-mesh (la2F, default 32), the ground state
# on 16^3 k (Marzari-Vanderbilt 0.02 Ry), then ph.x on the q-mesh (ldisp)
# with Gaussian double-delta widths 0.005 .. 0.05 Ry.  (ph.x's plain step on
# a fine grid per point cannot be converged here: at the mesh's general
# point ph.x refuses grids above 27^3, "too many k points".)  lambda_q4.py
# then sums ph.x's lambda of every point over the mesh with the stars'
# weights, width by width.
# Usage: run_qe_lambda_q4.sh [WORKDIR] [K]   (one process)
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d)}
k=${2:-32}
mkdir -p "$work" && cd "$work"
cp /usr/share/espresso/pseudo/Al.pz-vbc.UPF .
export OMP_NUM_THREADS=1
sed -e "s/ecutwfc=[0-9.]*/ecutwfc=20.0, la2F=.true./" -e "s/^ 40 40 40 / $k $k $k /" "$here/al.scf.in" > scf.fit.in
sed -e "s/ecutwfc=[0-9.]*/ecutwfc=20.0/" -e "s/^ 40 40 40 / 16 16 16 /" "$here/al.scf.in" > scf.in
pw.x -in scf.fit.in > scf.fit.out
pw.x -in scf.in > scf.out
cat > ph.in <<EOT
Al on the 4 4 4 q-mesh, interpolated electron-phonon coupling
 &inputph
  tr2_ph=1.0d-14, prefix='al', outdir='./tmp/', fildyn='al.dyn', amass(1)=26.982,
  fildvscf='aldv', electron_phonon='interpolated', el_ph_sigma=0.005, el_ph_nsigma=10,
  ldisp=.true., nq1=4, nq2=4, nq3=4
 /
EOT
ph.x -in ph.in > ph.out
/usr/bin/python3 "$here/lambda_q4.py" ph.out
