/*
 * Builds the lookup tables for one q-vector: which operations give the same image of q, and which
 * mesh point each rotated k plus or minus q falls on. BZMESH must run first, because it stores q
 * and the operation classes. DELMSW then reads both and adds the matching table for the weights
 * mesh. Each of them checks that q fits its mesh before it looks up a point. Points, operations
 * and classes are numbered from 1, and 0 marks an empty entry.
 */
#include "kmesh/qpoint_tables.h"

#include <cmath>
#include <optional>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"

namespace kmesh {

namespace {

using Coords = std::array<long, 3>;

Coords nint_coords(const Mat3& dual, const Vec3& v) {
    return {lattice::nint(lattice::dot(dual[0], v)), lattice::nint(lattice::dot(dual[1], v)), lattice::nint(lattice::dot(dual[2], v))};
}

// Both ends count as inside, because a mesh with d divisions keeps the points 0 to d in each
// direction. With d = 4 the coordinates 0 and 4 pass, -1 and 5 do not.
bool inside(const Coords& n, const Divisions& d) {
    for (int a = 0; a < 3; ++a)
        if (n[static_cast<std::size_t>(a)] < 0 || n[static_cast<std::size_t>(a)] > d[static_cast<std::size_t>(a)]) return false;
    return true;
}

// Every image of q must be a point of the k-mesh `divisions` (the INIFILE's
// ndiv(:), or ndiw(:) for the weights mesh): the response pairs k with k + q.
void require_integer_q(const Mat3& dual, const GroupOps& ops, const Vec3& q, const Divisions& divisions,
                       const char* key) {
    // Coordinates are measured in mesh steps and must be whole to within 1e-5. With 4 divisions, a
    // q of one quarter of a reciprocal vector has coordinate 1 and passes; one eighth gives 0.5
    // and stops the run.
    for (int op = 1; op <= ops.count(); ++op) {
        const Vec3 qr = ops.image(op, q);
        for (int a = 0; a < 3; ++a) {
            const double c = lattice::dot(dual[a], qr);
            if (std::abs(c - static_cast<double>(lattice::nint(c))) >= 1e-5)
                engine::stop_in("DELMSH",
                                {"The q-point (" + kernels::format_F(q[0], 9, 4) + "," + kernels::format_F(q[1], 9, 4) + "," +
                                     kernels::format_F(q[2], 9, 4) + ") of the run is no point of the k-mesh " + key +
                                     " = " + std::to_string(divisions[0]) + " " + std::to_string(divisions[1]) + " " +
                                     std::to_string(divisions[2]) + " of the INIFILE.",
                                 "The q-mesh nqdiv(:) of the PNTFILE must divide the k-mesh in each direction: give "
                                 "nqdiv(:) dividing " + std::string(key) + ", or " + key + " a multiple of nqdiv(:)."},
                                "<DELMSH>: Q-COORDINATES ARE NOT INTEGER");
        }
    }
}

// Collects the reciprocal vectors used to bring k + q back into the mesh cell. The radius grows
// with the length of q, since a longer q can push the point further out. For a cubic cell of edge
// 1 the longest combination is 1.732, so a q of length 0.5 gives 0.5 + 0.1 + 2.598 = 3.198.
std::vector<Vec3> g_list(const Mat3& b, const Vec3& q) {
    double m = 0.0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) m = std::max(m, lattice::norm(lattice::combine(b, i, j, k)));
    const double rmax = lattice::norm(q) + 0.1 + 1.5 * m;
    const Vec3 origin{0, 0, 0};
    return lattice::SITEGEN(rmax, b, std::span<const Vec3>(&origin, 1)).sites;
}

// The origin offset of the mesh, component by component.
Vec3 shifted(const Vec3& p, const Vec3& bzshift) { return p + bzshift; }

}  // namespace

