/*
 * Reduces a regular k-mesh to its irreducible points and prepares the tetrahedra used to integrate
 * over it. MAKETTR_REDUCE numbers the points, picks a tetrahedron decomposition, derives the point
 * weights from it and finally groups equal tetrahedra; each step reads the result of the one
 * before. MAKETTR_REDUCE_SHIFT numbers a mesh with an origin offset and leaves its weights at
 * zero. The remaining functions supply the corner tables and the choice of cell diagonal.
 */
#include "kmesh/reduce.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"

namespace kmesh {

using lattice::combine;
using lattice::dot;
using lattice::norm;

namespace {

std::vector<Vec3> reciprocal_vectors(double r, const Mat3& b) {
    const Vec3 origin{0.0, 0.0, 0.0};
    return lattice::SITEGEN(r, b, std::span<const Vec3>(&origin, 1)).sites;
}

Vec3 mesh_coordinates(const Mat3& dkinv, const Vec3& k) { return {dot(dkinv[0], k), dot(dkinv[1], k), dot(dkinv[2], k)}; }

// The C++ remainder takes the sign of m, so a negative one is lifted into 0 to n - 1: for m = -1
// and n = 4 the remainder -1 becomes 3. This needs n > 0.
long floor_mod(long m, long n) {
    const long r = m % n;
    return r < 0 ? r + n : r;
}

void require_divisions(const Divisions& n) {
    // A zero division would later be a divisor, both in floor_mod and in the tetrahedron weight.
    if (n[0] < 1 || n[1] < 1 || n[2] < 1) {
        std::string values;
        for (int d : n) values += kernels::list_directed_int(d);
        engine::stop_in("MAKETTR", {"Grid divisions NDIV(:) must be at least 1;", "found" + values,
                                    "Check out grid divisions NDIV(:) in INIFILE"});
    }
}

// The tie-breaking length measure of an edge (see the tetrahedron choice).
double edge_measure(const Vec3& d) {
    // This is the squared length with a slightly different factor for each axis and a small linear
    // term, so equal edges in different directions, or of opposite sign, get different values. An
    // edge (1,0,0) gives 1.000006, (-1,0,0) gives 1.000014 and (0,1,0) gives 1.000017.
    return (1.00001 * d[0] - 4e-6) * d[0] + (1.00002 * d[1] - 3e-6) * d[1] + (1.00003 * d[2] - 2e-6) * d[2];
}

}  // namespace

// Rebuilds the full reciprocal vectors from the mesh steps and takes one and a half times the
// longest combination with coefficients -1 to 1, plus a margin. For a cubic cell of edge 1 this is
// 1.5 * 1.732 + 0.1 = 2.698.
double reduction_radius(const Divisions& n, const Mat3& dk) {
    const Mat3 b{static_cast<double>(n[0]) * dk[0], static_cast<double>(n[1]) * dk[1], static_cast<double>(n[2]) * dk[2]};
    double m = 0.0;
    for (int l1 = -1; l1 <= 1; ++l1)
        for (int l2 = -1; l2 <= 1; ++l2)
            for (int l3 = -1; l3 <= 1; ++l3) m = std::max(m, norm(combine(b, l1, l2, l3)));
    return 1.5 * m + 0.1;
}

namespace {

// The classes of equal tetrahedra: visited as the weights are, the first
// of a class represents it and counts its members; every member adds up to
// the 6 N1 N2 N3 tetrahedra of the mesh.
void tetrahedron_classes(MeshReduction& out) {
    const Divisions& n = out.IRED.n;
    // The table has room for n + 1 cells per direction although only n are visited, so entries of
    // the outer layer stay 0. Visited entries end as a positive count for a representative, or -1
    // for another member of its class.
    out.ITMULRED.assign(static_cast<std::size_t>(6 * (n[0] + 1) * (n[1] + 1) * (n[2] + 1)), 0);
    std::map<std::array<int, 4>, std::size_t> representative;
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1)
                for (int t = 0; t < 6; ++t) {
                    std::array<int, 4> key{};
                    for (int k = 0; k < 4; ++k) {
                        const auto& c = out.ITETRED[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
                        key[static_cast<std::size_t>(k)] = out.IRED(i1 + c[0], i2 + c[1], i3 + c[2]);
                    }
                    // Sorting makes the key independent of corner order: corners 3, 1, 2, 1 and 1,
                    // 2, 1, 3 both become 1, 1, 2, 3.
                    std::sort(key.begin(), key.end());
                    const auto self = static_cast<std::size_t>(t + 6 * (i1 + (n[0] + 1) * (i2 + (n[1] + 1) * i3)));
                    // An existing key is left unchanged by emplace, so the iterator leads to the
                    // first tetrahedron of the class. For three equal ones the first entry reaches
                    // 3 and the other two become -1.
                    const auto [it, fresh] = representative.emplace(key, self);
                    ++out.ITMULRED[it->second];
                    if (!fresh) out.ITMULRED[self] = -1;
                }
    long long counted = 0;
    for (int m : out.ITMULRED)
        if (m > 0) counted += m;
    if (counted != 6LL * n[0] * n[1] * n[2]) engine::TERMINATE("<INI_MAKETTR_TETR>: Wrong counting of tetrahedra!");
}

}  // namespace

MeshReduction MAKETTR_REDUCE(const Divisions& n, const Mat3& b, const Mat3& dk, const Mat3& dkinv, const GroupOps& ops) {
    require_divisions(n);
    // Folding by whole divisions below is only valid if each reciprocal vector is a whole number
    // of mesh steps, so this is tested before any point is numbered.
    for (const Vec3& g : reciprocal_vectors(reduction_radius(n, dk), b)) {
        const Vec3 c = mesh_coordinates(dkinv, g);
        for (double x : c)
            if (std::abs(x - std::round(x)) > 1e-4)
                engine::stop_in("MAKETTR", {"Internal error. Wrong generation of", "reciprocal lattice vectors detected."});
    }
    MeshReduction out;
    out.IRED.reset(n);
    out.IOPRED.reset(n);
    long total = 0;
    for (int i3 = 0; i3 <= n[2]; ++i3)
        for (int i2 = 0; i2 <= n[1]; ++i2)
            for (int i1 = 0; i1 <= n[0]; ++i1) {
                // Points are visited with i1 fastest, and the first one without a number becomes
                // the representative of its orbit. Changing the loop order would change the
                // numbering and the chosen points.
                if (out.IRED(i1, i2, i3) != 0) continue;
                const int id = out.count() + 1;
                const Vec3 k = combine(dk, i1, i2, i3);
                long tally = 0;
                for (int op = 1; op <= ops.count(); ++op) {
                    const Vec3 c = mesh_coordinates(dkinv, ops.inverse_image(op, k));
                    std::array<std::array<int, 2>, 3> choices{};
                    std::array<int, 3> nchoice{};
                    for (int a = 0; a < 3; ++a) {
                        const double m = std::round(c[a]);
                        if (std::abs(c[a] - m) > 1e-3)
                            engine::stop_in("MAKETTR", {"Wrong generation of the grid in k-space detected.",
                                                        "Check out grid divisions NDIV(:) in INIFILE"});
                        // Coordinates are folded into 0 to N - 1. With N = 4, coordinate -1
                        // becomes 3 and coordinate 4 becomes 0.
                        const int r = static_cast<int>(floor_mod(static_cast<long>(m), n[static_cast<std::size_t>(a)]));
                        choices[a][0] = r;
                        nchoice[a] = 1;
                        // Planes 0 and N are the same point shifted by a reciprocal vector, so
                        // both are marked. An image at the cell corner has two choices on each
                        // axis and marks 8 entries.
                        if (r == 0) choices[a][nchoice[a]++] = n[static_cast<std::size_t>(a)];
                    }
                    for (int x = 0; x < nchoice[0]; ++x)
                        for (int y = 0; y < nchoice[1]; ++y)
                            for (int z = 0; z < nchoice[2]; ++z) {
                                const int p1 = choices[0][x], p2 = choices[1][y], p3 = choices[2][z];
                                // The first operation that reaches a point is kept, even when
                                // later ones reach it too.
                                if (out.IOPRED(p1, p2, p3) == 0) out.IOPRED(p1, p2, p3) = op;
                                // The count must be taken before the number is written in the next
                                // statement. Only points still at 0 are counted, so the total
                                // below matches the grid size only if every grid point was
                                // reached.
                                if (out.IRED(p1, p2, p3) == 0) ++tally;
                                out.IRED(p1, p2, p3) = id;
                            }
                }
                total += tally;
                out.XKRED.push_back(k);
                out.WKRED.push_back(0.0);
            }
    if (total != static_cast<long>(out.IRED.v.size()))
        engine::stop_in("MAKETTR", {"Internal error: Sum rule for the geometrical", "weights is violated."});

    // The decomposition has to be chosen before the weights and the classes, as both read ITETRED.
    out.ITETRED = MAKETTR_TETSEL(dk);
    // There are 6 tetrahedra per cell with 4 corners each, so the 24 * N1 * N2 * N3 shares add up
    // to 1. A 2 x 2 x 2 mesh has 192 shares of 1/192. The doubling after the loop makes the
    // weights sum to 2.
    const double share = 1.0 / (24.0 * n[0] * n[1] * n[2]);
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1)
                for (const auto& tet : out.ITETRED)
                    for (const auto& c : tet)
                        out.WKRED[static_cast<std::size_t>(out.IRED(i1 + c[0], i2 + c[1], i3 + c[2]) - 1)] += share;
    for (double& w : out.WKRED) w *= 2.0;
    tetrahedron_classes(out);
    out.has_weights = true;
    return out;
}

