// The table of plane-wave factors behind the multipole moments and the
// auxiliary charge: moments read from it equal the moments of a table made
// for exactly these inputs, to the bit, also after the inputs changed under
// a table made earlier and for the waves past its memory bound.

#include "density/multipoles.h"

#include "lattice/envelopes.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace density {
namespace {

struct Result {
    Moments m;
    std::vector<cplx> aux;
};

// Two sorts of different radii and l, two spins, a handful of waves.
struct Fixture {
    testing::Cell c = testing::make_cell({2.0, 1.6}, 3, 2, 1, 300, 0.03, 1, 6);
    MomentInputs in;
    Fixture() {
        c.layout.LMAXV = {3, 2};
        in.layout = &c.layout;
        in.comps = &c.comps;
        in.meshes = &c.meshes;
        in.ZNUC = {3.0, 2.0};
        in.SMT = c.smt;
        in.PAR = 5.0;
        in.VCELL = 125.0;
        in.FILL = in.ZVTOT = 8.0;
        in.TAU = {{0.0, 0.0, 0.0}, {0.5, 0.25, -0.1}};
        in.GPLW = {{0, 0, 0}, {1, 0, 0}, {1, -1, 0}, {0.5, 0.5, 0.5}, {-1, 1, 1}, {2, 0, 0}, {0, 0, 2}};
        in.lmax_rsmh = 3;
        in.RSMH = {1.0, 1.1, 1.2, 1.3, 0.9, 0.95, 1.0, 1.05};
        for (int s = 0; s < 2; ++s) {
            c.rho.RHO_PW(0, s, 0) = 0.15 / 125.0;
            for (int g = 1; g <= 6; ++g) c.rho.RHO_PW(g, s, 0) = {0.001 * g, 0.002 / g + 0.0005 * s};
            for (int a = 0; a < 2; ++a)
                for (int i = 0; i <= 300; ++i) c.rho.RHO_MT(i, 0, a, s, 0) = std::exp(-c.meshes.r(i, 0)) * (1.0 + a);
        }
    }
    // The two sorts with nplw waves, the second atom off every symmetry
    // point of the cell.
    void general_positions(int nplw) {
        c = testing::make_cell({2.0, 1.6}, 3, 2, 1, 300, 0.03, 1, nplw);
        c.layout.LMAXV = {3, 2};
        in.layout = &c.layout;
        in.comps = &c.comps;
        in.meshes = &c.meshes;
        in.SMT = c.smt;
        in.TAU = {{0.0, 0.0, 0.0}, {0.31, 0.27, -0.13}};
    }
    Result run(const std::shared_ptr<MomentTables>& tables) {
        in.tables = tables;
        Result r;
        RHO_BESEXP(in, c.rho, r.m);
        MULTFTR(in, c.rho, r.m);
        r.aux = c.rho.AUX_PW.data();
        return r;
    }
};

void expect_same(const Result& a, const Result& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.m.QMOM_PW, b.m.QMOM_PW);
    EXPECT_EQ(a.m.CAUX, b.m.CAUX);
    EXPECT_EQ(a.m.QLM, b.m.QLM);
    EXPECT_EQ(a.aux, b.aux);
}

// Every moment, coefficient, boundary sum and auxiliary charge of `a` equal
// to those of `b` to rounding of the largest of its kind.
void expect_near(const Result& a, const Result& b) {
    const auto near = [](const std::vector<cplx>& x, const std::vector<cplx>& y, const char* what) {
        ASSERT_EQ(x.size(), y.size());
        double scale = 0.0;
        for (const cplx& v : y) scale = std::max(scale, std::abs(v));
        ASSERT_GT(scale, 0.0) << what;
        for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(std::abs(x[k] - y[k]), 0.0, 1e-14 * scale) << what << " " << k;
    };
    near(a.m.QMOM_PW, b.m.QMOM_PW, "plane-wave moments");
    near(a.m.CAUX, b.m.CAUX, "auxiliary coefficients");
    near(a.m.QLM, b.m.QLM, "boundary sums");
    near(a.aux, b.aux, "auxiliary charge");
}

