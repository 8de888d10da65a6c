// The one-centre records against quantities formed on other paths: the
// muffin-tin diagonal, the spherical correction as a constant shift times
// the sphere overlaps, the spin-flip block as the off-diagonal potential
// times the spin-flip sphere overlaps with its ∓√2, and the Hermitian,
// m-conserving structure of a real axial non-spherical term.

#include "potpar/non_muffin_tin.h"
#include "stage_fixture.h"

#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;

// Builds the one-centre records of a single atom and compares the blocks read back with values put
// together from the parameter arrays. The NmtStage constructor does all the work: it sets up the
// potential, runs the parameter routines and lets NMTPAR fill the records, which the tests then
// fetch through get. Each test switches on just one of the three extra potential terms, so a
// deviation points to that term.
constexpr double kSqrt4Pi = 3.5449077018110318;

struct NmtStage : testing::Stage {
    std::unique_ptr<OneCentreRecords> records;
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(4);

    // shift: constant added to the spin-diagonal spherical potential;
    // offdiag: constant spherical spin-off-diagonal potential; v20: strength
    // of a real Y20 term r² exp(−r).
    NmtStage(double shift, double offdiag, double v20)
        : Stage({ModelSort{29.0, 2.6, 2, 2, 1}}, {{cplx(-0.1, 0.0), cplx(-1.0, 0.0)}}, 2) {
        setup.norbs = 2;
        setup.sorts[0].lmaxv = 2;
        setup.atom_sort = {0};
        // Leaves out the p head at the second tail energy, so that the diagonal test also meets
        // blocks without a basis orbital.
        setup.sbasis(1, 0, 1, 0) = 0;
        const SortSphere& sp = potential.sorts[0];
        AtomPotential v;
        v.allocate(sp.mesh.nrad, 2, 2, 2, 2);
        // Harmonics are indexed by l(l + 1) + m: (0, 0) gives 0 and (2, 0) gives 6. The values are
        // the slots used in v.at.
        v.harmonic_of[0] = 0;
        v.harmonic_of[6] = 1;  // (l'', m'') = (2, 0)
        for (int s = 0; s < 2; ++s)
            for (int i = 1; i <= sp.mesh.nrad; ++i) {
                const double r = sp.mesh.r[static_cast<std::size_t>(i)];
                // √(4π) cancels Y00 = 1/√(4π), so the term acts as −rv/r + shift. The first part
                // is the muffin-tin potential itself; only shift goes beyond it.
                v.at(i, 0, s, 0) = kSqrt4Pi * (-sp.rv[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] / r + shift);
                v.at(i, 0, s, 1) = kSqrt4Pi * offdiag;
                v.at(i, 1, s, 0) = v20 * r * r * std::exp(-r);
            }
        potential.atoms = {v};
        auto ctx = context();
        // The records come last, after the parameter arrays that the tests compare them with.
        BND_POTPAR(ctx, 0);
        BND_PARALLOC(ctx, 0);
        BND_OVRPAR(ctx, 0);
        // The process id keeps parallel test runs apart. Within one process the name repeats, so
        // two of these stages must not be alive together.
        const std::string path =
            (std::filesystem::temp_directory_path() / ("potpar_nmt_" + std::to_string(::getpid()) + ".scr")).string();
        records = std::make_unique<OneCentreRecords>(path, one_centre_layout(setup, 0));
        NMTPAR(ctx, gnt, *records, 0);
    }
    // The unique_ptr is destroyed only after this body, so the records object still exists for
    // this call.
    ~NmtStage() { records->remove(); }
    // b = 0 is the spin-diagonal block and b = 1 the spin-flip one; the atom is fixed at 0.
    OneCentreBlocks get(int b, int s, int k1, int k2) {
        OneCentreBlocks blk;
        records->get(b, s, 0, k1, k2, blk);
        return blk;
    }
};

// Difference over the sum of the magnitudes, so at most about 1: for 1 and 1.02 it is 0.02/2.02 ≈
// 0.0099. The floor makes two zeros give 0 instead of NaN.
double rel(cplx a, cplx b) { return std::abs(a - b) / std::max(1e-300, std::abs(a) + std::abs(b)); }

