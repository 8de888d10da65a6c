// The second-order site terms.  The second gradient of an expansion about a
// sphere is the first gradient applied twice: the first-order site terms of
// a head expanded about another atom with unit structure constants are the
// gradient of that expansion, so feeding their output back in gives the
// second gradient, in either order of the components.  The energy
// derivative of the second gradient is checked by central differences in
// the tail energy.

#include "phonons/second_order_sites.h"

#include "potpar/one_centre_records.h"

#include "site_tables.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <random>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Uniform values in [-1, 1) for every element of the vectors, in order.
void fill_random(std::initializer_list<std::vector<cplx>*> vectors, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::vector<cplx>* v : vectors)
        for (cplx& x : *v) x = {u(rng), u(rng)};
}

// The four one-centre blocks of an atom, every value drawn.
potpar::OneCentreBlocks random_blocks(int nb, int nt, std::mt19937& rng) {
    potpar::OneCentreBlocks blk;
    blk.resize(nb, nt);
    fill_random({&blk.hh, &blk.jh, &blk.hj, &blk.jj}, rng);
    return blk;
}

// n sets of the four one-centre overlaps, every value drawn.
std::vector<std::array<cplx, 4>> random_overlaps(std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::array<cplx, 4>> ov(n);
    for (auto& o : ov)
        for (cplx& x : o) x = {u(rng), u(rng)};
    return ov;
}

// The dynamical-matrix input of the second-order site terms on the tables,
// the table of second gradients and the non-muffin-tin records given; the
// one-centre overlaps are the caller's.
SecondOrderInput site_input(const responsesums::SphereShape& s, const fixtures::SiteTables& tables,
                            const SecondGradientTable& tab, potpar::OneCentreRecords& nmt, int nblast,
                            std::vector<cplx> ekap, std::vector<double> srad, double alat) {
    SecondOrderInput in;
    in.mode = 4;
    in.nblast = nblast;
    in.shape = &s;
    in.ekap = std::move(ekap);
    in.srad = std::move(srad);
    in.alat = alat;
    in.table = &tab;
    tables.wire(in);
    in.non_muffin_tin = &nmt;
    return in;
}

// Atom 1 (sort 1) is the expansion centre, atom 2 (sort 2) carries heads up
// to l = 4 whose expansion about atom 1 is the head vector itself.
struct GradientOfHeads : fixtures::SiteTables {
    responsesums::SphereShape s;
    SiteTermInput in;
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
        wire(in);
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
        std::vector<cplx> txp(uz((lt + 2) * (lt + 2)));
        fill_random({&txp}, rng);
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
    // The table needs the Gaunt coefficients one moment beyond its own (the
    // run's table, of 1 + the largest lmaxt, is enough), and a longer table
    // gives the same coefficients.
    EXPECT_THROW(make_second_gradient_table(5, harmonics::make_gaunt_table(5)), std::invalid_argument);
    const SecondGradientTable own = make_second_gradient_table(6, harmonics::make_gaunt_table(7));
    const SecondGradientTable longer = make_second_gradient_table(6, harmonics::make_gaunt_table(9));
    EXPECT_EQ(own.t, longer.t);
}

// The energy derivative of the second gradients at the heads' l, from
// energy derivatives of the expansion to lb + 1 (the band pass's rows) or
// to lb + 2 (those of the phonon pass): with the latter the derivative at
// l = lb takes kind 4 from l = lb + 2 as well, which a table stopping
// kind 4 below lb lost (then off by as much as the largest element).
TEST(SecondOrderSites, EnergyDerivativeOfTheSecondGradient) {
    constexpr int lt = 3, lb = 2;  // kind 1 reaches the head range from l = 2
    constexpr double rs = 2.2, alat = 6.3, h = 1e-4;
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(6);
    const SecondGradientTable tab = make_second_gradient_table(lt, gaunt);
    for (const int beyond : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "energy derivatives to lb + " << beyond);
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        // txp(e) = a + b (e - e0): b only where txd is given (l <= lb + beyond).
        const std::size_t nd = uz((lb + 1 + beyond) * (lb + 1 + beyond));
        std::vector<cplx> a(uz((lt + 2) * (lt + 2))), b(a.size()), txd(nd);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = {u(rng), u(rng)};
            if (i < nd) {
                b[i] = {u(rng), u(rng)};
                txd[i] = b[i] / (alat * alat);
            }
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
}

