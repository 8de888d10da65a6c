#!/usr/bin/python3
# Equation of state of the one-atom fcc copper cell of examples/cu: one
# ground state per lattice constant at a fixed sphere radius (or the
# example's sphere rule, --smts '?'), then the Birch-Murnaghan fit of
# bm_fit.py.  Settings as the phonon runs of bench/phonon_fold_al --case cu:
# Vosko LDA, s p d heads and an f tail (lmaxb 3), tail energies -0.1 and
# -1.0 Ry, lmaxv = lmaxt = 6, nfft 24, tetrahedra, epsrho 1e-8.
#   --basis ftail        the f tail as the atom data file sets it (mnu 3:
#                        its energy follows the f band centre);
#   --basis ftail-fixed  the f tail at a fixed energy, --enuf (Ry, fix.E);
#   --basis fhead        f heads as well (mnu as the data file);
#   --basis spd          no f channel (lmaxb 2, the example as it is).
# Usage: zivazo_eos.py --smts 2.3 [--a 6.51 ... 7.00] [--basis ftail]
#          [--enuf 0.5] [--mesh 12] [--nfft 24] [--lmaxv 6] [--lmaxt 6]
#          [--eps EPSR EPSG] [--ek "(-0.1,0.0) (-1.0,0.0)"] [--ini OLD NEW]
#          [-j 2] [--zivazo PROGRAM] [--work DIR] [--keep]
# Prints "Smt a E" per lattice constant (E in Ry) and, from five lattice
# constants on, the fit.
import argparse, os, re, shutil, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.abspath(os.path.join(here, *[".."] * 6))
sys.path.insert(0, here)
from bm_fit import fit  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--zivazo", default=os.path.join(root, "build", "stage", "bin", "zivazo"))
ap.add_argument("--work", default=None)
ap.add_argument("--keep", action="store_true")
ap.add_argument("--smts", required=True)
ap.add_argument("--a", nargs="+", default=["6.51", "6.55", "6.60", "6.65", "6.70", "6.75", "6.80", "6.85", "6.90",
                                          "6.95", "7.00"])
ap.add_argument("--basis", choices=["ftail", "ftail-fixed", "fhead", "spd"], default="ftail")
ap.add_argument("--enuf", default="0.5")
ap.add_argument("--mesh", type=int, default=12)
ap.add_argument("--nfft", type=int, default=24)
ap.add_argument("--lmaxv", default="6")
ap.add_argument("--lmaxt", default="6")
ap.add_argument("--eps", nargs=2, default=None, metavar=("EPSR", "EPSG"))
ap.add_argument("--ek", default="(-0.1,0.0) (-1.0,0.0)")
ap.add_argument("--ini", nargs=2, action="append", default=[], metavar=("OLD", "NEW"))
ap.add_argument("-j", type=int, default=2)
args = ap.parse_args()
zivazo = os.path.abspath(args.zivazo)
atoms = os.path.join(os.path.dirname(os.path.dirname(zivazo)), "share", "sorvane", "Nuvrel") + "/"
work = args.work or tempfile.mkdtemp(prefix="zivazo_eos_")
ini0 = open(os.path.join(root, "examples", "cu", "cu.ini")).read()
str0 = open(os.path.join(root, "examples", "cu", "cu.str")).read()
HEADS = "mqn(:) = 4 4 3\nbas(:) = 1 1 1"
PANEL = {"ftail": ("3", "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0"),
         "ftail-fixed": ("3", "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmnu(:) = 1 1 1 0\n"
                              "enu(:) = -0.35608 -0.35608 -0.39252 " + args.enuf),
         "fhead": ("3", "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 1"),
         "spd": ("2", HEADS)}


def edit(s, pairs):
    for a, b in pairs:
        assert a in s, a
        s = s.replace(a, b)
    return s


def energy(a):
    d = os.path.join(work, "a" + a)
    os.makedirs(d, exist_ok=True)
    m, n = args.mesh, args.nfft
    nk = len(re.findall(r"\(", args.ek))
    lmaxb, panel = PANEL[args.basis]
    e = [("lmaxt = 6", "lmaxt = %s\nlmaxb = %s" % (args.lmaxt, lmaxb)), ("lmaxv = 6", "lmaxv = " + args.lmaxv),
         ("lbroy = 6", "lbroy = " + args.lmaxv), (HEADS + "\n" + HEADS, "\n".join([panel] * nk)),
         ("nkap = 2", "nkap = %d" % nk), ("ek(:) = (-0.1,0.0) (-1.0,0.0)", "ek(:) = " + args.ek),
         ("smts = ?", "smts = " + args.smts), ("epsrho = 1.0e-6", "epsrho = 1.0e-8"), ("niter1 = 30", "niter1 = 60"),
         ("par0 = 6.822", "par0 = " + a), ("ndiv(:) = 16 16 16", "ndiv(:) = %d %d %d" % (m, m, m)),
         ("nfft(:) = 24 24 24", "nfft(:) = %d %d %d" % (n, n, n))]
    if args.eps:
        e.append(("keyt = on", "keyt = on\nepsr = %s\nepsg = %s" % tuple(args.eps)))
    e += [tuple(x) for x in args.ini]
    open(os.path.join(d, "cu.ini"), "w").write(edit(ini0, e))
    open(os.path.join(d, "cu.str"), "w").write(str0)
    open(os.path.join(d, "cu.ctr"), "w").write("cu\nini+str+scs\ncon+scf\n")
    with open(os.path.join(d, "cu.out"), "w") as f:
        subprocess.run([zivazo, "%s|%s/|%s|cu.ctr|cu.log|cu.abr" % (d, d, atoms)], cwd=d, stdout=f,
                       stderr=subprocess.STDOUT, env=dict(os.environ, OMP_NUM_THREADS="1"))
    t = open(os.path.join(d, "cu.out")).read()
    if "Charge density convergence reached" not in t:
        sys.stderr.write("warning: a = %s stopped before its density converged\n" % a)
    return float(re.findall(r"TOTAL ENERGY\s*=\s*(-?[0-9.]+)", t)[-1])


with ThreadPoolExecutor(max_workers=args.j) as pool:
    E = list(pool.map(energy, args.a))
for a, en in zip(args.a, E):
    print("%s %s %.10f" % (args.smts, a, en))
if len(E) >= 5:
    a0, B, B1, r = fit([float(x) for x in args.a], E)
    print("# a0 = %.4f bohr  B = %.1f GPa  B' = %.2f  max|res| = %.1e Ry" % (a0, B, B1, r))
if args.keep:
    print("# run folders in", work)
else:
    shutil.rmtree(work)