TEST(NonMuffinTin, DiagonalIsMuffinTinPlusSphericalShift) {
    const double shift = 0.01;
    NmtStage st(shift, 0.0, 0.0);
    const auto& a = st.arrays;
    for (int s = 0; s < 2; ++s)
        for (int k1 = 0; k1 < 2; ++k1)
            for (int k2 = 0; k2 < 2; ++k2) {
                OneCentreBlocks blk = st.get(0, s, k1, k2);
                const cplx E = st.setup.ek(k2, 0);
                for (int L = 0; L < 9; ++L)
                    for (int Lp = 0; Lp < 9; ++Lp) {
                        // Recovers l from the combined index: L = 1 to 3 gives 1.22 to 1.87, cut
                        // to 1, and L = 4 to 8 gives 2. The added 0.5 keeps perfect squares away
                        // from the rounding edge.
                        const int l = static_cast<int>(std::sqrt(L + 0.5));
                        if (L != Lp) {
                            EXPECT_EQ(blk.JJ(L, Lp), cplx{});
                            continue;
                        }
                        const double q = a.QALP(l, 0);
                        // Sphere energy, plus the tail energy of the right-hand side times the
                        // envelope overlap, plus the constant shift times the sphere overlap. The
                        // envelope part takes one factor q per tail, hence q².
                        const cplx jj = a.HJJ(k1, k2, l, 0, s) + q * q * E * a.ENJJ(k1, k2, l, 0) +
                                        shift * a.SPJJ(k1, k2, l, 0, 0, s, 0);
                        EXPECT_LT(rel(blk.JJ(L, L), jj), 1e-9) << s << k1 << k2 << L;
                        const bool hb = st.setup.is_basis(l, 0, k1, 0), hk = st.setup.is_basis(l, 0, k2, 0);
                        if (hb && hk) {
                            // Heads carry no factor q, otherwise the sum is built as for JJ.
                            const cplx hh = a.HHH(k1, k2, l, 0, s) + E * a.ENHH(k1, k2, l, 0) +
                                            shift * a.SPHH(k1, k2, l, 0, 0, s, 0);
                            EXPECT_LT(rel(blk.HH(L, L), hh), 1e-9);
                        } else {
                            EXPECT_EQ(blk.HH(L, L), cplx{});
                        }
                        if (!hb) {
                            EXPECT_EQ(blk.HJ(L, L), cplx{});
                        }
                    }
            }
}

TEST(NonMuffinTin, SpinFlipBlockCarriesTheOffDiagonalPotentialWithSqrt2) {
    const double c = 0.02;
    NmtStage st(0.0, c, 0.0);
    for (int s = 0; s < 2; ++s) {
        const double g = s == 0 ? -std::sqrt(2.0) : std::sqrt(2.0);
        // Two different tail energies are read, so exchanged k1 and k2 would show.
        OneCentreBlocks blk = st.get(1, s, 1, 0);
        for (int L = 0; L < 9; ++L) {
            const int l = static_cast<int>(std::sqrt(L + 0.5));
            // Gaunt of Y00 is 1/√(4π); the harmonic carries √(4π)·c.
            EXPECT_LT(rel(blk.JJ(L, L), g * c * st.arrays.SPJJ(1, 0, l, 0, 0, s, 1)), 1e-9) << s << L;
            for (int Lp = 0; Lp < 9; ++Lp) {
                if (Lp != L) {
                    EXPECT_EQ(blk.JJ(L, Lp), cplx{});
                }
            }
        }
    }
}

TEST(NonMuffinTin, AxialTermIsHermitianAndConservesM) {
    NmtStage st(0.0, 0.0, 0.3);
    // With k1 = k2 the block must be Hermitian in itself; for different tail energies the partner
    // element would lie in the block with k1 and k2 exchanged.
    OneCentreBlocks blk = st.get(0, 1, 0, 0);
    bool coupled = false;
    for (int L = 0; L < 9; ++L)
        for (int Lp = 0; Lp < 9; ++Lp) {
            const int l = static_cast<int>(std::sqrt(L + 0.5)), lp = static_cast<int>(std::sqrt(Lp + 0.5));
            const int m = L - l * (l + 1), mp = Lp - lp * (lp + 1);
            // Y20 has m = 0 and even parity, so it couples only equal m and l + lp even. The other
            // elements must be exactly zero.
            if (m != mp || (l + lp) % 2 != 0) {
                EXPECT_EQ(blk.JJ(L, Lp), cplx{}) << L << " " << Lp;
                continue;
            }
            EXPECT_LT(std::abs(blk.JJ(L, Lp) - std::conj(blk.JJ(Lp, L))), 1e-10 * (1.0 + std::abs(blk.JJ(L, Lp))));
            // Guards against a block of zeros passing the Hermitian check. With equal m and even l
            // + lp, L ≠ Lp leaves only the s-d pair 0 and 6.
            if (L != Lp && std::abs(blk.JJ(L, Lp)) > 1e-8) coupled = true;
        }
    EXPECT_TRUE(coupled);  // s-d and p-p couplings are there
}

}  // namespace
}  // namespace potpar
