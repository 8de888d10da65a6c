"""What every bench script does before its first run: find the files it
reads and the programs it starts, and stop naming any that is missing.

A bench finds its inputs through paths it builds from folder names; when
folders move, a bench that nobody runs for a month stops with a bare
FileNotFoundError half-way through an hour of runs.  Each bench therefore
lists its inputs up front and calls require(); with --check on its command
line it stops there, so the test suite can run every bench's --check against
the staged build and a moved file fails the tests, not the next bench run.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_dir(given=None):
    """The build folder: the one given, else $SORVANE_BUILD_DIR, else build/
    of the source tree; relative folders count from the source tree."""
    folder = given or os.environ.get("SORVANE_BUILD_DIR") or "build"
    return folder if os.path.isabs(folder) else os.path.join(ROOT, folder)


def stage(build, *parts):
    """A path under the build's staged tree (programs in bin/, the atomic
    data in share/sorvane/Nuvrel)."""
    return os.path.join(build, "stage", *parts)


def check_requested(argv=None):
    """True when --check is on the command line (for scripts that read their
    arguments by hand)."""
    return "--check" in (sys.argv[1:] if argv is None else argv)


def require(paths, check=False, programs=()):
    """Stops with status 2 naming each of `paths` that does not exist and
    each of `programs` (staged executables) that is missing or not
    executable.  With `check` (the script's --check) it stops with status 0
    once everything is there; otherwise it returns and the bench runs."""
    name = os.path.relpath(os.path.abspath(sys.argv[0]), ROOT)
    missing = [p for p in paths if not os.path.exists(p)]
    missing += [p for p in programs if not os.access(p, os.X_OK)]
    for path in missing:
        print(f"{name}: missing {path}", file=sys.stderr)
    if missing:
        sys.exit(2)
    if check:
        print(f"{name}: {len(paths) + len(programs)} inputs present")
        sys.exit(0)
