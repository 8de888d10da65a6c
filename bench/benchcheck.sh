# The shell benches' half of benchcheck.py: source it, then
#   bench_require CHECK PATH... [x:PROGRAM...]
# stops with status 2 naming every PATH that does not exist and every
# PROGRAM that is not executable; with CHECK = 1 (the script's --check) it
# stops with status 0 once everything is there, otherwise it returns.
bench_require() {
    bench_check=$1
    shift
    bench_missing=0
    for bench_path in "$@"; do
        case $bench_path in
            x:*) [ -x "${bench_path#x:}" ] || { echo "$0: missing ${bench_path#x:}" >&2; bench_missing=1; } ;;
            *) [ -e "$bench_path" ] || { echo "$0: missing $bench_path" >&2; bench_missing=1; } ;;
        esac
    done
    [ "$bench_missing" = 0 ] || exit 2
    if [ "$bench_check" = 1 ]; then
        echo "$0: $# inputs present"
        exit 0
    fi
}
