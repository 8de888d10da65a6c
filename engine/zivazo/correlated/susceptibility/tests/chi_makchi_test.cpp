// The group average of the susceptibility matrices of one q-point.
//
// Independent check: a matrix built from band characters psi, phi (orbital
// times spinor), X(m1 s1 m2 s2, m3 s3 m4 s4) = conj(psi_1) phi_2 psi_4
// conj(phi_3), averages to the mean of the same matrix built from the
// rotated characters (D x U) psi, (D x U) phi over the operations; and two
// atoms exchanged by an operation average their blocks with the Bloch
// phase of the operation.

#include "susceptibility/chi_makchi.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "numtext/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace susceptibility {
namespace {

namespace fs = std::filesystem;
using Mat3 = std::array<std::array<cplx, 3>, 3>;
using Mat2 = std::array<std::array<cplx, 2>, 2>;

template <class M>
M power(const M& a, int k) {
    M r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i][i] = 1.0;
    for (int n = 0; n < k; ++n) {
        M t{};
        for (std::size_t i = 0; i < r.size(); ++i)
            for (std::size_t j = 0; j < r.size(); ++j)
                for (std::size_t l = 0; l < r.size(); ++l) t[i][j] += r[i][l] * a[l][j];
        r = t;
    }
    return r;
}

// A fourfold axis: a quarter turn of the p orbitals mixing m = -1 and 0,
// and the spin rotation exp(-i pi/4 sigma_x).
const Mat3 kQuarter{{{0.0, -1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}};
const double kR = 1.0 / std::sqrt(2.0);
const Mat2 kSpinQuarter{{{kR, cplx(0, -kR)}, {cplx(0, -kR), kR}}};

ChiGroup fourfold_group(int natom) {
    ChiGroup G;
    G.ngrp = 4;
    G.natom = natom;
    G.nlbk = lblock_length(1);
    for (int g = 1; g <= 4; ++g) {
        G.rotidx.push_back(g);
        G.trans.push_back({});
        G.rotax.push_back(g);
        const Mat3 D = power(kQuarter, g - 1);
        const Mat2 U = power(kSpinQuarter, g - 1);
        G.rots.push_back({U[0][0], U[1][0], U[0][1], U[1][1]});
        std::vector<cplx> block(std::size_t(G.nlbk));
        block[0] = 1.0;
        for (int m = -1; m <= 1; ++m)
            for (int mp = -1; mp <= 1; ++mp) block[std::size_t(lblock_slot(1, m, mp) - 1)] = D[std::size_t(m + 1)][std::size_t(mp + 1)];
        G.rotl.insert(G.rotl.end(), block.begin(), block.end());
        for (int k = 1; k <= natom; ++k) {
            G.atmap.push_back(k);
            G.pos.push_back({});
        }
    }
    return G;
}

class Makchi : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("chi_makchi");
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / (std::string(record_routine(k)) + "_" + std::to_string(iq));
    }};
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    static ChiChannels p_shell(int nspin, int natom = 1) {
        CorrelatedShells cs;
        cs.nspin = nspin;
        cs.lmaxb.assign(std::size_t(natom), 1);
        cs.corrat.assign(std::size_t(natom), true);
        cs.corrl.assign(std::size_t(natom), {false, true});
        return ChiChannels(cs);
    }
    static void allocate(ChiArrays& a, const ChiChannels& ch, ChiFlags f, int norbs = 1) {
        ChiDims d;
        d.natom = ch.shells().natom();
        d.nspin = ch.shells().nspin;
        d.norbs = norbs;
        d.lmxb = 1;
        d.nchi = ch.nchi();
        a.CHI_ALLOCATE('A', d, f, nullptr);
    }
};