TEST(MomentTables, AStaleOrBoundedTableGivesTheMomentsOfAFreshOne) {
    Fixture f;
    auto kept = std::make_shared<MomentTables>();
    const Result first = f.run(kept);
    EXPECT_EQ(kept->builds(), 1);
    EXPECT_EQ(kept->cached_waves(), 7);
    expect_same(f.run(kept), first, "same inputs, table reused");
    EXPECT_EQ(kept->builds(), 1);
    EXPECT_NE(first.m.qlm(0, 0, 1, 0), cplx(0.0));

    // Every input the table is made of, changed in turn under the kept table.
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> changes = {
        {"atom moved", [](Fixture& x) { x.in.TAU[1] = {0.4, 0.25, -0.1}; }},
        {"other waves", [](Fixture& x) { x.in.GPLW[3] = {0.5, -0.5, 0.5}; }},
        {"other radius", [](Fixture& x) { x.in.SMT[1] = 1.5; }},
        {"other smoothing", [](Fixture& x) { x.in.RSMH[5] = 1.2; }},
        {"other lattice constant", [](Fixture& x) { x.in.PAR = 5.2; }},
        {"other volume", [](Fixture& x) { x.in.VCELL = 130.0; }},
    };
    int builds = 1;
    for (const auto& [what, change] : changes) {
        change(f);
        const Result stale = f.run(kept);
        EXPECT_EQ(kept->builds(), ++builds) << what;
        expect_same(stale, f.run(std::make_shared<MomentTables>()), what);
        // Past the memory bound the waves are made at every call.
        auto none = std::make_shared<MomentTables>(0);
        expect_same(f.run(none), stale, what);
        EXPECT_EQ(none->cached_waves(), 0);
        auto part = std::make_shared<MomentTables>(1000);
        expect_same(f.run(part), stale, what);
        EXPECT_GT(part->cached_waves(), 0);
        EXPECT_LT(part->cached_waves(), 7);
    }
}

// The radial factors are made once per sort: two atoms of one sort give the
// moments of the same two atoms, each with an identical sort of its own.
TEST(MomentTables, AtomsOfOneSortGiveTheMomentsOfAtomsWithSortsOfTheirOwn) {
    auto cell_of = [](int nsort) {
        Fixture f;
        f.c = testing::make_cell(std::vector<double>(static_cast<std::size_t>(nsort), 1.8), 3, 2, 1, 300, 0.03, 2 / nsort, 6);
        f.in.layout = &f.c.layout;
        f.in.comps = &f.c.comps;
        f.in.meshes = &f.c.meshes;
        f.in.SMT = f.c.smt;
        f.in.ZNUC.assign(static_cast<std::size_t>(nsort), 3.0);
        f.in.RSMH.clear();
        for (int t = 0; t < nsort; ++t) f.in.RSMH.insert(f.in.RSMH.end(), {1.0, 1.1, 1.2, 1.3});
        for (int s = 0; s < 2; ++s) {
            f.c.rho.RHO_PW(0, s, 0) = 0.15 / 125.0;
            for (int g = 1; g <= 6; ++g) f.c.rho.RHO_PW(g, s, 0) = {0.001 * g, 0.002 / g + 0.0005 * s};
            for (int a = 0; a < 2; ++a)
                for (int i = 0; i <= 300; ++i) f.c.rho.RHO_MT(i, 0, a, s, 0) = std::exp(-f.c.meshes.r(i, 0)) * (1.0 + a);
        }
        return f;
    };
    Fixture shared = cell_of(1), own = cell_of(2);
    ASSERT_EQ(shared.c.layout.IS, (std::vector<int>{0, 0}));
    ASSERT_EQ(own.c.layout.IS, (std::vector<int>{0, 1}));
    for (const std::size_t bound : {std::size_t{8} << 20, std::size_t{0}}) {
        const Result a = shared.run(std::make_shared<MomentTables>(bound));
        const Result b = own.run(std::make_shared<MomentTables>(bound));
        expect_same(a, b, bound == 0 ? "made at every call" : "from the table");
        EXPECT_NE(a.m.qlm(0, 1, 1, 0), a.m.qlm(0, 1, 0, 0));
    }
}

