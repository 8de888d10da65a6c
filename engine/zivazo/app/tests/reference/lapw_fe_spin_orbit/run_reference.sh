#!/bin/sh
# Reruns the all-electron reference of the spin-orbit iron runs (elk.in as it
# is, then with the 12x12x12 mesh of the engine's test) in scratch folders
# and prints the lines of reference_values.txt.  The reference program is
# not a build or test dependency: install it by hand (apt-get install -y
# elk-lapw).  About a minute on four threads.
set -e
here=$(cd "$(dirname "$0")" && pwd)
for k in 20 12; do
    dir=$(mktemp -d)
    sed "s/^  20 20 20$/  $k $k $k/" "$here/elk.in" > "$dir/elk.in"
    (cd "$dir" && OMP_NUM_THREADS=${OMP_NUM_THREADS:-4} elk-lapw > elk.log 2>&1)
    awk -v k=$k '/^  L :/ {print "fe_so.k" k ".orbital_moment_mt", $5} /^  S :/ {printf "fe_so.k%s.spin_moment_mt %.10g\n", k, 2 * $5}' "$dir/LSJ.OUT"
    tail -1 "$dir/MOMENT.OUT" | awk -v k=$k '{print "fe_so.k" k ".spin_moment_cell", $3}'
    rm -rf "$dir"
done
