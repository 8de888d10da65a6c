// The structure constants of a k-point pair.  The reference is a direct
// lattice sum of a model two-centre function with the symmetry of the
// constants, f(L'b; La)(R) = conj(Y_L'(R)) Y_L(R) w(|R|) at
// R = tau_a + T - tau_b, summed with exp(2 pi i k.T): carried from k to
// M^-1 k by an element it must equal the sum made directly at M^-1 k.

#include "phonons/structure_constants_kq.h"

#include "diamond.h"

#include "harmonics/ylm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace phonons {
namespace {

using lrt_kernel::Diamond;
using lrt_kernel::dot;
using lrt_kernel::kPi;
using lrt_kernel::uz;
using lrt_kernel::Vec3;
using potpar::cplx;

constexpr int kLmaxb = 1, kLmaxt = 1;

// The model constants at k: SK with w = exp(-|R|^2 / 0.3), SKDOT with
// w = |R|^2 exp(-|R|^2 / 0.25), |R|^2 <= 2.53 (no lattice vector at the edge), and a second tail energy scaled by (2 + i).
potpar::StructureConstants lattice_sum(const Diamond& d, const Vec3& k, int nkap) {
    potpar::StructureConstants s;
    s.allocate(kLmaxt, kLmaxb, 2, nkap);
    const int lmax = kLmaxt + 1;
    std::vector<cplx> y(uz((lmax + 1) * (lmax + 1)));
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (int n1 = -5; n1 <= 5; ++n1)
                for (int n2 = -5; n2 <= 5; ++n2)
                    for (int n3 = -5; n3 <= 5; ++n3) {
                        const Vec3 t = d.lattice(n1, n2, n3);
                        const Vec3 ta = d.site(a), tb = d.site(b);
                        const Vec3 r{ta[0] + t[0] - tb[0], ta[1] + t[1] - tb[1], ta[2] + t[2] - tb[2]};
                        const double r2 = dot(r, r);
                        if (r2 < 1e-12 || r2 > 2.53) continue;
                        harmonics::LIB_YLM(r[0], r[1], r[2], lmax, y);
                        const cplx phase = std::polar(1.0, 2.0 * kPi * dot(k, t));
                        const double w = std::exp(-r2 / 0.3), wd = r2 * std::exp(-r2 / 0.25);
                        for (int ie = 0; ie < nkap; ++ie) {
                            const cplx scale = ie == 0 ? cplx(1.0) : cplx(2.0, 1.0);
                            for (int L = 0; L < (kLmaxb + 1) * (kLmaxb + 1); ++L)
                                for (int Lp = 0; Lp < (lmax + 1) * (lmax + 1); ++Lp) {
                                    const cplx f = scale * phase * std::conj(y[uz(Lp)]) * y[uz(L)];
                                    s.sk(Lp, b - 1, L, a - 1, ie) += f * w;
                                    s.skdot(Lp, b - 1, L, a - 1, ie) += f * wd;
                                }
                        }
                    }
    return s;
}

double largest_difference(const potpar::StructureConstants& x, const potpar::StructureConstants& y) {
    double e = 0.0;
    for (std::size_t i = 0; i < x.SK.size(); ++i) e = std::max(e, std::abs(x.SK[i] - y.SK[i]));
    for (std::size_t i = 0; i < x.SKDOT.size(); ++i) e = std::max(e, std::abs(x.SKDOT[i] - y.SKDOT[i]));
    return e;
}

double largest(const potpar::StructureConstants& x) {
    double e = 0.0;
    for (const auto& v : x.SK) e = std::max(e, std::abs(v));
    return e;
}

TEST(PairStructureConstants, CarriedConstantsEqualTheLatticeSumAtTheRotatedPoint) {
    const Diamond d;
    ASSERT_EQ(d.group.NGRP, 48);
    const std::vector<int> lmaxb{kLmaxb, kLmaxb}, lmaxt{kLmaxt, kLmaxt};
    const Vec3 k0{0.13, -0.31, 0.22};
    const auto old = lattice_sum(d, k0, 2);
    ASSERT_GT(largest(old), 0.1);
    int swapped = 0;
    for (int g = 1; g <= d.group.NGRP; ++g) {
        const auto op = lrt_kernel::image_operation(d.group, d.rot, g);
        if (op.atom[0] == 2) ++swapped;
        potpar::StructureConstants carried;
        carry_structure_constants(op, k0, lmaxb, lmaxt, 2, old, carried);
        const auto direct = lattice_sum(d, d.inverse_rotation(g, k0), 2);
        EXPECT_LT(largest_difference(carried, direct), 1e-11) << "element " << g;
    }
    EXPECT_EQ(swapped, 24);
}

TEST(PairStructureConstants, RowAndColumnRangesFollowTheAtoms) {
    // Atom 2 with lmaxb 0 and lmaxt 0: its columns stop at l = 0, its SK
    // rows at l' = 1 and its SKDOT rows at l' = 1; all else is zero.  The
    // SKDOT rows of the second gradients reach lmaxb + 2 within the SK
    // rows: l' = 2 for atom 1 with lmaxb 0 and lmaxt 1, still l' = 1 for
    // atom 2.
    const struct {
        const char* name;
        std::vector<int> lmaxb, lmaxt;
        int dot_beyond;
    } cases[] = {
        {"the band pass's rows", {1, 0}, {1, 0}, 1},
        {"the second gradients' rows", {0, 0}, {1, 0}, 2},
    };
    const Diamond d;
    const auto old = lattice_sum(d, {0.1, 0.2, 0.3}, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        potpar::StructureConstants out;
        carry_structure_constants(lrt_kernel::image_operation(d.group, d.rot, 1), {0.1, 0.2, 0.3}, c.lmaxb, c.lmaxt, 1,
                                  old, out, c.dot_beyond);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int L = 0; L < out.ncol; ++L)
                    for (int Lp = 0; Lp < out.nrow_sk; ++Lp) {
                        const bool col = L < (c.lmaxb[uz(a)] + 1) * (c.lmaxb[uz(a)] + 1);
                        const bool row = Lp < (c.lmaxt[uz(b)] + 2) * (c.lmaxt[uz(b)] + 2);
                        EXPECT_LT(std::abs(out.sk(Lp, b, L, a, 0) - (col && row ? old.sk(Lp, b, L, a, 0) : cplx{})), 1e-14)
                            << a << b << L << Lp;
                        if (Lp < out.nrow_skdot) {
                            const int ld = std::min(c.lmaxb[uz(b)] + c.dot_beyond, c.lmaxt[uz(b)] + 1);
                            const bool drow = Lp < (ld + 1) * (ld + 1);
                            EXPECT_LT(std::abs(out.skdot(Lp, b, L, a, 0) -
                                               (col && drow ? old.skdot(Lp, b, L, a, 0) : cplx{})),
                                      1e-14)
                                << a << b << L << Lp;
                        }
                    }
    }
}

