// The second-order site terms.  The second gradient of an expansion about a
// sphere is the first gradient applied twice: the first-order site terms of
// a head expanded about another atom with unit structure constants are the
// gradient of that expansion, so feeding their output back in gives the
// second gradient, in either order of the components.  The energy
// derivative of the second gradient is checked by central differences in
// the tail energy.

#include "phonons/second_order_sites.h"

#include "potpar/one_centre_records.h"

#include <gtest/gtest.h>

#include <random>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Atom 1 (sort 1) is the expansion centre, atom 2 (sort 2) carries heads up
// to l = 4 whose expansion about atom 1 is the head vector itself.
struct GradientOfHeads {
    responsesums::SphereShape s;
    SiteTermInput in;
    responsesums::CoefficientTable h1, h2, t1, t2;
    StructureConstants skk, skkq, sdkk, sdkkq;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(6);

    GradientOfHeads(cplx e, double rs) {
        s.natom = 2;
        s.atom_sort = {1, 2};
        s.lmaxb = {0, 4};
        s.lmaxt = {3, 0};
        s.set_all_heads();
        for (auto* c : {&h1, &h2}) c->resize(25, 2, 1, 1, 1);
        for (auto* c : {&t1, &t2}) c->resize(36, 2, 1, 1, 1);
        for (auto* c : {&skk, &skkq, &sdkk, &sdkkq}) c->resize(36, 25, 2, 1);
        for (int L = 1; L <= 25; ++L) skkq(L, 1, L, 2, 1) = 1.0;
        in.shape = &s;
        in.nbas = 1;
        in.ekap = {e};
        in.srad = {rs, 1.9};
        in.alat = 6.3;
        in.gaunt = &gaunt;
        in.head1 = &h1;
        in.head2 = &h2;
        in.tail1 = &t1;
        in.tail2 = &t2;
        in.skk = &skk;
        in.skkq = &skkq;
        in.sdkk = &sdkk;
        in.sdkkq = &sdkkq;
    }
    // The gradient (component mu) about atom 1 of the expansion c, for l <= 3.
    std::array<std::vector<cplx>, 3> gradient(const std::vector<cplx>& c) {
        for (int L = 1; L <= 25; ++L) h2(L, 2, 1, 1, 1) = L <= static_cast<int>(c.size()) ? c[uz(L - 1)] : cplx();
        SiteTerms out;
        out.resize(25, 16, 2, 1, 1, 1);
        PHN_D1SITE(2, in, out);
        std::array<std::vector<cplx>, 3> g;
        for (int mu = -1; mu <= 1; ++mu)
            for (int L = 1; L <= 16; ++L) g[uz(mu + 1)].push_back(out.t3[out.index(out.nlt, L, 1, 1, 1, 1, mu)]);
        return g;
    }
};

TEST(SecondOrderSites, SecondGradientIsTheFirstOrderGradientTwice) {
    struct EnergyCase {
        cplx e;
        double rs;
    };
    for (const EnergyCase ec : {EnergyCase{cplx(-0.37, 0.0), 2.3}, EnergyCase{cplx(0.0, 0.0), 1.7},
                                EnergyCase{cplx(-0.2, 0.15), 2.0}}) {
        SCOPED_TRACE(testing::Message() << "e " << ec.e << " rs " << ec.rs);
        GradientOfHeads g(ec.e, ec.rs);
        constexpr int lt = 2;  // tail cut-off of the second gradients; the expansion reaches lt + 1
        const SecondGradientTable tab = make_second_gradient_table(lt, g.gaunt);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<cplx> txp(uz((lt + 2) * (lt + 2)));
        for (cplx& c : txp) c = {u(rng), u(rng)};
        std::vector<cplx> ggt, ggd;
        second_gradients(tab, lt, 1, ec.e, ec.rs, g.in.alat, false, txp, {}, ggt, ggd);
        EXPECT_TRUE(ggd.empty());
        const auto first = g.gradient(txp);
        std::array<std::array<std::vector<cplx>, 3>, 3> twice;
        for (int mu = -1; mu <= 1; ++mu) twice[uz(mu + 1)] = g.gradient(first[uz(mu + 1)]);
        double scale = 0.0, worst = 0.0;
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu)
                for (int L = 1; L <= (lt + 1) * (lt + 1); ++L) {
                    const cplx got = ggt[uz((L - 1) + 9 * ((mu + 1) + 3 * (nu + 1)))];
                    for (const cplx want : {twice[uz(mu + 1)][uz(nu + 1)][uz(L - 1)], twice[uz(nu + 1)][uz(mu + 1)][uz(L - 1)]}) {
                        scale = std::max(scale, std::abs(want));
                        worst = std::max(worst, std::abs(got - want));
                    }
                }
        EXPECT_GT(scale, 0.1);
        EXPECT_LT(worst, 1e-12 * scale);
    }
    // The table needs the Gaunt coefficients two moments beyond its own.
    EXPECT_THROW(make_second_gradient_table(5, harmonics::make_gaunt_table(6)), std::invalid_argument);
}

