// The hoppings HOPFILE gives other than by listing them: the dynamical
// matrices of its dmat section at the band-mesh points, and the multipole
// model of the bond directions.

#include "model_fixture.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "numlib/eigen_herm.h"
#include "tbmodel/model_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tbmodel {
namespace {

using engine::testing::run_until_stop;
using testing::ModelFixture;
using testing::Site;

// One atom with a p shell makes a 3 x 3 model matrix. A test has to write the file before it calls
// FTB_READMAT, whose point number counts from 1 in kband.
class ReadMat : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, {1}, {{1}}, {{0, 0, 0}}, {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}}}, MODEL_PHONONS);
        f.run.s.hopfile = path;
        f.run.s.hppflag = 2;
        f.run.s.hopmod = HOPMOD_KINT;
        f.run.s.kband = {{0, 0, 0}, {0.5, 0, 0}};
        FTB_ALLOCATE(f.run, 'A');
    }
    void TearDown() override { std::filesystem::remove(path); }
    void write(const std::string& blocks) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the reader opens it.
        std::ofstream(path) << "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = phonons\n<section=dmat>\n" << blocks;
    }
    std::vector<double> eigenvalues() {
        // The solver gets copies, so H can still be compared afterwards; the unit overlap
        // (elements 0, 4 and 8) makes this a plain eigenvalue problem.
        std::vector<cplx> h = f.run.m.H, o(h.size());
        for (int i = 0; i < 3; ++i) o[static_cast<std::size_t>(4 * i)] = 1.0;
        std::vector<double> e(3);
        int fallbk = 0;
        EXPECT_EQ(numlib::LIB_EIGEN1C(3, h, o, e, 1, 1, 0, fallbk, 0, 1e-7), numlib::kEigOk);
        return e;
    }
    std::string path = engine::testing::unique_temp_path("dmat").string();
    ModelFixture f;
};

// The first block is deliberately not quite Hermitian: the two 1e-6 i elements have equal signs
// and one diagonal element has an imaginary part. Its Hermitian part is diag(1, 2, 3).
const char* kTwoBlocks =
    " npnt = 2\n"
    " 0.0 0.0 0.0\n"
    " atoms 1 1\n"
    " (1.0,0.0) (0.0,0.0) (0.0,0.0)\n"
    " (0.0,0.0) (2.0,0.0) (0.0,0.000001)\n"
    " (0.0,0.0) (0.0,0.000001) (3.0,0.000002)\n"
    " 0.5 0.1 0.0\n"
    " atoms 1 1\n"
    " (4.0,0.0) (0.5,0.0) (0.0,0.0)\n"
    " (0.5,0.0) (4.0,0.0) (0.0,0.0)\n"
    " (0.0,0.0) (0.0,0.0) (4.0,0.0)\n";

TEST_F(ReadMat, DynamicalMatricesBecomeTheModelMatrix) {
    write(kTwoBlocks);
    FTB_READMAT(f.run, 1);
    const auto e = eigenvalues();
    // The tolerance shows that the stray parts cancel: a coupling of 1e-6 left between the levels
    // 2 and 3 would shift them by about 1e-12.
    EXPECT_NEAR(e[0], 1.0, 1e-14);
    EXPECT_NEAR(e[1], 2.0, 1e-14);
    EXPECT_NEAR(e[2], 3.0, 1e-14);
    EXPECT_EQ(f.run.m.G, f.run.m.H);  // the Gamma block
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.run.m.o(i, i), 1.0);
    // The file has q = (0.5, 0.1, 0) where the mesh has (0.5, 0, 0): this is reported, but the
    // block is still used. Its coupled pair gives 4 - 0.5 and 4 + 0.5.
    const auto r = run_until_stop([&] { FTB_READMAT(f.run, 2); });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.lines().at(0), " Q-POINTS MISMATCH           2");  // list-directed
    const auto e2 = eigenvalues();
    EXPECT_NEAR(e2[0], 3.5, 1e-14);
    EXPECT_NEAR(e2[2], 4.5, 1e-14);
}

