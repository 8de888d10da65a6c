// The k-sums of the chi step on the chain e(k) = -2 t cos k (the fixture of
// the chi(q) task): with one orbital the channel sum is the chain's bare
// susceptibility, whose closed form
//   chi(q) = ln|tan((q/2 + kF)/2) / tan((q/2 - kF)/2)| / (4 pi t sin(q/2))
// per spin is checked against a 2e6-point numpy sum in
// chiq/tests/reference/chain_chi.py.  Orbital structure: bands whose
// orbital character is u at k and v at k + q for every k give
// chi0(m1 m2, m3 m4) = chi conj(u_m1) v_m2 u_m4 conj(v_m3), and the summed
// density response sum_m,m' chi0(mm, m'm') = chi |<v|u>|^2.

#include "chain_bands.h"

#include "susceptibility/chi_sums.h"

#include "chiq/chi_ovrpar.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/wgtfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace susceptibility {
namespace {

namespace fs = std::filesystem;
using chiq::testing::ChainBands;

struct Shell {
    int l = 0;
    std::vector<cplx> u{1.0}, v{1.0};  // orbital character at k and at k + q
};

class ChainSums : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("chi_sums");
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / (std::string(record_routine(k)) + "_" + std::to_string(iq));
    }};
    ChiChannels channels;
    ChiArrays arrays;
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The sums of one q and frequency index j of a mesh 0..nomg; with
    // `flags` the exchange sums run too, with jeyband = 1 throughout.
    void run(ChainBands& b, double w, const Shell& sh, int j = 0, int nomg = 0, ChiFlags flags = {1, 0, 0, 0, 0},
             int norbs = 1) {
        b.build();
        b.settings.scratch = dir / "wgt";
        const fs::path path = lrt_chi::CHITET(b.q, w, b.meshes, b.bands, b.settings);
        CorrelatedShells cs;
        cs.nspin = b.nspin;
        cs.lmaxb = {sh.l};
        cs.corrat = {true};
        cs.corrl = {std::vector<bool>(std::size_t(sh.l + 1), false)};
        cs.corrl[0][std::size_t(sh.l)] = true;
        channels = ChiChannels(cs);
        ChiDims d;
        d.nspin = b.nspin;
        d.norbs = norbs;
        d.lmxb = d.lmxt = sh.l;
        d.nchi = channels.nchi();
        d.ncsite = 1;
        d.nbas = d.nbw = 1;
        d.nomgchi = nomg;
        arrays.CHI_ALLOCATE('A', d, flags, nullptr);
        for (int s = 1; s <= b.nspin; ++s)
            for (int B = 1; B <= d.nall(); ++B)
                for (int m = -sh.l; m <= sh.l; ++m) {
                    arrays.vecb1[arrays.vecb_at(lm_index(sh.l, m), 1, 1, s, B)] = sh.u[std::size_t(m + sh.l)];
                    arrays.vecb2[arrays.vecb_at(lm_index(sh.l, m), 1, 1, s, B)] = sh.v[std::size_t(m + sh.l)];
                }
        std::fill(arrays.jeyband.begin(), arrays.jeyband.end(), cplx{1.0});
        ChiBasis basis;
        basis.sort = {1};
        basis.lmxb = sh.l;
        basis.flags.assign(std::size_t(sh.l + 1), true);
        CHI_SAVCHI(1, j, arrays, files);
        const lrt_chi::WgtFileReader wgt(path);
        IntchiInput in;
        in.wgt = &wgt;
        in.nk = b.nd;
        in.enekpt = b.energies;
        in.omega = w;
        in.broad = b.settings.broad;
        for (int k = 1; k <= b.nd; ++k) {
            CHI_LBLKSUM(arrays, channels, basis, 1);
            CHI_INTCHI(arrays, channels, k, b.meshes.kq_index[std::size_t(k - 1)], 1, j, in);
        }
    }
};