TEST(SecondOrderSites, EnergyDerivativeOfTheSecondGradient) {
    constexpr int lt = 3, lb = 2;  // kind 1 reaches the head range from l = 2
    constexpr double rs = 2.2, alat = 6.3, h = 1e-4;
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(6);
    const SecondGradientTable tab = make_second_gradient_table(lt, gaunt);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // txp(e) = a + b (e - e0): b only where txd is defined (l <= lb + 1).
    std::vector<cplx> a(uz((lt + 2) * (lt + 2))), b(a.size()), txd(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = {u(rng), u(rng)};
        if (i < uz((lb + 2) * (lb + 2))) b[i] = {u(rng), u(rng)};
        txd[i] = b[i] / (alat * alat);
    }
    const double e0 = -0.45;
    auto ggt_at = [&](double e) {
        std::vector<cplx> txp(a.size()), ggt, ggd;
        for (std::size_t i = 0; i < a.size(); ++i) txp[i] = a[i] + b[i] * (e - e0);
        second_gradients(tab, lt, lb, e, rs, alat, true, txp, txd, ggt, ggd);
        return std::pair{ggt, ggd};
    };
    const auto [ggt0, ggd] = ggt_at(e0);
    const auto plus = ggt_at(e0 + h).first, minus = ggt_at(e0 - h).first;
    double scale = 0.0, worst = 0.0;
    const int nlt = (lt + 1) * (lt + 1), nlb = (lb + 1) * (lb + 1);
    for (int c = 0; c < 9; ++c)
        for (int L = 1; L <= nlb; ++L) {
            const cplx want = alat * (plus[uz(L - 1 + nlt * c)] - minus[uz(L - 1 + nlt * c)]) / (2.0 * h);
            scale = std::max(scale, std::abs(want));
            worst = std::max(worst, std::abs(ggd[uz(L - 1 + nlb * c)] - want));
        }
    EXPECT_GT(scale, 0.1);
    EXPECT_LT(worst, 1e-8 * scale);
}

