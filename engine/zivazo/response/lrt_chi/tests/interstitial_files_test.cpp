// DPSFILES and DPVFILES through the handlers' template: fewer plane waves on
// file read as zeros, more than the arrays hold stop the read, and the
// potential file is written whole without reading it first.

#include "lrt_chi/interstitial_files.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

PlaneWaveSizes waves(int nplw, int nplwmem, int nspin = 1) {
    PlaneWaveSizes s;
    s.nplw = nplw;
    s.nplwmem = nplwmem;
    for (int i = 0; i <= nplw; ++i) s.gplw.push_back({double(i), 0.0, 0.0});
    s.nspin = nspin;
    s.b = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
    s.a = {{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};
    return s;
}

class Interstitial : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("dpsfile");
    std::map<int, fs::path> names{{34, dir / "cu.dps"}, {35, dir / "cu.dps2"}};
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Interstitial, DensityFileRoundTripAndSizes) {
    DpsFiles small(DpsLayout(waves(3, 9), names));
    small.call(34, 'I', 'A', 'A');
    for (char g : std::string("DTG"))
        for (int i = 0; i <= 3; ++i) small.layout().at(g, i, 1, 1) = cplx(i + (g == 'T' ? 10 : g == 'G' ? 20 : 0), 1);
    small.call(34, 'W', 'A');
    // A run with more plane waves reads the missing components as zero and
    // keeps the file's header.
    DpsFiles big(DpsLayout(waves(6, 9), names));
    big.call(34, ' ', ' ', 'A');
    big.layout().at('T', 5, 1, 1) = cplx(8, 8);
    big.call(34, 'R', 'A');
    EXPECT_EQ(big.layout().at('T', 2, 1, 1), cplx(12, 1));
    EXPECT_EQ(big.layout().at('T', 5, 1, 1), cplx(0, 0));
    EXPECT_EQ(big.layout().header().nplw0, 3);
    EXPECT_EQ(big.layout().header().b[0][0], -1.0);
    // Group G alone is rewritten; D and T come from the file.
    big.layout().at('G', 1, 1, 1) = cplx(-5, 0);
    big.layout().at('D', 1, 1, 1) = cplx(99, 0);
    big.call(34, 'W', 'G');
    DpsFiles again(DpsLayout(waves(6, 9), names));
    again.call(34, 'R', 'A', 'A');
    EXPECT_EQ(again.layout().at('G', 1, 1, 1), cplx(-5, 0));
    EXPECT_EQ(again.layout().at('D', 1, 1, 1), cplx(1, 1));
    // A work file has no header: group D of the run's size only.
    again.call(35, 'I');
    DpsFiles w(DpsLayout(waves(6, 9), names));
    w.call(35, 'R', 'D', 'A');
    EXPECT_EQ(w.layout().at('D', 6, 1, 1), cplx(0, 0));
    // More components than the arrays hold stop the read.
    DpsFiles tight(DpsLayout(waves(2, 2), names));
    const auto r = engine::testing::run_until_stop([&] { tight.call(34, 'R', 'A', 'A'); });
    EXPECT_EQ(r.message, "<DPSFILES>: NPLW0>NPLWMEM");
}

TEST_F(Interstitial, SpinBlocksAreAveraged) {
    PlaneWaveSizes s = waves(2, 4, 2);
    s.spin_average = true;
    DpsFiles h(DpsLayout(s, names));
    h.call(35, 'I', 'A', 'A');
    h.layout().at('D', 1, 1, 1) = cplx(1, 0);
    h.layout().at('D', 1, 2, 1) = cplx(3, 0);
    h.call(35, 'W', 'D');
    DpsFiles r(DpsLayout(s, names));
    r.call(35, 'R', 'D', 'A');
    EXPECT_EQ(r.layout().at('D', 1, 1, 1), cplx(2, 0));
    EXPECT_EQ(r.layout().at('D', 1, 2, 1), cplx(2, 0));
}

TEST_F(Interstitial, PotentialFileIsWrittenWhole) {
    const fs::path name = dir / "cu.dpv";
    DpvFiles h(DpvLayout(waves(2, 5), name));
    h.call(37, ' ', ' ', 'A');
    h.layout().v(2, 1, 1) = cplx(1, 2);
    h.layout().w(0, 1, 1) = cplx(3, 4);
    // A write needs no file before it.
    const auto made = engine::testing::run_until_stop([&] { h.call(37, 'W', 'D'); });
    EXPECT_FALSE(made.stopped) << made.message << made.printed;
    DpvFiles r(DpvLayout(waves(4, 5), name));
    r.call(37, ' ', ' ', 'A');
    r.layout().w(4, 1, 1) = cplx(9, 9);
    r.call(37, 'R', 'G');  // any part reads both arrays
    EXPECT_EQ(r.layout().v(2, 1, 1), cplx(1, 2));
    EXPECT_EQ(r.layout().w(0, 1, 1), cplx(3, 4));
    EXPECT_EQ(r.layout().w(4, 1, 1), cplx(0, 0));
    // A file of more components than the arrays hold is refused.
    DpvFiles tight(DpvLayout(waves(1, 1), name));
    const auto big = engine::testing::run_until_stop([&] { tight.call(37, 'R', 'A', 'A'); });
    EXPECT_EQ(big.message, "<DPVFILES>: NPLW0>NPLWMEM");
    h.call(37, 'D');
    h.call(37, 'D');
    EXPECT_FALSE(fs::exists(name));
}

}  // namespace
}  // namespace lrt_chi
