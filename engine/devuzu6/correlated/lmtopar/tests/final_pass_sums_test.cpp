// The final pass's band weights exist for the Matsubara and static slots of
// lda+ima and for slot 0 of lda+rat only; a call at any other slot is
// refused before anything is summed (the sums it would reach are not even
// set up here).  The poles' one-centre coefficients are those of their
// defining sums over the basis orbitals.
#include "lmtopar/final_pass_sums.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace devuzu6 {
namespace {

TEST(LmtoFinalPass, SlotsWithoutBandWeightsAreRefused) {
    struct Case {
        int scheme, ie;
    };
    const Case cases[] = {{3, -1}, {3, 6}, {4, 1}, {4, 5}, {2, 0}};
    for (const Case& c : cases) {
        FinalPassSums fin;
        PairDensityPass w;
        w.scheme = c.scheme;
        w.nmsb = 4;
        const PencilPoles poles;
        const auto r = engine::testing::run_until_stop([&] { lmto_final_point(fin, c.ie, 1, poles, w); });
        EXPECT_TRUE(r.stopped) << c.scheme << " " << c.ie;
        const std::string text = " The final pass has no band weights for scheme " + std::to_string(c.scheme) +
                                 " at energy index " + std::to_string(c.ie) + ".";
        EXPECT_NE(r.printed.find(text), std::string::npos) << r.printed;
    }
}

// Two atoms: sort 1 with s and p heads and tails to lm 9, sort 2 with an s
// head and tails cut at lm 4; the s orbital of atom 1 and the s orbital of
// atom 2 are outside the basis on the second tail energy.
PassSettings two_atoms(int nspin, int norbs) {
    PassSettings s;
    s.natom = 2;
    s.nspin = nspin;
    s.norbs = norbs;
    s.nkap = 2;
    s.atom_sort = {1, 2};
    s.sort_lmaxb = {1, 0};
    s.sort_lmaxt = {1, 0};
    s.basis_channel = [](int l, int atom, int tail) { return tail == 1 || (atom == 1 && l == 1); };
    s.nbas = (4 + 1) + 3;
    s.correlated_atom = {0, 0};
    s.correlated_shell = [](int, int) { return false; };
    s.npol = [](int, int) { return 0; };
    return s;
}

// Heads, tails and screened heads of every pole against their sums written
// out orbital by orbital in complex arithmetic: heads X and L on the basis
// rows, tails sum S X and sum conj(S) L over all basis orbitals of all
// atoms, screened heads sum (alpha S + 1) X and its conjugate on L; zero
// outside the basis and, asked without tails, zero tails.  An infinite
// structure constant gives the non-finite sums of complex arithmetic bit
// for bit.
TEST(LmtoFinalPass, PoleCoefficientsAreTheirSumsOverTheBasisOrbitals) {
    struct Case {
        int nspin, norbs;
        bool screened, tails, bad;
    };
    const Case cases[] = {{1, 1, false, true, false}, {2, 1, true, true, false}, {2, 2, true, true, false},
                          {2, 2, true, false, false}, {2, 1, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs << (c.screened ? " screened" : "")
                                          << (c.tails ? "" : " no tails") << (c.bad ? " infinite S" : ""));
        const PassSettings p = two_atoms(c.nspin, c.norbs);
        const PassLayout layout(p);
        const int m = layout.order();
        PencilPoles poles;
        poles.m = m;
        poles.e.assign(static_cast<std::size_t>(m), 0.0);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                poles.x.push_back(cplx(std::sin(1.0 + i + 3.0 * j), 0.5 * std::cos(2.0 * i - j)));
                poles.l.push_back(cplx(std::cos(0.7 * i + j), 0.3 * std::sin(i * j + 1.0)));
            }
        auto S = [&](int j, int b, int lm, int a, int kappa) {
            if (c.bad && j == 2 && b == 2 && lm == 3 && a == 1 && kappa == 1) return cplx(std::numeric_limits<double>::infinity(), 0.0);
            return cplx(0.4 * std::sin(j + 2.0 * b + 3.0 * lm + 5.0 * a + 7.0 * kappa), 0.3 * std::cos(j - b + 2.0 * lm * a + kappa));
        };
        auto alpha = [](int l, int sort, int tail) { return cplx(0.1 + 0.2 * l + 0.05 * sort, 0.03 * tail); };
        FinalPassSums fin;
        fin.settings = &p;
        fin.layout = &layout;
        fin.structure_constants = [&](int) { return StructureConstants(S); };
        fin.alpha = alpha;
        fin.nlmb = 4;
        fin.nlmv = 9;
        std::vector<int> states;
        for (int n = 1; n <= m; n += 3) states.push_back(n);
        const dmft::StateCoefficients got = VUR_PUTLMT(fin, 1, poles, states, c.screened, c.tails);
        dmft::StateCoefficients sc = got;
        auto close = [](cplx x, cplx want) {
            if (std::isfinite(want.real()) && std::isfinite(want.imag())) return std::abs(x - want) <= 1e-13 * (1.0 + std::abs(want));
            auto part = [](double u, double v) { return (std::isnan(u) && std::isnan(v)) || u == v; };
            return part(x.real(), want.real()) && part(x.imag(), want.imag());
        };
        int odd = 0;
        const int lmaxb[] = {1, 0}, ntail[] = {9, 4};
        for (std::size_t q = 0; q < states.size(); ++q) {
            const int n = states[q], s = (n - 1) % c.nspin + 1;
            const cplx* X = poles.x.data() + static_cast<std::size_t>(m) * static_cast<std::size_t>(n - 1);
            const cplx* L = poles.l.data() + static_cast<std::size_t>(m) * static_cast<std::size_t>(n - 1);
            for (int sigma = 1; sigma <= c.nspin; ++sigma) {
                if (c.norbs == 1 && sigma != s) continue;
                for (int kappa = 1; kappa <= 2; ++kappa)
                    for (int a = 1; a <= 2; ++a) {
                        const int iq = static_cast<int>(q);
                        // Tails: every basis orbital (l', m') of every atom Y.
                        for (int j = 1; j <= 9; ++j) {
                            cplx r{}, l{};
                            if (c.tails && j <= ntail[a - 1])
                                for (int y = 1; y <= 2; ++y)
                                    for (int l2 = 0; l2 <= lmaxb[y - 1]; ++l2) {
                                        if (!p.basis_channel(l2, y, kappa)) continue;
                                        for (int m2 = -l2; m2 <= l2; ++m2) {
                                            const int row = layout.idxbas(l2, m2, y, kappa, sigma) - 1;
                                            r += S(j, a, l2 * l2 + l2 + m2 + 1, y, kappa) * X[row];
                                            l += std::conj(S(j, a, l2 * l2 + l2 + m2 + 1, y, kappa)) * L[row];
                                        }
                                    }
                            odd += !std::isfinite(std::abs(r)) || !std::isfinite(std::abs(l));
                            EXPECT_TRUE(close(sc.tail(sc.tail_r, a, kappa, sigma, iq)[j - 1], r)) << n << " " << a << " " << j;
                            EXPECT_TRUE(close(sc.tail(sc.tail_l, a, kappa, sigma, iq)[j - 1], l)) << n << " " << a << " " << j;
                        }
                        for (int l1 = 0; l1 <= lmaxb[a - 1]; ++l1)
                            for (int m1 = -l1; m1 <= l1; ++m1) {
                                const int lm = l1 * l1 + l1 + m1 + 1;
                                cplx r{}, l{};
                                if (p.basis_channel(l1, a, kappa)) {
                                    const int own = layout.idxbas(l1, m1, a, kappa, sigma) - 1;
                                    r = X[own];
                                    l = L[own];
                                    if (c.screened) {
                                        r = l = cplx{};
                                        for (int y = 1; y <= 2; ++y)
                                            for (int l2 = 0; l2 <= lmaxb[y - 1]; ++l2) {
                                                if (!p.basis_channel(l2, y, kappa)) continue;
                                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                                    const int row = layout.idxbas(l2, m2, y, kappa, sigma) - 1;
                                                    const cplx x = alpha(l1, a, kappa) * S(lm, a, l2 * l2 + l2 + m2 + 1, y, kappa) +
                                                                   (row == own ? 1.0 : 0.0);
                                                    r += x * X[row];
                                                    l += std::conj(x) * L[row];
                                                }
                                            }
                                    }
                                }
                                EXPECT_TRUE(close(sc.head(sc.head_r, a, kappa, sigma, iq)[lm - 1], r)) << n << " " << a << " " << lm;
                                EXPECT_TRUE(close(sc.head(sc.head_l, a, kappa, sigma, iq)[lm - 1], l)) << n << " " << a << " " << lm;
                            }
                    }
            }
        }
        EXPECT_EQ(odd > 0, c.bad);
    }
}

}  // namespace
}  // namespace devuzu6