// One atom whose non-muffin-tin tail-head block is the unit matrix: the
// projections of a state are its heads, so every array is the second
// gradients of the on-site expansions (sets against constants at k and
// k + q) contracted with the heads, taken at -mu, -nu and conjugated with
// the sign (-1)^(mu + nu); the energy-derivative terms enter for a real
// tail energy only.  c = 2, 3 are cleared, later bands and other modes
// left alone.
TEST(SecondOrderSites, OnSiteTermsContractTheSecondGradientsWithTheProjections) {
    for (const cplx e : {cplx(-0.3, 0.2), cplx(-0.3, 0.0)}) {
        SCOPED_TRACE(testing::Message() << "e " << e);
        const bool ereal = e.imag() == 0.0;
        responsesums::SphereShape s;
        s.natom = 1;
        s.atom_sort = {1};
        s.lmaxb = {1};
        s.lmaxt = {2};
        s.set_all_heads();
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        constexpr int states = 3, nblast = 2;
        responsesums::CoefficientTable h1, h2, t1, t2;
        for (auto* c : {&h1, &h2}) c->resize(4, 1, 1, 1, states);
        for (auto* c : {&t1, &t2}) c->resize(9, 1, 1, 1, states);
        StructureConstants skk, skkq, sdkk, sdkkq;
        for (auto* c : {&skk, &skkq, &sdkk, &sdkkq}) c->resize(16, 4, 1, 1);
        for (auto* c : {&h1.v, &h2.v, &t1.v, &t2.v, &skk.v, &skkq.v, &sdkk.v, &sdkkq.v})
            for (cplx& x : *c) x = {u(rng), u(rng)};
        potpar::OneCentreLayout layout;
        layout.nb = {4};
        layout.nt = {9};
        potpar::OneCentreRecords nmt(testing::TempDir() + "d2site_nmt", layout);
        potpar::OneCentreBlocks b;
        b.resize(4, 9);
        for (int L = 0; L < 4; ++L) b.JH(L, L) = 1.0;
        nmt.put(0, 0, 0, 0, 0, b);
        const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
        const SecondGradientTable tab = make_second_gradient_table(2, gaunt);
        SecondOrderInput in;
        in.mode = 4;
        in.nblast = nblast;
        in.shape = &s;
        in.ekap = {e};
        in.srad = {2.2};
        in.alat = 6.1;
        in.table = &tab;
        in.head1 = &h1;
        in.head2 = &h2;
        in.tail1 = &t1;
        in.tail2 = &t2;
        in.skk = &skk;
        in.skkq = &skkq;
        in.sdkk = &sdkk;
        in.sdkkq = &sdkkq;
        in.one_centre = [](int, int, int, int, int) { return std::array<cplx, 4>{}; };
        in.non_muffin_tin = &nmt;
        SecondOrderTerms out;
        out.resize(1, states);
        for (auto* v : {&out.ocp1, &out.nmt1, &out.ocp2, &out.nmt2})
            for (cplx& x : *v) x = 7.0;
        SecondOrderInput other = in;
        other.mode = 1;
        PHN_D2SITE(other, out);
        EXPECT_EQ(out.nmt1[0], cplx(7.0));
        PHN_D2SITE(in, out);
        double scale = 0.0;
        for (int n = 1; n <= states; ++n) {
            // The four expansions: (set 2, k), (set 1, k), (set 2, k + q), (set 1, k + q).
            std::array<std::vector<cplx>, 4> ggt, ggd;
            const std::array<const responsesums::CoefficientTable*, 4> set{&h2, &h1, &h2, &h1};
            const std::array<const StructureConstants*, 4> sk{&skk, &skk, &skkq, &skkq}, sd{&sdkk, &sdkk, &sdkkq, &sdkkq};
            for (std::size_t i = 0; i < 4; ++i) {
                std::vector<cplx> txp(16), txd(9);
                for (int L = 1; L <= 16; ++L)
                    for (int Lp = 1; Lp <= 4; ++Lp) {
                        txp[uz(L - 1)] += (*set[i])(Lp, 1, 1, 1, n) * (*sk[i])(L, 1, Lp, 1, 1);
                        if (L <= 9) txd[uz(L - 1)] += (*set[i])(Lp, 1, 1, 1, n) * (*sd[i])(L, 1, Lp, 1, 1);
                    }
                second_gradients(tab, 2, 1, e, 2.2, 6.1, ereal, txp, txd, ggt[i], ggd[i]);
            }
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) {
                    const double sigma = (mu + nu) % 2 == 0 ? 1.0 : -1.0;
                    const std::size_t g = uz(9 * ((1 - mu) + 3 * (1 - nu))), d = uz(4 * ((1 - mu) + 3 * (1 - nu)));
                    cplx nmt1 = 0.0, nmt2 = 0.0, ocp1 = 0.0, ocp2 = 0.0;
                    for (int L = 1; L <= 4; ++L) {  // the projections vanish beyond the heads
                        const cplx p1 = h2(L, 1, 1, 1, n), p3 = h1(L, 1, 1, 1, n);
                        nmt2 += sigma * std::conj(ggt[2][g + uz(L - 1)] - ggt[0][g + uz(L - 1)]) * p1;
                        nmt1 += sigma * std::conj(ggt[1][g + uz(L - 1)] - ggt[3][g + uz(L - 1)]) * p3;
                        if (!ereal) continue;
                        const cplx d2 = std::conj(ggd[2][d + uz(L - 1)] - ggd[0][d + uz(L - 1)]) * p1;
                        const cplx d1 = std::conj(ggd[1][d + uz(L - 1)] - ggd[3][d + uz(L - 1)]) * p3;
                        nmt2 += sigma * e * d2;
                        ocp2 += sigma * d2;
                        nmt1 += sigma * e * d1;
                        ocp1 += sigma * d1;
                    }
                    const bool done = n <= nblast;
                    const auto at = out.index(mu, 1, nu, 1, n, 1);
                    for (const auto& [got, want] : {std::pair{out.nmt1[at], nmt1}, std::pair{out.nmt2[at], nmt2},
                                                    std::pair{out.ocp1[at], ocp1}, std::pair{out.ocp2[at], ocp2}}) {
                        scale = std::max(scale, std::abs(want));
                        EXPECT_NEAR(std::abs(got - (done ? want : cplx(7.0))), 0.0, 1e-12) << mu << " " << nu << " " << n;
                    }
                    for (int c = 2; c <= 3; ++c)
                        EXPECT_EQ(out.nmt2[out.index(mu, 1, nu, 1, n, c)], done ? cplx() : cplx(7.0));
                }
        }
        EXPECT_GT(scale, 0.1);
    }
}

}  // namespace
}  // namespace phonons
