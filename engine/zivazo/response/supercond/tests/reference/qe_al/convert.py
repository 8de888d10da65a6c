#!/usr/bin/python3
# Turns the plane-wave reference run of qe/ (Debian quantum-espresso
# 6.7-2+b1: pw.x, ph.x and lambda.x "v.6.7MaX"; fcc Al, a = 7.5 bohr, LDA
# with the Perdew-Zunger pseudopotential that ld1.x makes from
# qe/al.ld1.in, 15 Ry, Marzari-Vanderbilt smearing 0.05 Ry, 16^3 and 8^3
# k-meshes, the 4x4x4 q-mesh; inputs in qe/, rerun by qe/run_qe.sh) into
# the supra run's input files of this folder:
#
#   phn1..phn8  PHNFILE of each irreducible point of the 4x4x4 mesh, in the
#               engine's order: the force-constant matrix of al.dyn1..8
#               (Ry/bohr^2, the star member that equals the point up to a
#               reciprocal-lattice vector);
#   epi1..epi8  EPIFILE of the same points: the coupling matrix
#               W = (M/F) sum_nu lambda(q nu) omega(q nu)^2 e(nu) e(nu)^+
#               (F = 1/911.14494, M the engine's mass of Al, omega in Ry
#               as the engine finds it from the same matrix, e the
#               eigenvectors of the matrix) with lambda(q nu) of
#               elph_dir/elph.inp_lambda.* at the broadening 0.025 Ry (the
#               fifth block), so that the supra run's lambda(q nu) is
#               ph.x's; N(Ef) the file's DOS at that broadening; L = 0
#               (channels 0 and s alike), P = 1; velocities and transport
#               matrices are placeholders that no checked number reads;
#   reference.txt  ph.x's frequencies (THz) of every point, lambda.x's
#               lambda, omega_log and Tc at 0.025 Ry (mu* = 0.1), and the
#               same lambda and omega_log summed directly over the modes.
#
# lambda.x prints two lambdas: the direct sum over the modes, which the
# supra run forms too, and one from its broadened alpha^2F (0.12 THz
# Gaussians); its omega_log and Tc come from the broadened alpha^2F with
# the direct lambda, so the supra run's omega_log (a direct sum) differs
# from it by the broadening alone (3e-3 here).
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "..", "examples", "supra-spring"))
import make_spring_files as mesh  # noqa: E402  (the engine's order of irreducible points)

F = 1 / 911.14494
MASS = 26.982                                                 # the engine's mass of Al (amu)
HBAR_OMEGA = math.sqrt(109.75199890136719) * 0.0430253220124  # eV per sqrt(Ry/bohr^2/amu), the engine's scale
RY = 13.6058
SIGMA_BLOCK = 4                                               # 0.025 Ry: the fifth broadening
OUT = os.path.join(HERE, "qe", "out")


def read_dyn(iq):
    """Star members (q, 3x3 matrix) and the frequencies (THz) of al.dyn<iq>."""
    lines = open(os.path.join(OUT, "al.dyn%d" % iq)).read().splitlines()
    members, freqs = [], []
    for i, line in enumerate(lines):
        if line.strip().startswith("q = (") and "Dynamical" in lines[i - 2]:
            q = np.array([float(x) for x in line.split("(")[1].split(")")[0].split()])
            rows = [[float(x) for x in lines[i + 3 + r].split()] for r in range(3)]
            d = np.array([[complex(row[2 * c], row[2 * c + 1]) for c in range(3)] for row in rows])
            members.append((q, d))
        if line.strip().startswith("freq ("):
            freqs.append(float(line.split("=")[1].split("[")[0]))
    return members, freqs


def read_lambda(iq):
    lines = open(os.path.join(OUT, "elph_dir", "elph.inp_lambda.%d" % iq)).read().splitlines()
    nmodes = int(lines[0].split()[4])
    blocks = [i for i, l in enumerate(lines) if "Broadening" in l]
    b = blocks[SIGMA_BLOCK]
    dos = float(lines[b + 1].split("=")[1].split()[0])
    lam = [float(lines[b + 2 + m].split("=")[1].split()[0]) for m in range(nmodes)]
    return dos, lam, [float(x) for x in lines[1].split()]


