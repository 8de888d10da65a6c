#!/bin/sh
# The band edges of a converged LDA+DMFT run of this folder: one more DMFT
# iteration on the converged density (nio.scf) and self-energy (nio.hbr)
# with the chemical potential searched for 32 + dope electrons, for each
# dope given.  Prints the dope and the chemical potential found (Ry).
#
#   sh band_edges.sh RUN_FOLDER ZIVAZO NUVREL_FOLDER [dope ...]
#
# RUN_FOLDER is left untouched; each dope runs in RUN_FOLDER/edge<dope>.
set -eu
run=$(cd "$1" && pwd)
zivazo=$2
nuvrel=$3
shift 3
[ $# -gt 0 ] || set -- -0.01 0.01
for dope in "$@"; do
    d="$run/edge$dope"
    rm -rf "$d"
    mkdir "$d"
    cp "$run/nio.str" "$d/"
    cp "$run/nio.scf" "$d/nio.scs"
    sed -e 's/^ *kfrm *=.*$/ kfrm = find/' -e 's/^ *ndit *=.*$/ ndit = 1/' "$run/nio.hbr" > "$d/nio.hub"
    sed -e 's/^ *niter1 *=.*$/niter1 = 1/' -e "s/^\(temp *=.*\)\$/\1\\
dope = $dope/" "$run/nio.ini" > "$d/nio.ini"
    printf 'nio\nini+str+scs+hub\ncon+scf\n' > "$d/nio.ctr"
    (cd "$d" && "$zivazo" "$d|$d/|$nuvrel|nio.ctr|nio.log|nio.abr" > nio.out 2>&1) || true
    mu=$(awk '/Dmft Iteration   1/ {on = 1} on && /EF,TOS,DOS=/ {last = $2} END {print last}' "$d/nio.out")
    echo "$dope $mu"
done