// psi(m, s) at (m + 1) + 3 (s - 1).
using Spinor = std::array<cplx, 6>;
Spinor rotate(const Spinor& x, int g) {
    const Mat3 D = power(kQuarter, g - 1);
    const Mat2 U = power(kSpinQuarter, g - 1);
    Spinor y{};
    for (int m = 0; m < 3; ++m)
        for (int s = 0; s < 2; ++s)
            for (int mp = 0; mp < 3; ++mp)
                for (int sp = 0; sp < 2; ++sp)
                    y[std::size_t(m + 3 * s)] += D[std::size_t(m)][std::size_t(mp)] * U[std::size_t(s)][std::size_t(sp)] *
                                                 x[std::size_t(mp + 3 * sp)];
    return y;
}

void character_matrix(std::vector<cplx>& X, const ChiChannels& ch, const Spinor& psi, const Spinor& phi, double w) {
    auto at = [](int m, int s) { return std::size_t(m + 1 + 3 * (s - 1)); };
    const int n = ch.nchi();
    for (int c = 1; c <= n; ++c)
        for (int cp = 1; cp <= n; ++cp) {
            const Channel& I = ch.channel(c);
            const Channel& J = ch.channel(cp);
            X[std::size_t((c - 1) + n * (cp - 1))] += w * std::conj(psi[at(I.m1, I.s1)]) * phi[at(I.m2, I.s2)] *
                                                      psi[at(J.m2, J.s2)] * std::conj(phi[at(J.m1, J.s1)]);
        }
}

TEST_F(Makchi, AverageIsTheMeanOverRotatedBandCharacters) {
    const ChiChannels ch = p_shell(2);
    ASSERT_EQ(ch.nchi(), 36);
    ChiArrays a;
    allocate(a, ch, ChiFlags{1, 0, 0, 0, 0});
    const Spinor psi{cplx(0.3, 0.1), cplx(-0.2, 0.4), cplx(0.5, 0.0), cplx(0.1, -0.3), cplx(0.0, 0.2), cplx(0.25, 0.5)};
    const Spinor phi{cplx(-0.1, 0.6), cplx(0.2, 0.2), cplx(0.3, -0.1), cplx(0.4, 0.0), cplx(-0.5, 0.1), cplx(0.0, 0.3)};
    character_matrix(a.chi0q, ch, psi, phi, 1.0);
    std::vector<cplx> want(a.chi0q.size());
    for (int g = 1; g <= 4; ++g) character_matrix(want, ch, rotate(psi, g), rotate(phi, g), 0.25);
    const ChiGroup G = fourfold_group(1);
    MakchiInput in;
    in.j = 1;
    in.sort_names = {"Fe"};
    const auto run = engine::testing::run_until_stop([&] { CHI_MAKCHI("chi0", in, a, ch, G, files); });
    ASSERT_FALSE(run.stopped) << run.printed;
    double worst = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(a.chi0q[i] - want[i]));
    EXPECT_LT(worst, 1e-14);
    // Averaging again changes nothing; the record of frequency 1 holds it.
    const std::vector<cplx> once = a.chi0q;
    engine::testing::run_until_stop([&] { CHI_MAKCHI("chi0", in, a, ch, G, files); });
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_NEAR(std::abs(a.chi0q[i] - once[i]), 0.0, 1e-14);
    std::fill(a.chi0q.begin(), a.chi0q.end(), cplx{});
    files.CHI_CHIFILES(0, 1, 'R', a);
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_NEAR(std::abs(a.chi0q[i] - once[i]), 0.0, 1e-14);

    // The log: heading, a label line per spin pair, one line per m.
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u + 4u * 4u);
    EXPECT_EQ(lines[0], " Susceptibility, Diagonal elements:");
    EXPECT_EQ(lines[1], " up-up L = p Atom =         Fe");
    EXPECT_EQ(lines[5], " up-dn L = p Atom =         Fe");
    EXPECT_EQ(lines[13], " dn-dn L = p Atom =         Fe");
    const int d = ch(1, -1, -1, 1, 1, 2);
    const std::string value = zivazo::CMPL_TO_CHAR(want[std::size_t((d - 1) * 37)], 1e-7);
    EXPECT_EQ(lines[6], (" m = -1" + value).substr(0, lines[6].size()));
}

