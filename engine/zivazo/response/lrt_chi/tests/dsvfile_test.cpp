// DSVFILES through the handlers' template: a write of one group keeps the
// other, the G matrix records are carried through rewrites, and a file
// written for another q or basis stops the read.

#include "lrt_chi/dsvfile.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <functional>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

SphereSizes one_atom() {
    SphereSizes s;
    s.sort_of = {1};
    s.lmaxv = {1};
    s.lmaxb = {1};
    s.nrad = {4};
    s.rmesh = {{0, .1, .2, .3, .4}};
    s.nradmax = 6;
    s.lmaxvmem = 2;
    s.axmag = {{0, 0, 1}};
    return s;
}

class DsvFile : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("dsvfile");
    fs::path name = dir / "cu.dsv";
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(DsvFile, GroupsAndCarriedMatrices) {
    DsvFiles h(DsvLayout(one_atom(), 2, name));
    h.call(36, 'I', ' ', 'A');
    h.layout().rad('D', 2, 3, 1, 1, 1) = cplx(1, 1);
    h.layout().rad('G', 2, 3, 1, 1, 1) = cplx(2, 2);
    h.layout().hub(3, 4, 1, 1, 1, 2) = cplx(5, 0);
    h.call(36, 'W', 'D');
    // A write of group G takes group D (and the correlated sets) from the file.
    DsvFiles g(DsvLayout(one_atom(), 2, name));
    g.call(36, ' ', ' ', 'A');
    g.layout().rad('G', 1, 1, 1, 1, 1) = cplx(7, 0);
    g.call(36, 'W', 'G');
    DsvFiles r(DsvLayout(one_atom(), 2, name));
    r.call(36, 'R', 'D', 'A');
    EXPECT_EQ(r.layout().rad('D', 2, 3, 1, 1, 1), cplx(1, 1));
    EXPECT_EQ(r.layout().hub(3, 4, 1, 1, 1, 2), cplx(5, 0));
    EXPECT_EQ(r.layout().rad('G', 1, 1, 1, 1, 1), cplx(0, 0));  // not read
    r.call(36, 'R', 'G');
    EXPECT_EQ(r.layout().rad('G', 1, 1, 1, 1, 1), cplx(7, 0));
    // Initialise of group D leaves group G in memory as it was.
    r.call(36, 'I', 'D');
    EXPECT_EQ(r.layout().rad('G', 1, 1, 1, 1, 1), cplx(7, 0));
    EXPECT_EQ(r.layout().rad('D', 2, 3, 1, 1, 1), cplx(0, 0));
}

TEST_F(DsvFile, FilesOfAnotherRunStop) {
    DsvFiles h(DsvLayout(one_atom(), 1, name));
    h.call(36, 'I', ' ', 'A');
    struct Case {
        const char* what;
        std::function<void(SphereSizes&, int&, std::array<double, 3>&)> change;
        const char* text;
    } cases[] = {
        {"q", [](SphereSizes&, int&, std::array<double, 3>& q) { q = {0, 0, 0.25}; }, "field \"q\""},
        {"lmaxb", [](SphereSizes& s, int&, std::array<double, 3>&) { s.lmaxb = {2}; }, "D matrix (lmaxb) of atom 1"},
        {"sorts", [](SphereSizes& s, int&, std::array<double, 3>&) { s.nsort = 2; }, "<DSVFILES>: # OF SORTS MISMATCH"},
        {"correlated sets", [](SphereSizes&, int& n, std::array<double, 3>&) { n = 2; }, "correlated set 2"},
    };
    for (const Case& c : cases) {
        SphereSizes s = one_atom();
        int nhub = 1;
        std::array<double, 3> q{};
        c.change(s, nhub, q);
        DsvLayout d(s, nhub, name);
        d.q() = q;
        DsvFiles r(std::move(d));
        const auto stop = engine::testing::run_until_stop([&] { r.call(36, 'R', 'D', 'A'); });
        EXPECT_TRUE(stop.stopped) << c.what;
        EXPECT_NE((stop.message + stop.printed).find(c.text), std::string::npos) << c.what << ": " << stop.message << stop.printed;
    }
}

}  // namespace
}  // namespace lrt_chi
