// The overlap parameters of the head and tail functions, on the radial
// functions of analytic_radial.h: for H = a phi + b phidot
//   Ov(H1, H2) = conj(a1) a2 + conj(b1) b2 D_l,  D_l = <phidot|phidot>.

#include "analytic_radial.h"

#include "chiq/chi_ovrpar.h"

#include "engine/memory_book.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chiq {
namespace {

using testing::dot_norm;
using testing::norm;
using testing::w_phi;

radial::HeadTailCoefficients coefficients(int l, int t, int k, int s) {
    return {cplx(1.0 + 0.1 * l + 0.2 * k + 0.05 * t, 0.3 * s), cplx(0.2, -0.1 * l + 0.05 * k),
            cplx(0.5 - 0.1 * k, 0.2 * t), cplx(0.1 * s, 0.3 + 0.02 * t)};
}

OvrparSort sort(double radius) {
    OvrparSort s = testing::sphere_sort(radius);
    // Basis: l = 0 only with the first tail energy, l = 1 with both, l = 2 with none.
    s.basis = {true, true, false, false, true, false};
    s.tail_scale = {1.5, 0.5, 2.0};
    return s;
}

struct Fixture {
    OvrparInput in;
    explicit Fixture(int norbs, int locpro = 0) {
        in.nspin = 2;
        in.norbs = norbs;
        in.nkap = 2;
        in.locpro = locpro;
        in.sorts = {sort(25.0), sort(25.0), sort(24.0)};
        in.atom_sort = {1, 2, 3};
        in.shells = {{1, 0}, {1, 1}, {2, 1}, {3, 1}};
        in.coefficients = coefficients;
        in.radsol = [this](int t, int, int, std::vector<double>& phi, std::vector<double>& dot) {
            testing::analytic_solutions(in.sorts[std::size_t(t - 1)], phi, dot);
        };
    }
};

// conj(F1) F2 integrated for two head/tail combinations.
cplx closed(cplx a1, cplx b1, cplx a2, cplx b2, int l) { return std::conj(a1) * a2 + std::conj(b1) * b2 * dot_norm(l); }

TEST(ChiOvrpar, SortOverlapsAgainstTheClosedForm) {
    engine::MemoryBook book;
    Fixture f(1);
    f.in.book = &book;
    const OverlapParameters P = CHI_OVRPAR(f.in);
    EXPECT_EQ(book.peak_routine(), "<OVRPAR> Subroutine");
    EXPECT_DOUBLE_EQ(book.current(), 0.0);
    const double X[] = {1.5, 0.5, 2.0};
    for (int t = 1; t <= 3; ++t) {
        const double tol = t == 3 ? 1e-7 : 1e-9;  // the 24 bohr sphere leaves e^-48 r^n out
        for (int s1 = 1; s1 <= 2; ++s1)
            for (int s2 = 1; s2 <= 2; ++s2)
                for (int k1 = 1; k1 <= 2; ++k1)
                    for (int k2 = 1; k2 <= 2; ++k2)
                        for (int l = 0; l <= 2; ++l) {
                            const auto c1 = coefficients(l, t, k1, s1), c2 = coefficients(l, t, k2, s2);
                            const bool b1 = f.in.sorts[0].in_basis(l, k1), b2 = f.in.sorts[0].in_basis(l, k2);
                            const bool head = l <= 1;  // lmaxb
                            const std::size_t e = P.sort_at(k1, l, k2, t, s1, s2);
                            const cplx hh = head && b1 && b2 ? closed(c1.head_phi, c1.head_dot, c2.head_phi, c2.head_dot, l) : 0.0;
                            const cplx hj = head && b1 ? X[l] * closed(c1.head_phi, c1.head_dot, c2.tail_phi, c2.tail_dot, l) : 0.0;
                            const cplx jh = head && b2 ? X[l] * closed(c1.tail_phi, c1.tail_dot, c2.head_phi, c2.head_dot, l) : 0.0;
                            const cplx jj = X[l] * X[l] * closed(c1.tail_phi, c1.tail_dot, c2.tail_phi, c2.tail_dot, l);
                            const auto where = ::testing::Message() << "sort " << t << " spins " << s1 << s2 << " kappa " << k1 << k2 << " l " << l;
                            EXPECT_NEAR(std::abs(P.HH[e] - hh), 0.0, tol) << where;
                            EXPECT_NEAR(std::abs(P.HJ[e] - hj), 0.0, tol) << where;
                            EXPECT_NEAR(std::abs(P.JH[e] - jh), 0.0, tol) << where;
                            EXPECT_NEAR(std::abs(P.JJ[e] - jj), 0.0, tol) << where;
                        }
    }
}

// Shell pairs: the same sort and l copy the sort's overlaps; sorts on the
// same mesh take the integral of each side's own functions; a sphere of
// another radius, or another l, takes the products of the phi
// coefficients.  Without spin-orbit coupling the spin-flip pairs stay
// empty; with it they are filled.
TEST(ChiOvrpar, ShellPairWeights) {
    for (const int norbs : {1, 2}) {
        Fixture f(norbs);
        const OverlapParameters P = CHI_OVRPAR(f.in);
        for (int s1 = 1; s1 <= 2; ++s1)
            for (int s2 = 1; s2 <= 2; ++s2)
                for (int k1 = 1; k1 <= 2; ++k1)
                    for (int k2 = 1; k2 <= 2; ++k2) {
                        const bool filled = norbs == 2 || s1 == s2;
                        auto at = [&](int i1, int i2) { return P.shell_at(k1, k2, i1, i2, s1, s2); };
                        const auto where = ::testing::Message() << "norbs " << norbs << " spins " << s1 << s2 << " kappa " << k1 << k2;
                        // (1, p) with itself: the sort's overlap.
                        EXPECT_EQ(P.PHH[at(2, 2)], filled ? P.HH[P.sort_at(k1, 1, k2, 1, s1, s2)] : cplx{}) << where;
                        EXPECT_EQ(P.PJJ[at(2, 2)], filled ? P.JJ[P.sort_at(k1, 1, k2, 1, s1, s2)] : cplx{}) << where;
                        // (1, p) with (2, p): same mesh, the radial integral.
                        const auto a = coefficients(1, 1, k1, s1), b = coefficients(1, 2, k2, s2);
                        const cplx hh = filled ? closed(a.head_phi, a.head_dot, b.head_phi, b.head_dot, 1) : 0.0;
                        const cplx jh = filled ? 0.5 * closed(a.tail_phi, a.tail_dot, b.head_phi, b.head_dot, 1) : 0.0;
                        EXPECT_NEAR(std::abs(P.PHH[at(2, 3)] - hh), 0.0, 1e-9) << where;
                        EXPECT_NEAR(std::abs(P.PJH[at(2, 3)] - jh), 0.0, 1e-9) << where;
                        // (1, p) with (3, p): another sphere radius, the phi products.
                        const auto c = coefficients(1, 3, k2, s2);
                        EXPECT_EQ(P.PHH[at(2, 4)], filled ? std::conj(a.head_phi) * c.head_phi : cplx{}) << where;
                        EXPECT_EQ(P.PJJ[at(2, 4)], filled ? 0.25 * std::conj(a.tail_phi) * c.tail_phi : cplx{}) << where;
                        // (1, s) with (1, p): same sort, other l; the s shell
                        // has no second tail energy in its basis.
                        const auto d = coefficients(0, 1, k1, s1), e = coefficients(1, 1, k2, s2);
                        EXPECT_EQ(P.PHH[at(1, 2)], filled && k1 == 1 ? std::conj(d.head_phi) * e.head_phi : cplx{}) << where;
                        EXPECT_EQ(P.PHJ[at(1, 2)], filled && k1 == 1 ? 0.5 * std::conj(d.head_phi) * e.tail_phi : cplx{}) << where;
                        EXPECT_EQ(P.PJH[at(1, 2)], filled ? 1.5 * std::conj(d.tail_phi) * e.head_phi : cplx{}) << where;
                    }
    }
}

// "phis": the overlaps keep only the phi parts (to the rounding).
TEST(ChiOvrpar, PhiProjectionTakesTheCoefficientProducts) {
    Fixture f(1, 1);
    const OverlapParameters P = CHI_OVRPAR(f.in);
    const auto a = coefficients(1, 2, 1, 2), b = coefficients(1, 2, 2, 2);
    const std::size_t e = P.sort_at(1, 1, 2, 2, 2, 2);
    EXPECT_NEAR(std::abs(P.HH[e] - std::conj(a.head_phi) * b.head_phi), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(P.JJ[e] - 0.25 * std::conj(a.tail_phi) * b.tail_phi), 0.0, 1e-15);
    // Sorts on the same mesh no longer take the integral either.
    const std::size_t s = P.shell_at(1, 2, 2, 3, 1, 1);
    const auto c = coefficients(1, 1, 1, 1), d = coefficients(1, 2, 2, 1);
    EXPECT_NEAR(std::abs(P.PHH[s] - std::conj(c.head_phi) * d.head_phi), 0.0, 1e-15);
}

}  // namespace
}  // namespace chiq
