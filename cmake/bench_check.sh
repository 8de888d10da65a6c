#!/bin/sh
# Runs one bench script's --check: the script must end with status 0 and say
# how many of its inputs it found (the "N inputs present" line of
# bench/benchcheck.py and bench/benchcheck.sh), so that a script which
# ignores --check, and runs or prints its table instead, fails its test.
out=$("$1" --check 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit "$status"
if ! printf '%s\n' "$out" | grep -q ' inputs present$'; then
  echo "$1: --check checked no inputs (no \"... inputs present\" line): the script does not read --check" >&2
  exit 1
fi
