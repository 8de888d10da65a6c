# The elk-lapw inputs and runs the scripts of this folder share: the species
# file with the muffin-tin radius of the reference, the key blocks of elk.in,
# one run in its folder, its convergence test and the cell's moment.
import os
import re
import subprocess

SPECIES = "/usr/share/elk-lapw/species/Fe.in"


def write_species(folder):
    """The package's Fe.in with the muffin-tin radius 2.2 bohr instead of 2.4
    (the spheres of a = 5.42 bohr touch at 2.347), written into folder."""
    species = open(SPECIES).read().splitlines()
    species[4] = species[4].replace("    2.4000 ", "    2.2000 ", 1)  # rminsp, rmt, ...
    open(os.path.join(folder, "Fe.in"), "w").write("\n".join(species) + "\n")


def set_keys(text, **keys):
    """elk.in text with each key's value line replaced, or the block appended
    where the text has none."""
    for key, value in keys.items():
        if re.search(r"^%s$" % key, text, flags=re.M):
            text = re.sub(r"^%s\n.*$" % key, "%s\n  %s" % (key, value), text, count=1, flags=re.M)
        else:
            text += "\n%s\n  %s\n" % (key, value)
    return text


def elk_run(folder, env, program="elk-lapw"):
    """Runs elk-lapw in folder (its output in elk.log); a failed run stops
    the script with the program's status."""
    with open(os.path.join(folder, "elk.log"), "w") as log:
        subprocess.run([program], cwd=folder, stdout=log, stderr=subprocess.STDOUT, env=env, check=True)


def cell_moment(folder):
    """The length of the cell's moment (the spiral frame's x, y, z) on the
    last "total moment" line of INFO.OUT (mu_B)."""
    line = [l for l in open(os.path.join(folder, "INFO.OUT")) if re.match(r"^ *total moment  ", l)][-1].split()
    return sum(float(x) ** 2 for x in line[3:6]) ** 0.5


def converged(folder):
    """Whether the run in folder reached elk's convergence targets."""
    info = os.path.join(folder, "INFO.OUT")
    return os.path.exists(info) and "Convergence targets achieved" in open(info).read()
