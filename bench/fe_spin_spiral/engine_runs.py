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


def moments(listing):
    """The last iteration's sphere moments {sort: {x, y, z}} and the
    interstitial's (key "int.region"), from the listing's M_x / M_y / M_z lines."""
    m = {}
    for line in listing.splitlines():
        g = re.match(r" M_([xyz])   = \(\s*([-+0-9.Ee]+),\s*[-+0-9.Ee]+\)\s*(\S+)", line)
        if g:
            m.setdefault(g.group(3), {})[g.group(1)] = float(g.group(2))
    return m


def total_energy(listing):
    """The last TOTAL ENERGY of a listing (Ry)."""
    return [float(l.split()[-2]) for l in listing.splitlines() if "TOTAL ENERGY    =" in l][-1]


RY_MEV = 13605.693


def sphere_reading(listing, chi, M, Ms):
    """The sphere's reading of a magnon run's transverse response.  The
    sphere's induced moment of the plane-wave field is sqrt 2 times the
    printout's x-x element ("Change in the <MSmts> X"); with one pole carrying
    the response chi(sphere, sphere) = chi(sphere, wave)^2 / chi(wave, wave),
    and the pole read in the sphere is omega = 2 M_s^2 / (M |chi(sphere,
    sphere)|).  chi is chi_mm (mu_B/Ry), M the cell's and Ms the sphere's
    spin moment; returns the printout's value, chi(sphere, wave),
    chi(sphere, sphere) and omega (meV)."""
    sphere = [abs(float(l.split("(")[1].split(",")[0])) for l in listing.splitlines()
              if "Change in the <MSmts> X = (" in l][-1]
    chi_ss = 2 * sphere * sphere / abs(chi)
    return {"sphere": sphere, "chi_sw": 2 ** 0.5 * sphere, "chi_ss": chi_ss,
            "sphere_reading": 2 * Ms * Ms / (M * chi_ss) * RY_MEV}
