// Band sums of one k-point: the record numbering of the density matrices,
// the sum rule of the panel totals, the density-matrix products, the second
// pass over re-read window bands, and the gates.
#include "bands/one_centre_sums.h"
#include "coefficient_record.h"

#include "engine/testing/run_until_stop.h"
#include "potpar/record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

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
    testing::pack_coefficients(*a, basis, 1, 3, 3, rec);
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

TEST_F(Pass, WindowCoefficientsUnpackedByTheCallerAreNotReadAgain) {
    scratch->BND_NULFILES(1, 0, *a);
    potpar::RecordFile unit15((dir / "u15").string(), 16 * 64, 3);
    std::vector<cplx> rec;
    testing::pack_coefficients(*a, basis, 1, 3, 3, rec);
    unit15.write(2, rec);
    in.window_records = &unit15;
    a->CLMB(1, 1, 1, 1, 3) = 99.0;
    read_coefficients(unit15, 2, *a, basis, 1, 3, 3);
    EXPECT_EQ(a->CLMB(1, 1, 1, 1, 3), cplx(3.0, 1.5));
    // What the sums see is what the caller left, not the record.
    a->CLMB(1, 1, 1, 1, 3) = 2.0;
    a->WBND(3, 2) = 0.25;
    LMTBND(2, 1, 1, *a, in, true);
    EXPECT_EQ(a->CLMB(1, 1, 1, 1, 3), cplx(2.0, 0.0));
    scratch->read_density(scratch->denrec(1, 1, 1, 1, 1, 1, 0), 1, *a);
    EXPECT_NEAR(std::abs(a->DENBB(1, 1, 1) - 0.25 * 4.0), 0.0, 1e-13);
}