double closed_form(const ChainBands& b) {
    const double q = 2.0 * std::numbers::pi * b.s / 30.0;
    return std::log(std::abs(std::tan((q / 2 + b.kf) / 2) / std::tan((q / 2 - b.kf) / 2))) /
           (4.0 * std::numbers::pi * b.t * std::sin(q / 2));
}

// One s orbital, one spin channel (the weights carry both spins): the
// static chi0 is -2 chi, the sign of the weights, at q across the log peak.
TEST_F(ChainSums, StaticSumIsTheClosedForm) {
    for (int s : {3, 6, 10, 12}) {
        ChainBands b;
        b.s = s;
        run(b, 0.0, Shell{});
        const double chi = closed_form(b);
        EXPECT_NEAR(arrays.chi0(1, 1).real(), -2.0 * chi, 1e-4 * chi) << "s = " << s;
        EXPECT_NEAR(arrays.chi0(1, 1).imag(), 0.0, 1e-12) << "s = " << s;
    }
}

// A p shell whose bands have the complex character u at k and v at k + q:
// every element of chi0 is the scalar sum times the orbital factors, and
// the summed density response is chi |<v|u>|^2.  Dropping a conjugation or
// mixing up the transposed channel breaks the full-matrix comparison.
TEST_F(ChainSums, OrbitalCharacterFactorsTheChannels) {
    ChainBands b;
    b.nd = b.nw = 600;
    b.s = 6;
    run(b, 0.0, Shell{});
    const cplx scalar = arrays.chi0(1, 1);
    Shell p;
    p.l = 1;
    p.u = {cplx(0.6, 0.0), cplx(0.0, 0.48), cplx(0.36, -0.52)};
    p.v = {cplx(0.0, -0.8), cplx(0.36, 0.0), cplx(0.3, 0.3698648)};
    run(b, 0.0, p);
    ASSERT_EQ(channels.nchi(), 9);
    cplx density{}, overlap{};
    for (int m = -1; m <= 1; ++m) overlap += std::conj(p.v[std::size_t(m + 1)]) * p.u[std::size_t(m + 1)];
    auto u = [&](int m) { return p.u[std::size_t(m + 1)]; };
    auto v = [&](int m) { return p.v[std::size_t(m + 1)]; };
    for (int c = 1; c <= 9; ++c)
        for (int cp = 1; cp <= 9; ++cp) {
            const Channel& x = channels.channel(c);
            const Channel& y = channels.channel(cp);
            const cplx want = scalar * std::conj(u(x.m1)) * v(x.m2) * u(y.m2) * std::conj(v(y.m1));
            EXPECT_NEAR(std::abs(arrays.chi0(c, cp) - want), 0.0, 1e-12 * std::abs(scalar)) << c << " " << cp;
            if (x.m1 == x.m2 && y.m1 == y.m2) density += arrays.chi0(c, cp);
        }
    EXPECT_NEAR(std::abs(density - scalar * std::norm(overlap)), 0.0, 1e-12 * std::abs(scalar));
}

// Two spins without spin-orbit coupling: a band pair of spins (s, s')
// feeds only the channel pairs (s s', s' s), so chi0 of the channels
// (s1 s2, s3 s4) is chi where s3 = s2 and s4 = s1 (longitudinal and
// transverse alike, the bands being degenerate) and zero elsewhere.
TEST_F(ChainSums, SpinChannelsWithoutSpinOrbitCoupling) {
    ChainBands b;
    b.nd = b.nw = 600;
    b.s = 6;
    b.nspin = 2;
    run(b, 0.0, Shell{});
    ASSERT_EQ(channels.nchi(), 4);
    const double chi = closed_form(b);
    for (int c = 1; c <= 4; ++c)
        for (int cp = 1; cp <= 4; ++cp) {
            const Channel& x = channels.channel(c);
            const Channel& y = channels.channel(cp);
            const bool fed = y.s1 == x.s2 && y.s2 == x.s1;
            EXPECT_NEAR(arrays.chi0(c, cp).real(), fed ? -chi : 0.0, 1e-4 * chi)
                << x.s1 << x.s2 << " " << y.s1 << y.s2;
        }
}

