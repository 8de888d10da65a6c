// The first-order site terms: the all-atom terms of the dynmat mode equal
// the one-atom terms with that atom displaced, state by state; the modes
// that skip them leave the arrays alone, and the epimat mode forms only the
// window bands.

#include "phonons/site_terms.h"

#include "site_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace phonons {
namespace {

struct Pair : fixtures::SiteTables {
    responsesums::SphereShape s;
    SiteTermInput in;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    std::mt19937 rng{31};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    Pair(int nspin, int norbs) {
        s.natom = 2;
        s.nspin = nspin;
        s.norbs = norbs;
        s.nkap = 2;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {2, 1};
        s.set_all_heads();
        s.basis[static_cast<std::size_t>(((2 - 1) * s.natom + 0) * (s.lbmax + 1) + 1)] = 0;
        const int ns = nspin * 6;
        for (auto* c : {&h1, &h2}) {
            c->resize(4, 2, 2, std::max(nspin, norbs), ns);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        for (auto* c : {&t1, &t2}) {
            c->resize(16, 2, 2, std::max(nspin, norbs), ns);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        for (auto* c : {&skk, &skkq}) {
            c->resize(16, 4, 2, 2);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        for (auto* c : {&sdkk, &sdkkq}) {
            c->resize(9, 4, 2, 2);
            for (auto& v : c->v) v = {uni(), uni()};
        }
        in.shape = &s;
        in.nbfirst = 3;
        in.nblast = 4;
        in.nbas = 5;
        in.nbh = 1;
        in.ekap = {cplx(-0.1, 0.0), cplx(-0.4, 0.0)};
        in.srad = {2.4, 2.1};
        in.alat = 6.7;
        in.gaunt = &gaunt;
        wire(in);
    }
    SiteTerms terms() const {
        SiteTerms t;
        t.resize(4, 9, 2, 2, std::max(s.nspin, s.norbs), s.nspin * 6);
        return t;
    }
};

TEST(SiteTerms, AllAtomTermsAreTheOneAtomTermsOfEachAtom) {
    for (auto [nspin, norbs] : {std::pair{1, 1}, {2, 2}}) {
        Pair p(nspin, norbs);
        p.in.mode = 4;
        std::vector<SiteTerms> all(2, p.terms());
        PHN_D1ALL(p.in, all);
        for (int a = 1; a <= 2; ++a) {
            SiteTerms one = p.terms();
            PHN_D1SITE(a, p.in, one);
            const auto& A = all[static_cast<std::size_t>(a - 1)];
            int compared = 0;
            for (int n = 1; n <= nspin * (p.in.nblast + p.in.nbh); ++n)
                for (int x = 1; x <= one.ncomp; ++x)
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int t = 1; t <= 2; ++t)
                            for (int k = 1; k <= 2; ++k)
                                for (int L = 1; L <= p.s.nlt(t); ++L) {
                                    const auto i = one.index(one.nlt, L, t, k, x, n, mu);
                                    // The states are taken together in one matrix
                                    // product, whose rounding follows the number of
                                    // states: the two forms agree to rounding.
                                    ASSERT_LE(std::abs(A.t2[i] - one.t2[i]), 1e-14 * (1.0 + std::abs(one.t2[i])));
                                    ASSERT_LE(std::abs(A.t3[i] - one.t3[i]), 1e-14 * (1.0 + std::abs(one.t3[i])));
                                    compared += one.t3[i] != cplx();
                                }
            EXPECT_GT(compared, 100);
            // Heads' terms of the one-atom form, and the states above
            // NBLAST + NBH, are not part of the all-atom form.
            for (cplx v : A.t1) ASSERT_EQ(v, cplx());
        }
    }
}

// A rigid translation at q = 0 changes no state: when the tails of a set
// are the structure-constant expansion of its heads, the moving heads'
// change of every tail cancels the moving expansion centre's, summed over
// the displaced atoms.  The first-order coefficient tables the sphere
// second-order terms read carry set 1 (k + q) in dc1 and set 2 (k) in dc2:
// with only one set made consistent, only its table sums to zero.
TEST(SiteTerms, TranslationAtGammaLeavesTheCoefficientTablesUnchanged) {
    struct Row {
        const char* what;
        bool set1, set2;  // the tails of that set are S times its heads
    };
    for (const Row& r : {Row{"both sets", true, true}, {"set 1 (k+q) only", true, false}, {"set 2 (k) only", false, true}})
        for (auto [nspin, norbs] : {std::pair{1, 1}, {2, 2}}) {
            Pair p(nspin, norbs);
            p.in.mode = 4;
            p.skkq = p.skk;
            auto consistent = [&p](const responsesums::CoefficientTable& h, responsesums::CoefficientTable& t) {
                for (auto& v : t.v) v = cplx();
                for (int n = 1; n <= t.nstates; ++n)
                    for (int x = 1; x <= t.nspin; ++x)
                        for (int k = 1; k <= p.s.nkap; ++k)
                            for (int at = 1; at <= p.s.natom; ++at)
                                for (int L = 1; L <= t.nlm; ++L)
                                    for (int a = 1; a <= p.s.natom; ++a)
                                        for (int Lp = 1; Lp <= p.s.nlb(a); ++Lp)
                                            if (p.s.head(responsesums::harmonic_l(Lp), a, k))
                                                t(L, at, k, x, n) += h(Lp, a, k, x, n) * p.skk(L, at, Lp, a, k);
            };
            if (r.set1) consistent(p.h1, p.t1);
            if (r.set2) consistent(p.h2, p.t2);
            std::vector<SiteTerms> all(2, p.terms());
            PHN_D1ALL(p.in, all);
            responsesums::DisplacedCoefficients dc1, dc2;
            displaced_coefficients(all, dc1, dc2);
            ASSERT_EQ(dc1.natom, 2);
            double sum1 = 0.0, sum2 = 0.0, size = 0.0;
            for (int n = 1; n <= nspin * (p.in.nblast + p.in.nbh); ++n)
                for (int x = 1; x <= dc1.ncomp; ++x)
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int k = 1; k <= 2; ++k)
                            for (int t = 1; t <= 2; ++t)
                                for (int L = 1; L <= p.s.nlt(t); ++L) {
                                    sum1 = std::max(sum1, std::abs(dc1(L, t, k, mu, 1, x, n) + dc1(L, t, k, mu, 2, x, n)));
                                    sum2 = std::max(sum2, std::abs(dc2(L, t, k, mu, 1, x, n) + dc2(L, t, k, mu, 2, x, n)));
                                    size = std::max({size, std::abs(dc1(L, t, k, mu, 1, x, n)), std::abs(dc2(L, t, k, mu, 2, x, n))});
                                }
            ASSERT_GT(size, 0.1) << r.what;
            EXPECT_EQ(sum1 < 1e-12 * size, r.set1) << r.what << ": " << sum1 / size;
            EXPECT_EQ(sum2 < 1e-12 * size, r.set2) << r.what << ": " << sum2 / size;
        }
}

TEST(SiteTerms, ModesAndBandRanges) {
    Pair p(1, 1);
    struct Row {
        const char* what;
        int mode;
        int first, last;  // bands formed by PHN_D1SITE (none: first > last)
    };
    for (const Row& r : {Row{"rstart", 2, 1, 0}, Row{"epimat", 5, 3, 4}, Row{"dynmat", 4, 1, 6}, Row{"fstart", 1, 1, 6}}) {
        p.in.mode = r.mode;
        SiteTerms one = p.terms();
        PHN_D1SITE(1, p.in, one);
        for (int n = 1; n <= 6; ++n) {
            const bool formed = n >= r.first && n <= r.last;
            const cplx v = one.t3[one.index(one.nlt, 2, 1, 1, 1, n, 0)];
            EXPECT_EQ(v != cplx(), formed) << r.what << " band " << n;
        }
        std::vector<SiteTerms> all(2, p.terms());
        PHN_D1ALL(p.in, all);
        bool any = false;
        for (const auto& a : all)
            for (cplx v : a.t3) any = any || v != cplx();
        EXPECT_EQ(any, r.mode == 4) << r.what;
    }
}

}  // namespace
}  // namespace phonons