def same_point(q, p):
    # q - p a reciprocal-lattice vector: integer coordinates along the a_d
    return all(abs(x - round(x)) < 1e-8 for x in (np.array(mesh.A) @ (q - p)))


def part(v):
    return ("-" if v < 0 else " ") + "{:.9f}".format(abs(v))


def cmpl(v):
    return "(" + part(v.real) + "," + part(v.imag) + ")"


def header(kind, q):
    return [" <FILE=%s,INPUT=MODERN>" % kind, "*" * 52,
            " <SECTION=QPNT>" + " " * 30 + "! Q-POINT:", " {:.10f} , {:.10f} , {:.10f}".format(*q)]


def write(name, lines):
    with open(os.path.join(HERE, name), "w") as f:
        f.write("\n".join(lines) + "\n")


stars = {iq: read_dyn(iq) for iq in range(1, 9)}
couplings = {iq: read_lambda(iq) for iq in range(1, 9)}
reference = ["# point  q (2 pi/a)  ph.x frequencies (THz)"]
for ip, q in enumerate(mesh.irreducible_points(4), start=1):
    q = np.array(q, float)
    found = [(iq, d) for iq, (members, _) in stars.items() for p, d in members if same_point(q, p)]
    assert found, q
    iq, d = found[0]
    d = (d + d.conj().T) / 2
    lines = header("PHNFILE", q) + [" <SECTION=DMAT>" + " " * 30 + "! DYN.MATRIX (Ry/a.u^2):",
                                     "! Elements: atom # 1 Al         and # 1 Al        "]
    lines += [" " + ",".join(cmpl(d[a, b]) for b in range(3)) for a in range(3)]
    write("phn%d" % ip, lines)

    eig, vec = np.linalg.eigh(d)
    omega = [HBAR_OMEGA * math.sqrt(max(e, 0.0) / MASS) / RY for e in eig]  # Ry
    dos, lam, _ = couplings[iq]
    w = sum(MASS / F * lam[n] * omega[n] ** 2 * np.outer(vec[:, n], vec[:, n].conj()) for n in range(3))
    lines = header("EPIFILE", q) + [" <SECTION=EPIM>" + " " * 30 + "! EPI.MATRIX (Ry/a.u^2):",
                                     " " + " ".join("{:.7E}".format(v) for v in (dos, 0.1, 0.1, 0.1)),
                                     " 1.0 1.0",
                                     "! Elements: atom # 1 Al         and # 1 Al        "]
    xyz = "xyz"
    for a in range(3):
        for b in range(3):
            lines.append("! Hopfield matrix (%s,%s) is given by ---->" % (xyz[a], xyz[b]))
            lines.append(" " + cmpl(w[a, b]) + " !     s    ")
            lines.append(" " + cmpl(w[a, b]) + " ! s         ")
    lines += mesh.transport_blocks(w, lambda v: cmpl(complex(v)))
    write("epi%d" % ip, lines)
    reference.append("point %d  %.4f %.4f %.4f  %s" % (ip, *q, " ".join("%.6f" % f for f in sorted(stars[iq][1]))))

# lambda.x at 0.025 Ry, and the direct sums over the modes of the full mesh.
out = open(os.path.join(OUT, "lambda.out")).read().splitlines()
table = out[out.index(next(l for l in out if l.split()[:3] == ["lambda", "omega_log", "T_c"])) + 1:]
lam_x, wlog_x, tc_x = (float(x) for x in table[SIGMA_BLOCK].split())
weights = {1: 1, 2: 8, 3: 4, 4: 6, 5: 24, 6: 12, 7: 3, 8: 6}   # the star sizes of al.dyn1..8
RY_K = 157887.51                                              # K per Ry
lam, lnw = 0.0, 0.0
for iq, (_, lams, omega2) in couplings.items():                # omega^2 in Ry^2, ph.x's own
    for l, w2 in zip(lams, omega2):
        if l > 0:
            lam += weights[iq] * l / 64
            lnw += weights[iq] * l * math.log(math.sqrt(w2)) / 64
reference.append("lambda.x %.6f %.3f %.3f" % (lam_x, wlog_x, tc_x))
reference.append("direct %.6f %.3f" % (lam, math.exp(lnw / lam) * RY_K))
write("reference.txt", reference)