// Inside the particle-hole continuum the imaginary part enters through
// g1 for w >= 0 and through g2 for w < 0; without magnetism it is odd in
// w, and it is -pi times the resonance weights the chi(q) task sums
// (against their closed form in chiq/tests/hiq_chain_test.cpp).
TEST_F(ChainSums, ImaginaryPartIsOddInW) {
    for (const auto& [s, w] : {std::pair{3, 0.25}, std::pair{12, 0.17}}) {
        ChainBands b;
        b.nd = b.nw = 600;
        b.s = s;
        const double pi = std::numbers::pi;
        const double q = 2.0 * pi * s / 30.0, A = 4.0 * b.t * std::sin(q / 2.0);
        auto occupied = [&b, pi](double k) { return std::abs(std::remainder(k, 2.0 * pi)) < b.kf; };
        double resonance = 0.0;
        for (double x : {std::asin(w / A), pi - std::asin(w / A)}) {
            const double k = x - q / 2.0;
            const double df = (occupied(k) ? 1.0 : 0.0) - (occupied(k + q) ? 1.0 : 0.0);
            resonance += df / std::abs(A * std::cos(x)) / (2.0 * pi);
        }
        run(b, w, Shell{}, 1, 1);
        const double up = arrays.chi0(1, 1).imag();
        run(b, -w, Shell{}, 1, 1);
        const double down = arrays.chi0(1, 1).imag();
        EXPECT_NEAR(up, -2.0 * pi * resonance, 2e-3 * std::abs(2.0 * pi * resonance)) << "s = " << s;
        EXPECT_NEAR(down, -up, 2e-3 * std::abs(up)) << "s = " << s;
    }
}

// The exchange sums with a unit magnetic vertex: every element is
// (-1)^mu times the real part of the scalar sum, and each frequency keeps
// its own sums: clearing frequency 1 leaves frequency 0 as it was.
TEST_F(ChainSums, ExchangeSumsPerFrequency) {
    ChainBands b;
    b.nd = b.nw = 600;
    b.s = 6;
    run(b, 0.0, Shell{}, 0, 1, ChiFlags{1, 0, 0, 0, 1});
    const double re0 = arrays.chi0(1, 1).real();
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int i = 1; i <= 3; ++i)
                for (int ip = 1; ip <= 3; ++ip)
                    EXPECT_NEAR(arrays.jey(mu, 1, nu, 1, i, ip, 0).real(), (mu == 0 ? re0 : -re0), 1e-12 * std::abs(re0))
                        << mu << nu << i << ip;
    // Frequency 1 of the same mesh, computed into the same arrays.
    const std::vector<cplx> kept(arrays.jeyq.begin(), arrays.jeyq.begin() + std::ptrdiff_t(arrays.jey_slice()));
    ChainBands c;
    c.nd = c.nw = 600;
    c.s = 12;
    run(c, 0.1, Shell{}, 1, 1, ChiFlags{1, 0, 0, 0, 1});
    const double re1 = arrays.chi0(1, 1).real();
    EXPECT_GT(std::abs(re1 - re0), 0.1);
    EXPECT_NEAR(arrays.jey(0, 1, 0, 1, 2, 3, 1).real(), re1, 1e-12 * std::abs(re1));
    const std::vector<cplx> now(arrays.jeyq.begin(), arrays.jeyq.begin() + std::ptrdiff_t(arrays.jey_slice()));
    EXPECT_EQ(now, kept);
}

