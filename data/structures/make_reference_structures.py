#!/usr/bin/env python3
"""Writes the reference structure files "str.<kind>" of the atomic-data
directory: one structure file per lattice kind, holding the kind's primitive
translations (in units of a, second components in units of b, third in
units of c) and its default high-symmetry lines.

The engine's structure reader recognises a crystal's lattice kind when each
of its translations is plus or minus one of a reference's translations, so
the translations below are the conventions the examples and the band
workbench write.  The high-symmetry points are Cartesian, in units of 1/a
without the factor 2 pi (second components in units of 1/b, third in units
of 1/c); each line runs between two points of the Brillouin zone's surface
or centre.

Usage: make_reference_structures.py OUTPUT_DIRECTORY
"""

import os
import sys

# Half-way points of the tetragonal and orthorhombic kinds carry their b/a and
# c/a in the ratios of the file, so any ratio other than 1 serves; the files
# use these.
B_OVER_A = "1.2"
C_OVER_A = "1.5"
HCP_C_OVER_A = "1.6329932"  # sqrt(8/3), the close-packed ratio

BODY_CENTRED = ["-1/2, 1/2, 1/2", "1/2, -1/2, 1/2", "1/2, 1/2, -1/2"]
FACE_CENTRED = ["0, 1/2, 1/2", "1/2, 0, 1/2", "1/2, 1/2, 0"]
SIMPLE = ["1, 0, 0", "0, 1, 0", "0, 0, 1"]
HEXAGONAL = ["1, 0, 0", "-1/2, sqrt(3)/2, 0", "0, 0, 1"]

# Points shared by several kinds.
G = "0,0,0"

KINDS = {
    "bcc": dict(
        btoa="1.0", ctoa="1.0", tran=BODY_CENTRED, title="body-centred cubic",
        points=dict(G=G, H="0,0,1", N="1/2,1/2,0", P="1/2,1/2,1/2"),
        lines=["G-H", "H-N", "N-G", "G-P", "P-H", "P-N"]),
    "bct": dict(
        btoa="1.0", ctoa=C_OVER_A, tran=BODY_CENTRED, title="body-centred tetragonal",
        points=dict(G=G, X="1/2,1/2,0", Z="0,0,1", N="1/2,0,1/2", P="1/2,1/2,1/2"),
        lines=["G-X", "X-P", "P-N", "N-G", "G-Z"]),
    "bco": dict(
        btoa=B_OVER_A, ctoa=C_OVER_A, tran=BODY_CENTRED, title="body-centred orthorhombic",
        points=dict(G=G, Z="0,0,1", S="1/2,1/2,0", T="0,1/2,1/2", R="1/2,0,1/2"),
        lines=["G-S", "G-T", "G-R", "G-Z"]),
    "fcc": dict(
        btoa="1.0", ctoa="1.0", tran=FACE_CENTRED, title="face-centred cubic",
        points=dict(G=G, X="0,1,0", W="1/2,1,0", L="1/2,1/2,1/2", K="3/4,3/4,0", U="1/4,1,1/4"),
        lines=["L-G", "G-X", "X-W", "W-K", "K-G"]),
    "fct": dict(
        btoa="1.0", ctoa=C_OVER_A, tran=FACE_CENTRED, title="face-centred tetragonal",
        points=dict(G=G, X="1,0,0", Z="0,0,1", L="1/2,1/2,1/2"),
        lines=["G-X", "G-Z", "G-L"]),
    "fco": dict(
        btoa=B_OVER_A, ctoa=C_OVER_A, tran=FACE_CENTRED, title="face-centred orthorhombic",
        points=dict(G=G, X="1,0,0", Y="0,1,0", Z="0,0,1", L="1/2,1/2,1/2"),
        lines=["G-X", "G-Y", "G-Z", "G-L"]),
    "scc": dict(
        btoa="1.0", ctoa="1.0", tran=SIMPLE, title="simple cubic",
        points=dict(G=G, X="0,1/2,0", M="1/2,1/2,0", R="1/2,1/2,1/2"),
        lines=["G-X", "X-M", "M-G", "G-R", "R-X"]),
    "sct": dict(
        btoa="1.0", ctoa=C_OVER_A, tran=SIMPLE, title="simple tetragonal",
        points=dict(G=G, X="1/2,0,0", M="1/2,1/2,0", Z="0,0,1/2", R="0,1/2,1/2", A="1/2,1/2,1/2"),
        lines=["G-X", "X-M", "M-G", "G-Z", "Z-R", "R-A", "A-Z"]),
    "sco": dict(
        btoa=B_OVER_A, ctoa=C_OVER_A, tran=SIMPLE, title="simple orthorhombic",
        points=dict(G=G, X="1/2,0,0", Y="0,1/2,0", Z="0,0,1/2", S="1/2,1/2,0",
                    U="1/2,0,1/2", T="0,1/2,1/2", R="1/2,1/2,1/2"),
        lines=["G-X", "X-S", "S-Y", "Y-G", "G-Z", "Z-U", "U-R", "R-T", "T-Z"]),
    "hcp": dict(
        btoa="1.0", ctoa=HCP_C_OVER_A, tran=HEXAGONAL, title="hexagonal close-packed",
        points=dict(G=G, M="1/2,1/(2*sqrt(3)),0", K="2/3,0,0", A="0,0,1/2",
                    L="1/2,1/(2*sqrt(3)),1/2", H="2/3,0,1/2"),
        lines=["G-M", "M-K", "K-G", "G-A", "A-L", "L-H", "H-A"]),
}


def reference_file(kind, spec):
    """The records of one reference structure file."""
    records = [
        "<FILE=STRFILE,INPUT=MODERN,OVERWRITE=FALSE>",
        "*" * 52,
        " <SECTION=HEDS>",
        f"  slabl={spec['title']} reference lattice",
        " <SECTION=CTRS>",
        "  natom=1",
        f"  btoa={spec['btoa']}",
        f"  ctoa={spec['ctoa']}",
        "  icalc=1",
        " <SECTION=TRAN>",
    ]
    records += ["  " + t for t in spec["tran"]]
    records += [" <SECTION=BASS>", "  0, 0, 0", " <SECTION=DIRS>", f"  {len(spec['lines'])}"]
    for line in spec["lines"]:
        first, second = line.split("-")
        records.append(f"  {first}-{second}")
        records.append(f"  {spec['points'][first]},{spec['points'][second]}")
    for r in records:
        # The engine reads 150-character records and hands the first 80
        # characters of a point record to its calculator.
        assert len(r) <= 80, (kind, r)
    return "".join(r + "\n" for r in records)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for kind, spec in KINDS.items():
        path = os.path.join(out_dir, "str." + kind)
        text = reference_file(kind, spec)
        # Rewrite only on change, so the files keep their time stamps.
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except FileNotFoundError:
            pass
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