void print_q_symmetry(const QTables& t) {
    const Vec3& q = t.q;
    engine::write_line(" Symmetry analysis for q = (" + kernels::format_F(q[0], 11, 4) + "," + kernels::format_F(q[1], 11, 4) + "," +
                       kernels::format_F(q[2], 11, 4) + ")");
    engine::write_line(" 1) group of q-vector contains " + kernels::format_I(t.NGQ, 2) + " elements");
    engine::write_line(" 2) star  of q-vector contains " + kernels::format_I(t.NSTAR, 2) + " elements");
    if (t.IQIRR == 0) engine::write_line(" This q-point does not belong to list of irreducible points");
}

// The flat result tables run fastest over their first index: IKQ and IOPKQ over (ik, op), KSTAR
// over (class, ik). A reader must use the same strides, nkp for the first two and NSTAR for the
// last.
QTables BZMESH(const KMesh& mesh, const Mat3& b, const Vec3& bzshift, const GroupOps& ops, const Vec3& q, int sign) {
    QTables t;
    t.q = q;
    t.nkp = mesh.NKP(1);
    const auto& xkp = mesh.XKP[0];
    for (int ik = 1; ik <= t.nkp; ++ik) {
        const Vec3& k = xkp[static_cast<std::size_t>(ik - 1)];
        // The comparison is direct, so a q that equals a listed point only up to a reciprocal
        // vector is not recognised. If several points match, the last one is kept.
        if (std::abs(k[0] - q[0]) <= 1e-6 && std::abs(k[1] - q[1]) <= 1e-6 && std::abs(k[2] - q[2]) <= 1e-6) t.IQIRR = ik;
    }
    require_integer_q(mesh.DKVINV, ops, q, mesh.NDIV, "ndiv(:)");
    std::vector<Coords> nq;
    // Images are compared as whole mesh coordinates, so rounding noise in the rotated vectors
    // cannot split a class. Images that differ by a reciprocal vector still count as different.
    for (int op = 1; op <= ops.count(); ++op) nq.push_back(nint_coords(mesh.DKVINV, ops.image(op, q)));
    std::vector<bool> grouped(static_cast<std::size_t>(ops.count()), false);
    for (int op = 1; op <= ops.count(); ++op) {
        if (grouped[static_cast<std::size_t>(op - 1)]) continue;
        std::vector<int> member;
        // Operations before op already belong to a class, so the search can begin at op itself,
        // which becomes the first member.
        for (int o = op; o <= ops.count(); ++o)
            if (!grouped[static_cast<std::size_t>(o - 1)] && nq[static_cast<std::size_t>(o - 1)] == nq[static_cast<std::size_t>(op - 1)]) {
                grouped[static_cast<std::size_t>(o - 1)] = true;
                member.push_back(o);
            }
        t.ISTAR.push_back(member);
    }
    t.NSTAR = static_cast<int>(t.ISTAR.size());
    // The last class stands for all of them: when the operations form a group, the classes have
    // equal size and NSTAR * NGQ is the number of operations. For example, 48 cubic operations and
    // a q along a cube axis give 6 classes of 8.
    t.NGQ = t.ISTAR.empty() ? 0 : static_cast<int>(t.ISTAR.back().size());

    print_q_symmetry(t);

    const std::vector<Vec3> gvec = g_list(b, q);
    t.KSTGRID.reset(mesh.NDIV);
    t.KSTAR.assign(static_cast<std::size_t>(t.NSTAR) * static_cast<std::size_t>(t.nkp), 0);
    t.IKQ.assign(static_cast<std::size_t>(t.nkp) * static_cast<std::size_t>(ops.count()), 0);
    t.IOPKQ = t.IKQ;
    const Divisions& nd = mesh.NDIV;
    for (int ik = 1; ik <= t.nkp; ++ik)
        for (int c = 1; c <= t.NSTAR; ++c) {
            int claimed = 0, met = 0;
            for (int op : t.ISTAR[static_cast<std::size_t>(c - 1)]) {
                const Vec3 kr = ops.inverse_image(op, xkp[static_cast<std::size_t>(ik - 1)]);
                // Mesh points are stored with the offset subtracted, so it is added back here to
                // get whole coordinates counted from the mesh corner.
                const Vec3 p = shifted(kr + static_cast<double>(sign) * q, bzshift);
                std::optional<Coords> hit;
                // The first reciprocal vector that lands inside wins. A point on a cell face can
                // have several valid images, so the order of gvec decides which table entry is
                // read.
                for (const Vec3& g : gvec) {
                    const Coords n = nint_coords(mesh.DKVINV, p + g);
                    if (inside(n, nd)) {
                        hit = n;
                        break;
                    }
                }
                if (!hit) engine::TERMINATE("<BZMESH>: THE POINT IS NOT REDUCED");
                const auto slot = static_cast<std::size_t>((ik - 1) + t.nkp * (op - 1));
                t.IKQ[slot] = mesh.IKV(static_cast<int>((*hit)[0]), static_cast<int>((*hit)[1]), static_cast<int>((*hit)[2]));
                t.IOPKQ[slot] = mesh.IOPV(static_cast<int>((*hit)[0]), static_cast<int>((*hit)[1]), static_cast<int>((*hit)[2]));
                // Unlike the search above, this loop does not stop at the first hit: every copy of
                // the rotated k on the cell faces has to be marked as owned. KSTGRID is kept
                // across all k-points and classes, so the loop order decides who owns a point.
                for (const Vec3& g : gvec) {
                    const Coords m = nint_coords(mesh.DKVINV, shifted(kr + g, bzshift));
                    if (!inside(m, nd)) continue;
                    int& owner = t.KSTGRID(static_cast<int>(m[0]), static_cast<int>(m[1]), static_cast<int>(m[2]));
                    if (owner == 0) {
                        owner = c;
                        claimed = c;
                    } else {
                        met = -owner;
                    }
                }
            }
            int& ks = t.KSTAR[static_cast<std::size_t>((c - 1) + t.NSTAR * (ik - 1))];
            // A class that claims new points and meets no other owner gets its own number; one
            // that finds its points already taken gets the owner's number negated. If class 2
            // lands only on points of class 1, its entry is -1. A class that claims points and
            // last met a different owner ends the run.
            if (claimed != 0 && (met == 0 || met == -claimed))
                ks = c;
            else if (claimed != 0)
                engine::TERMINATE("<SYMMSH>: CROSSING IS NOT ASSUMED");
            else if (met != 0)
                ks = met;
        }
    return t;
}