// Points are the grid positions minus the shift. Since a rotated point need not fall on the
// shifted grid, images off the grid are skipped here, where MAKETTR_REDUCE would stop the run. No
// tetrahedra are chosen and has_weights is not set.
MeshReduction MAKETTR_REDUCE_SHIFT(const Divisions& n, const Mat3& b, const Mat3& dk, const Mat3& dkinv,
                                   const Vec3& shift, const GroupOps& ops) {
    MeshReduction out;
    out.IRED.reset(n);
    out.IOPRED.reset(n);
    // A zero division means a plane, a line or a single point. Each grid point is then kept as its
    // own representative with operation 1, and no symmetry is applied. Divisions 4, 4, 0 give 5 *
    // 5 * 1 = 25 points.
    if (n[0] == 0 || n[1] == 0 || n[2] == 0) {
        for (int i3 = 0; i3 <= n[2]; ++i3)
            for (int i2 = 0; i2 <= n[1]; ++i2)
                for (int i1 = 0; i1 <= n[0]; ++i1) {
                    out.XKRED.push_back(combine(dk, i1, i2, i3) - shift);
                    out.WKRED.push_back(0.0);
                    out.IRED(i1, i2, i3) = out.count();
                    out.IOPRED(i1, i2, i3) = 1;
                }
        return out;
    }
    const std::vector<Vec3> gvec = reciprocal_vectors(reduction_radius(n, dk), b);
    for (int i3 = 0; i3 <= n[2]; ++i3)
        for (int i2 = 0; i2 <= n[1]; ++i2)
            for (int i1 = 0; i1 <= n[0]; ++i1) {
                if (out.IRED(i1, i2, i3) != 0) continue;
                const int id = out.count() + 1;
                const Vec3 k = combine(dk, i1, i2, i3) - shift;
                for (int op = 1; op <= ops.count(); ++op) {
                    const Vec3 kr = ops.inverse_image(op, k);
                    for (const Vec3& g : gvec) {
                        // Adding the shift undoes the subtraction made for k, so a point of the
                        // grid has whole coordinates again.
                        const Vec3 c = mesh_coordinates(dkinv, kr + g + shift);
                        std::array<int, 3> m{};
                        bool on_grid = true;
                        for (int a = 0; a < 3 && on_grid; ++a) {
                            const double r = std::round(c[a]);
                            // The upper end n is allowed, so copies on opposite faces are found
                            // through different reciprocal vectors. The axis loop ends at the
                            // first failure, which leaves m incomplete; it is read only when all
                            // three axes passed.
                            on_grid = std::abs(c[a] - r) <= 1e-3 && r >= 0 && r <= n[static_cast<std::size_t>(a)];
                            m[static_cast<std::size_t>(a)] = static_cast<int>(r);
                        }
                        if (!on_grid) continue;
                        if (out.IOPRED(m[0], m[1], m[2]) == 0) out.IOPRED(m[0], m[1], m[2]) = op;
                        out.IRED(m[0], m[1], m[2]) = id;
                    }
                }
                out.XKRED.push_back(k);
                out.WKRED.push_back(0.0);
            }
    return out;
}