// Two atoms exchanged by the second operation of the group of q: each block
// is the mean of itself and of the exchanged block, the cross blocks with
// the phase exp(i (phi(1) - phi(2))) of that operation.
TEST_F(Makchi, ExchangedAtomsTakeTheBlochPhase) {
    CorrelatedShells cs;
    cs.lmaxb = {0, 0};
    cs.corrat = {true, true};
    cs.corrl = {{true}, {true}};
    const ChiChannels ch(cs);
    ChiArrays a;
    ChiDims d;
    d.natom = 2;
    d.nchi = 2;
    a.CHI_ALLOCATE('A', d, ChiFlags{0, 0, 1, 0, 0}, nullptr);
    const cplx X11{1.0, 0.5}, X12{0.25, -0.75}, X21{-0.5, 0.125}, X22{2.0, -1.0};
    a.wintq = {X11, X21, X12, X22};
    ChiGroup G;
    G.ngrp = 3;
    G.natom = 2;
    G.nlbk = 1;
    G.rotl = {1.0};
    G.rotax = {1};
    for (int g = 1; g <= 3; ++g) {
        G.rotidx.push_back(1);
        G.rots.push_back({1.0, 0.0, 0.0, 1.0});
    }
    G.trans = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
    G.atmap = {1, 2, 2, 1, 2, 1};
    G.pos = {{0, 0, 0}, {0, 0, 0}, {0.25, 0, 0}, {-0.25, 0, 1}, {0, 0, 0}, {0, 0, 0}};
    G.kclsop = {1, 2};  // the third operation does not keep q
    MakchiInput in;
    in.iq = 1;
    in.q = {0.3, 0.0, 0.2};
    const double pi = std::numbers::pi;
    const double phi1 = 2 * pi * (0.3 * (0.25 + 0.5)), phi2 = 2 * pi * (0.3 * (-0.25 + 0.5) + 0.2 * 1.0);
    const cplx P = std::polar(1.0, phi1 - phi2);
    engine::testing::run_until_stop([&] { CHI_MAKCHI("wint", in, a, ch, G, files); });
    EXPECT_NEAR(std::abs(a.wint(1, 1) - 0.5 * (X11 + X22)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(a.wint(2, 2) - 0.5 * (X11 + X22)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(a.wint(1, 2) - 0.5 * (X12 + P * X21)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(a.wint(2, 1) - 0.5 * (X21 + std::conj(P) * X12)), 0.0, 1e-15);
}

// The exchange sums: without spin-orbit coupling the kinds 1 and 3 keep
// their orientation, the orbital kind 2 turns; a q with no operation stops;
// other words and tasks whose flag is off do nothing.
TEST_F(Makchi, ExchangeSumsTurnOnlyTheOrbitalKind) {
    const ChiChannels ch = p_shell(1);
    ChiArrays a;
    ChiDims d;
    d.lmxb = 1;
    d.nchi = ch.nchi();
    d.nomgchi = 1;
    a.CHI_ALLOCATE('A', d, ChiFlags{0, 0, 0, 0, 1}, nullptr);
    const cplx al[] = {{0.3, 0.2}, {-0.1, 0.5}, {0.4, -0.2}}, be[] = {{0.2, -0.1}, {0.6, 0.3}, {-0.3, 0.1}};
    for (int i = 1; i <= 3; ++i)
        for (int ip = 1; ip <= 3; ++ip)
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu)
                    for (int j = 0; j <= 1; ++j) a.jey(mu, 1, nu, 1, i, ip, j) = std::conj(al[mu + 1] * be[nu + 1]) * double(1 + j);
    const ChiGroup G = fourfold_group(1);
    MakchiInput in;
    in.j = 1;
    CHI_MAKCHI("jmat", in, a, ch, G, files);
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu) {
            cplx turned{}, first{}, second{};
            for (int g = 1; g <= 4; ++g) {
                const Mat3 Q = power(kQuarter, g - 1);
                cplx qa{}, qb{};
                for (int x = 0; x < 3; ++x) {
                    qa += Q[std::size_t(mu + 1)][std::size_t(x)] * al[x];
                    qb += Q[std::size_t(nu + 1)][std::size_t(x)] * be[x];
                }
                turned += 0.25 * std::conj(qa * qb);
                first += 0.25 * std::conj(qa * be[nu + 1]);
                second += 0.25 * std::conj(al[mu + 1] * qb);
            }
            const cplx plain = std::conj(al[mu + 1] * be[nu + 1]);
            EXPECT_NEAR(std::abs(a.jey(mu, 1, nu, 1, 1, 1, 1) - 2.0 * plain), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(a.jey(mu, 1, nu, 1, 3, 1, 1) - 2.0 * plain), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(a.jey(mu, 1, nu, 1, 2, 2, 1) - 2.0 * turned), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(a.jey(mu, 1, nu, 1, 2, 3, 1) - 2.0 * first), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(a.jey(mu, 1, nu, 1, 1, 2, 1) - 2.0 * second), 0.0, 1e-15);
            EXPECT_EQ(a.jey(mu, 1, nu, 1, 2, 2, 0), plain);  // the other frequency stays
        }

    MakchiInput none;
    none.iq = 2;
    const auto stop = engine::testing::run_until_stop([&] { CHI_MAKCHI("jmat", none, a, ch, G, files); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("No symmetry operation to average the jmat matrices of q index 2"), std::string::npos)
        << stop.printed;
    for (const char* word : {"chi0", "wint", "spfl", "JMAT", "sigr"}) {
        const auto r = engine::testing::run_until_stop([&] { CHI_MAKCHI(word, none, a, ch, G, files); });
        EXPECT_FALSE(r.stopped) << word;
        EXPECT_TRUE(r.printed.empty()) << word;
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

// The pairing matrices turn with the harmonics too: for an s wave the
// extra harmonic and the one of the block are each multiplied by the
// square modulus of their rotation, and the record holds both matrices.
TEST_F(Makchi, PairingMatricesTurnWithTheHarmonics) {
    const ChiChannels ch = p_shell(1);
    ChiArrays a;
    ChiDims d;
    d.lmxb = 1;
    d.nchi = ch.nchi();
    a.CHI_ALLOCATE('A', d, ChiFlags{0, 1, 0, 0, 0}, nullptr);
    for (std::size_t i = 0; i < a.spflq.size(); ++i) a.spflq[i] = {double(i), 1.0};
    const std::vector<cplx> before = a.spflq;
    ChiGroup G = fourfold_group(1);
    G.ngrp = 1;
    const std::vector<cplx> harmonics{2.0, cplx(0.0, 3.0)};
    MakchiInput in;
    in.harmonics = harmonics;
    CHI_MAKCHI("spfl", in, a, ch, G, files);
    for (int c = 1; c <= 9; ++c)
        for (int cp = 1; cp <= 9; ++cp)
            for (int t = 0; t <= 1; ++t) {
                const std::size_t i = std::size_t((c - 1) + 9 * (cp - 1) + 81 * t);
                EXPECT_NEAR(std::abs(a.spflq[i] - (t == 0 ? 4.0 : 9.0) * before[i]), 0.0, 1e-12) << c << cp << t;
            }
    const std::vector<cplx> after = a.spflq;
    std::fill(a.spflq.begin(), a.spflq.end(), cplx{});
    files.CHI_SPFFILES(0, 0, 'R', a);
    EXPECT_EQ(a.spflq, after);
}

}  // namespace
}  // namespace susceptibility
