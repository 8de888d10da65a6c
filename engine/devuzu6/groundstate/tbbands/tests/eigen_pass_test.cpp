#include "engine/run_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/record_stream.h"
#include "tb_fixture.h"
#include "tbbands/tb_band_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <numbers>

namespace devuzu6 {
namespace {

using testing::ModelFixture;
using testing::Site;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A chain of two atoms per cell along x (tau 0 and 0.5, hopping t inside
// and between cells, on-site energies -d and +d, spin split by +-m):
// e(k) = +-sqrt(d^2 + |h|^2) with h = t (e^{-i pi k} + e^{i pi k}) = 2t cos(pi k).
struct Dimer {
    double t = -0.2, d = 0.1, m = 0.05;
    std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0, 0}};
    ModelFixture f;
    explicit Dimer(int nspin)
        : f(nspin, 1, tau, {{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}}, {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}}) {
        for (int s = 1; s <= nspin; ++s) {
            const double split = nspin == 2 ? (s == 1 ? -m : m) : 0.0;
            f.t(1, 0, s) = -d + split;
            f.t(2, 0, s) = d + split;
            f.s(1, 0, s) = f.s(2, 0, s) = 1.0;
            for (int a = 1; a <= 2; ++a)
                for (int n = 1; n <= 2; ++n) f.t(a, n, s) = t;
        }
    }
    double band(double k, int b, int s, int nspin) const {
        const double split = nspin == 2 ? (s == 1 ? -m : m) : 0.0;
        const double h = 2 * t * std::cos(std::numbers::pi * k);
        return split + (b == 1 ? -1.0 : 1.0) * std::sqrt(d * d + h * h);
    }
};

// The eigen pass over a main and a finer weight mesh: energies in the
// state order nspin (b - 1) + s against the closed form, every eigenvector
// record the normalised solution of its own spin block, and the projection
// records, whose atom weights add up to one per band and spin.
TEST(TightBindingEigenPass, BandsRecordsAndProjections) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(nspin);
        Dimer dimer(nspin);
        const std::filesystem::path dir = engine::testing::unique_temp_path("tbbands_eigen");
        std::filesystem::create_directories(dir);
        TbBandSettings s;
        s.nspin = nspin;
        s.kmain = {{0, 0, 0}, {0.25, 0, 0}, {0.5, 0, 0}};
        for (int i = 0; i <= 4; ++i) s.kweight.push_back({0.125 * i, 0, 0});
        s.vectors = dir / "vectors";
        s.projections = dir / "projections";
        TbBandPass pass(s, *dimer.f.model);
        pass.run();
        ASSERT_EQ(pass.states(), 2 * nspin);
        for (int mesh : {MESH_MAIN, MESH_WEIGHT})
            for (int ik = 1; ik <= pass.points(mesh); ++ik)
                for (int b = 1; b <= 2; ++b)
                    for (int sp = 1; sp <= nspin; ++sp)
                        EXPECT_NEAR(pass.energy(nspin * (b - 1) + sp, ik, mesh), dimer.band(pass.kpoint(ik, mesh)[0], b, sp, nspin), 1e-12)
                            << mesh << " " << ik << " " << b << " " << sp;

        lrt_chi::RecordReader proj(s.projections, "test");
        for (int ik = 1; ik <= 3; ++ik) {
            // H z = e z in the rows of the vector's own spin.
            TbBandPass again(s, *dimer.f.model);
            again.FTBSTR(ik, MESH_MAIN);
            std::vector<std::vector<cplx>> w(2, std::vector<cplx>(static_cast<std::size_t>(2 * nspin)));
            for (int a = 0; a < 2; ++a) proj.record(std::span<cplx>(w[a]), "atom");
            for (int sp = 1; sp <= nspin; ++sp)
                for (int b = 1; b <= 2; ++b) {
                    const std::vector<cplx> z = pass.read_vector(ik, 1, sp, b);
                    const double e = pass.energy(nspin * (b - 1) + sp, ik, MESH_MAIN);
                    double norm = 0;
                    for (int r = 0; r < 2; ++r) {
                        cplx hz{};
                        for (int c = 0; c < 2; ++c) hz += again.h(r + 1 + 2 * (sp - 1), c + 1 + 2 * (sp - 1)) * z[c];
                        EXPECT_NEAR(std::abs(hz - e * z[r]), 0.0, 1e-12);
                        norm += std::norm(z[r]);
                    }
                    EXPECT_NEAR(norm, 1.0, 1e-12);
                    const std::size_t at = static_cast<std::size_t>((b - 1) + 2 * (sp - 1));
                    EXPECT_NEAR(w[0][at].real() + w[1][at].real(), 1.0, 1e-12);
                    EXPECT_NEAR(w[0][at].real(), std::norm(z[0]), 1e-12);
                }
        }
        EXPECT_EQ(proj.peek(), 0u);
        std::filesystem::remove_all(dir);
    }
}

// Record numbers of the eigenvector file for both block layouts: every
// (point, block, spin, band) of the window has its own record, and the
// records of one point follow each other.
TEST(TightBindingEigenPass, EigenvectorRecordsAreDistinctAndDense) {
    for (int norbs : {1, 2}) {
        ModelFixture f(2, norbs, {{0, 0, 0}, {0.5, 0, 0}}, {{{1, {0, 0, 0}}}, {{2, {0, 0, 0}}}});
        TbBandSettings s;
        s.nspin = 2;
        s.norbs = norbs;
        s.kmain = {{0, 0, 0}, {0.5, 0, 0}};
        TbBandPass pass(s, *f.model);
        const int per_point = norbs * 2 * 2;
        std::vector<int> seen;
        for (int ik = 1; ik <= 2; ++ik)
            for (int i = 1; i <= norbs; ++i)
                for (int j = 1; j <= 2; ++j)
                    for (int b = 1; b <= 2; ++b) {
                        const long long r = pass.vector_record(ik, i, j, b);
                        EXPECT_GT(r, per_point * (ik - 1));
                        EXPECT_LE(r, per_point * ik);
                        seen.push_back(static_cast<int>(r));
                    }
        std::sort(seen.begin(), seen.end());
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>(i) + 1) << norbs;
    }
}

// A band window beyond the model's bands is refused before any file is made.
TEST(TightBindingEigenPass, BandWindowBeyondTheModelIsRefused) {
    ModelFixture f(1, 1, {{0, 0, 0}}, {{{1, {0, 0, 0}}}});
    TbBandSettings s;
    s.kmain = {{0, 0, 0}};
    s.first = 1;
    s.last = 2;
    EXPECT_THROW(TbBandPass pass(s, *f.model), engine::RunStop);
}

}  // namespace
}  // namespace devuzu6