// A flag of 1 swaps 0 and 1 on that axis: with flags 0, 1, 0 the corner (0,1,0) becomes (0,0,0).
// Corner order within a tetrahedron is kept, which matters because edge_measure depends on the
// sign of an edge.
TetraTable MAKETTR_MIRROR(const TetraTable& t, const std::array<int, 3>& flags) {
    TetraTable out = t;
    for (auto& tet : out)
        for (auto& c : tet)
            for (int a = 0; a < 3; ++a)
                if (flags[static_cast<std::size_t>(a)] == 1) c[static_cast<std::size_t>(a)] = 1 - c[static_cast<std::size_t>(a)];
    return out;
}

Vec3 MAKETTR_CORNER(const std::array<int, 3>& corner, const Mat3& dk, const Vec3& origin) {
    return combine(dk, corner[0], corner[1], corner[2]) + origin;
}

void MAKETTR_TETCOPY(const Mat3& dk, Mat3& copy, std::array<std::array<int, 3>, 3>& unit) {
    copy = dk;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) unit[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = i == j ? 1 : 0;
}

// Of the four decompositions along the four main diagonals (x and y
// mirrored or not, x outer), the one whose longest edge is shortest; the
// first of equals wins.
TetraTable MAKETTR_TETSEL(const Mat3& dk) {
    double best = 1e20;
    TetraTable chosen = ITETBASE();
    const std::array<int, 3> flags[4] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    for (const auto& f : flags) {
        const TetraTable cand = MAKETTR_MIRROR(ITETBASE(), f);
        double score = -1e300;
        for (const auto& tet : cand)
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    score = std::max(score, edge_measure(MAKETTR_CORNER(tet[static_cast<std::size_t>(a)], dk, {0, 0, 0}) -
                                                         MAKETTR_CORNER(tet[static_cast<std::size_t>(b)], dk, {0, 0, 0})));
        // For unit cubic steps the longest edge is the main diagonal in all four candidates, and
        // edge_measure separates them: 3.000069, 3.000063, 3.000061 and 3.000055. The last one,
        // mirrored in x and y, is chosen.
        if (score < best) {
            best = score;
            chosen = cand;
        }
    }
    return chosen;
}