// One atom whose non-muffin-tin tail-head block is the unit matrix: the
// projections of a state are its heads, so every array is the second
// gradients of the on-site expansions (sets against constants at k and
// k + q) contracted with the heads, taken at -mu, -nu and conjugated with
// the sign (-1)^(mu + nu); the energy-derivative terms enter for a real
// tail energy only.  c = 2, 3 are cleared, later bands and other modes
// left alone.
TEST(SecondOrderSites, OnSiteTermsContractTheSecondGradientsWithTheProjections) {
    for (const auto& [e, nspin] : {std::pair{cplx(-0.3, 0.2), 1}, std::pair{cplx(-0.3, 0.0), 1}, std::pair{cplx(-0.3, 0.0), 2}}) {
        SCOPED_TRACE(testing::Message() << "e " << e << " nspin " << nspin);
        const bool ereal = e.imag() == 0.0;
        responsesums::SphereShape s;
        s.natom = 1;
        s.nspin = nspin;
        s.atom_sort = {1};
        s.lmaxb = {1};
        s.lmaxt = {2};
        s.set_all_heads();
        std::mt19937 rng(17);
        const int nblast = 2, states = 3 * nspin;
        fixtures::SiteTables tables;
        auto& [h1, h2, t1, t2, skk, skkq, sdkk, sdkkq] = tables;
        for (auto* c : {&h1, &h2}) c->resize(4, 1, 1, nspin, states);
        for (auto* c : {&t1, &t2}) c->resize(9, 1, 1, nspin, states);
        for (auto* c : {&skk, &skkq, &sdkk, &sdkkq}) c->resize(16, 4, 1, 1);
        fill_random({&h1.v, &h2.v, &t1.v, &t2.v, &skk.v, &skkq.v, &sdkk.v, &sdkkq.v}, rng);
        potpar::OneCentreLayout layout;
        layout.nspin = nspin;
        layout.nb = {4};
        layout.nt = {9};
        potpar::OneCentreRecords nmt(engine::testing::unique_temp_path("d2site_nmt").string(), layout);
        potpar::OneCentreBlocks b;
        b.resize(4, 9);
        for (int L = 0; L < 4; ++L) b.JH(L, L) = 1.0;
        for (int sp = 0; sp < nspin; ++sp) nmt.put(0, sp, 0, 0, 0, b);
        const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
        const SecondGradientTable tab = make_second_gradient_table(2, gaunt);
        SecondOrderInput in = site_input(s, tables, tab, nmt, nblast, {e}, {2.2}, 6.1);
        in.one_centre = [](int, int, int, int, int) { return std::array<cplx, 4>{}; };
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
            const int sp = (n - 1) % nspin + 1;  // a state enters its own spin's slot only
            // The four expansions: (set 2, k), (set 1, k), (set 2, k + q), (set 1, k + q).
            std::array<std::vector<cplx>, 4> ggt, ggd;
            const std::array<const responsesums::CoefficientTable*, 4> set{&h2, &h1, &h2, &h1};
            const std::array<const StructureConstants*, 4> sk{&skk, &skk, &skkq, &skkq}, sd{&sdkk, &sdkk, &sdkkq, &sdkkq};
            for (std::size_t i = 0; i < 4; ++i) {
                // The energy derivatives to lmaxb + 2, all rows the constants hold.
                std::vector<cplx> txp(16), txd(16);
                for (int L = 1; L <= 16; ++L)
                    for (int Lp = 1; Lp <= 4; ++Lp) {
                        txp[uz(L - 1)] += (*set[i])(Lp, 1, 1, sp, n) * (*sk[i])(L, 1, Lp, 1, 1);
                        txd[uz(L - 1)] += (*set[i])(Lp, 1, 1, sp, n) * (*sd[i])(L, 1, Lp, 1, 1);
                    }
                second_gradients(tab, 2, 1, e, 2.2, 6.1, ereal, txp, txd, ggt[i], ggd[i]);
            }
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) {
                    const double sigma = (mu + nu) % 2 == 0 ? 1.0 : -1.0;
                    const std::size_t g = uz(9 * ((1 - mu) + 3 * (1 - nu))), d = uz(4 * ((1 - mu) + 3 * (1 - nu)));
                    cplx nmt1 = 0.0, nmt2 = 0.0, ocp1 = 0.0, ocp2 = 0.0;
                    for (int L = 1; L <= 4; ++L) {  // the projections vanish beyond the heads
                        const cplx p1 = h2(L, 1, 1, sp, n), p3 = h1(L, 1, 1, sp, n);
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
                    const bool done = n <= nblast * nspin;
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

// Moving every atom together changes nothing: at q = 0 (the constants at k
// and k + q the same) each pair term of a block is cancelled by the
// diagonal term it comes with, so every array sums to zero over its first
// atom, for any coefficients and parameters.  At q != 0 the sums are not
// zero.
TEST(SecondOrderSites, RigidShiftSumRuleAtTheZoneCentre) {
    struct SumCase {
        int nspin, norbs;
        bool zone_centre;
    };
    for (const SumCase sc : {SumCase{1, 1, true}, SumCase{2, 1, true}, SumCase{2, 2, true}, SumCase{2, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << sc.nspin << " norbs " << sc.norbs << " q = 0 " << sc.zone_centre);
        responsesums::SphereShape s;
        s.natom = 2;
        s.nspin = sc.nspin;
        s.norbs = sc.norbs;
        s.nkap = 2;
        s.atom_sort = {1, 2};
        s.lmaxb = {1, 0};
        s.lmaxt = {2, 1};
        s.set_all_heads();
        s.basis[static_cast<std::size_t>(((2 - 1) * s.natom + 0) * (s.lbmax + 1) + 1)] = 0;  // no p head of kappa 2 on atom 1
        std::mt19937 rng(23);
        const int nbands = 2, states = nbands * sc.nspin, comps = std::max(sc.nspin, sc.norbs);
        fixtures::SiteTables tables;
        auto& [h1, h2, t1, t2, skk, skkq, sdkk, sdkkq] = tables;
        for (auto* c : {&h1, &h2}) c->resize(4, 2, 2, comps, states);
        for (auto* c : {&t1, &t2}) c->resize(9, 2, 2, comps, states);
        for (auto* c : {&skk, &skkq, &sdkk, &sdkkq}) c->resize(16, 4, 2, 2);
        fill_random({&h1.v, &h2.v, &t1.v, &t2.v, &skk.v, &skkq.v, &sdkk.v, &sdkkq.v}, rng);
        if (sc.zone_centre) {
            skkq = skk;
            sdkkq = sdkk;
        }
        potpar::OneCentreLayout layout;
        layout.norbs = sc.norbs;
        layout.nspin = sc.nspin;
        layout.nkap = 2;
        layout.nb = {4, 1};
        layout.nt = {9, 4};
        potpar::OneCentreRecords nmt(engine::testing::unique_temp_path("d2site_sum").string(), layout);
        for (int b = 0; b < sc.norbs; ++b)
            for (int sp = 0; sp < sc.nspin; ++sp)
                for (int a = 0; a < 2; ++a)
                    for (int k1 = 0; k1 < 2; ++k1)
                        for (int k2 = 0; k2 < 2; ++k2)
                            nmt.put(b, sp, a, k1, k2, random_blocks(layout.nb[uz(a)], layout.nt[uz(a)], rng));
        const std::vector<std::array<cplx, 4>> ov = random_overlaps(64, rng);
        const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
        const SecondGradientTable tab = make_second_gradient_table(2, gaunt);
        SecondOrderInput in = site_input(s, tables, tab, nmt, nbands, {cplx(-0.3, 0.0), cplx(-0.8, 0.1)}, {2.2, 1.8}, 6.1);
        in.one_centre = [&](int k1, int k2, int l, int sort, int spin) {
            return ov[uz((k1 - 1) + 2 * ((k2 - 1) + 2 * (l + 3 * ((sort - 1) + 2 * (spin - 1)))))];
        };
        SecondOrderTerms out;
        out.resize(2, states);
        PHN_D2SITE(in, out);
        double scale = 0.0, worst = 0.0;
        for (const auto* v : {&out.ocp1, &out.nmt1, &out.ocp2, &out.nmt2})
            for (int n = 1; n <= states; ++n)
                for (int a2 = 1; a2 <= 2; ++a2)
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int nu = -1; nu <= 1; ++nu) {
                            const cplx x = (*v)[out.index(mu, 1, nu, a2, n, 1)], y = (*v)[out.index(mu, 2, nu, a2, n, 1)];
                            scale = std::max({scale, std::abs(x), std::abs(y)});
                            worst = std::max(worst, std::abs(x + y));
                        }
        EXPECT_GT(scale, 1.0);
        if (sc.zone_centre) {
            EXPECT_LT(worst, 1e-12 * scale);
        } else {
            EXPECT_GT(worst, 1e-2 * scale);
        }
    }
}

// Where the terms land: with parameters on atom 1 only and constants only
// for the heads of atom 2 expanded about atom 1, the one pair (1, 2) feeds
// all four blocks of every array, each from its own expansion (set 2 or 1
// against the constants at k or k + q), the bra side taken at -mu, -nu and
// conjugated, the diagonal blocks with the opposite sign.
TEST(SecondOrderSites, PairTermsFillTheirBlocks) {
    responsesums::SphereShape s;
    s.natom = 2;
    s.atom_sort = {1, 2};
    s.lmaxb = {1, 1};
    s.lmaxt = {2, 2};
    s.set_all_heads();
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    constexpr int states = 1;
    const cplx e(-0.35, 0.0);
    constexpr double rs = 2.2, alat = 6.1;
    fixtures::SiteTables tables;
    auto& [h1, h2, t1, t2, skk, skkq, sdkk, sdkkq] = tables;
    for (auto* c : {&h1, &h2}) c->resize(4, 2, 1, 1, states);
    for (auto* c : {&t1, &t2}) c->resize(9, 2, 1, 1, states);
    for (auto* c : {&skk, &skkq, &sdkk, &sdkkq}) c->resize(16, 4, 2, 1);
    fill_random({&h1.v, &h2.v, &t1.v, &t2.v}, rng);
    for (auto* c : {&skk, &skkq, &sdkk, &sdkkq})
        for (int L = 1; L <= 16; ++L)
            for (int Lp = 1; Lp <= 4; ++Lp) (*c)(L, 1, Lp, 2, 1) = {u(rng), u(rng)};
    potpar::OneCentreLayout layout;
    layout.nb = {4, 4};
    layout.nt = {9, 9};
    potpar::OneCentreRecords nmt(engine::testing::unique_temp_path("d2site_pair").string(), layout);
    potpar::OneCentreBlocks blk = random_blocks(4, 9, rng);
    potpar::OneCentreBlocks none;
    none.resize(4, 9);
    nmt.put(0, 0, 0, 0, 0, blk);
    nmt.put(0, 0, 1, 0, 0, none);
    const std::vector<std::array<cplx, 4>> ov = random_overlaps(3, rng);
    const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
    const SecondGradientTable tab = make_second_gradient_table(2, gaunt);
    SecondOrderInput in = site_input(s, tables, tab, nmt, 1, {e}, {rs, 1.7}, alat);
    in.one_centre = [&](int, int, int l, int sort, int) { return sort == 1 ? ov[uz(l)] : std::array<cplx, 4>{}; };
    SecondOrderTerms out;
    out.resize(2, states);
    PHN_D2SITE(in, out);

    // Projections on atom 1 (P1, P2 from set 2, P3, P4 from set 1; Q likewise).
    std::array<std::vector<cplx>, 5> P, Q;
    for (int i = 1; i <= 4; ++i) P[uz(i)].assign(9, 0.0), Q[uz(i)].assign(9, 0.0);
    for (int set = 0; set < 2; ++set) {
        const auto& H = set == 0 ? h2 : h1;
        const auto& C = set == 0 ? t2 : t1;
        for (int L = 1; L <= 9; ++L) {
            const int l = responsesums::harmonic_l(L);
            // The heads to lmaxb, the tails to lmaxt (l = 2 too).
            for (int Lp = 1; Lp <= 4; ++Lp) {
                P[uz(1 + 2 * set)][uz(L - 1)] += blk.JH(L - 1, Lp - 1) * H(Lp, 1, 1, 1, 1);
                P[uz(2 + 2 * set)][uz(L - 1)] += std::conj(H(Lp, 1, 1, 1, 1)) * blk.HJ(Lp - 1, L - 1);
            }
            for (int Lp = 1; Lp <= 9; ++Lp) {
                P[uz(1 + 2 * set)][uz(L - 1)] -= blk.JJ(L - 1, Lp - 1) * C(Lp, 1, 1, 1, 1);
                P[uz(2 + 2 * set)][uz(L - 1)] -= std::conj(C(Lp, 1, 1, 1, 1)) * blk.JJ(Lp - 1, L - 1);
            }
            Q[uz(1 + 2 * set)][uz(L - 1)] = -ov[uz(l)][3] * C(L, 1, 1, 1, 1);
            Q[uz(2 + 2 * set)][uz(L - 1)] = -std::conj(C(L, 1, 1, 1, 1)) * ov[uz(l)][3];
            if (l > 1) continue;
            Q[uz(1 + 2 * set)][uz(L - 1)] += ov[uz(l)][1] * H(L, 1, 1, 1, 1);
            Q[uz(2 + 2 * set)][uz(L - 1)] += std::conj(H(L, 1, 1, 1, 1)) * ov[uz(l)][2];
        }
    }
    // The four expansions of atom 2's heads about atom 1 and their second gradients.
    std::array<std::vector<cplx>, 5> ggt, ggd;
    const std::array<const responsesums::CoefficientTable*, 5> set{nullptr, &h2, &h1, &h2, &h1};
    const std::array<const StructureConstants*, 5> sk{nullptr, &skk, &skk, &skkq, &skkq}, sd{nullptr, &sdkk, &sdkk, &sdkkq, &sdkkq};
    for (std::size_t i = 1; i <= 4; ++i) {
        // The energy derivatives to lmaxb + 2, all rows the constants hold.
        std::vector<cplx> txp(16), txd(16);
        for (int L = 1; L <= 16; ++L)
            for (int Lp = 1; Lp <= 4; ++Lp) {
                txp[uz(L - 1)] += (*set[i])(Lp, 2, 1, 1, 1) * (*sk[i])(L, 1, Lp, 2, 1);
                txd[uz(L - 1)] += (*set[i])(Lp, 2, 1, 1, 1) * (*sd[i])(L, 1, Lp, 2, 1);
            }
        second_gradients(tab, 2, 1, e, rs, alat, true, txp, txd, ggt[i], ggd[i]);
    }
    // (array, row atom, column atom, expansion, bra side, sign, projection, head term)
    struct Block {
        std::vector<cplx>* a;
        int o, p, g;
        bool bra;
        double sign;
        int proj;
        bool nmt;
    };
    const std::vector<Block> blocks{
        {&out.nmt2, 1, 2, 3, true, 1, 1, true},   {&out.ocp2, 1, 2, 3, true, 1, 1, false},
        {&out.nmt2, 2, 1, 3, false, 1, 2, true},  {&out.ocp2, 2, 1, 3, false, 1, 2, false},
        {&out.nmt1, 2, 1, 2, true, 1, 3, true},   {&out.ocp1, 2, 1, 2, true, 1, 3, false},
        {&out.nmt1, 1, 2, 2, false, 1, 4, true},  {&out.ocp1, 1, 2, 2, false, 1, 4, false},
        {&out.nmt2, 2, 2, 1, true, -1, 1, true},  {&out.ocp2, 2, 2, 1, true, -1, 1, false},
        {&out.nmt2, 1, 1, 1, false, -1, 2, true}, {&out.ocp2, 1, 1, 1, false, -1, 2, false},
        {&out.nmt1, 1, 1, 4, true, -1, 3, true},  {&out.ocp1, 1, 1, 4, true, -1, 3, false},
        {&out.nmt1, 2, 2, 4, false, -1, 4, true}, {&out.ocp1, 2, 2, 4, false, -1, 4, false}};
    double scale = 0.0;
    for (const Block& b : blocks)
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu) {
                const double sigma = (mu + nu) % 2 == 0 ? 1.0 : -1.0;
                const std::size_t at = uz(b.bra ? 9 * ((1 - mu) + 3 * (1 - nu)) : 9 * ((mu + 1) + 3 * (nu + 1)));
                const std::size_t atd = uz(4 * ((1 - mu) + 3 * (1 - nu)));
                cplx want = 0.0;
                for (int L = 1; L <= 9; ++L) {
                    const cplx g = b.bra ? sigma * std::conj(ggt[uz(b.g)][at + uz(L - 1)]) : ggt[uz(b.g)][at + uz(L - 1)];
                    want += b.sign * g * (b.nmt ? P : Q)[uz(b.proj)][uz(L - 1)];
                    // The energy-derivative terms: bra side only, with the heads of atom 1.
                    if (b.bra && L <= 4) {
                        const cplx head = (b.proj == 1 ? h2 : h1)(L, 1, 1, 1, 1);
                        want += b.sign * sigma * (b.nmt ? e : cplx(1.0)) * std::conj(ggd[uz(b.g)][atd + uz(L - 1)]) * head;
                    }
                }
                scale = std::max(scale, std::abs(want));
                EXPECT_NEAR(std::abs((*b.a)[out.index(mu, b.o, nu, b.p, 1, 1)] - want), 0.0, 1e-11)
                    << "block " << (&b - blocks.data()) << " mu " << mu << " nu " << nu;
            }
    EXPECT_GT(scale, 0.1);
}

// Every spin block of the one-centre parameters, written out for one atom
// and one tail energy.  Block (isb, is) pairs the bra spin s2 = is with the
// ket spin s1 (s1 = s2 in the first block, the other spin in the
// spin-flip block of spinor states): the projections P (through JJ and JH)
// take the ket coefficients at s1, the conjugated projections Q' (through
// JJ^H and HJ^H) the bra coefficients at s2.  The bra-side expansions (at
// -mu, -nu, conjugated) are those of the coefficients at s2 and meet P;
// the ket-side ones (at mu, nu) those at s1 and meet Q'.  The one-centre
// overlaps and the heads' energy derivatives enter the blocks of one spin
// alone.  A state of one-spin bands takes its own spin's blocks; a spinor
// state all of them.
TEST(SecondOrderSites, EachSpinBlockPairsTheExpansionsOfItsTwoSpins) {
    struct SpinCase {
        int nspin, norbs;
        cplx e;
    };
    for (const SpinCase sc : {SpinCase{1, 1, cplx(-0.3, 0.2)}, SpinCase{2, 1, cplx(-0.3, 0.0)},
                              SpinCase{2, 2, cplx(-0.3, 0.0)}, SpinCase{2, 2, cplx(-0.3, 0.2)}}) {
        SCOPED_TRACE(testing::Message() << "nspin " << sc.nspin << " norbs " << sc.norbs << " e " << sc.e);
        const int nspin = sc.nspin;
        responsesums::SphereShape s;
        s.natom = 1;
        s.nspin = nspin;
        s.norbs = sc.norbs;
        s.atom_sort = {1};
        s.lmaxb = {1};
        s.lmaxt = {2};
        s.set_all_heads();
        std::mt19937 rng(31);
        const int nblast = 2, states = 3 * nspin;
        constexpr int nb = 4, nt = 9, np = 16;
        constexpr double rs = 2.2, alat = 6.1;
        fixtures::SiteTables tables;
        auto& [h1, h2, t1, t2, skk, skkq, sdkk, sdkkq] = tables;
        for (auto* c : {&h1, &h2}) c->resize(nb, 1, 1, nspin, states);
        for (auto* c : {&t1, &t2}) c->resize(nt, 1, 1, nspin, states);
        for (auto* c : {&skk, &skkq, &sdkk, &sdkkq}) c->resize(np, nb, 1, 1);
        fill_random({&h1.v, &h2.v, &t1.v, &t2.v, &skk.v, &skkq.v, &sdkk.v, &sdkkq.v}, rng);
        potpar::OneCentreLayout layout;
        layout.norbs = sc.norbs;
        layout.nspin = nspin;
        layout.nb = {nb};
        layout.nt = {nt};
        potpar::OneCentreRecords nmt(engine::testing::unique_temp_path("d2site_spins").string(), layout);
        std::vector<potpar::OneCentreBlocks> blocks(uz(sc.norbs * nspin));
        for (int b = 0; b < sc.norbs; ++b)
            for (int sp = 0; sp < nspin; ++sp) {
                potpar::OneCentreBlocks& blk = blocks[uz(b + sc.norbs * sp)];
                blk = random_blocks(nb, nt, rng);
                nmt.put(b, sp, 0, 0, 0, blk);
            }
        const std::vector<std::array<cplx, 4>> ov = random_overlaps(uz(3 * nspin), rng);
        const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(4);
        const SecondGradientTable tab = make_second_gradient_table(2, gaunt);
        SecondOrderInput in = site_input(s, tables, tab, nmt, nblast, {sc.e}, {rs}, alat);
        in.one_centre = [&ov](int, int, int l, int, int spin) { return ov[uz(l + 3 * (spin - 1))]; };
        SecondOrderTerms out;
        out.resize(1, states);
        PHN_D2SITE(in, out);

        // The written-out sums, block by block, into want (c = 1 only).
        SecondOrderTerms want;
        want.resize(1, states);
        const std::array<const responsesums::CoefficientTable*, 2> head{&h1, &h2}, tail{&t1, &t2};
        const std::array<const StructureConstants*, 4> sk{&skk, &skk, &skkq, &skkq}, sd{&sdkk, &sdkk, &sdkkq, &sdkkq};
        for (int isb = 1; isb <= sc.norbs; ++isb)
            for (int is = 1; is <= nspin; ++is) {
                const int s2 = is, s1 = isb == 1 ? is : nspin + 1 - is;
                potpar::OneCentreBlocks& blk = blocks[uz((isb - 1) + sc.norbs * (is - 1))];
                const bool ereal = sc.e.imag() == 0.0 && s1 == s2;
                for (int n = 1; n <= nblast * nspin; ++n) {
                    const int sp = (n - 1) % nspin + 1;
                    if (sc.norbs == 1 && sp != s1) continue;
                    // P, Q' and the one-centre projections of sets 1 and 2 (index 0, 1).
                    std::array<std::vector<cplx>, 2> P, Qc, O, Oc;
                    for (int set = 0; set < 2; ++set) {
                        const auto& H = *head[uz(set)];
                        const auto& C = *tail[uz(set)];
                        P[uz(set)].assign(nt, cplx());
                        Qc[uz(set)].assign(nt, cplx());
                        O[uz(set)].assign(nt, cplx());
                        Oc[uz(set)].assign(nt, cplx());
                        for (int r = 0; r < nt; ++r) {
                            cplx p = 0.0, q = 0.0;
                            for (int c = 0; c < nt; ++c) {
                                p -= blk.JJ(r, c) * C(c + 1, 1, 1, s1, n);
                                q -= std::conj(blk.JJ(c, r)) * C(c + 1, 1, 1, s2, n);
                            }
                            for (int c = 0; c < nb; ++c) {
                                p += blk.JH(r, c) * H(c + 1, 1, 1, s1, n);
                                q += std::conj(blk.HJ(c, r)) * H(c + 1, 1, 1, s2, n);
                            }
                            P[uz(set)][uz(r)] = p;
                            Qc[uz(set)][uz(r)] = std::conj(q);
                            if (s1 != s2) continue;
                            const int l = responsesums::harmonic_l(r + 1);
                            const std::array<cplx, 4>& o = ov[uz(l + 3 * (s1 - 1))];
                            O[uz(set)][uz(r)] = -o[3] * C(r + 1, 1, 1, s1, n) + (r < nb ? o[1] * H(r + 1, 1, 1, s1, n) : cplx());
                            Oc[uz(set)][uz(r)] =
                                -std::conj(C(r + 1, 1, 1, s2, n)) * o[3] + (r < nb ? std::conj(H(r + 1, 1, 1, s2, n)) * o[2] : cplx());
                        }
                    }
                    // The four expansions (set 2, k), (set 1, k), (set 2, k + q), (set 1, k + q)
                    // of the heads at the bra spin s2 and at the ket spin s1.
                    std::array<std::vector<cplx>, 4> gbra, gket, gd;
                    for (std::size_t i = 0; i < 4; ++i) {
                        const auto& H = *head[i % 2 == 0 ? 1 : 0];
                        for (int xs : {s2, s1}) {
                            std::vector<cplx> txp(np), txd(np), g, d;
                            for (int L = 1; L <= np; ++L)
                                for (int Lp = 1; Lp <= nb; ++Lp) {
                                    txp[uz(L - 1)] += H(Lp, 1, 1, xs, n) * (*sk[i])(L, 1, Lp, 1, 1);
                                    txd[uz(L - 1)] += H(Lp, 1, 1, xs, n) * (*sd[i])(L, 1, Lp, 1, 1);
                                }
                            second_gradients(tab, 2, 1, sc.e, rs, alat, ereal, txp, txd, g, d);
                            if (xs == s1) gket[i] = g;
                            if (xs != s2) continue;
                            gbra[i] = g;
                            gd[i] = d;
                        }
                    }
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int nu = -1; nu <= 1; ++nu) {
                            const double sigma = (mu + nu) % 2 == 0 ? 1.0 : -1.0;
                            const std::size_t om = uz(nt * ((1 - mu) + 3 * (1 - nu))), op = uz(nt * ((mu + 1) + 3 * (nu + 1)));
                            const std::size_t dm = uz(nb * ((1 - mu) + 3 * (1 - nu)));
                            // term(i) of the non-muffin-tin (nmt) or the one-centre
                            // arrays: the bra expansion against the set's P (or O),
                            // the ket one against its Q' (or O').
                            auto term = [&](std::size_t i, bool nmt) {
                                const std::size_t set = i % 2 == 0 ? 1 : 0;
                                const auto& Pm = nmt ? P[set] : O[set];
                                const auto& Pp = nmt ? Qc[set] : Oc[set];
                                cplx v = 0.0;
                                for (int L = 0; L < nt; ++L)
                                    v += sigma * std::conj(gbra[i][om + uz(L)]) * Pm[uz(L)] + gket[i][op + uz(L)] * Pp[uz(L)];
                                if (ereal)
                                    for (int L = 0; L < nb; ++L)
                                        v += sigma * (nmt ? sc.e : cplx(1.0)) * std::conj(gd[i][dm + uz(L)]) *
                                             (*head[set])(L + 1, 1, 1, s1, n);
                                return v;
                            };
                            const auto at = want.index(mu, 1, nu, 1, n, 1);
                            want.nmt2[at] += term(2, true) - term(0, true);
                            want.ocp2[at] += term(2, false) - term(0, false);
                            want.nmt1[at] += term(1, true) - term(3, true);
                            want.ocp1[at] += term(1, false) - term(3, false);
                        }
                }
            }
        double scale = 0.0, worst = 0.0;
        for (const auto& [got, ref] : {std::pair{&out.nmt1, &want.nmt1}, std::pair{&out.nmt2, &want.nmt2},
                                       std::pair{&out.ocp1, &want.ocp1}, std::pair{&out.ocp2, &want.ocp2}})
            for (std::size_t k = 0; k < ref->size(); ++k) {
                scale = std::max(scale, std::abs((*ref)[k]));
                worst = std::max(worst, std::abs((*got)[k] - (*ref)[k]));
            }
        EXPECT_GT(scale, 1.0);
        EXPECT_LT(worst, 1e-12 * scale);
    }
}

}  // namespace
}  // namespace phonons