// The window states enter the l-resolved sums through their tetrahedron
// weight (moments) or their density-of-states plane (TOSMAT); a state with
// neither is not summed at all.
TEST_F(Pass, WindowStatesEnterByEitherWeight) {
    scratch->BND_NULFILES(1, 0, *a);
    potpar::RecordFile unit15((dir / "u15").string(), 16 * 64, 3);
    unit15.write(2, std::vector<cplx>(coefficient_record_length(basis, 1, 3)));
    in.window_records = &unit15;
    settings.ibot = {1, 1};
    std::vector<int> summed;
    in.lsum = [&](BandArray<cplx>& lw, int state, int, int, int) {
        summed.push_back(state);
        lw(0, 1, 1, 1) = cplx(state, 0);
    };
    a->WBND(1, 2) = 0.5;   // moments only
    a->WBNDM(2, 2, 0) = 2.0;  // density-of-states plane only
    LMTBND(2, 1, 1, *a, in);
    EXPECT_EQ(summed, (std::vector<int>{1, 2}));
    EXPECT_EQ(a->TOSMAT(0, 1, 1, 1, 1, 1), cplx(4.0, 0));
    EXPECT_EQ(a->TOSMOM(0, 1, 1, 1, 1, 1, 0), cplx(0.5, 0));
    EXPECT_EQ(a->TOSMOM(0, 1, 1, 1, 1, 1, 1), cplx(0.5 * a->EBND(1, 2, 1), 0));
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

// Two atoms of two sorts (heads up to p and s, tails up to d and p), two
// tail energies of which the second has no p head, two spins: every element
// of every density-matrix block against its sum over the summed states.  The
// filled bands with their k-point weight; the window bands with occupations
// of both signs (one too small to count); the two-component orbitals, whose
// spin-off-diagonal blocks are no Hermitian product.
// The same with the products gathered over the points and added at the
// flush: the point summed once, and 100 times (more columns than a batch
// holds, so that batches are multiplied before the flush adds the rest).
TEST(OneCentreBlocks, EveryElementIsTheWeightedSumOverTheStates) {
    struct Kind {
        int mode, norbs;
        bool gathered;
        int points;
    };
    for (const Kind kind : {Kind{0, 1, false, 1}, Kind{1, 1, false, 1}, Kind{0, 2, false, 1}, Kind{1, 2, false, 1},
                            Kind{0, 1, true, 1}, Kind{1, 1, true, 100}, Kind{0, 2, true, 100}, Kind{1, 2, true, 1}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << kind.mode << " norbs " << kind.norbs << " gathered " << kind.gathered
                                          << " points " << kind.points);
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ocsb_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        BandArrayCounts counts;
        counts.natom = 2;
        counts.nsort = 2;
        counts.nspin = 2;
        counts.norbs = kind.norbs;
        counts.lmaxb = {1, 0};
        counts.lmaxt = {2, 1};
        counts.lmaxv = {2, 1};
        counts.nkap = 2;
        counts.nband = {4};
        counts.nboff = {0};
        counts.nkpt = counts.nkptw = 1;
        BandPassArrays a(counts);
        a.BND_ALLOCATE('A', 1);
        PanelBasis basis;
        basis.resize(2, 2, 2, 1);
        basis.is = {1, 2};
        basis.lmaxb = {1, 0};
        basis.lmaxt = {2, 1};
        for (int at = 1; at <= 2; ++at)
            for (int nu = 1; nu <= 2; ++nu) basis.set_basis(0, at, nu, true);
        basis.set_basis(1, 1, 1, true);  // p head at tail energy 1 only
        ScratchLayout layout;
        layout.natom = 2;
        layout.nspin = 2;
        layout.norbs = kind.norbs;
        layout.nband = {4};
        layout.is = {1, 2};
        layout.lmaxb = {1, 0};
        layout.lmaxt = {2, 1};
        layout.nkap = 2;
        BandScratchFiles scratch(layout, dir / "u21", dir / "u19", dir / "u20");
        OneCentreSettings settings;
        settings.norbs = kind.norbs;
        // First pass: bands 1 to 3 filled.  Second pass: bands 2 to 4 of the window.
        settings.ibot = {kind.mode == 0 ? 4 : 2};
        settings.itop = {4};
        settings.wkpt = {{0.75}};
        const OneCentreInputs in{&settings, &basis, &scratch, nullptr, nullptr, {}};
        // Coefficients without any symmetry; the heads that are no orbital
        // carry values that must not be read.
        const auto value = [](int lm, int at, int nu, int sp, int st, double shift) {
            return cplx(std::sin(1.3 * lm + 0.7 * at + 0.3 * nu + 1.1 * sp + 0.9 * st + shift),
                        std::cos(0.4 * lm - 0.8 * at + 1.7 * nu - 0.6 * sp + 0.2 * st + shift));
        };
        for (int st = 1; st <= 8; ++st)
            for (int sp = 1; sp <= 2; ++sp)
                for (int nu = 1; nu <= 2; ++nu)
                    for (int at = 1; at <= 2; ++at) {
                        for (int lm = 1; lm <= 4; ++lm) a.CLMB(lm, at, nu, sp, st) = value(lm, at, nu, sp, st, 0.0);
                        for (int lm = 1; lm <= 9; ++lm) a.CLMV(lm, at, nu, sp, st) = value(lm, at, nu, sp, st, 2.0);
                    }
        const std::array<double, 8> occupation{0.1, 0.9, -0.15, 0.6, 1e-15, 0.35, 0.8, -0.05};
        for (int st = 1; st <= 8; ++st) a.WBND(st, 1) = occupation[static_cast<std::size_t>(st - 1)];
        // The weight of state st (0 when not summed).
        const auto weight = [&](int st) {
            const int j = (st + 1) / 2;
            if (kind.mode == 0) return j <= 3 ? 0.375 : 0.0;
            return j >= 2 && std::abs(a.WBND(st, 1)) > 1e-14 ? a.WBND(st, 1) : 0.0;
        };
        scratch.BND_NULFILES(1, 0, a);
        GatheredOneCentreProducts gathered;
        for (int point = 0; point < kind.points; ++point)
            ASSERT_FALSE(engine::testing::run_until_stop([&] {
                             LMTBND(1, 1, kind.mode, a, in, true, kind.gathered ? &gathered : nullptr);
                         }).stopped);
        if (kind.gathered) {
            EXPECT_FALSE(gathered.empty());
            gathered.flush(in);
            EXPECT_TRUE(gathered.empty());
        }
        const auto l_of = [](int L) { return static_cast<int>(std::sqrt(static_cast<double>(L - 1) + 0.5)); };
        for (int k = 1; k <= kind.norbs; ++k)
            for (int i = 1; i <= 2; ++i) {
                // Spin of the second factor and the factor of the block.
                const int i2 = k == 1 ? i : 3 - i;
                const double d = k == 1 ? 1.0 : (i == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
                for (int at = 1; at <= 2; ++at)
                    for (int nu1 = 1; nu1 <= 2; ++nu1)
                        for (int nu2 = 1; nu2 <= 2; ++nu2) {
                            scratch.read_density(scratch.denrec(k, i, at, nu2, nu1, 1, kind.mode), at, a);
                            const int nb = layout.head_count(at), nt = layout.tail_count(at);
                            // Element (L1, L2) of the block of factors x (rows) and y (columns).
                            const auto expected = [&](bool x_head, bool y_head, int L1, int L2) {
                                if (x_head && !basis.in_basis(l_of(L1), at, nu1)) return cplx{};
                                if (y_head && !basis.in_basis(l_of(L2), at, nu2)) return cplx{};
                                cplx sum = 0.0;
                                for (int sp = 1; sp <= 2; ++sp) {
                                    if (kind.norbs == 1 && sp != i) continue;
                                    for (int j = 1; j <= 4; ++j) {
                                        const int st = (j - 1) * 2 + sp;
                                        const cplx x = x_head ? a.CLMB(L1, at, nu1, i, st) : a.CLMV(L1, at, nu1, i, st);
                                        const cplx y = y_head ? a.CLMB(L2, at, nu2, i2, st) : a.CLMV(L2, at, nu2, i2, st);
                                        sum += d * weight(st) * std::conj(x) * y;
                                    }
                                }
                                return static_cast<double>(kind.points) * sum;
                            };
                            const auto check = [&](const BandArray<cplx>& den, bool x_head, bool y_head, int rows, int cols) {
                                for (int L2 = 1; L2 <= cols; ++L2)
                                    for (int L1 = 1; L1 <= rows; ++L1)
                                        EXPECT_NEAR(std::abs(den(L1, L2, at) - expected(x_head, y_head, L1, L2)), 0.0,
                                                    1e-14 * kind.points)
                                            << "block " << k << " spin " << i << " atom " << at << " nu " << nu1 << nu2 << " at "
                                            << L1 << "," << L2;
                            };
                            check(a.DENBB, true, true, nb, nb);
                            check(a.DENVB, false, true, nt, nb);
                            check(a.DENBV, true, false, nb, nt);
                            check(a.DENVV, false, false, nt, nt);
                        }
            }
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace bands