// CHI_SAVCHI stores the cleared matrices as the frequency's records.
TEST_F(ChainSums, ClearedSumsAreStoredAsTheRecord) {
    ChiDims d;
    d.nchi = 2;
    d.nomgchi = 2;
    ChiArrays a;
    a.CHI_ALLOCATE('A', d, ChiFlags{1, 1, 0, 0, 1}, nullptr);
    std::fill(a.chi0q.begin(), a.chi0q.end(), cplx{3.0, 1.0});
    std::fill(a.spflq.begin(), a.spflq.end(), cplx{2.0, 1.0});
    std::fill(a.jeyq.begin(), a.jeyq.end(), cplx{1.0, 1.0});
    CHI_SAVCHI(4, 2, a, files);
    for (auto* v : {&a.chi0q, &a.spflq}) std::fill(v->begin(), v->end(), cplx{7.0});
    files.CHI_CHIFILES(4, 2, 'R', a);
    files.CHI_SPFFILES(4, 2, 'R', a);
    for (auto* v : {&a.chi0q, &a.spflq})
        for (const cplx x : *v) EXPECT_EQ(x, cplx{});
    for (int j = 0; j <= 2; ++j)
        EXPECT_EQ(a.jey(1, 1, -1, 1, 3, 1, j), j == 2 ? cplx{} : cplx(1.0, 1.0)) << "frequency " << j;
}

// The vertex of one band pair: without spin-orbit coupling only channels of
// the pair's own spins carry it (u_m2 conj(v_m1)), with it every spin pair
// does; the LMTO form takes the head and tail terms with their overlap
// parameters and basis flags, and the imp method leaves it zero.
TEST(ChiLblksum, SpinsOverlapsAndMethods) {
    CorrelatedShells cs;
    cs.nspin = 2;
    cs.lmaxb = {1};
    cs.corrat = {true};
    cs.corrl = {{false, true}};
    const ChiChannels ch(cs);
    const cplx u[] = {{0.5, 0.1}, {0.2, -0.3}, {-0.4, 0.6}};
    const cplx v[] = {{0.1, 0.7}, {-0.2, 0.2}, {0.3, 0.5}};
    const cplx y = {0.25, -0.5}, yp = {-0.125, 0.75};  // tail coefficients
    const cplx o1{1.5, 0.25}, o2{0.5, -0.75}, o3{-0.25, 0.5}, ot{2.0, 1.0};
    struct Case {
        ChiMethod method;
        int norbs;
        bool flag;
    };
    for (const Case k : {Case{ChiMethod::ftb, 1, true}, Case{ChiMethod::ftb, 2, true}, Case{ChiMethod::asa, 1, true},
                         Case{ChiMethod::asa, 1, false}, Case{ChiMethod::imp, 1, true}}) {
        ChiDims d;
        d.nspin = 2;
        d.norbs = k.norbs;
        d.lmxb = d.lmxt = 1;
        d.nchi = ch.nchi();
        d.ncsite = 1;
        d.nbas = d.nbw = 1;
        d.method = k.method;
        ChiArrays a;
        a.CHI_ALLOCATE('A', d, ChiFlags{1, 0, 0, 0, 0}, nullptr);
        std::fill(a.chiband.begin(), a.chiband.end(), cplx{9.0});
        for (int s = 1; s <= 2; ++s)
            for (int B = 1; B <= 2; ++B)
                for (int m = -1; m <= 1; ++m) {
                    a.vecb1[a.vecb_at(lm_index(1, m), 1, 1, s, B)] = u[m + 1];
                    a.vecb2[a.vecb_at(lm_index(1, m), 1, 1, s, B)] = v[m + 1];
                    if (lmto_method(k.method)) {
                        a.vect1[a.vect_at(lm_index(1, m), 1, 1, s, B)] = yp;
                        a.vect2[a.vect_at(lm_index(1, m), 1, 1, s, B)] = y;
                    }
                }
        if (lmto_method(k.method)) {
            std::fill(a.ovrb1.begin(), a.ovrb1.end(), o1);
            std::fill(a.ovrb2.begin(), a.ovrb2.end(), o2);
            std::fill(a.ovrb3.begin(), a.ovrb3.end(), o3);
            std::fill(a.ovrt.begin(), a.ovrt.end(), ot);
        }
        ChiBasis basis;
        basis.sort = {1};
        basis.lmxb = 1;
        basis.flags = {true, k.flag};
        CHI_LBLKSUM(a, ch, basis, 1);
        for (int c = 1; c <= ch.nchi(); ++c)
            for (int p = 1; p <= 2; ++p)
                for (int pp = 1; pp <= 2; ++pp) {
                    const Channel& x = ch.channel(c);
                    const cplx xs = v[x.m1 + 1], xps = u[x.m2 + 1];
                    cplx want = xps * std::conj(xs);
                    if (lmto_method(k.method))
                        want = k.flag ? xps * o1 * std::conj(xs) - yp * o3 * std::conj(xs) - xps * o2 * std::conj(y) +
                                            yp * ot * std::conj(y)
                                      : yp * ot * std::conj(y);
                    const bool spins = k.norbs == 2 || (x.s1 == p && x.s2 == pp);
                    if (!spins || k.method == ChiMethod::imp) want = 0.0;
                    EXPECT_NEAR(std::abs(a.chib(c, p, pp) - want), 0.0, 1e-14)
                        << "case " << int(k.method) << k.norbs << k.flag << " c " << c << " p " << p << pp;
                }
    }
}

