#!/usr/bin/python3
# Writes the PHNFILE and EPIFILE of every q-point of a spring-model fcc metal
# for the supra run of this folder: one atom (mass 26.98 amu, lattice
# constant 7.65 bohr), nearest-neighbour central springs of constant K
# (Ry/bohr^2), on the 4x4x4 q-mesh that PNTFILE asks for.
#
#   D_ab(q) = K sum_R (1 - cos 2 pi q.R) R_a R_b / R^2
#
# over the twelve neighbours R = (1/2)(+-1, +-1, 0) and permutations (units
# of a; q in units of 2 pi/a).  The coupling matrix is W(q) = ALPHA D(q) in
# every channel, so that every mode has the same coupling constant
# lambda(q nu) = ALPHA F 13.6058^2 / S, where F = 1/911.14494 is the supra
# run's mass factor and S = 0.450744^2 eV^2 per Ry/bohr^2/amu its frequency
# scale: lambda(q nu) = ALPHA to 5e-10.  The transport matrices are the same
# D times (1, 1, 1/2) for out1, out2 and in.
#
# The mesh points are numbered as the engine reduces a mesh: nodes in the
# order i3, i2, i1 (i1 fastest), each node not yet reached starting a new
# irreducible point and claiming its images under the 48 operations of the
# cube.  PHNFILE follows the irreducible points of the coarse mesh, EPIFILE
# the points of PNTFILE's list; both are the same 4x4x4 mesh here.
# --coarse n writes the PHNFILEs for a coarse n x n x n mesh (PNTFILE's
# ncdiv(:)), --fine n the EPIFILEs for an n x n x n list (nqdiv(:)), and
# --lwave L the coupling blocks of the harmonics up to L (LRTFILE's l-wave;
# every block is the same multiple of the dynamical matrix on its diagonal).
import argparse
import itertools
import math

K = 0.03        # Ry/bohr^2
ALPHA = 0.3     # coupling per mode
DOS = 1.0       # density of states at the Fermi level (the file's first value)
VEL = (0.1, 0.1, 0.1)
N = 4

A = [(0, .5, .5), (.5, 0, .5), (.5, .5, 0)]              # lattice vectors
B = [(-1, 1, 1), (1, -1, 1), (1, 1, -1)]                  # reciprocal, 2 pi / a
NEIGHBOURS = [v for s1 in (-1, 1) for s2 in (-1, 1)
              for v in ((.5 * s1, .5 * s2, 0), (.5 * s1, 0, .5 * s2), (0, .5 * s1, .5 * s2))]
CUBE = [[(p, s) for p, s in zip(perm, signs)]
        for perm in itertools.permutations(range(3)) for signs in itertools.product((-1, 1), repeat=3)]


def node(i, n=N):
    return tuple(sum(i[d] * B[d][x] / n for d in range(3)) for x in range(3))


def mesh_index(q, n):
    # the node (0..n-1 each) that q lands on: q . a_d is the mesh coordinate over n
    c = [round(n * sum(q[x] * A[d][x] for x in range(3))) % n for d in range(3)]
    return tuple(c)


def irreducible_points(n=N):
    seen, points = {}, []
    for i3 in range(n):
        for i2 in range(n):
            for i1 in range(n):
                if (i1, i2, i3) in seen:
                    continue
                q = node((i1, i2, i3), n)
                points.append(q)
                for op in CUBE:
                    image = tuple(op[x][1] * q[op[x][0]] for x in range(3))
                    seen.setdefault(mesh_index(image, n), len(points))
    return points


def dynamical_matrix(q):
    d = [[0.0] * 3 for _ in range(3)]
    for r in NEIGHBOURS:
        rr = sum(x * x for x in r)
        f = K * (1 - math.cos(2 * math.pi * sum(q[x] * r[x] for x in range(3)))) / rr
        for a in range(3):
            for b in range(3):
                d[a][b] += f * r[a] * r[b]
    return d


