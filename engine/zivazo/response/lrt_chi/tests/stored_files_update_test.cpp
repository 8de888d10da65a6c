// The stored densities of an earlier run carried onto the run's radial
// meshes and plane waves in an update run: the spline reproduces a cubic in
// r and the file's own points, the points beyond the file's outermost
// radius repeat the value there, the plane-wave components follow their
// integer coordinates, and every other run task leaves the files as they
// are.

#include "lrt_chi/stored_files_update.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
std::size_t uz(int i) { return static_cast<std::size_t>(i); }

// One atom of one sort, lmax 1, one spin: radial meshes r_i = b (e^{i h} - 1).
SphereSizes sizes(int nrad, double b, double h) {
    SphereSizes s;
    s.natom = s.nsort = s.nspin = s.norbs = 1;
    s.sort_of = {1};
    s.lmaxv = {1};
    s.lmaxb = {1};
    s.nrad = {nrad};
    s.nradmax = nrad;
    s.lmaxvmem = 1;
    s.axmag = {{0, 0, 1}};
    s.rmesh.assign(1, {});
    for (int i = 0; i <= nrad; ++i) s.rmesh[0].push_back(b * (std::exp(i * h) - 1.0));
    return s;
}

// A cubic in r for every group and channel, distinct for each.
cplx cubic(char g, int lm, double r) {
    const double k = (g == 'D' ? 1.0 : g == 'T' ? 2.0 : 3.0) + 0.5 * lm;
    return {1.0 + k * r - 0.3 * r * r + 0.05 * k * r * r * r, -0.5 * k + 0.2 * r * r * r};
}

class StoredFiles : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("stored_files");
    fs::path name = dir / "dro3z01";
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A DROFILE written on `stored`'s mesh, with the cubic in every group.
    void write_stored(const SphereSizes& stored) {
        DroFiles f(DroLayout(stored, {{32, name}}));
        f.call(32, 'I', 'A', 'A');
        for (char g : {'D', 'T', 'G'})
            for (int lm = 1; lm <= 4; ++lm)
                for (int i = 0; i <= stored.nrad[0]; ++i) f.layout().rad(g, i, lm, 1, 1, 1) = cubic(g, lm, stored.rmesh[0][uz(i)]);
        f.call(32, 'W', 'A');
    }
};

// Update runs: on a finer mesh that reaches beyond the stored one the
// cubic is reproduced at every run point inside the stored radius and the
// later points take the value at the last of them; the rewritten header
// holds the run's mesh.  On the stored mesh itself the values come back.
// Other run tasks neither read nor write the file.
TEST_F(StoredFiles, DensityFollowsTheRunsMeshInUpdateRunsOnly) {
    const SphereSizes stored = sizes(60, 0.01, 0.08);
    struct Case {
        const char* what;
        int task;
        SphereSizes run;
        bool carried;
    };
    const Case cases[] = {
        {"update, finer and longer mesh", 3, sizes(100, 0.012, 0.05), true},
        {"update, the same mesh", 3, stored, true},
        {"fstart", 1, sizes(100, 0.012, 0.05), false},
        {"rstart", 2, sizes(100, 0.012, 0.05), false},
        {"dynmat", 4, sizes(100, 0.012, 0.05), false},
    };
    for (const Case& c : cases) {
        write_stored(stored);
        const std::string before = engine::testing::read_file(name);
        DroFiles f(DroLayout(c.run, {{32, name}}));
        f.call(32, ' ', ' ', 'A');
        const auto done = engine::testing::run_until_stop([&] { LRT_DROINIT(c.task, c.run, {&f}); });
        ASSERT_FALSE(done.stopped) << c.what << done.message;
        if (!c.carried) {
            EXPECT_EQ(engine::testing::read_file(name), before) << c.what;
            continue;
        }
        DroFiles back(DroLayout(c.run, {{32, name}}));
        back.call(32, 'R', 'A', 'A');
        ASSERT_EQ(back.layout().nrad0()[0], c.run.nrad[0]) << c.what;
        EXPECT_EQ(back.layout().rmesh0()[0], c.run.rmesh[0]) << c.what;
        const double edge = stored.rmesh[0].back();
        int inside = -1;
        for (int i = 0; i <= c.run.nrad[0]; ++i)
            if (c.run.rmesh[0][uz(i)] - edge <= 1e-9) inside = i;
        ASSERT_GT(inside, 3) << c.what;
        for (char g : {'D', 'T', 'G'})
            for (int lm = 1; lm <= 4; ++lm)
                for (int i = 0; i <= c.run.nrad[0]; ++i) {
                    const cplx want = cubic(g, lm, c.run.rmesh[0][uz(std::min(i, inside))]);
                    EXPECT_LT(std::abs(back.layout().rad(g, i, lm, 1, 1, 1) - want), 1e-9 * (1.0 + std::abs(want)))
                        << c.what << " " << g << lm << " " << i;
                }
    }
}