// Walks the operations through ISTAR, which holds each of them exactly once, so each column of
// IKQW is filled. Only the point number is stored here; the operation and star tables belong to
// the k-mesh alone.
void DELMSW(QTables& t, const KMesh& mesh, const Mat3& b, const Vec3& bzshift, const GroupOps& ops, int sign) {
    require_integer_q(mesh.DKWINV, ops, t.q, mesh.NDIW, "ndiw(:)");
    const std::vector<Vec3> gvec = g_list(b, t.q);
    t.nkw = mesh.NKW(1);
    t.IKQW.assign(static_cast<std::size_t>(t.nkw) * static_cast<std::size_t>(ops.count()), 0);
    for (int ik = 1; ik <= t.nkw; ++ik)
        for (const auto& member : t.ISTAR)
            for (int op : member) {
                const Vec3 kr = ops.inverse_image(op, mesh.XKW[0][static_cast<std::size_t>(ik - 1)]);
                const Vec3 p = shifted(kr + static_cast<double>(sign) * t.q, bzshift);
                bool found = false;
                for (const Vec3& g : gvec) {
                    const Coords n = nint_coords(mesh.DKWINV, p + g);
                    if (inside(n, mesh.NDIW)) {
                        t.IKQW[static_cast<std::size_t>((ik - 1) + t.nkw * (op - 1))] =
                            mesh.IKW(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]));
                        found = true;
                        break;
                    }
                }
                if (!found) engine::TERMINATE("<DELMSW>: THE POINT IS NOT REDUCED");
            }
}

}  // namespace kmesh
