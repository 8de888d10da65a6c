#pragma once
// Tight-binding models of the honeycomb lattice for the invariant tests,
// built by hand: the Haldane model (complex second-neighbour hoppings, a
// sublattice mass) and the Kane-Mele model (intrinsic and Rashba spin-orbit
// coupling, a sublattice potential); and the band step run over a set of
// k-points with its eigenvectors kept, as the topology task reads them.

#include "model_fixture.h"

#include "tbmodel/band_scratch.h"

#include "engine/testing/unique_temp_path.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace topology::testing {

using tbmodel::testing::ModelFixture;
using tbmodel::testing::Site;
using tbmodel::Vec3;
using cplx = std::complex<double>;

inline Vec3 add(const Vec3& a, const Vec3& b, double f = 1.0) { return {a[0] + f * b[0], a[1] + f * b[1], a[2] + f * b[2]}; }

// The honeycomb layer: a1 = (1, 0, 0), a2 = (1/2, sqrt 3 / 2, 0), sites A at 0
// and B at (1/2, 1 / (2 sqrt 3), 0); the reciprocal vectors (units 2 pi / a)
// G1 = (1, -1 / sqrt 3, 0), G2 = (0, 2 / sqrt 3, 0).
struct Honeycomb {
    static inline const double r3 = std::sqrt(3.0);
    Vec3 a1{1, 0, 0}, a2{0.5, r3 / 2, 0}, tauB{0.5, 0.5 / r3, 0};
    Vec3 G1{1, -1 / r3, 0}, G2{0, 2 / r3, 0}, G3{0, 0, 0.25};
    // The three nearest-neighbour bonds from A, and the three second
    // neighbours b1, b2, b3 at 120 degrees (b1 + b2 + b3 = 0).
    std::array<Vec3, 3> delta() const { return {tauB, add(tauB, a1, -1), add(tauB, a2, -1)}; }
    std::array<Vec3, 3> b() const { return {a1, add(a2, a1, -1), Vec3{-a2[0], -a2[1], 0}}; }
    // Clusters: A sees B at the three bonds (sites 1..3) and A at +b (4..6)
    // and -b (7..9); B the same with the bonds reversed.
    std::vector<std::vector<Site>> sites() const {
        std::vector<Site> A, B;
        for (const Vec3& d : delta()) A.push_back({2, d});
        for (const Vec3& d : delta()) B.push_back({1, Vec3{-d[0], -d[1], 0}});
        for (double sign : {1.0, -1.0})
            for (const Vec3& v : b()) {
                A.push_back({1, Vec3{sign * v[0], sign * v[1], 0}});
                B.push_back({2, Vec3{sign * v[0], sign * v[1], 0}});
            }
        return {A, B};
    }
};

// Haldane: H = t1 (nearest) + t2 e^{+-i phi} (second neighbours, the sign
// opposite on the two sublattices) + M (+1 on A, -1 on B).  Topological for
// |M| < 3 sqrt 3 |t2 sin phi|.
inline void build_haldane(ModelFixture& f, double t1, double t2, double phi, double M) {
    const Honeycomb h;
    f.build(1, 1, {0, 0}, {{0}, {0}}, {Vec3{}, h.tauB}, h.sites());
    f.set(1, 0, 0, 0, 0, 0, M);
    f.set(2, 0, 0, 0, 0, 0, -M);
    for (int a = 1; a <= 2; ++a) {
        for (int n = 1; n <= 3; ++n) f.set(a, n, 0, 0, 0, 0, t1);
        const double nu = a == 1 ? 1.0 : -1.0;
        for (int n = 4; n <= 6; ++n) f.set(a, n, 0, 0, 0, 0, t2 * std::polar(1.0, nu * phi));
        for (int n = 7; n <= 9; ++n) f.set(a, n, 0, 0, 0, 0, t2 * std::polar(1.0, -nu * phi));
    }
}

// Kane-Mele: t1 between neighbours, i lso nu s_z between second neighbours,
// the Rashba term i lr (s x d)_z between neighbours (d the unit bond) and
// the sublattice potential +-lv.  Z2 = 1 for lv < 3 sqrt 3 lso (lr small).
inline void build_kane_mele(ModelFixture& f, double t1, double lso, double lr, double lv) {
    const Honeycomb h;
    f.build(2, 2, {0, 0}, {{0}, {0}}, {Vec3{}, h.tauB}, h.sites());
    const auto sites = h.sites();
    for (int a = 1; a <= 2; ++a) {
        const double xi = a == 1 ? 1.0 : -1.0;
        for (int s = 1; s <= 2; ++s) f.set(a, 0, 0, 0, 0, 0, xi * lv, 0.0, s);
        for (int n = 1; n <= 3; ++n) {
            for (int s = 1; s <= 2; ++s) f.set(a, n, 0, 0, 0, 0, t1, 0.0, s);
            const Vec3& d = sites[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(n - 1)].R;
            const double len = std::hypot(d[0], d[1]);
            const double dx = d[0] / len, dy = d[1] / len;
            // Pass 2: spin 1 takes (up, down), spin 2 (down, up).
            f.set(a, n, 0, 0, 0, 0, lr * cplx(-dx, dy), 0.0, 1, 2);
            f.set(a, n, 0, 0, 0, 0, lr * cplx(dx, dy), 0.0, 2, 2);
        }
        for (int n = 4; n <= 9; ++n) {
            const double nu = (n <= 6 ? 1.0 : -1.0) * xi;
            f.set(a, n, 0, 0, 0, 0, cplx(0.0, lso * nu), 0.0, 1);
            f.set(a, n, 0, 0, 0, 0, cplx(0.0, -lso * nu), 0.0, 2);
        }
    }
}

// The band step over the given points with every band's eigenvectors kept
// in the records the topology task reads.
struct KeptBands {
    std::filesystem::path dir = engine::testing::unique_temp_path("topology-bands");
    KeptBands() { std::filesystem::create_directories(dir); }
    ~KeptBands() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void solve(ModelFixture& f, const std::vector<Vec3>& points) {
        tbmodel::FtbRun& run = f.run;
        run.s.kband = points;
        run.s.kweight.clear();
        run.s.window_first = 1;
        run.s.window_last = run.nbnd();
        run.s.window_file = (dir / "bands.vec").string();
        tbmodel::FTB_ALLOCATE(run, 'A');
        tbmodel::FTB_BNDPAR(run, (dir / "bands.fat").string());
        for (int p = 1; p <= static_cast<int>(points.size()); ++p) {
            tbmodel::FTB_HAMK(run, p, tbmodel::LIST_BAND);
            tbmodel::FTB_FTBBND(run, p, tbmodel::LIST_BAND);
        }
    }
    std::string file(const char* name) const { return (dir / name).string(); }
};

// The lines of a text file.
inline std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace topology::testing