def part(v):
    # ten characters: the sign (or a blank) and four significant digits
    return " 0.000E+00" if v == 0 else "{:+.3E}".format(v).replace("+", " ", 1)


def cmpl(v):
    return "(" + part(v) + "," + part(0.0) + ")"


def header(kind, q):
    return [" <FILE=%s,INPUT=MODERN>" % kind, "*" * 52,
            " <SECTION=QPNT>" + " " * 30 + "! Q-POINT:",
            " {:.10f} , {:.10f} , {:.10f}".format(*q)]


def phnfile(q):
    d = dynamical_matrix(q)
    lines = header("PHNFILE", q)
    lines.append(" <SECTION=DMAT>" + " " * 30 + "! DYN.MATRIX (Ry/a.u^2):")
    lines.append("! Elements: atom # 1 Al         and # 1 Al        ")
    for a in range(3):
        lines.append(" " + ",".join(cmpl(d[a][b]) for b in range(3)))
    return lines


def epifile(q, lwave=0):
    d = dynamical_matrix(q)
    xyz = "xyz"
    lines = header("EPIFILE", q)
    lines.append(" <SECTION=EPIM>" + " " * 30 + "! EPI.MATRIX (Ry/a.u^2):")
    lines.append(" " + " ".join("{:.7E}".format(v) for v in (DOS,) + VEL))
    lines.append(" " + " ".join(["1.0"] * ((lwave + 1) ** 2 + 1)))   # harmonics weights 0..(L+1)^2
    lines.append("! Elements: atom # 1 Al         and # 1 Al        ")
    for a in range(3):
        for b in range(3):
            lines.append("! Hopfield matrix (%s,%s) is given by ---->" % (xyz[a], xyz[b]))
            lines.append(" " + cmpl(ALPHA * d[a][b]) + " !     s    ")
            lines.append(" " + cmpl(ALPHA * d[a][b]) + " ! s         ")
            for l in range(1, lwave + 1):
                n = 2 * l + 1
                lines.append("!" + "".join(" " * 7 + ("Y%d%+d" % (l, m - l)).ljust(10) + " " * 7 for m in range(n)))
                for m in range(n):
                    lines.append("".join(" " + cmpl(ALPHA * d[a][b] if m == mp else 0.0) for mp in range(n)) +
                                 " ! " + ("Y%d%+d" % (l, m - l)).ljust(10))
    return lines + transport_blocks(d, cmpl)


def transport_blocks(d, text):
    # the three transport matrices of every (a, b): d(a, b) times (1, 1, 1/2)
    # over 3 on the diagonal, each value written by `text`
    xyz, lines = "xyz", []
    titles = ("<v(k  j)_a*v(k  j)_b>", "<v(k+qj)_a*v(k+qj_)b>", "<v(k  j)_a*v(k+qj)_b>")
    for a in range(3):
        for b in range(3):
            for title, scale in zip(titles, (1.0, 1.0, 0.5)):
                lines.append("! Transport matrix (%s,%s) %s" % (xyz[a], xyz[b], title))
                lines.append("!" + "".join(" " * 11 + c + " " * 12 for c in xyz))
                for r in range(3):
                    row = [scale * d[a][b] / 3 if r == c else 0.0 for c in range(3)]
                    lines.append(" " + ",".join(text(v) for v in row) + " ! " + xyz[r])
    return lines


def write(name, lines):
    with open(name, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    args = argparse.ArgumentParser(description="PHNFILE and EPIFILE of the spring model")
    args.add_argument("--coarse", type=int, default=N, help="divisions of the PHNFILE mesh")
    args.add_argument("--fine", type=int, default=N, help="divisions of the EPIFILE mesh")
    args.add_argument("--lwave", type=int, default=0, choices=(0, 1, 2), help="highest harmonic of the coupling")
    a = args.parse_args()
    for iq, q in enumerate(irreducible_points(a.coarse), start=1):
        write("phn%d" % iq, phnfile(q))
    for iq, q in enumerate(irreducible_points(a.fine), start=1):
        write("epi%d" % iq, epifile(q, a.lwave))