TEST(PairStructureConstants, ThePairIsMadeFromItsTwoIrreduciblePoints) {
    const Diamond d;
    const Vec3 k{0.13, -0.31, 0.22}, kq{0.05, 0.21, -0.17};
    auto inputs = [&](int mode, int nkap, int g, int gp) {
        StructurePairInputs in;
        in.mode = mode;
        in.nkap = nkap;
        in.element = g;
        in.partner = 7;
        in.partner_element = gp;
        in.k = k;
        in.kq = kq;
        in.lmaxb = {kLmaxb, kLmaxb};
        in.lmaxt = {kLmaxt, kLmaxt};
        return in;
    };
    struct Case {
        int mode, nkap, g, gp;
        bool computed;
    };
    const Case cases[] = {{1, 2, 1, 1, true}, {1, 2, 5, 30, true}, {4, 1, 30, 5, true},
                          {2, 2, 5, 30, false}, {1, 0, 5, 30, false}};
    for (const auto& c : cases) {
        std::vector<int> asked;
        auto in = inputs(c.mode, c.nkap, c.g, c.gp);
        in.sums = [&](int kp, potpar::StructureConstants& s) {
            asked.push_back(kp);
            s = lattice_sum(d, kp == 3 ? k : kq, 2);
        };
        PairStructureConstants out;
        out.at_k.allocate(0, 0, 1, 1);
        out.at_k.SK[0] = 42.0;
        const auto before = out.at_k.SK;
        for (int call = 0; call < 2; ++call) {  // every call for the pair leaves the same values
            PHN_STRKQ(d.group, d.rot, 3, in, out);
            if (!c.computed) {
                EXPECT_TRUE(asked.empty());
                EXPECT_EQ(out.at_k.SK, before);
                continue;
            }
            const auto want_k = lattice_sum(d, d.inverse_rotation(c.g, k), c.nkap);
            const auto want_kq = lattice_sum(d, d.inverse_rotation(c.gp, kq), c.nkap);
            for (int ie = 0; ie < c.nkap; ++ie)
                for (std::size_t i = 0; i < uz(want_k.nrow_sk * 4 * want_k.ncol); ++i) {
                    const std::size_t o = i + uz(ie) * uz(want_k.nrow_sk * 4 * want_k.ncol);
                    ASSERT_LT(std::abs(out.at_k.SK[o] - want_k.SK[i + uz(ie) * uz(want_k.nrow_sk * 4 * want_k.ncol)]),
                              1e-11);
                    ASSERT_LT(std::abs(out.at_kq.SK[o] - want_kq.SK[o]), 1e-11);
                }
            EXPECT_EQ(asked, (std::vector<int>{3, 7}));
            asked.clear();
        }
    }
}

}  // namespace
}  // namespace phonons
