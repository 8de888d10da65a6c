#!/bin/sh
# The LMTO Floquet pass of copper (examples/floquet-cu: atomic spheres, a
# 16 x 16 x 16 mesh, FRSFILE) against the static band pass, per k-point.
# Usage: bench/floquet/cu_passes.sh BUILD_DIR [SCRATCH_DIR]
#        bench/floquet/cu_passes.sh --check [BUILD_DIR]   (only look for the inputs)
# Two runs from copies of the example: the band mode's pass ("Bands") and
# the floquet mode's ("LmtFlo": the same band pass, then the momentum
# matrix and the Floquet problem of the bands 1-10, nfzone 4, a drive along
# x).  The seconds per k-point come from the steps' CPU lines; the Floquet
# pass is LmtFlo less the band pass.  The goal is under 3 times the band pass.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/benchcheck.sh"
check=0
if [ "${1:-}" = --check ]; then check=1; shift; set -- "${1:-${SORVANE_BUILD_DIR:-$here/build}}"; fi
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SCRATCH_DIR]" >&2; exit 2; }
bench_require "$check" "$1/stage/share/sorvane/Nuvrel" "x:$1/stage/bin/zivazo" \
    "$here/examples/floquet-cu/cu.ini" "$here/examples/floquet-cu/cu.str"
build=$(cd "$1" && pwd)
scratch=${2:-${TMPDIR:-/tmp}/floquet_cu_passes}
rm -rf "$scratch"
mkdir -p "$scratch"
for run in static floquet; do
    cp -r "$here/examples/floquet-cu" "$scratch/$run"
    printf '<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 16 16 16\nvecdata = evel\nwinbot = 0.3\nwintop = 0.3\n' \
        > "$scratch/$run/cu.frs"
done
printf 'cu\nini+str+scs\nfrs\n' > "$scratch/static/cu.ctr"
printf 'cu\nini+str+scs+flo\nfrs\n' > "$scratch/floquet/cu.ctr"
cat > "$scratch/floquet/cu.flo" <<'FLO'
<FILE=FLOFILE,INPUT=MODERN>
<SECTION=CTRL>
  nfzone=4; omgflo=0.5
  numlow=1; numtop=10
  vp1(:)=0.05,0,0
  vp2(:)=0,0,0
  mf1(:)=0,0,0
  mf2(:)=0,0,0
FLO
share="$build/stage/share/sorvane"
per_k() {  # folder, step: CPU seconds of the step per main-panel k-point
    awk -v step="$2" '
        /K-points generated  for main valence panel:/ { nk = $NF }
        $0 ~ "^[*]+ " step " +started"  { t0 = $(NF - 4) }
        $0 ~ "^[*]+ " step " +finished" { t1 = $(NF - 4) }
        END { printf "%d %.6e\n", nk, (t1 - t0) / nk }
    ' "$1/run.out"
}
for run in static floquet; do
    (cd "$scratch/$run" && "$build/stage/bin/zivazo" "$PWD|$PWD/|$share/Nuvrel/|cu.ctr|cu.log|cu.abr" > run.out 2>&1)
done
set -- $(per_k "$scratch/static" Bands) $(per_k "$scratch/floquet" LmtFlo)
awk -v nb="$1" -v b="$2" -v nf="$3" -v f="$4" 'BEGIN {
    printf "band pass (Bands)        %4d k-points  %.3e s/k\n", nb, b
    printf "LmtFlo (band pass + Floquet) %4d k-points  %.3e s/k\n", nf, f
    printf "Floquet pass             %.3e s/k = %.2f x the band pass\n", f - b, (f - b) / b }'
