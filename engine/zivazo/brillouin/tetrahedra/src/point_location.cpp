/*
 * Finds the mesh tetrahedron that holds a point and the linear weights of its four corners there.
 * The point is turned into grid-step coordinates, folded into the first period and assigned to a
 * grid cell, whose tetrahedra are then tried in turn with the membership test. That test also
 * reports the smallest set of corners that spans the point. Broken preconditions and failed
 * searches end the run instead of returning a result.
 */
#include "tetrahedra/point_location.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numkernels/simplex.h"
#include "numlib/dense_solvers.h"

#include <cmath>
#include <string>

namespace tetrahedra {
namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::string free_format(const std::array<double, 3>& v) {
    return " " + kernels::list_directed_real(v[0]) + " " + kernels::list_directed_real(v[1]) + " " +
           kernels::list_directed_real(v[2]);
}

[[noreturn]] void algorithm_error() { engine::TERMINATE("<TTR_INTPNT> :: Error in algorithm"); }

}  // namespace

// Each corner m in turn serves as origin, and p is expressed in the three edges leaving it. Corner
// m is always put in the set, so a point on the opposite face looks like an interior one from
// there; trying all four origins and keeping the smallest set corrects this. For the midpoint
// between corners 1 and 2, origin 0 gives {0, 1, 2} but origin 1 gives {1, 2}, which wins.
TetraMembership TTR_INTPNT_QTTR(const std::array<Vec3, 4>& k, const Vec3& p) {
    TetraMembership best;
    int best_size = 5;
    for (int m = 0; m < 4; ++m) {
        int others[3], n = 0;
        for (int c = 0; c < 4; ++c)
            if (c != m) others[n++] = c;
        std::array<Vec3, 3> e{};
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 3; ++x) e[i][x] = k[others[i]][x] - k[m][x];
        Vec3 d{};
        for (int x = 0; x < 3; ++x) d[x] = p[x] - k[m][x];
        std::array<double, 9> g{};
        std::array<double, 3> y{};
        // Normal equations of the edges: their matrix is singular just when the edges lie in one
        // plane, so a flat tetrahedron ends the run below. The solver leaves the edge coordinates
        // in y.
        for (int i = 0; i < 3; ++i) {
            y[i] = dot(e[i], d);
            for (int j = 0; j < 3; ++j) g[i + 3 * j] = dot(e[i], e[j]);
        }
        int ks = 0;
        numlib::LIB_SIMQ(g, y, 3, ks);
        if (ks != 0) engine::TERMINATE("<TTR_INTPNT_QTTR>:: SIMQ FAILS");
        const double x1 = y[0], x2 = y[1], x3 = y[2];
        auto within = [](double x) { return x >= -1e-6 && x <= 1.000001; };
        if (!within(x1) || !within(x2) || !within(x3) || x1 + x2 + x3 > 1.000001) continue;
        std::array<int, 4> set{};
        set[m] = 1;
        const int first = others[0], second = others[1], third = others[2];
        auto zero = [](double x) { return std::fabs(x) <= 1e-6; };
        // The sums go first because a point on an edge also has single coordinates near zero;
        // testing those first would report a whole face.
        if (zero(x1 + x2 + x3)) {
        } else if (zero(x1 + x2)) {
            set[third] = 1;
        } else if (zero(x2 + x3)) {
            set[first] = 1;
        } else if (zero(x1 + x3)) {
            set[second] = 1;
        } else if (zero(x1)) {
            set[second] = set[third] = 1;
        } else if (zero(x2)) {
            set[first] = set[third] = 1;
        } else if (zero(x3)) {
            set[first] = set[second] = 1;
        } else {
            set = {1, 1, 1, 1};
        }
        const int size = set[0] + set[1] + set[2] + set[3];
        // Strictly smaller, so among sets of equal size the one from the lowest m stays.
        if (size < best_size) {
            best_size = size;
            best.found = true;
            best.active = set;
        }
    }
    return best;
}

