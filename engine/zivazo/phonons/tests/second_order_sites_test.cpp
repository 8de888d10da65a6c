// The second-order site terms.  The second gradient of an expansion about a
// sphere is the first gradient applied twice: the first-order site terms of
// a head expanded about another atom with unit structure constants are the
// gradient of that expansion, so feeding their output back in gives the
// second gradient, in either order of the components.  The energy
// derivative of the second gradient is checked by central differences in
// the tail energy.

#include "phonons/second_order_sites.h"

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

}  // namespace
}  // namespace phonons
