#!/usr/bin/python3
"""Rerun the all-electron LAPW reference of the copper optics example and print
the lines of reference_values.txt.

The reference program (Debian package `elk-lapw`) is not a build or test
dependency: install it by hand.  Every run happens in a scratch folder; only
the printed lines matter (redirect them into reference_values.txt).

- The interband spectrum: the ground state on the 24x24x24 mesh with the
  program's default Fermi-Dirac smearing (0.001 Ha), then the momentum
  matrix elements (task 120) and the interband dielectric tensor (task 121,
  `intraband` false) with a broadening of 0.0025 Ha.  Printed: eps2_xx at a
  few energies and the onset, the lowest energy above 0.5 eV where eps2_xx
  reaches 2.
- The plasma frequency: the intraband (Drude) term of task 121, a sum over
  the Fermi surface with the smearing function of width `swidth` in place of
  the delta function, converged in mesh and width: meshes 24, 32 and 40,
  widths 0.001 to 0.004 Ha.  The ground state keeps the default smearing so
  that its Fermi level is the one of a nearly sharp occupation; only task
  121 sees the wider function.

    run_reference.py              # all of it, about 15 minutes on 4 threads
    run_reference.py --quick      # the 24x24x24 runs only
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = "elk-lapw"
HARTREE_EV = 27.211386245988
EPS2_ENERGIES_EV = [1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0]


def make_input(grid, nempty, tasks, intraband, swidth):
    text = open(os.path.join(HERE, "elk.in")).read()
    text = re.sub(r"ngridk\n  \d+ \d+ \d+", f"ngridk\n  {grid} {grid} {grid}", text)
    text = re.sub(r"nempty\n  \d+", f"nempty\n  {nempty}", text)
    text = re.sub(r"tasks\n(  \d+\n)+", "tasks\n" + "".join(f"  {t}\n" for t in tasks), text)
    text = re.sub(r"intraband\n  \.\w+\.", "intraband\n  ." + ("true" if intraband else "false") + ".", text)
    if swidth is not None:
        text += f"\nswidth\n  {swidth}\n"
    return text


def run(folder, text):
    with open(os.path.join(folder, "elk.in"), "w") as f:
        f.write(text)
    env = dict(os.environ, OMP_NUM_THREADS=os.environ.get("OMP_NUM_THREADS", "4"))
    with open(os.path.join(folder, "elk.log"), "w") as log:
        subprocess.run([PROGRAM], cwd=folder, stdout=log, stderr=subprocess.STDOUT, env=env, check=True)


def read_blocks(path):
    blocks = [[]]
    for line in open(path):
        if not line.strip():
            blocks.append([])
            continue
        blocks[-1].append([float(x) for x in line.split()])
    return [b for b in blocks if b]


def fermi_ha(folder):
    return float(open(os.path.join(folder, "EFERMI.OUT")).read().split()[0])


def spectrum(quick_dir):
    os.makedirs(quick_dir, exist_ok=True)
    run(quick_dir, make_input(24, 12, [0], False, None))
    ef = fermi_ha(quick_dir)
    run(quick_dir, make_input(24, 12, [120, 121], False, 0.0025))
    eps2 = read_blocks(os.path.join(quick_dir, "EPSILON_11.OUT"))[1]
    lines = [f"cu_optics.k24.fermi_ry {2 * ef:.6f}"]
    for e in EPS2_ENERGIES_EV:
        row = min(eps2, key=lambda r: abs(r[0] * HARTREE_EV - e))
        lines.append(f"cu_optics.k24.eps2_xx.{e:g}eV {row[1]:.4f}")
    onset = next(r[0] * HARTREE_EV for r in eps2 if r[0] * HARTREE_EV > 0.5 and r[1] >= 2.0)
    lines.append(f"cu_optics.k24.onset_ev {onset:.3f}")
    return lines


def plasma(grids, widths, scratch):
    lines = []
    for grid in grids:
        folder = os.path.join(scratch, f"plasma{grid}")
        os.makedirs(folder, exist_ok=True)
        run(folder, make_input(grid, 4, [0, 120], True, None))
        for w in widths:
            run(folder, make_input(grid, 4, [121], True, w))
            wp = float(open(os.path.join(folder, "PLASMA_11.OUT")).read().split()[0])
            lines.append(f"cu_optics.k{grid}.plasma_ev.swidth{w:g} {wp * HARTREE_EV:.4f}")
        shutil.rmtree(folder)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="the 24x24x24 runs only")
    parser.add_argument("--keep", help="keep the scratch folders here")
    args = parser.parse_args()
    if shutil.which(PROGRAM) is None:
        sys.exit(f"{PROGRAM} is not installed (apt-get install -y elk-lapw)")
    scratch = args.keep or tempfile.mkdtemp(prefix="cu_optics_")
    lines = spectrum(os.path.join(scratch, "spectrum"))
    grids = [24] if args.quick else [24, 32, 40]
    lines += plasma(grids, [0.001, 0.002, 0.004], scratch)
    print("\n".join(lines))
    if not args.keep:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