TEST_F(ReadMat, MissingOrDamagedBlocksAndOtherModelsStop) {
    struct Case {
        const char* what;
        std::string blocks;
        int point;
        int scheme;
        const char* message;
    };
    // The npnt line and the first block, up to the second q-point. The first case swaps its npnt
    // line for a count of 1 and asks for point 2; the second cuts off the last matrix row.
    const std::string first(kTwoBlocks, std::string(kTwoBlocks).find(" 0.5 0.1"));
    const Case cases[] = {
        {"block beyond npnt", " npnt = 1\n" + first.substr(first.find('\n') + 1), 2, MODEL_PHONONS,
         "is missing: the section holds 1"},
        {"section ends early", first.substr(0, first.rfind('\n', first.size() - 2) + 1), 1, MODEL_PHONONS,
         "ends before its records do."},
        {"unreadable row", " npnt = 1\n 0 0 0\n pair\n (1,0) (0,0) x\n (0,0) (1,0) (0,0)\n (0,0) (0,0) (1,0)\n", 1,
         MODEL_PHONONS, "that is not three complex numbers."},
        {"electron model", kTwoBlocks, 1, MODEL_ELECTRONS, "the section <hmat> of HOPFILE"},
        {"magnon model", kTwoBlocks, 1, MODEL_MAGNONS, "the section <jmat> of HOPFILE"},
    };
    for (const Case& c : cases) {
        SetUp();
        write(c.blocks);
        f.run.s.scheme = c.scheme;
        // SetUp does not reset this flag, so it is cleared here to have each case read its own
        // file. The scheme likewise has to follow SetUp, which sets phonons again.
        f.run.qblocks_read = false;
        const auto r = run_until_stop([&] { FTB_READMAT(f.run, c.point); });
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_NE(r.printed.find(c.message), std::string::npos) << c.what << "\n" << r.printed;
    }
}

TEST(MultipoleHoppings, FallWithDistanceAndFollowTheBondsParity) {
    ModelFixture f;
    // Sites 1 and 2 are opposite bonds for the parity check, site 3 doubles the distance, and site
    // 4 has length 1 in another direction.
    f.build(1, 1, {1}, {{0, 1}}, {{0, 0, 0}},
            {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}, Site{1, {0, 2, 0}}, Site{1, {0, 0, -1}}}});
    f.hop.hscale = 2.0;
    f.run.s.hppflag = 2;
    f.run.s.hopmod = HOPMOD_MULT;
    f.set(1, 0, 0, 0, 0, 0, 0.7);
    FTB_MLTHOP(f.run);
    auto t = [&](int n, int l1, int m1, int l2, int m2) {
        return f.hop.hop.hoppings[f.hop.hop.at(l1 * (l1 + 1) + m1 + 1, l2 * (l2 + 1) + m2 + 1, 1, n, 1, 1)];
    };
    EXPECT_EQ(t(0, 0, 0, 0, 0), cplx(0.7));  // on-site untouched
    // s-s: hscale G(00,00,00) conj(Y00) / d = hscale / (4 pi d), whatever the direction.
    EXPECT_NEAR(std::abs(t(1, 0, 0, 0, 0) - 2.0 / (4 * std::numbers::pi)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(t(4, 0, 0, 0, 0) - 2.0 / (4 * std::numbers::pi)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(t(3, 0, 0, 0, 0) - 2.0 / (8 * std::numbers::pi)), 0.0, 1e-15);
    // s-p: odd under R -> -R.
    for (int m = -1; m <= 1; ++m) EXPECT_NEAR(std::abs(t(1, 0, 0, 1, m) + t(2, 0, 0, 1, m)), 0.0, 1e-15) << m;
    // The parity check would also pass if all s-p hoppings were zero. This one uses m = 1 because
    // the m = 0 harmonic follows z and vanishes for a bond along x.
    EXPECT_GT(std::abs(t(1, 0, 0, 1, 1)), 1e-3);
}

}  // namespace
}  // namespace tbmodel
