#!/bin/sh
# The supra run on the spring model of examples/supra-spring at bench size:
# PHNFILE on the 4x4x4 coarse mesh, EPIFILE on the 16x16x16 PNTFILE mesh
# (145 points, the run's k-mesh), coupling harmonics up to L = 2.  Prints the
# run's wall time and peak memory.  Usage: bench/supra/run.sh [build folder]
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../benchcheck.sh"
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
build=${1:-${SORVANE_BUILD_DIR:-$here/../../build}}
example=$here/../../examples/supra-spring
bench_require "$check" "$build/stage/share/sorvane/Nuvrel" "x:$build/stage/bin/zivazo" "$example/al.ini" "$example/al.str" "$example/al.sup" "$example/make_spring_files.py"
stage=$(cd "$build/stage" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$example"/al.ini "$example"/al.str "$example"/al.sup "$work"/
cd "$work"
python3 -B "$example/make_spring_files.py" --coarse 4 --fine 16 --lwave 2
printf 'al\nini+str+lrt+sup+pnt\nsupra: fat+omg+pds+fre+lwd+lam+eli+tra+spe+res\n' > al.ctr
printf '<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=lrtscf\n l-wave=d\n' > al.lrt
printf 'input=modern\n<section=ctrl>\n nqdiv(:)= 16 16 16\n ncdiv(:)= 4 4 4\n' > al.pnt
/usr/bin/time -f "wall %e s, peak memory %M kB" "$stage/bin/zivazo" \
    "$work/|$work/|$stage/share/sorvane/Nuvrel/|al.ctr|al.log|al.abr" > listing.txt 2> time.txt || {
    tail -20 listing.txt; cat time.txt; exit 1; }
grep -E "K-points generated|TOTAL LAMBDA|Estimated Tc|Finished|\*\*\*\*\* .*finished" listing.txt
ls al.fat al.omg al.pds al.fre al.lwd al.lam al.eli al.tra al.spe al.res > /dev/null
cat time.txt
