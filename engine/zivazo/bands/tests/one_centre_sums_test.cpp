// Band sums of one k-point: the record numbering of the density matrices,
// the sum rule of the panel totals, the density-matrix products, the second
// pass over re-read window bands, and the gates.
#include "bands/one_centre_sums.h"

#include "engine/testing/run_until_stop.h"
#include "potpar/record_file.h"

#include <gtest/gtest.h>

namespace bands {
namespace {

// One atom with an s basis orbital (l cut-off of the tails 0), two tail
// energies on panel 1, one spin, three bands, three k-points.
struct Pass : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ocs_" + std::to_string(::getpid()));
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    PanelBasis basis;
    ScratchLayout layout;
    std::unique_ptr<BandScratchFiles> scratch;
    OneCentreSettings settings;
    OneCentreInputs in;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        counts.npan = counts.npanmx = 2;
        counts.natom = 1;
        counts.nsort = 1;
        counts.lmaxb = {0};
        counts.lmaxt = {0};
        counts.lmaxv = {0};
        counts.nkap = 2;
        counts.nband = {3, 3};
        counts.nboff = {0, 0};
        counts.nkpt = counts.nkptw = 3;
        a = std::make_unique<BandPassArrays>(counts);
        a->BND_ALLOCATE('A', 1);
        basis.resize(1, 2, 1, 0);
        basis.is = {1};
        basis.lmaxb = {0};
        basis.lmaxt = {0};
        basis.set_basis(0, 1, 1, true);  // tail energy 2 is no head
        basis.row(1, 1, 1, 1) = 1;
        layout.natom = 1;
        layout.npan = 2;
        layout.nband = {3, 3};
        layout.is = {1};
        layout.lmaxb = {0};
        layout.lmaxt = {0};
        layout.nkap = 2;
        scratch = std::make_unique<BandScratchFiles>(layout, dir / "u21", dir / "u19", dir / "u20");
        settings.ibot = {3, 1};
        settings.itop = {3, 3};
        settings.wkpt = {{0.5, 1.0, 0.5}, {2.0}};
        in = {&settings, &basis, scratch.get(), nullptr, nullptr, {}};
        for (int j = 1; j <= 3; ++j) {
            a->CLMB(1, 1, 1, 1, j) = cplx(1.0, 0.5) * double(j);
            a->CLMV(1, 1, 1, 1, j) = 0.5;
            a->CLMV(1, 1, 2, 1, j) = cplx(0, 0.25);
            for (int ik = 1; ik <= 3; ++ik) a->EBND(j, ik, 1) = -1.0 + 0.5 * j;
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Pass, RecordNumbersFollowPanelsAndModes) {
    EXPECT_EQ(scratch->denrec(1, 1, 1, 1, 1, 1, 0), 1);
    EXPECT_EQ(scratch->denrec(1, 1, 1, 2, 1, 1, 0), 3);  // nu1 fastest
    EXPECT_EQ(scratch->denrec(1, 1, 1, 1, 1, 2, 0), 1 * 1 * 1 * 4 + 1);  // behind panel 1
    EXPECT_EQ(scratch->denrec(1, 1, 1, 1, 1, 1, 2), 4 + 1 + 1);          // behind every panel
}

TEST_F(Pass, FirstPassSumsTheFilledBandsWithTheirKWeights) {
    scratch->BND_NULFILES(1, 0, *a);
    for (int ik = 1; ik <= 3; ++ik) ASSERT_FALSE(engine::testing::run_until_stop([&] { LMTBND(ik, 1, 0, *a, in); }).stopped);
    // Bands 1 and 2 are filled: the weights (summing to 2, spin included)
    // count 4 electrons and 2 (E1 + E2) of band energy.
    EXPECT_NEAR(a->TOSPAN(1, 0, 1).real(), 4.0, 1e-14);
    EXPECT_NEAR(a->TOSPAN(1, 1, 1).real(), 2.0 * (-0.5 + 0.0), 1e-14);
    // Density matrices of tail-energy pair (1, 1): sum over k and filled
    // bands of w conj(c1) c2.
    scratch->read_density(scratch->denrec(1, 1, 1, 1, 1, 1, 0), 1, *a);
    double bb = 0.0;
    for (int j = 1; j <= 2; ++j) bb += 2.0 * std::norm(cplx(1.0, 0.5) * double(j));
    EXPECT_NEAR(std::abs(a->DENBB(1, 1, 1) - bb), 0.0, 1e-13);
    EXPECT_NEAR(std::abs(a->DENVV(1, 1, 1) - 2.0 * 2 * 0.25), 0.0, 1e-13);
    // Pair (nu1, nu2) = (2, 1): the row orbital is no head, so only VV and VB grow.
    scratch->read_density(scratch->denrec(1, 1, 1, 1, 2, 1, 0), 1, *a);
    EXPECT_EQ(a->DENBB(1, 1, 1), cplx(0, 0));
    EXPECT_EQ(a->DENBV(1, 1, 1), cplx(0, 0));
    cplx vb = 0.0;
    for (int j = 1; j <= 2; ++j) vb += 2.0 * std::conj(cplx(0, 0.25)) * cplx(1.0, 0.5) * double(j);
    EXPECT_NEAR(std::abs(a->DENVB(1, 1, 1) - vb), 0.0, 1e-13);
}

TEST_F(Pass, SecondPassAddsTheWindowBandsFromTheirRecords) {
    scratch->BND_NULFILES(1, 0, *a);
    potpar::RecordFile unit15((dir / "u15").string(), 16 * 64, 3);
    std::vector<cplx> rec;
    pack_coefficients(*a, basis, 1, 3, 3, rec);
    unit15.write(2, rec);
    in.window_records = &unit15;
    a->CLMB(1, 1, 1, 1, 3) = 99.0;  // overwritten by the record
    a->WBND(3, 2) = 0.25;
    LMTBND(2, 1, 1, *a, in);
    EXPECT_EQ(a->CLMB(1, 1, 1, 1, 3), cplx(3.0, 1.5));
    EXPECT_NEAR(a->TOSPAN(1, 0, 1).real(), 0.25, 1e-15);
    scratch->read_density(scratch->denrec(1, 1, 1, 1, 1, 1, 0), 1, *a);
    EXPECT_NEAR(std::abs(a->DENBB(1, 1, 1) - 0.25 * std::norm(cplx(3.0, 1.5))), 0.0, 1e-13);
}

TEST_F(Pass, GatesAndRefusals) {
    scratch->BND_NULFILES(1, 0, *a);
    settings.run_level = 2;
    LMTBND(1, 1, 0, *a, in);
    EXPECT_EQ(a->TOSPAN(1, 0, 1), cplx(0, 0));
    settings.run_level = 3;
    settings.hub_scheme = 3;  // a DMFT scheme sums panel 1 itself
    LMTBND(1, 1, 0, *a, in);
    EXPECT_EQ(a->TOSPAN(1, 0, 1), cplx(0, 0));
    auto r = engine::testing::run_until_stop([&] { LMTBND(1, 2, 1, *a, in); });
    EXPECT_EQ(r.message, "<LMTBND>: RECORD FOR IPAN.GT.1 NOT ALLOWED");
}

}  // namespace
}  // namespace bands
