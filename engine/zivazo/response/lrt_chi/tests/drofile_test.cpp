// DROFILES through the handlers' call convention: round trips, one-group
// writes that keep the others, smaller files read with zeros, and files
// that do not fit the run.

#include "lrt_chi/drofile.h"

#include "two_sort_spheres.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

// Two atoms of two sorts; sort 2 has smaller cut-offs and a shorter mesh.
SphereSizes sizes(int nspin = 1, int norbs = 1) {
    SphereSizes s = testing::two_sort_spheres(nspin, norbs, {2, 1});
    s.nradmax = 8;
    s.lmaxvmem = 3;
    s.plzmax = 3;
    return s;
}

class DroFile : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("drofile");
    std::map<int, fs::path> names{{32, dir / "cu.dro"}, {33, dir / "cu.dro2"}, {31, dir / "cu.rsym"}};
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Fills every group with values that tell atom, group and index apart.
    static void fill(DroLayout& d, const SphereSizes& s, double base) {
        int n = 0;
        for (char g : std::string("DTG"))
            for (int a = 1; a <= s.natom; ++a)
                for (int sp = 1; sp <= s.nspin; ++sp)
                    for (int ch = 1; ch <= s.norbs; ++ch) {
                        const int so = s.sort_of[static_cast<std::size_t>(a - 1)];
                        const int lv = s.lmaxv[static_cast<std::size_t>(so - 1)];
                        for (int lm = 1; lm <= (lv + 1) * (lv + 1); ++lm)
                            for (int i = 0; i <= s.nrad[static_cast<std::size_t>(so - 1)]; ++i)
                                d.rad(g, i, lm, a, sp, ch) = cplx(base + n, -n), ++n;
                        for (int e = 1; e <= lblocked_length(s.lmaxb[static_cast<std::size_t>(so - 1)]); ++e)
                            d.mat(g, e, a, sp, ch) = cplx(-base - n, n), ++n;
                    }
        d.plz() = {cplx(1, 2), cplx(3, 4), cplx(5, 6)};
    }
};

TEST_F(DroFile, RoundTripAndOneGroupWrites) {
    const SphereSizes s = sizes();
    DroFiles h(DroLayout(s, names));
    h.call(32, ' ', ' ', 'A');
    h.call(32, 'I');
    fill(h.layout(), s, 0.0);
    h.call(32, 'W', 'A');
    DroFiles r(DroLayout(s, names));
    r.call(32, 'R', 'A', 'A');
    EXPECT_EQ(r.layout().rad('G', 3, 4, 1, 1, 1), h.layout().rad('G', 3, 4, 1, 1, 1));
    EXPECT_EQ(r.layout().mat('T', 10, 1, 1, 1), h.layout().mat('T', 10, 1, 1, 1));
    EXPECT_EQ(r.layout().mat('D', 5, 2, 1, 1), h.layout().mat('D', 5, 2, 1, 1));
    EXPECT_EQ(r.layout().plz(), h.layout().plz());
    EXPECT_EQ(r.layout().nrad0(), (std::vector<int>{6, 4}));
    // Writing group T alone keeps D and G of the file.
    const cplx d_before = h.layout().rad('D', 2, 3, 2, 1, 1);
    fill(h.layout(), s, 1000.0);
    const cplx t_new = h.layout().rad('T', 1, 1, 1, 1, 1);
    h.call(32, 'W', 'T');
    DroFiles r2(DroLayout(s, names));
    r2.call(32, 'R', 'A', 'A');
    EXPECT_EQ(r2.layout().rad('D', 2, 3, 2, 1, 1), d_before);
    EXPECT_EQ(r2.layout().rad('T', 1, 1, 1, 1, 1), t_new);
    // A work file holds group D only: asking it for T transfers nothing.
    h.call(33, 'I');
    DroFiles w(DroLayout(s, names));
    w.call(33, 'R', 'T', 'A');
    EXPECT_EQ(w.layout().rad('T', 1, 1, 1, 1, 1), cplx(0.0, 0.0));
    // Delete, twice: no file and no complaint.
    h.call(33, 'D');
    h.call(33, 'D');
    EXPECT_FALSE(fs::exists(names[33]));
}