// The phases from the atoms' phases along the lattice translations and the
// radial factors made once per shell of equal |G|, against each wave's own
// exponentials, lengths and Bessel functions: the same moments to rounding.
// An fcc lattice (non-orthogonal translations), waves of the bcc reciprocal
// lattice in shells of up to eight members, two sorts at general positions.
TEST(MomentTables, TranslationPhasesAndShellsGiveTheWaveByWaveMomentsToRounding) {
    Fixture f;
    f.general_positions(14);
    const std::vector<lattice::Vec3> a = {{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}};
    f.in.GPLW = {{0, 0, 0},  {1, 1, 1},  {-1, 1, 1}, {1, -1, -1}, {2, 0, 0},  {0, -2, 0}, {0, 0, 2}, {1, 1, -1},
                 {2, 2, 0},  {0, 2, -2}, {-2, 0, 2}, {3, 1, 1},   {1, -3, 1}, {-1, -1, 3}, {2, 2, 2}};
    for (int s = 0; s < 2; ++s) {
        f.c.rho.RHO_PW(0, s, 0) = 0.15 / 125.0;
        for (int g = 1; g <= 14; ++g) f.c.rho.RHO_PW(g, s, 0) = {0.001 * g, 0.002 / g + 0.0005 * s};
        for (int at = 0; at < 2; ++at)
            for (int i = 0; i <= 300; ++i) f.c.rho.RHO_MT(i, 0, at, s, 0) = std::exp(-f.c.meshes.r(i, 0)) * (1.0 + at);
    }
    const Result direct = f.run(std::make_shared<MomentTables>());
    f.in.RBAS = a;
    auto kept = std::make_shared<MomentTables>();
    const Result fast = f.run(kept);
    ASSERT_TRUE(kept->phases_by_translations());
    EXPECT_EQ(kept->shells(), 6);
    expect_near(fast, direct);

    // Each wave's shell values against its own length and Bessel functions.
    MomentTables::Scratch scratch;
    std::vector<double> j(5), dj(5);
    for (int g = 0; g <= 14; ++g) {
        const MomentTables::Wave w = kept->wave(g, scratch);
        const lattice::Vec3& gv = f.in.GPLW[static_cast<std::size_t>(g)];
        const double k = 2 * 3.141592653589793 / f.in.PAR;
        const double gl = k * std::sqrt(gv[0] * gv[0] + gv[1] * gv[1] + gv[2] * gv[2]);
        EXPECT_NEAR(w.gl, gl, 1e-14 * std::max(1.0, gl)) << g;
        for (int at = 0; at < 2; ++at) {
            const double S = f.in.SMT[static_cast<std::size_t>(at)];
            lattice::LIB_BESSR(S * gl, j, dj, 4);
            for (int l = 0; l <= f.c.layout.LMAXV[static_cast<std::size_t>(at)]; ++l)
                EXPECT_NEAR(w.jup(l, at), j[static_cast<std::size_t>(l + 1)], 1e-15) << g << " " << at << " " << l;
            const double x = 2 * 3.141592653589793 * (gv[0] * f.in.TAU[static_cast<std::size_t>(at)][0] +
                                                      gv[1] * f.in.TAU[static_cast<std::size_t>(at)][1] +
                                                      gv[2] * f.in.TAU[static_cast<std::size_t>(at)][2]);
            EXPECT_NEAR(std::abs(w.phase_in[at] - std::polar(1.0, x)), 0.0, 1e-14) << g << " " << at;
            EXPECT_EQ(w.phase_out[at], std::conj(w.phase_in[at]));
        }
    }

    // A wave off the lattice of the translations: each wave's own exponential.
    f.in.GPLW[14] = {0.5, 0.5, 0.5};
    auto off = std::make_shared<MomentTables>();
    f.run(off);
    EXPECT_FALSE(off->phases_by_translations());
}

// A wave and its −G, with the density of a real function at both, summed
// as one pair (the partner's term (−1)^l times the conjugate of the wave's):
// the moments, the auxiliary charge and the boundary sums of the wave-by-
// wave sums to rounding.  The set closed under −G but for one wave; a second
// spin whose density is not real at one pair takes that pair wave by wave.
TEST(MomentTables, WavesAndTheirInversesOfARealDensitySummedAsPairsGiveTheWaveByWaveSums) {
    const std::vector<lattice::Vec3> half = {{1, 1, 1},  {-1, 1, 1}, {2, 0, 0},  {0, 2, 0}, {1, 1, -1},
                                             {2, 2, 0},  {0, 2, -2}, {3, 1, 1},  {1, -3, 1}};
    std::vector<lattice::Vec3> waves = {{0, 0, 0}};
    for (const lattice::Vec3& g : half) {
        waves.push_back(g);
        waves.push_back({-g[0], -g[1], -g[2]});
    }
    waves.push_back({2, 2, 2});  // without its −G
    const int nplw = static_cast<int>(waves.size()) - 1;
    Fixture f;
    f.general_positions(nplw);
    f.in.GPLW = waves;
    for (int s = 0; s < 2; ++s) {
        f.c.rho.RHO_PW(0, s, 0) = 0.15 / 125.0;
        for (int k = 0; k < static_cast<int>(half.size()); ++k) {
            const cplx v{0.001 * (k + 1), 0.002 / (k + 1) + 0.0005 * s};
            f.c.rho.RHO_PW(1 + 2 * k, s, 0) = v;
            f.c.rho.RHO_PW(2 + 2 * k, s, 0) = std::conj(v);
        }
        f.c.rho.RHO_PW(nplw, s, 0) = 0.0007;
        for (int at = 0; at < 2; ++at)
            for (int i = 0; i <= 300; ++i) f.c.rho.RHO_MT(i, 0, at, s, 0) = std::exp(-f.c.meshes.r(i, 0)) * (1.0 + at);
    }
    f.c.rho.RHO_PW(4, 1, 0) += cplx(0.0, 0.003);  // spin 2 not real at the second pair
    const Result direct = f.run(std::make_shared<MomentTables>());
    f.in.RBAS = {{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}};
    auto kept = std::make_shared<MomentTables>();
    const Result paired = f.run(kept);
    ASSERT_TRUE(kept->phases_by_translations());
    EXPECT_EQ(kept->partner(0), 0);
    EXPECT_EQ(kept->partner(1), 2);
    EXPECT_EQ(kept->partner(2), 1);
    EXPECT_EQ(kept->partner(nplw), -1);
    expect_near(paired, direct);
}

}  // namespace
}  // namespace density
