# example_names QUICK: the folder names under examples/ that have a run
# script, one per line; with QUICK 1 only those whose script is marked
# "# quick".  Run from the top of the checkout.
example_names() {
  local script
  for script in examples/*/run; do
    [ -x "$script" ] || continue
    if [ "$1" = 1 ] && ! grep -q '^# quick' "$script"; then continue; fi
    basename "$(dirname "$script")"
  done
}
