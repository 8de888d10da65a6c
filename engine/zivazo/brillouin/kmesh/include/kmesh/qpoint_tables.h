#pragma once
// The tables of one wave vector q: its group and star, and for every
// irreducible k-point and operation the irreducible point and operation that
// represent R^-1 k + q on the valence mesh (BZMESH) and on the weights mesh
// (DELMSW).

#include <vector>

#include "kmesh/makettr.h"

namespace kmesh {

struct QTables {
    Vec3 q{};
    int IQIRR = 0;                        // q among the irreducible points (from 1), 0 if not
    int NSTAR = 0, NGQ = 0;
    std::vector<std::vector<int>> ISTAR;  // [c] operations of star member c, increasing
    std::vector<int> IKQ, IOPKQ;          // (ik, op) at (ik-1) + NKP*(op-1)
    std::vector<int> KSTAR;               // (c, ik) at (c-1) + NSTAR*(ik-1)
    GridIndex KSTGRID;                    // star member claiming each mesh point
    std::vector<int> IKQW;                // (ik, op) on the weights mesh
    int nkp = 0, nkw = 0;

    int ikq(int ik, int op) const { return IKQ[static_cast<std::size_t>((ik - 1) + nkp * (op - 1))]; }
    int iopkq(int ik, int op) const { return IOPKQ[static_cast<std::size_t>((ik - 1) + nkp * (op - 1))]; }
    int kstar(int c, int ik) const { return KSTAR[static_cast<std::size_t>((c - 1) + NSTAR * (ik - 1))]; }
    int ikqw(int ik, int op) const { return IKQW[static_cast<std::size_t>((ik - 1) + nkw * (op - 1))]; }
};

// q = qpoint (Cartesian, 2 pi / PAR) or 0 when `gamma`; sign multiplies q
// in the k+q table.  The tables are sized for the mesh of every call.
// The lines BZMESH prints on the symmetry of t's q: the point, the sizes of
// its group and star, and a note when q is none of the mesh's points.
void print_q_symmetry(const QTables& t);

QTables BZMESH(const KMesh& mesh, const Mat3& b, const Vec3& bzshift, const GroupOps& ops, const Vec3& q, int sign);
void DELMSW(QTables& t, const KMesh& mesh, const Mat3& b, const Vec3& bzshift, const GroupOps& ops, int sign);

}  // namespace kmesh