// A file of a smaller lmaxv reads with the missing moments zero and never
// touches radial points beyond its mesh; two spins leave both spin blocks
// equal after a write when they are averaged.
TEST_F(DroFile, SmallerFilesAndSpinAveraging) {
    SphereSizes small = sizes();
    small.lmaxv = {1, 1};
    DroFiles h(DroLayout(small, names));
    h.call(32, 'I', 'A', 'A');
    fill(h.layout(), small, 0.0);
    h.call(32, 'W', 'A');
    const SphereSizes run = sizes();
    DroFiles r(DroLayout(run, names));
    r.call(32, ' ', ' ', 'A');
    r.layout().rad('D', 2, 7, 1, 1, 1) = cplx(9, 9);  // l = 2: not on the file
    r.layout().rad('D', 8, 1, 1, 1, 1) = cplx(7, 7);  // beyond the file's mesh
    r.call(32, 'R', 'D');
    EXPECT_EQ(r.layout().rad('D', 2, 7, 1, 1, 1), cplx(0.0, 0.0));
    EXPECT_EQ(r.layout().rad('D', 8, 1, 1, 1, 1), cplx(7, 7));
    EXPECT_EQ(r.layout().rad('D', 2, 4, 1, 1, 1), h.layout().rad('D', 2, 4, 1, 1, 1));

    SphereSizes two = sizes(2, 1);
    two.spin_average = true;
    DroFiles s2(DroLayout(two, names));
    s2.call(33, 'I', 'A', 'A');
    fill(s2.layout(), two, 0.0);
    const cplx mean = (s2.layout().rad('D', 1, 2, 1, 1, 1) + s2.layout().rad('D', 1, 2, 1, 2, 1)) / 2.0;
    s2.call(33, 'W', 'D');
    EXPECT_EQ(s2.layout().rad('D', 1, 2, 1, 1, 1), mean);
    EXPECT_EQ(s2.layout().rad('D', 1, 2, 1, 2, 1), mean);
}

// Files that do not fit the run stop it, naming what differs; a stale file
// under the name is replaced by an initialise.
TEST_F(DroFile, FilesThatDoNotFitTheRun) {
    const SphereSizes s = sizes();
    {
        DroFiles h(DroLayout(s, names));
        h.call(32, 'I', 'A', 'A');
    }
    struct Case {
        const char* what;
        std::function<void(SphereSizes&, DroLayout&)> change;
        const char* text;
    } cases[] = {
        {"atoms", [](SphereSizes& x, DroLayout&) { x.natom = 1; x.sort_of = {1}; }, "<DROFILES>: # OF ATOMS MISMATCH"},
        {"spins", [](SphereSizes& x, DroLayout&) { x.nspin = 2; }, "<DROFILES>: # OF SPINS MISMATCH"},
        {"mesh bound", [](SphereSizes& x, DroLayout&) { x.nradmax = 5; }, "<DROFILES>:: NRAD0>NRADMAX"},
        {"lmaxv bound", [](SphereSizes& x, DroLayout&) { x.lmaxvmem = 1; }, "<DROFILES>:: ILSV0>LMAXV  "},
        {"q", [](SphereSizes&, DroLayout& d) { d.q() = {0.5, 0, 0}; }, "field \"q\""},
        {"lmaxb", [](SphereSizes& x, DroLayout&) { x.lmaxb = {1, 1}; }, "matrix (lmaxb) of atom 1"},
    };
    for (const Case& c : cases) {
        SphereSizes x = sizes();
        DroLayout probe(x, names);
        c.change(x, probe);
        DroLayout d(x, names);
        d.q() = probe.q();
        DroFiles h(std::move(d));
        const auto r = engine::testing::run_until_stop([&] { h.call(32, 'R', 'A', 'A'); });
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_NE((r.message + r.printed).find(c.text), std::string::npos) << c.what << ": " << r.message << r.printed;
    }
    // A missing file must exist for a read; an initialise replaces a stale one.
    DroFiles h(DroLayout(s, names));
    const auto missing = engine::testing::run_until_stop([&] { h.call(33, 'R', 'D', 'A'); });
    EXPECT_EQ(missing.message, "<DROFILES>: FILE " + names[33].string() + " MUST EXIST!");
    std::ofstream(names[33]) << "left by a killed run";
    const auto stale = engine::testing::run_until_stop([&] { h.call(33, 'I'); h.call(33, 'R', 'D'); });
    EXPECT_FALSE(stale.stopped) << stale.message << stale.printed;
    // A handler whose arrays were never taken stops on a read, a clear or a
    // write (it ran off empty arrays); a delete needs none.
    for (char action : {'R', 'I', 'W'}) {
        DroFiles bare(DroLayout(s, names));
        const auto r = engine::testing::run_until_stop([&] { bare.call(33, action, 'D'); });
        EXPECT_EQ(r.message, "<DROFILES>: the arrays of " + names[33].string() + " were not taken (storage 'A') before the call.")
            << action;
    }
    DroFiles bare(DroLayout(s, names));
    const auto deleted = engine::testing::run_until_stop([&] { bare.call(33, 'D'); });
    EXPECT_FALSE(deleted.stopped) << deleted.message;
    EXPECT_FALSE(fs::exists(names[33]));
}

}  // namespace
}  // namespace lrt_chi
