# The variants of examples/fe-magnons' fe.ini (and of its HUBFILE / IHIFILE)
# that basis_scan and basis_magnon run: one knob at a time, then some
# combinations (basis.md gives each one's INIFILE lines and figures).
import os

here = os.path.dirname(os.path.abspath(__file__))

# fe.ini's LMTO subsection as the example ships it (both tail energies).
LMTO2 = "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\n"
EK2 = "ek(:) = (-0.1,0.0) (-1.0,0.0)"
FINE = [("keyt = on", "keyt = on\nbzm = 10\nepsg = 0.004")]


def tails(energies, fine=True):
    """fe.ini edits for s p d heads on every tail energy of the list, all
    with mnu 3 (the heads at the centre of their occupied weight, so no two
    blocks share a class of orbitals at nearly one energy)."""
    block = "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmnu(:) = 3 3 3 3\n"
    edits = [("nkap = 2", "nkap = %d" % len(energies)),
             (EK2, "ek(:) = " + " ".join("(%s,0.0)" % e for e in energies)),
             (LMTO2, block * len(energies))]
    return edits + (FINE if fine else [])


def semicore(energy="-1.6"):
    """fe.ini edits for 3s and 3p as band states: heads of a third tail
    energy (its d and f channels tails only), mnu 3 in every block."""
    valence = "mqn(:) = 4 4 3 4\nbas(:) = 1 1 1 0\nmnu(:) = 3 3 3 3\n"
    shell = "mqn(:) = 3 3 3 4\nbas(:) = 1 1 0 0\nmnu(:) = 3 3 3 3\n"
    return [("nkap = 2", "nkap = 3"), (EK2, EK2 + " (%s,0.0)" % energy),
            (LMTO2, valence * 2 + shell)] + FINE


def ini(*pairs):
    return {"ini": list(pairs)}


VARIANTS = [
    ("base", {}),
    ("radpot Relax", ini(("radpot = RelaxP", "radpot = Relax"))),
    ("radpot Froze", ini(("radpot = RelaxP", "radpot = Froze"))),
    ("ek -0.3 -1.5", ini((EK2, "ek(:) = (-0.3,0.0) (-1.5,0.0)"))),
    ("ek -0.05 -0.6", ini((EK2, "ek(:) = (-0.05,0.0) (-0.6,0.0)"))),
    ("ek +0.3 -1.0", ini((EK2, "ek(:) = (0.3,0.0) (-1.0,0.0)"))),
    ("epsg 0.004 bzm 10", ini(*FINE)),
    ("bzm 10", ini(("keyt = on", "keyt = on\nbzm = 10"))),
    ("ek -0.1 -1.0 -2.0 fine", ini(*tails(["-0.1", "-1.0", "-2.0"]))),
    ("ek +0.5 -0.1 -1.0 fine", ini(*tails(["0.5", "-0.1", "-1.0"]))),
    ("smts 2.2", ini(("smts = ?", "smts = 2.2"))),
    ("smts 2.0", ini(("smts = ?", "smts = 2.0"))),
    ("smts 2.45", ini(("smts = ?", "smts = 2.45"))),
    ("lmaxv lmaxt 8", ini(("lmaxv = 6", "lmaxv = 8"), ("lmaxt = 6", "lmaxt = 8"))),
    ("nfft 32", ini(("nfft(:) = 24 24 24", "nfft(:) = 32 32 32"))),
    ("lmto Screened", ini(("lmto = Bare", "lmto = Screened"))),
    # combinations
    ("smts 2.2 nfft 32", ini(("smts = ?", "smts = 2.2"), ("nfft(:) = 24 24 24", "nfft(:) = 32 32 32"))),
    ("smts 2.0 nfft 32", ini(("smts = ?", "smts = 2.0"), ("nfft(:) = 24 24 24", "nfft(:) = 32 32 32"))),
    ("smts 2.0 nfft 40 lmax 8", ini(("smts = ?", "smts = 2.0"), ("nfft(:) = 24 24 24", "nfft(:) = 40 40 40"),
                                    ("lmaxv = 6", "lmaxv = 8"), ("lmaxt = 6", "lmaxt = 8"))),
    ("smts 2.2 three tails", ini(("smts = ?", "smts = 2.2"), *tails(["-0.1", "-1.0", "-2.0"]))),
    ("smts 2.0 three tails", ini(("smts = ?", "smts = 2.0"), *tails(["-0.1", "-1.0", "-2.0"]))),
    ("3s 3p band states", ini(*semicore())),
    ("smts 2.2 3s 3p band states", ini(("smts = ?", "smts = 2.2"), *semicore())),
    ("smts 2.0 3s 3p band states", ini(("smts = ?", "smts = 2.0"), *semicore())),
    ("smts 1.8 3s 3p band states", ini(("smts = ?", "smts = 1.8"), *semicore())),
    ("Screened ek -0.3 -1.5", ini(("lmto = Bare", "lmto = Screened"), (EK2, "ek(:) = (-0.3,0.0) (-1.5,0.0)"))),
    ("hub 3d alone", {"hub": os.path.join(here, "basis_d.hub")}),
    ("window 1 Ry", {"ihi": os.path.join(here, "basis_window1.ihi")}),
]
