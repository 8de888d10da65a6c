#!/usr/bin/python3
"""Rerun the all-electron LAPW reference of copper's 3p shell as band states
against the same shell as core levels, and print the lines of
reference_values.txt.

The reference program (Debian package `elk-lapw`) is not a build or test
dependency: install it by hand.  Both runs happen in a scratch folder; only
the printed lines matter (redirect them into reference_values.txt).

- "valence": the packaged species file as it is: Cu 3p among the valence
  states, scalar relativistic, with a local orbital at their level.
- "core": the same file with the two 3p lines marked as core states (the
  program solves the Dirac equation for its core: 3p1/2 and 3p3/2 apart)
  and the 3p local orbital taken out.

The difference of the two total energies is what moving the shell from
relativistic core levels to scalar-relativistic bands costs.

    run_reference.py                       # 16x16x16, rgkmax 8: about a minute each
    run_reference.py --grid 8 --rgkmax 7   # the coarser runs of the README
"""

import argparse
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = "elk-lapw"
SPECIES = "/usr/share/elk-lapw/species/Cu.in"
LOCAL_3P = ("   1   2                                    : lorbl, lorbord\n"
            "    0.1500   0  F                           : lorbe0, lorbdm, lorbve\n"
            "   -2.6152   0  T\n")


def species(core):
    text = open(SPECIES).read()
    if not core:
        return text
    lines = text.split("\n")
    for i, line in enumerate(lines):
        words = line.split()
        if len(words) >= 5 and words[:3] in (["3", "1", "1"], ["3", "1", "2"]) and words[4] == "F":
            at = line.rfind("F")
            lines[i] = line[:at] + "T" + line[at + 1:]
    text = "\n".join(lines)
    if LOCAL_3P not in text:
        raise SystemExit("the packaged species file has no 3p local orbital where this script expects it")
    text = text.replace(LOCAL_3P, "")
    nlorb = re.search(r"^   (\d+)( +: nlorb)$", text, re.M)
    return text[:nlorb.start(1)] + str(int(nlorb.group(1)) - 1) + text[nlorb.end(1):]


def total_energy(folder, grid, rgkmax, core):
    text = open(os.path.join(HERE, "elk.in")).read()
    text = re.sub(r"ngridk\n  \d+ \d+ \d+", f"ngridk\n  {grid} {grid} {grid}", text)
    text = re.sub(r"rgkmax\n  [\d.]+", f"rgkmax\n  {rgkmax}", text)
    with open(os.path.join(folder, "elk.in"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "Cu.in"), "w") as f:
        f.write(species(core))
    with open(os.path.join(folder, "elk.log"), "w") as log:
        subprocess.run([PROGRAM], cwd=folder, stdout=log, stderr=subprocess.STDOUT, check=True)
    info = open(os.path.join(folder, "INFO.OUT")).read()
    if "Convergence targets achieved" not in info:
        raise SystemExit(f"{folder}: the self-consistent loop did not converge")
    return float(re.findall(r"total energy\s+:\s+(\S+)", info)[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--grid", type=int, default=16)
    parser.add_argument("--rgkmax", type=float, default=8.0)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        e = {}
        for name, core in (("valence", False), ("core", True)):
            folder = os.path.join(scratch, name)
            os.mkdir(folder)
            e[name] = total_energy(folder, args.grid, args.rgkmax, core)
    print(f"# Written by run_reference.py (Elk 8.4.30, elk-lapw), {args.grid}x{args.grid}x{args.grid}, "
          f"rgkmax {args.rgkmax}: total energies in Ry.")
    print(f"cu.3p_valence.total_energy_ry {2 * e['valence']:.6f}")
    print(f"cu.3p_core.total_energy_ry {2 * e['core']:.6f}")
    print(f"cu.3p_bands_minus_core_ry {2 * (e['valence'] - e['core']):.6f}")


if __name__ == "__main__":
    main()