// Kramers-Kronig: Im chi0 is odd in w, so
//   Re chi0(w0) = (2/pi) P int_0^inf w Im chi0(w) / (w^2 - w0^2) dw,
// here the engine's own Im part against its Re part, below and inside the
// particle-hole continuum.  At q = 2 pi 3/30 the continuum runs from
// A sin(kF - q/2) to A sin(kF + q/2), A = 4 t sin(q/2), with a finite
// step at each end and a smooth Im part between.  The integral is the
// midpoint rule on 48 cells between the edges, its h^2 error taken out
// with the 16-cell rule on every third point (Richardson); w0 inside lies
// on a cell boundary of both, which makes the midpoint sums principal
// values.  tests/reference/chain_kramers_kronig.py checks the relation
// itself on the closed form with scipy, and these rules on the closed
// form: 48 cells alone are off by 5e-4 (1e-3 inside), the extrapolated sum
// by 7e-5 (1.3e-4 inside).  The engine's parts on 1200 points meet it to
// 9e-4 (4e-4 on 3000 points: the k-mesh rounds the steps at the edges).
TEST_F(ChainSums, KramersKronig) {
    const double pi = std::numbers::pi;
    ChainBands b;
    b.nd = b.nw = 1200;
    b.s = 3;
    const double q = 2.0 * pi * b.s / 30.0, A = 4.0 * b.t * std::sin(q / 2.0);
    const double lo = A * std::sin(b.kf - q / 2.0), hi = A * std::sin(b.kf + q / 2.0);
    const int n = 48;
    const double h = (hi - lo) / n;
    std::vector<double> w(n), im(n);
    for (int i = 0; i < n; ++i) {
        w[std::size_t(i)] = lo + (i + 0.5) * h;
        run(b, w[std::size_t(i)], Shell{}, 1, 1);
        im[std::size_t(i)] = arrays.chi0(1, 1).imag();
    }
    auto from_im = [&](double w0) {
        double fine = 0.0, coarse = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = w[std::size_t(i)], f = x * im[std::size_t(i)] / (x * x - w0 * w0);
            fine += f * h;
            if (i % 3 == 1) coarse += f * 3.0 * h;
        }
        return 2.0 / pi * (9.0 * fine - coarse) / 8.0;
    };
    for (const double w0 : {0.0, 0.1, lo + 24 * h}) {
        run(b, w0, Shell{}, 1, 1);
        const double re = arrays.chi0(1, 1).real();
        EXPECT_NEAR(from_im(w0), re, 2e-3 * std::abs(re)) << "w0 = " << w0;
    }
}