// Each tetrahedron walks from (0,0,0) to (1,1,1) along one axis at a time, and the six orders of
// the axes give the six tetrahedra. They all share that main diagonal and fill the cell. The table
// is static, so the reference stays valid.
const TetraTable& ITETBASE() {
    static const TetraTable table = {{
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}},
        {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
        {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
    }};
    return table;
}

// Flattens every way to cut the cell into two prisms and each prism into three tetrahedra. The
// size is 6 cuts * 2 prisms * 6 splits * 3 tetrahedra * 4 corners * 3 coordinates = 2592, with the
// coordinate running fastest; the second prism starts at 216 and the second cut at 432.
std::array<int, 2592> TTR_PRISMTAB() {
    using P = std::array<int, 3>;
    static const P prisms[6][2][6] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}},
         {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
        {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}},
         {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}},
        {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}},
         {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}},
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
        {{{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}},
         {{0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
    };
    // Entries are prism corners counted from 1, hence the v - 1 below. Corners 1 to 3 form one
    // triangle and 4 to 6 the opposite one in the same order, so reordering a prism row would
    // break the splits.
    static const int splits[6][3][4] = {
        {{1, 2, 3, 4}, {3, 4, 5, 6}, {2, 3, 4, 5}}, {{1, 2, 3, 4}, {2, 3, 4, 6}, {2, 4, 5, 6}},
        {{1, 2, 3, 5}, {1, 4, 5, 6}, {1, 3, 5, 6}}, {{1, 2, 3, 5}, {1, 3, 4, 5}, {3, 4, 5, 6}},
        {{1, 2, 3, 6}, {1, 4, 5, 6}, {1, 2, 5, 6}}, {{1, 2, 3, 6}, {1, 2, 4, 6}, {2, 4, 5, 6}},
    };
    std::array<int, 2592> t{};
    std::size_t i = 0;
    for (const auto& cut : prisms)
        for (const auto& prism : cut)
            for (const auto& split : splits)
                for (const auto& tet : split)
                    for (int v : tet)
                        for (int x : prism[v - 1]) t[i++] = x;
    return t;
}

}  // namespace kmesh