// Plane waves by (h, k, l) in a lattice: the run's list, with room for the
// four stored ones.
PlaneWaveSizes waves(const std::vector<std::array<double, 3>>& g, double strain = 1.0) {
    PlaneWaveSizes w;
    w.nplw = static_cast<int>(g.size()) - 1;
    w.nplwmem = std::max(w.nplw, 3);
    w.nspin = w.norbs = 1;
    w.a = {{{strain, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    w.b = {{{1.0 / strain, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const auto& v : g) w.gplw.push_back({v[0] / strain, v[1], v[2]});
    return w;
}

// Update runs: a longer list on a strained lattice keeps every stored
// component at the vector of the same integer coordinates and zero at the
// new ones, groups D and T alike, and the report counts the matches; a
// shorter list drops the rest; a vector off the lattice stops the run
// before the file is rewritten; other run tasks leave the file alone.
TEST_F(StoredFiles, InterstitialFollowsTheIntegerCoordinatesOfTheWaves) {
    const fs::path dps = dir / "dps3z01";
    const std::vector<std::array<double, 3>> old_list{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {1, 1, 1}};
    auto value = [](char g, const std::array<double, 3>& v) {
        return cplx(10 * v[0] + 3 * v[1] + v[2] + (g == 'T' ? 100 : 0), g == 'G' ? 7.0 : -1.0);
    };
    auto write_stored = [&] {
        const PlaneWaveSizes w = waves(old_list);
        DpsFiles f(DpsLayout(w, {{34, dps}}));
        f.call(34, 'I', 'A', 'A');
        for (char g : {'D', 'T', 'G'})
            for (int i = 0; i <= w.nplw; ++i) f.layout().at(g, i, 1, 1) = value(g, old_list[uz(i)]);
        f.call(34, 'W', 'A');
    };
    struct Case {
        const char* what;
        int task;
        std::vector<std::array<double, 3>> list;
        double strain;
        const char* says;  // the report, or the stop
    };
    const Case cases[] = {
        {"longer list, strained lattice", 3, {{1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, -1, 0}, {1, 0, 0}}, 1.02,
         "Plane waves: old=      3; new=      4; coinsiding       3"},
        {"shorter list", 3, {{0, -1, 0}, {0, 0, 0}}, 1.0, "Plane waves: old=      3; new=      1; coinsiding       1"},
        {"a vector off the lattice", 3, {{0, 0, 0}, {1.00002, 0, 0}}, 1.0,
         "<SPLDPS>:  NEW RECIPROCAL VECTOR COORDINATES ARE NOT INTEGER"},
        {"fstart", 1, {{1, 0, 0}}, 1.0, ""},
        {"epimat", 5, {{1, 0, 0}}, 1.0, ""},
    };
    for (const Case& c : cases) {
        write_stored();
        const std::string before = engine::testing::read_file(dps);
        const PlaneWaveSizes w = waves(c.list, c.strain);
        DpsFiles f(DpsLayout(w, {{34, dps}}));
        f.call(34, ' ', ' ', 'A');
        const auto done = engine::testing::run_until_stop([&] { SPLDPS(c.task, w, {&f}); });
        const bool stops = std::string(c.says).rfind("<SPLDPS>", 0) == 0;
        EXPECT_EQ(done.stopped, stops) << c.what << done.message;
        if (stops || c.task != 3) {
            if (stops) {
                EXPECT_EQ(done.message, c.says) << c.what;
            }
            EXPECT_EQ(done.printed.find("Plane waves"), std::string::npos) << c.what;
            EXPECT_EQ(engine::testing::read_file(dps), before) << c.what;
            continue;
        }
        EXPECT_NE(done.printed.find(c.says), std::string::npos) << c.what << "\n" << done.printed;
        DpsFiles back(DpsLayout(w, {{34, dps}}));
        back.call(34, 'R', 'A', 'A');
        EXPECT_EQ(back.layout().header().nplw0, w.nplw) << c.what;
        for (int i = 0; i <= w.nplw; ++i) {
            const std::array<double, 3>& v = c.list[uz(i)];
            const bool kept = std::find(old_list.begin(), old_list.end(), v) != old_list.end();
            for (char g : {'D', 'T'})
                EXPECT_EQ(back.layout().at(g, i, 1, 1), kept ? value(g, v) : cplx{}) << c.what << " " << g << i;
        }
        // Group G stays in the stored order.
        for (int i = 0; i <= std::min(w.nplw, 3); ++i)
            EXPECT_EQ(back.layout().at('G', i, 1, 1), value('G', old_list[uz(i)])) << c.what << i;
    }
}

}  // namespace
}  // namespace lrt_chi
