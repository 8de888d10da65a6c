// The table of plane-wave factors behind the multipole moments and the
// auxiliary charge: moments read from it equal the moments of a table made
// for exactly these inputs, to the bit, also after the inputs changed under
// a table made earlier and for the waves past its memory bound.

#include "density/multipoles.h"

#include "sphere_fixture.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace density
