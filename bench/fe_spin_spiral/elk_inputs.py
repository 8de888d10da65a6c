# The elk-lapw inputs the scripts of this folder share: the species file with
# the muffin-tin radius of the reference, the key blocks of elk.in, and the
# convergence test of a run.
import os
import re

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


def converged(folder):
    """Whether the run in folder reached elk's convergence targets."""
    info = os.path.join(folder, "INFO.OUT")
    return os.path.exists(info) and "Convergence targets achieved" in open(info).read()
