# Shared part of the examples' run scripts (examples/*/run).  A run script
# sources this file, calls example_start, runs its recipe with run_engine,
# checks each figure its README gives with check_figure (or check_text), and
# ends with example_end, which exits 0 only when every figure held.
#
# The staged programs come from SORVANE_BUILD_DIR (default build/ of the
# checkout).  The work is done in a copy of the example folder under a short
# scratch folder (the engines take paths of at most 100 characters), removed
# at the end unless SORVANE_KEEP_EXAMPLE=1.  SORVANE_EXAMPLE_WORK names the
# working folder instead (kept at the end; scripts/examples-identical).

example_start() {
  example_dir="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
  example_name="$(basename "$example_dir")"
  local top; top="$(cd "$example_dir/../.." && pwd)"
  local build="${SORVANE_BUILD_DIR:-$top/build}"
  [[ "$build" = /* ]] || build="$top/$build"
  stage="$build/stage"
  for program in zivazo devuzu6; do
    if [ ! -x "$stage/bin/$program" ]; then
      echo "$example_name: $stage/bin/$program is not built (run scripts/test or scripts/run first)" >&2
      exit 2
    fi
  done
  if [ -n "${SORVANE_EXAMPLE_WORK:-}" ]; then
    # A caller that compares two runs gives both the same folder (kept).
    work="$SORVANE_EXAMPLE_WORK"
    mkdir -p "$work"
  else
    work="$(mktemp -d /tmp/sorvane-ex.XXXXXX)"
    if [ "${SORVANE_KEEP_EXAMPLE:-0}" = 1 ]; then
      echo "$example_name: working copy kept in $work"
    else
      trap 'rm -rf "$work"' EXIT
    fi
  fi
  cp -r "$example_dir/." "$work/"
  # A kept working folder already holds the link: it is replaced, never
  # followed (a plain ln would put a link inside the staged atomic data).
  ln -sfn "$stage/share/sorvane/Nuvrel" "$work/atoms"
  cd "$work"
  figures_failed=0
  figures_checked=0
}

# run_engine PROGRAM CONTROL [EXPECTED_STATUS]: runs zivazo or devuzu6 on the
# control file in the working copy; the listing goes to CONTROL's stem .listing.
run_engine() {
  local program="$1" control="$2" expected="${3:-0}"
  local stem="${control%.ctr}"
  local status=0
  "$stage/bin/$program" "$work|$work/|$work/atoms/|$control|$stem.log|$stem.abr" > "$stem.listing" 2>&1 || status=$?
  if [ "$status" != "$expected" ]; then
    echo "$example_name: $program $control ended with exit status $status (expected $expected); the listing's last lines:"
    tail -15 "$stem.listing" | sed 's/^/    /'
    exit 1
  fi
  echo "  ran $program $control (exit status $status)"
}

# check_figure LABEL MEASURED README_VALUE TOLERANCE: the figure holds when
# |MEASURED - README_VALUE| <= TOLERANCE.
check_figure() {
  local label="$1" measured="$2" expected="$3" tolerance="$4"
  figures_checked=$((figures_checked + 1))
  if [ -z "$measured" ]; then
    printf '  FAIL  %-44s not found in the output (README: %s)\n' "$label" "$expected"
    figures_failed=$((figures_failed + 1)); return
  fi
  if awk -v m="$measured" -v e="$expected" -v t="$tolerance" \
       'BEGIN { d = m - e; if (d < 0) d = -d; exit !(d <= t) }'; then
    printf '  ok    %-44s %s (README: %s +- %s)\n' "$label" "$measured" "$expected" "$tolerance"
  else
    printf '  FAIL  %-44s %s (README: %s +- %s)\n' "$label" "$measured" "$expected" "$tolerance"
    figures_failed=$((figures_failed + 1))
  fi
}

# check_text LABEL FILE TEXT: the file holds the text (a fixed string).
check_text() {
  local label="$1" file="$2" text="$3"
  figures_checked=$((figures_checked + 1))
  if grep -qF -- "$text" "$file"; then
    printf '  ok    %-44s "%s"\n' "$label" "$text"
  else
    printf '  FAIL  %-44s "%s" not in %s\n' "$label" "$text" "$file"
    figures_failed=$((figures_failed + 1))
  fi
}

example_end() {
  if [ "$figures_failed" -eq 0 ]; then
    echo "$example_name: all $figures_checked figures hold"
    exit 0
  fi
  echo "$example_name: $figures_failed of $figures_checked figures do not hold"
  exit 1
}
