/*
 * Tests the bare two-site structure constants and their energy derivative through properties they
 * must have: Hermitian symmetry, agreement with a finite difference, zeros for coincident sites
 * and continuity at zero energy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harmonics/gaunt.h"
#include "lattice/bare_constants.h"

namespace {

using namespace lattice;

struct Pair {
    harmonics::GauntTable g = harmonics::make_gaunt_table(6);
    BareConstantsSetup s;
    // A has basis orbitals up to l = 2 and B up to l = 1, so 9 and 4 of them; the unequal limits
    // would expose swapped rows and columns.
    PairSort A{2, 3, 2.4}, B{1, 3, 2.1};
    Pair() {
        s.PAR = 6.5;
        s.WSR = 2.7;
        s.nlmt = 16;
        s.nlmb = 9;
        s.gaunt = &g;
    }
    void run(cplx e, const PairSort& b, const PairSort& a, const Vec3& x, std::vector<cplx>& S, std::vector<cplx>& D) const {
        // Both arrays start at 9.0, so an element the routine leaves alone can be told from one it
        // sets to zero. S has 16 rows per column, D has 9.
        S.assign(16 * 9, cplx(9.0));
        D.assign(9 * 9, cplx(9.0));
        SCRCON_HANK(s, e, b, a, x, S, D);
    }
};

TEST(BareConstants, HermitianBetweenTheTwoSites) {
    // For a real energy the cluster matrix must be Hermitian:
    // S(B L', A L)(R) = conj(S(A L, B L')(-R)) on the basis orbitals.
    const Pair p;
    const Vec3 x{0.31, -0.22, 0.47};
    for (cplx e : {cplx(-0.7, 0.0), cplx(0.0, 0.0), cplx(0.4, 0.0)}) {
        std::vector<cplx> sab, dab, sba, dba;
        p.run(e, p.B, p.A, x, sab, dab);
        // Swapping the sites also reverses the connecting vector, and the element to compare moves
        // to the transposed position.
        p.run(e, p.A, p.B, -1.0 * x, sba, dba);
        for (int L = 0; L < 9; ++L)      // l <= LMAXB(A) = 2
            for (int Lp = 0; Lp < 4; ++Lp) {  // l' <= LMAXB(B) = 1
                EXPECT_NEAR(std::abs(sab[static_cast<std::size_t>(Lp + 16 * L)] - std::conj(sba[static_cast<std::size_t>(L + 16 * Lp)])), 0.0, 1e-12)
                    << e << " " << Lp << " " << L;
                EXPECT_NEAR(std::abs(dab[static_cast<std::size_t>(Lp + 9 * L)] - std::conj(dba[static_cast<std::size_t>(L + 9 * Lp)])), 0.0, 1e-12);
            }
    }
}

TEST(BareConstants, DerivativeIsTheEnergySlope) {
    const Pair p;
    const Vec3 x{0.5, 0.1, -0.3};
    for (cplx e : {cplx(-0.8, 0.0), cplx(-0.3, -0.1), cplx(0.6, 0.05)}) {
        std::vector<cplx> s0, d0, sp, dp, sm, dm;
        // A real step is enough for complex energies too, as the derivative of an analytic
        // function does not depend on direction. The central difference has an error of order h^2,
        // leaving mostly rounding within the 1e-6 tolerance.
        const cplx h(1e-6, 0.0);
        p.run(e, p.B, p.A, x, s0, d0);
        p.run(e + h, p.B, p.A, x, sp, dp);
        p.run(e - h, p.B, p.A, x, sm, dm);
        for (int L = 0; L < 9; ++L)
            for (int Lp = 0; Lp < 4; ++Lp) {
                const std::size_t si = static_cast<std::size_t>(Lp + 16 * L);
                const cplx fd = (sp[si] - sm[si]) / (2.0 * h);
                EXPECT_LE(std::abs(d0[static_cast<std::size_t>(Lp + 9 * L)] - fd), 1e-6 * std::max(1.0, std::abs(fd))) << e;
            }
        // Rows l' = 2, 3 exist in S only; SDOT keeps what it held there.
        EXPECT_EQ(d0[static_cast<std::size_t>(4)], cplx(9.0));
    }
}

TEST(BareConstants, CoincidentSitesAndTheZeroEnergyLimit) {
    const Pair p;
    std::vector<cplx> s, d;
    // At zero distance every element must be overwritten with an exact zero, hence the equality
    // test against the 9.0 put in before.
    p.run(-0.5, p.B, p.A, {0, 0, 0}, s, d);
    for (int L = 0; L < 9; ++L)
        for (int Lp = 0; Lp < 16; ++Lp) EXPECT_EQ(s[static_cast<std::size_t>(Lp + 16 * L)], cplx(0.0));
    // The structure constants are continuous at E = 0.
    std::vector<cplx> s0, d0, se, de;
    const Vec3 x{0.4, 0.4, 0.0};
    p.run(0.0, p.B, p.A, x, s0, d0);
    p.run(cplx(-1e-14, 0.0), p.B, p.A, x, se, de);  // K changes as sqrt(-E): 1e-7
    for (std::size_t i = 0; i < s0.size(); ++i) EXPECT_NEAR(std::abs(s0[i] - se[i]), 0.0, 1e-6 * std::max(1.0, std::abs(s0[i])));
    // The expected value is -12 sqrt(pi), about -21.27.
    EXPECT_NEAR(gaunt_factor(2, 1, 1), -4.0 * std::sqrt(M_PI) * 3.0, 1e-14);
}

}  // namespace
