# The engine runs and listing readings the scripts of this folder share: one
# run of a control file in its folder, the magnon run's transverse
# susceptibility, and the flex task's torque sums.
import os
import re
import subprocess
import sys


def run(zivazo, folder, case, who, threads=1, allow=()):
    """Runs case.ctr in folder on `threads` threads and returns its listing;
    stops the script `who` on any exit status outside 0 and `allow`."""
    listing = os.path.join(folder, case + ".listing")
    with open(listing, "w") as out:
        status = subprocess.run([zivazo, "%s|%s/|%s/atoms/|%s.ctr|%s.log|%s.abr" % ((folder,) * 3 + (case,) * 3)],
                                cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                env=dict(os.environ, OMP_NUM_THREADS=str(threads))).returncode
    if status and status not in allow:
        sys.exit("%s: the engine stopped in %s/%s (status %d)" % (who, folder, case, status))
    return open(listing).read()


def chi_mm(listing):
    """The m-m element (real part, mu_B/Ry) of the listing's last COMPLEX
    SUSCEPTIBILITY block, or None."""
    chi, block = None, False
    for line in listing.splitlines():
        if "COMPLEX SUSCEPTIBILITY" in line:
            block = True
        elif block and line.startswith(" m "):
            chi, block = float(line[3:14]), False
    return chi


def torque(path, who):
    """K: the real part of the x-x element of the lsd-lsd block of a JEYFILE (Ry)."""
    block = False
    for line in open(path):
        if "lsd-lsd" in line:
            block = True
        elif block and "! x" in line:
            return float(re.sub(r"[(),]", " ", line).split()[0])
    sys.exit("%s: no lsd-lsd x-x element in %s" % (who, path))
