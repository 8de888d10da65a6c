// Orbital characters and spin values of the bands: the four overlap terms of
// a character block, the packed and atom-total records read back, the gates,
// and the spin components of pure and mixed spinors.
#include "bands/band_characters.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace bands {
namespace {

// One atom with an s orbital (and a g shell in the basis when asked), one
// tail energy, `nspin` spins, two bands.
struct Crystal {
    // Held through a pointer because the arrays take their shapes from counts at construction, so
    // the constructor body has to fill counts first.
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    PanelBasis basis;
    WriterStructure st;
    explicit Crystal(int nspin, int lmaxb = 0) {
        counts.natom = 1;
        counts.nsort = 1;
        counts.nspin = nspin;
        counts.lmaxb = {lmaxb};
        counts.lmaxt = {lmaxb};
        counts.lmaxv = {lmaxb};
        counts.nband = {2};
        counts.nboff = {0};
        counts.nkpt = 3;
        counts.nkptw = 3;
        // This makes SPNFLD exist, which the spin-field tests write into; without it the array is
        // not created.
        counts.frsvec = 2;
        a = std::make_unique<BandPassArrays>(counts);
        // On a new set this one call creates both the run-wide arrays and those of panel 1.
        a->BND_ALLOCATE('A', 1);
        basis.resize(1, 1, nspin, lmaxb);
        basis.is = {1};
        basis.lmaxb = {lmaxb};
        basis.lmaxt = {lmaxb};
        // The step of 4 gives a basis to l = 0 and, with lmaxb = 4, to l = 4 only; p, d and f stay
        // empty and add no blocks.
        for (int l = 0; l <= lmaxb; l += 4) basis.set_basis(l, 1, 1, true);
        // Spin s sits in matrix row s, so rows 1 and 2 of an eigenvector are its up and down
        // parts.
        for (int s = 1; s <= nspin; ++s) basis.row(1, 1, 1, s) = s;
        st.natom = 1;
        st.nsort = 1;
        st.nspin = nspin;
        st.is = {1};
        st.lmaxb = {lmaxb};
        st.natsort = {1};
        // The channels must name the same l values that set_basis marked above, since the block
        // count comes from st and the coefficients are found through basis.
        std::vector<BasisChannel> ch{{0, 1, 1, 0}};
        if (lmaxb >= 4) ch.push_back({4, 1, 1, 0});
        basis_l_lists(st, ch);
    }
};

// Four different constants, so a term that is dropped, swapped or given the wrong sign changes the
// sum.
FatOverlaps constant_overlaps() {
    FatOverlaps o;
    o.vv = [](int, int, int, int, int, int) { return cplx(2.0, 0); };
    o.bb = [](int, int, int, int, int, int) { return cplx(3.0, 0); };
    o.vb = [](int, int, int, int, int, int) { return cplx(0.5, 0); };
    o.bv = [](int, int, int, int, int, int) { return cplx(0.25, 0); };
    return o;
}

struct FatCharacters : ::testing::Test {
    // The process id keeps test programs running side by side off each other's file.
    std::string path = (std::filesystem::temp_directory_path() / ("fat17_" + std::to_string(::getpid()))).string();
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(FatCharacters, BlocksHoldTheFourOverlapTermsAndReadBack) {
    Crystal c(1, 4);
    auto& A = *c.a;
    const cplx b1(0.6, 0.2), v1(0.3, -0.1);
    for (int j = 1; j <= 2; ++j) {
        A.CLMB(1, 1, 1, 1, j) = b1 * double(j);
        A.CLMV(1, 1, 1, 1, j) = v1 * double(j);
        // Compound indices 17 to 25 are l = 4 (16 + 1 to 25). The coefficients are nonzero on
        // purpose: the four terms would give 2 + 3 - 0.5 - 0.25 = 4.25, so a zero record shows
        // that the shell was passed over.
        for (int lm = 17; lm <= 25; ++lm) A.CLMB(lm, 1, 1, 1, j) = A.CLMV(lm, 1, 1, 1, j) = 1.0;
    }
    const int nfat = fat_block_count(c.st);
    // One element for s and 9 x 9 = 81 for g.
    ASSERT_EQ(nfat, 1 + 81);
    FatRecordFile file(path, nfat, 1, 2, 1, 1, 3);
    const FatSettings on{true, 1, 1};
    BND_LMTFAT(2, 1, 0, on, A, c.basis, c.st, constant_overlaps(), file);
    std::vector<cplx> rec(static_cast<std::size_t>(nfat) * 2);
    file.read_orbital(2, rec);
    for (int j = 1; j <= 2; ++j) {
        const cplx b = b1 * double(j), v = v1 * double(j);
        // For band 1 this is 0.2 + 1.2 - (0.08 + 0.06i) - (0.04 - 0.03i) = 1.28 - 0.03i. The
        // imaginary part survives because the two mixed overlaps differ, so conjugating the wrong
        // factor shows. Band 2 has doubled coefficients and four times the value.
        const cplx expected = std::conj(v) * 2.0 * v + std::conj(b) * 3.0 * b - std::conj(v) * 0.5 * b -
                              std::conj(b) * 0.25 * v;
        EXPECT_NEAR(std::abs(rec[static_cast<std::size_t>(nfat * (j - 1))] - expected), 0.0, 1e-15);
        for (int e = 1; e < nfat; ++e) EXPECT_EQ(rec[static_cast<std::size_t>(e + nfat * (j - 1))], cplx(0, 0));  // g shell
    }
    // Atom totals: the real diagonal of every block.
    FatRecordFile totals(path + "a", nfat, 1, 2, 1, 1, 3);
    BND_LMTFAT(1, 1, 0, FatSettings{true, 2, 1}, A, c.basis, c.st, constant_overlaps(), totals);
    std::vector<double> w(2);
    totals.read_atom(1, w);
    // Band 2 again, now only the real part: 4 x 1.28 = 5.12, with nothing from the g shell.
    EXPECT_NEAR(w[1], (std::conj(v1 * 2.0) * 2.0 * v1 * 2.0 + std::conj(b1 * 2.0) * 3.0 * b1 * 2.0 -
                       std::conj(v1 * 2.0) * 0.5 * b1 * 2.0 - std::conj(b1 * 2.0) * 0.25 * v1 * 2.0)
                          .real(),
                1e-14);
    // TearDown removes only path, so the second file is removed here.
    std::filesystem::remove(path + "a");
}

TEST_F(FatCharacters, GatesLeaveTheFileUntouched) {
    Crystal c(1);
    FatRecordFile file(path, 1, 1, 2, 1, 1, 3);
    // Each case departs in one value from the call that writes: the switch off, the kind 0, panel
    // 2, or mode 1.
    for (auto [s, ipan, mode] : {std::tuple{FatSettings{false, 1, 1}, 1, 0}, std::tuple{FatSettings{true, 0, 1}, 1, 0},
                                 std::tuple{FatSettings{true, 1, 1}, 2, 0}, std::tuple{FatSettings{true, 1, 1}, 1, 1}})
        BND_LMTFAT(1, ipan, mode, s, *c.a, c.basis, c.st, constant_overlaps(), file);
    std::vector<cplx> rec(2);
    auto r = engine::testing::run_until_stop([&] { file.read_orbital(1, rec); });
    EXPECT_TRUE(r.stopped);  // nothing was written
}

TEST(SpinField, PureAndMixedSpinors) {
    {  // Collinear: band 1 of spin 1 is the spin-up orbital.
        Crystal c(2);
        auto& A = *c.a;
        // A unit overlap over 2 bands x 2 spins = 4 rows keeps the eigenvector's squares as plain
        // weights.
        for (int i = 1; i <= 4; ++i) A.OMAT(i, i) = 1.0;
        A.ZMAT(1, 1) = 1.0;
        BND_SPINFLD(1, 1, 0, SpinFieldSettings{true, 2, 1}, A, c.basis);
        EXPECT_EQ(A.SPNFLD(0, 1, 1), cplx(0.5, 0));
        // Component 2 is the total spin squared, 1/2 x 3/2 = 0.75; component 0 is the z part, and
        // -1 and 1 are the spherical ones that mix up and down.
        EXPECT_EQ(A.SPNFLD(2, 1, 1), cplx(0.75, 0));
        EXPECT_EQ(A.SPNFLD(-1, 1, 1), cplx(0, 0));
        EXPECT_EQ(A.SPNFLD(1, 1, 1), cplx(0, 0));
    }
    {  // Spin-orbit: the spinor (a, b) has S(1,2) = conj(a) b.
        Crystal c(2);
        auto& A = *c.a;
        for (int i = 1; i <= 4; ++i) A.OMAT(i, i) = 1.0;
        // Normalised, 0.36 + 0.64 = 1, with a relative phase of i so that a missing conjugate
        // flips a sign.
        const cplx up(0.6, 0), dn(0, 0.8);
        A.ZMAT(1, 1) = up;
        A.ZMAT(2, 1) = dn;
        BND_SPINFLD(1, 1, 0, SpinFieldSettings{true, 2, 2}, A, c.basis);
        const double r2 = std::numbers::sqrt2;
        // conj(a) b = 0.48i, so both mixed components come to about 0.339i; the minus sign of
        // component 1 cancels that of conj(b) a = -0.48i.
        EXPECT_NEAR(std::abs(A.SPNFLD(-1, 1, 1) - r2 * std::conj(up) * dn / 2.0), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(A.SPNFLD(1, 1, 1) + r2 * std::conj(dn) * up / 2.0), 0.0, 1e-15);
        EXPECT_NEAR(A.SPNFLD(0, 1, 1).real(), (0.36 - 0.64) / 2.0, 1e-15);
        // The gate: another vector kind leaves the field alone.
        A.ZMAT(1, 1) = 0.0;
        BND_SPINFLD(1, 1, 0, SpinFieldSettings{true, 1, 2}, A, c.basis);
        // A recomputed field would give -0.64 / 2 = -0.32 with the up part cleared; -0.14 is the
        // value from the call before.
        EXPECT_NEAR(A.SPNFLD(0, 1, 1).real(), -0.14, 1e-15);
    }
}

}  // namespace
}  // namespace bands