// The overlaps reach the vertices under their kinds: the head-tail overlap
// is the one taken with a head at the partner (x) and a tail at the point
// (y'), the tail-head one the reverse.
TEST(ChiLblksum, OverlapKindsFromTheOverlapParameters) {
    ChiDims d;
    d.nsort = 2;
    d.nspin = 2;
    d.nkap = 2;
    d.lmxb = 1;
    d.lmxt = 2;
    d.nchi = 1;
    d.method = ChiMethod::asa;
    ChiArrays a;
    a.CHI_ALLOCATE('A', d, ChiFlags{}, nullptr);
    chiq::OverlapParameters P;
    P.nkap = 2;
    P.lmax = 2;
    P.nsort = 2;
    P.nspin = 2;
    const std::size_t n = 2 * 3 * 2 * 2 * 2 * 2;
    for (auto* v : {&P.HH, &P.HJ, &P.JH, &P.JJ}) v->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        P.HH[i] = {double(i), 1.0};
        P.HJ[i] = {double(i), 2.0};
        P.JH[i] = {double(i), 3.0};
        P.JJ[i] = {double(i), 4.0};
    }
    take_overlaps(a, P);
    for (int s1 = 1; s1 <= 2; ++s1)
        for (int s2 = 1; s2 <= 2; ++s2)
            for (int t = 1; t <= 2; ++t)
                for (int l = 0; l <= 2; ++l)
                    for (int k1 = 1; k1 <= 2; ++k1)
                        for (int k2 = 1; k2 <= 2; ++k2) {
                            const std::size_t o = P.sort_at(k1, l, k2, t, s1, s2);
                            EXPECT_EQ(a.ovrt[a.ovr_at(2, k1, k2, l, t, s1, s2)], P.JJ[o]);
                            if (l > 1) continue;
                            EXPECT_EQ(a.ovrb1[a.ovr_at(1, k1, k2, l, t, s1, s2)], P.HH[o]);
                            EXPECT_EQ(a.ovrb2[a.ovr_at(1, k1, k2, l, t, s1, s2)], P.JH[o]);
                            EXPECT_EQ(a.ovrb3[a.ovr_at(1, k1, k2, l, t, s1, s2)], P.HJ[o]);
                        }
}

}  // namespace
}  // namespace susceptibility