PointInMesh TTR_INTPNT(const Vec3& p, const ReciprocalGrid& grid) {
    for (int d = 0; d < 3; ++d)
        for (int x = 0; x < 3; ++x)
            if (std::fabs(grid.generators[d][x] - grid.b[d][x]) > 1e-6)
                engine::TERMINATE("TTR_INTPNT ONLY WORKS FOR BZ=RECIPROCAL LATTICE");
    const auto& n = grid.n;
    // The tables include both end planes in each direction, hence n + 1 entries per axis.
    const std::size_t points = static_cast<std::size_t>(n[0] + 1) * (n[1] + 1) * (n[2] + 1);
    if (n[0] < 1 || n[1] < 1 || n[2] < 1 || grid.t1.size() < points || grid.t2.size() < points)
        engine::stop_in("TTR_INTPNT", {"Grid tables do not cover the grid " + std::to_string(n[0]) + " " +
                                       std::to_string(n[1]) + " " + std::to_string(n[2]) + "."});
    std::array<Vec3, 3> s{};
    for (int d = 0; d < 3; ++d)
        for (int x = 0; x < 3; ++x) s[d][x] = grid.b[d][x] / n[d];
    const double det = dot(cross(s[1], s[2]), s[0]);
    const std::array<Vec3, 3> a{cross(s[1], s[2]), cross(s[2], s[0]), cross(s[0], s[1])};
    // Coordinate along d in grid steps, as a[d] is perpendicular to the other two steps: the full
    // vector b[d] gives n[d].
    auto coordinate = [&](int d, const Vec3& k) { return dot(a[d], k) / det; };

    Vec3 u{}, r{};
    for (int d = 0; d < 3; ++d) {
        u[d] = coordinate(d, p);
        // Has to precede the folding, where a tiny negative value would land just below n[d]
        // instead of at 0.
        if (std::fabs(u[d]) <= 1e-5) u[d] = 0.0;
        // The floor also folds negative values into the period: with n = 4, u = -1 gives -1 + 4 =
        // 3 and u = 5.5 gives 1.5.
        r[d] = u[d] - std::floor(u[d] / n[d]) * n[d];
        // Within rounding below a whole period the point is its periodic
        // image at 0 (its cell would reach past the grid tables).
        if (r[d] >= n[d] - 1e-6 && r[d] <= n[d]) r[d] = 0.0;
    }
    for (int d = 0; d < 3; ++d)
        if (!(r[d] >= 0.0 && r[d] <= n[d])) {
            engine::write_line("Wrong reduction to first BZ:");
            engine::write_line("Original point:" + free_format(u));
            engine::write_line("Reduced  point:" + free_format(r));
            algorithm_error();
        }
    Vec3 folded{};
    std::array<int, 3> g0{};
    for (int d = 0; d < 3; ++d) {
        for (int x = 0; x < 3; ++x) folded[x] += r[d] * s[d][x];
        // Truncation equals floor here because r is not negative. A value just under a grid plane
        // counts as on it: 1.9999995 truncates to 1 and is raised to 2.
        g0[d] = static_cast<int>(r[d]);
        if (std::fabs(r[d] - 1.0 - g0[d]) <= 1e-6) ++g0[d];
    }
    for (const auto& tet : grid.corners) {
        std::array<Vec3, 4> k{};
        std::array<std::array<int, 3>, 4> g{};
        for (int m = 0; m < 4; ++m) {
            for (int d = 0; d < 3; ++d) g[m][d] = g0[d] + tet[m][d];
            for (int x = 0; x < 3; ++x) k[m][x] = g[m][0] * s[0][x] + g[m][1] * s[1][x] + g[m][2] * s[2][x];
            Vec3 z{};
            for (int d = 0; d < 3; ++d) {
                z[d] = coordinate(d, k[m]);
                if (std::fabs(z[d]) <= 1e-5) z[d] = 0.0;
                if (std::fabs(z[d] - n[d]) <= 1e-5) z[d] = n[d];
            }
            for (int d = 0; d < 3; ++d)
                if (!(z[d] >= 0.0 && z[d] <= n[d])) {
                    engine::write_line("Wrong tetrahedron:");
                    engine::write_line("Point:" + free_format(z));
                    algorithm_error();
                }
        }
        // The first tetrahedron that contains the point is taken, so on a shared face the order of
        // grid.corners decides.
        if (!TTR_INTPNT_QTTR(k, folded).found) continue;
        PointInMesh out;
        for (int m = 0; m < 4; ++m) {
            // The first index runs fastest: for n = (4, 4, 4), g = (1, 2, 3) is entry 1 + 5 * (2 +
            // 5 * 3) = 86.
            const std::size_t at = static_cast<std::size_t>(g[m][0] + (n[0] + 1) * (g[m][1] + (n[1] + 1) * g[m][2]));
            out.c1[m] = grid.t1[at];
            out.c2[m] = grid.t2[at];
            out.node[m] = k[m];
        }
        out.folded = folded;
        std::array<double, 12> vert{};
        for (int m = 0; m < 4; ++m)
            for (int x = 0; x < 3; ++x) vert[3 * m + x] = k[m][x];
        numkernels::LIB_TETBARY(vert, folded, out.w);
        // Rounding within 1e-10 of 0 or 1 is set to the exact value first, so a weight of -3e-11
        // passes the range test as 0.
        for (double& w : out.w) {
            if (std::fabs(w) <= 1e-10) w = 0.0;
            if (std::fabs(w - 1.0) <= 1e-10) w = 1.0;
            if (w < 0.0 || w > 1.0) engine::TERMINATE("<TTR_INTPNT>:: WEIGHTS ARE NOT WITHIN [0,1]");
        }
        return out;
    }
    engine::TERMINATE("<TTR_INTPNT>:: ERROR IN FINDING TETRAHEDRON");
}

}  // namespace tetrahedra
