# X and L splittings (eV) of fcc Al from the reference program's EIGVAL.OUT
# (run on lapw-reference.in).  In lattice coordinates X = (1/2,1/2,0) and
# L = (1/2,0,0), both on the 16^3 and 24^3 grids.  The lowest valence state
# is p-like at both points (X4', L2'), the next s-like (X1, L1); the Al 2p
# local-orbital states lie far below and are dropped.
import sys

HARTREE_EV = 27.211386245988

lines = open(sys.argv[1] if len(sys.argv) > 1 else 'EIGVAL.OUT').read().split('\n')
nstates = int(lines[1].split()[0])


def two_lowest(vkl):
    for i, line in enumerate(lines):
        if 'k-point, vkl' in line and [round(float(x), 6) for x in line.split()[1:4]] == vkl:
            e = sorted(float(lines[i + 2 + j].split()[1]) for j in range(nstates))
            e = [x for x in e if x > -1.0]
            return e[0], e[1]
    sys.exit('k-point %s not in the file' % vkl)


x4, x1 = two_lowest([0.5, 0.5, 0.0])
l2, l1 = two_lowest([0.5, 0.0, 0.0])
print("E(X1)-E(X4') = %.4f eV   E(L1)-E(L2') = %.4f eV" % ((x1 - x4) * HARTREE_EV, (l1 - l2) * HARTREE_EV))