namespace susceptibility {
namespace {

// CHI_FTBJEY with the spin and orbital moments as vertices: a p shell
// (correlated) and an s shell (flagged in the tight-binding basis but not
// correlated) on one atom, two window bands.  With D = S_z (kind 1) and
// D = L_z (kind 2) the vertex of a band pair is the closed form
// <v|S_z|u> = s/2 sum_m conj(v_m) u_m and <v|L_z|u> = sum_m m conj(v_m) u_m
// of the spin-s components, over both shells for S_z; component +1 of
// kind 2 holds L_+, whose elements sit off the diagonal.
TEST(ChiFtbjey, SpinAndOrbitalMomentsBetweenBands) {
    CorrelatedShells cs;
    cs.nspin = 2;
    cs.lmaxb = {1};
    cs.corrat = {true};
    cs.corrl = {{false, true}};
    const ChiChannels ch(cs);
    // Coefficient of lm (1..4) for spin s and band row B at the point (u)
    // and at the partner (v).
    auto u = [](int L, int s, int B) { return cplx(0.1 * L + 0.05 * s, 0.2 - 0.03 * B * L); };
    auto v = [](int L, int s, int B) { return cplx(-0.07 * B + 0.02 * L, 0.11 * s - 0.01 * L * L); };
    for (int norbs : {1, 2})
        for (bool pflag : {true, false}) {
            ChiDims d;
            d.nspin = 2;
            d.norbs = norbs;
            d.lmxb = d.lmxt = 1;
            d.nlbk = lblock_length(1);
            d.nchi = ch.nchi();
            d.ncsite = 1;
            d.nbas = d.nbw = 2;
            d.method = ChiMethod::ftb;
            ChiArrays a;
            a.CHI_ALLOCATE('A', d, ChiFlags{0, 0, 0, 0, 1}, nullptr);
            std::fill(a.jeyband.begin(), a.jeyband.end(), cplx{9.0});
            std::fill(a.Dmag.begin(), a.Dmag.end(), cplx{});
            for (int s = 1; s <= 2; ++s)
                for (int B = 1; B <= 4; ++B)
                    for (int L = 1; L <= 4; ++L) {
                        a.vecb1[a.vecb_at(L, 1, 1, s, B)] = u(L, s, B);
                        a.vecb2[a.vecb_at(L, 1, 1, s, B)] = v(L, s, B);
                    }
            for (int l = 0; l <= 1; ++l)
                for (int m = -l; m <= l; ++m)
                    for (int s = 1; s <= 2; ++s) {
                        a.dmag(lblock_slot(l, m, m), 1, s, s, 0, 1) = s == 1 ? 0.5 : -0.5;
                        a.dmag(lblock_slot(l, m, m), 1, s, s, 0, 2) = double(m);
                        // L_+ in component +1: <m + 1|L_+|m> = sqrt(l(l + 1) - m(m + 1)).
                        if (m < l) a.dmag(lblock_slot(l, m + 1, m), 1, s, s, 1, 2) = std::sqrt(double(l * (l + 1) - m * (m + 1)));
                    }
            ChiBasis tb;
            tb.sort = {1};
            tb.lmxb = 1;
            tb.flags = {true, pflag};
            CHI_FTBJEY(a, ch, tb, 1);
            for (int sg = 1; sg <= 2; ++sg)
                for (int sgp = 1; sgp <= 2; ++sgp)
                    for (int p = 1; p <= 4; ++p)
                        for (int pp = 1; pp <= 4; ++pp) {
                            // p = (band - 1) * 2 + spin; window from band 1, so B = p.
                            const int s = (p - 1) % 2 + 1, sp = (pp - 1) % 2 + 1;
                            cplx sz = 0.0, lz = 0.0, lplus = 0.0;
                            if (sg == sgp && (norbs == 2 || (sg == s && sgp == sp))) {
                                const double half = sg == 1 ? 0.5 : -0.5;
                                sz = half * std::conj(v(1, sg, p)) * u(1, sg, pp);
                                if (pflag)
                                    for (int m = -1; m <= 1; ++m) {
                                        const int L = lm_index(1, m);
                                        sz += half * std::conj(v(L, sg, p)) * u(L, sg, pp);
                                        lz += double(m) * std::conj(v(L, sg, p)) * u(L, sg, pp);
                                        if (m < 1)
                                            lplus += std::sqrt(double(2 - m * (m + 1))) * std::conj(v(lm_index(1, m + 1), sg, p)) *
                                                     u(L, sg, pp);
                                    }
                            }
                            EXPECT_NEAR(std::abs(a.jeyb(p, pp, sg, sgp, 0, 1, 1) - sz), 0.0, 1e-14)
                                << norbs << pflag << " spins " << sg << sgp << " bands " << p << pp;
                            EXPECT_NEAR(std::abs(a.jeyb(p, pp, sg, sgp, 0, 1, 2) - lz), 0.0, 1e-14);
                            EXPECT_NEAR(std::abs(a.jeyb(p, pp, sg, sgp, 1, 1, 2) - lplus), 0.0, 1e-14);
                            for (int mu : {-1, 1}) EXPECT_EQ(a.jeyb(p, pp, sg, sgp, mu, 1, 3), cplx{});
                        }
        }
}

TEST(ChiFtbjey, NothingWithoutTheExchangeTask) {
    CorrelatedShells cs;
    cs.nspin = 2;
    cs.lmaxb = {0};
    cs.corrat = {true};
    cs.corrl = {{true}};
    const ChiChannels ch(cs);
    ChiDims d;
    d.nspin = 2;
    d.nlbk = 1;
    d.nchi = ch.nchi();
    d.ncsite = 1;
    d.nbas = d.nbw = 1;
    ChiArrays a;
    a.CHI_ALLOCATE('A', d, ChiFlags{1, 0, 0, 0, 0}, nullptr);
    ChiBasis tb;
    tb.sort = {1};
    tb.flags = {true};
    CHI_FTBJEY(a, ch, tb, 1);  // jeyband is not even allocated
    EXPECT_TRUE(a.jeyband.empty());
}

}  // namespace
}  // namespace susceptibility
