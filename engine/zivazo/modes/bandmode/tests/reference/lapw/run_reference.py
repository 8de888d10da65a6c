#!/usr/bin/python3
"""Rerun the all-electron LAPW reference calculations for the bundled examples
and extract the numbers the end-to-end tests compare against.

Each case folder (cu, fe, si, co) holds the program input `elk.in`.  The run
happens in a scratch copy, so nothing but `reference_values.txt` is written
here.  The reference program is not a build or test dependency: install it by
hand (Debian package `elk-lapw`) before running this script.

    run_reference.py                    # all cases, rewrite reference_values.txt
    run_reference.py --cases cu,fe      # only some cases, print, do not rewrite
    run_reference.py --keep DIR         # keep the scratch folders in DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = "elk-lapw"
CASES = ["cu", "fe", "si", "co"]

HARTREE_IN_RY = 2.0
HARTREE_IN_EV = 27.211386245988

# Tolerances stated by the acceptance criteria; None means "not compared
# across methods" (absolute energies depend on the basis, the core treatment
# and the potential zero, so only the engine's own stored values are
# compared for those).
TOL_BAND_FULLPOT_RY = 0.010
TOL_BAND_ASA_RY = 0.030
TOL_MOMENT_MUB = 0.05
TOL_GAP_EV = 0.05

# Band energies are listed from this window around E_F (Ry): it leaves out the
# semicore states, which the engine treats as core, and the top of the
# computed spectrum.
BAND_WINDOW_RY = (-1.2, 0.3)

# High-symmetry points in the order of the plot1d vertices of each input.
VERTICES = {
    "cu": ["X", "G", "L"],
    "fe": ["G", "H", "N", "P"],
    "si": ["L", "G", "X"],
    "co": ["G", "M", "K", "A"],
}
SPIN_POLARISED = {"cu": False, "fe": True, "si": False, "co": True}
ATOMS_PER_CELL = {"cu": 1, "fe": 1, "si": 2, "co": 2}


class RunError(RuntimeError):
    pass


def read_lines(path):
    try:
        with open(path) as handle:
            return handle.read().splitlines()
    except OSError as err:
        raise RunError(f"{path}: {err.strerror}") from err


def last_float(path):
    values = [line.split() for line in read_lines(path) if line.strip()]
    if not values:
        raise RunError(f"{path}: no value")
    return float(values[-1][-1])


def parse_time_report(path):
    """Wall time (s) and peak resident set (MB) from `/usr/bin/time -v`."""
    wall = rss_kb = None
    for line in read_lines(path):
        line = line.strip()
        if line.startswith("Elapsed (wall clock) time"):
            stamp = line.rsplit(" ", 1)[-1]
            seconds = 0.0
            for part in stamp.split(":"):
                seconds = seconds * 60.0 + float(part)
            wall = seconds
        elif line.startswith("Maximum resident set size"):
            rss_kb = int(line.rsplit(" ", 1)[-1])
    if wall is None or rss_kb is None:
        raise RunError(f"{path}: no timing report")
    return wall, rss_kb / 1024.0


def run_case(case, workdir, threads, ground_state_only=False):
    """Run one case in `workdir`; return wall time (s) and peak RSS (MB).

    `ground_state_only` drops the band-structure pass, for timing the
    self-consistent loop alone."""
    if shutil.which(PROGRAM) is None:
        raise RunError(f"{PROGRAM} is not installed")
    os.makedirs(workdir, exist_ok=True)
    with open(os.path.join(HERE, case, "elk.in")) as handle:
        text = handle.read()
    if ground_state_only:
        tasks = "tasks\n  0\n  20\n"
        if tasks not in text:
            raise RunError(f"{case}/elk.in: no '{tasks.strip()}' block to shorten")
        text = text.replace(tasks, "tasks\n  0\n")
    with open(os.path.join(workdir, "elk.in"), "w") as handle:
        handle.write(text)
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    with open(os.path.join(workdir, "program.log"), "w") as log:
        proc = subprocess.run(
            ["/usr/bin/time", "-v", "-o", "time.txt", PROGRAM],
            cwd=workdir, env=env, stdout=log, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        raise RunError(f"{case}: {PROGRAM} exited with {proc.returncode}"
                       f" (see {workdir}/program.log)")
    return parse_time_report(os.path.join(workdir, "time.txt"))


def read_bands(workdir):
    """BAND.OUT: one block per band of (path distance, E - E_F in Ha)."""
    bands, block = [], []
    for line in read_lines(os.path.join(workdir, "BAND.OUT")):
        fields = line.split()
        if not fields:
            if block:
                bands.append(block)
            block = []
            continue
        block.append((float(fields[0]), float(fields[1])))
    if block:
        bands.append(block)
    if not bands or any(len(b) != len(bands[0]) for b in bands):
        raise RunError(f"{workdir}/BAND.OUT: ragged band blocks")
    return bands


def read_vertex_distances(workdir):
    lines = read_lines(os.path.join(workdir, "BANDLINES.OUT"))
    distances = []
    for line in lines:
        fields = line.split()
        if fields:
            value = float(fields[0])
            if not distances or abs(distances[-1] - value) > 1e-9:
                distances.append(value)
    return distances


def energies_at(band_set, distance):
    """Energies (Ha) of every band at the path point at `distance`."""
    out = []
    for band in band_set:
        matches = [e for d, e in band if abs(d - distance) < 1e-7]
        if not matches:
            raise RunError(f"no band point at path distance {distance}")
        out.append(matches[0])
    return out


def iterations(workdir):
    text = "\n".join(read_lines(os.path.join(workdir, "INFO.OUT")))
    if "Convergence targets achieved" not in text:
        raise RunError(f"{workdir}: self-consistency did not converge")
    return len(re.findall(r"Loop number", text))


def extract(case, workdir):
    """Named quantities of one case: list of (name, value, unit, tol_fp, tol_asa)."""
    rows = []
    etot_ry = last_float(os.path.join(workdir, "TOTENERGY.OUT")) * HARTREE_IN_RY
    ef_ry = last_float(os.path.join(workdir, "EFERMI.OUT")) * HARTREE_IN_RY
    rows.append((f"{case}.total_energy", etot_ry, "Ry", None, None))
    rows.append((f"{case}.fermi_energy", ef_ry, "Ry", None, None))
    rows.append((f"{case}.iterations", iterations(workdir), "-", None, None))

    bands = read_bands(workdir)
    if SPIN_POLARISED[case]:
        moment = last_float(os.path.join(workdir, "MOMENT.OUT"))
        # Collinear runs list the states of one spin, then the other; the
        # majority channel is the one the cell moment points along.
        half = len(bands) // 2
        first, second = bands[:half], bands[half:]
        channels = [("up", first), ("down", second)] if moment > 0 else \
                   [("up", second), ("down", first)]
        moment = abs(moment)
        rows.append((f"{case}.spin_moment_cell", moment, "muB",
                     TOL_MOMENT_MUB, TOL_MOMENT_MUB))
        rows.append((f"{case}.spin_moment_per_atom",
                     moment / ATOMS_PER_CELL[case], "muB",
                     TOL_MOMENT_MUB, TOL_MOMENT_MUB))
    else:
        channels = [("", bands)]

    distances = read_vertex_distances(workdir)
    labels = VERTICES[case]
    if len(distances) != len(labels):
        raise RunError(f"{workdir}/BANDLINES.OUT: {len(distances)} vertices,"
                       f" expected {len(labels)}")
    # In a gap the Fermi level is a matter of convention (it sits wherever the
    # occupation smearing puts it), so the insulator's bands are given from
    # the valence-band maximum instead.
    zero = 0.0
    if case == "si":
        zero = max(e for band in bands for _, e in band if e <= 1e-9)
        rows.append(("si.fermi_minus_vbm", -zero * HARTREE_IN_RY, "Ry", None, None))
    low, high = BAND_WINDOW_RY
    for spin, band_set in channels:
        for label, distance in zip(labels, distances):
            levels = sorted((e - zero) * HARTREE_IN_RY
                            for e in energies_at(band_set, distance))
            levels = [e for e in levels if low <= e <= high]
            kind = "band_vbm" if case == "si" else "band"
            prefix = f"{case}.{kind}{'.' + spin if spin else ''}.{label}"
            for index, energy in enumerate(levels, start=1):
                rows.append((f"{prefix}.{index:02d}", energy, "Ry",
                             TOL_BAND_FULLPOT_RY, TOL_BAND_ASA_RY))

    if case == "si":
        all_levels = [e for band in bands for _, e in band]
        vbm = max(e for e in all_levels if e <= 1e-9)
        cbm = min(e for e in all_levels if e > 1e-9)
        rows.append(("si.gap_path", (cbm - vbm) * HARTREE_IN_EV, "eV",
                     TOL_GAP_EV, TOL_GAP_EV))
        gamma = energies_at(bands, distances[labels.index("G")])
        occupied = [e for e in gamma if e <= 1e-9]
        empty = [e for e in gamma if e > 1e-9]
        rows.append(("si.gap_direct_G", (min(empty) - max(occupied)) * HARTREE_IN_EV,
                     "eV", TOL_GAP_EV, TOL_GAP_EV))
        text = "\n".join(read_lines(os.path.join(workdir, "INFO.OUT")))
        found = re.findall(r"Estimated indirect band gap\s*:\s*(\S+)", text)
        if found:
            rows.append(("si.gap_kmesh", float(found[-1]) * HARTREE_IN_EV, "eV",
                         TOL_GAP_EV, TOL_GAP_EV))
    return rows


def format_tol(value):
    return "-" if value is None else f"{value:g}"


def format_rows(rows):
    out = []
    for name, value, unit, tol_fp, tol_asa in rows:
        shown = f"{value:d}" if isinstance(value, int) else f"{value:.6f}"
        if shown == "-0.000000":  # the valence-band maximum itself
            shown = "0.000000"
        out.append(f"{name:<28} {shown:>16}  {unit:<4} {format_tol(tol_fp):>8}"
                   f" {format_tol(tol_asa):>8}")
    return out


HEADER = """\
# Reference values from the all-electron full-potential LAPW program (see README.md).
# Columns: name, value, unit, tolerance for the full-potential method,
# tolerance for ASA ("-": not compared across methods). Band energies are
# E - E_F ("band"), for the insulator E - E_VBM ("band_vbm"); the levels of
# each point are sorted, degenerate levels repeated; spin-polarised cases
# list the majority ("up") and minority ("down") channels.
# name                                 value  unit  tol_fp  tol_asa"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--keep", help="folder for the scratch runs (kept)")
    parser.add_argument("--extract-only", action="store_true",
                        help="only read the outputs already in --keep")
    args = parser.parse_args()
    cases = [c for c in args.cases.split(",") if c]
    for case in cases:
        if case not in CASES:
            parser.error(f"unknown case '{case}' (known: {', '.join(CASES)})")
    if args.extract_only and not args.keep:
        parser.error("--extract-only needs --keep")

    scratch = args.keep or tempfile.mkdtemp(prefix="lapw_reference_")
    lines, stats = [HEADER], []
    try:
        for case in cases:
            workdir = os.path.join(scratch, case)
            if args.extract_only:
                wall, rss = parse_time_report(os.path.join(workdir, "time.txt"))
            else:
                print(f"running {case} in {workdir} ...", file=sys.stderr, flush=True)
                started = time.time()
                wall, rss = run_case(case, workdir, args.threads)
                print(f"  done in {time.time() - started:.1f} s", file=sys.stderr)
            lines.extend(format_rows(extract(case, workdir)))
            stats.append(f"# {case}: wall {wall:.1f} s, peak RSS {rss:.1f} MB,"
                         f" OMP threads {args.threads}")
    except RunError as err:
        print(f"run_reference: {err}", file=sys.stderr)
        return 1
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)

    text = "\n".join(lines + stats) + "\n"
    if cases == CASES:
        with open(os.path.join(HERE, "reference_values.txt.tmp"), "w") as handle:
            handle.write(text)
        os.replace(os.path.join(HERE, "reference_values.txt.tmp"),
                   os.path.join(HERE, "reference_values.txt"))
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
