// The spin-fluctuation lambdas of the stored pairing and interaction
// matrices.
//
// Independent checks: for an s shell the Coulomb vertex is F0 alone, so
// the bare projection has only the direct (F0) and exchange (-F0) spin
// components and the fluctuation projection is the single product of the
// two records; the group average of projections built as products of
// spinors and harmonic vectors is the mean of the same products built
// from the rotated spinors and vectors.

#include "susceptibility/chi_spflam.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/gaunt.h"
#include "numtext/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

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

// A fourfold axis on the l = 1 harmonics (in a complex basis) and the
// spin rotation exp(-i pi/4 n.sigma) about n = (1, 1, 0)/sqrt(2); neither
// matrix is real or symmetric, so a lost conjugation or a transposed
// index shows.
const double kR = 1.0 / std::sqrt(2.0);
const Mat3 kQuarter{{{0.0, cplx(-kR, kR), 0.0}, {cplx(kR, kR), 0.0, 0.0}, {0.0, 0.0, 1.0}}};
const Mat2 kSpinQuarter{{{kR, cplx(-0.5, -0.5)}, {cplx(0.5, -0.5), kR}}};

// The five spin channels of the projections a(a1, a2, a3, a4).
template <class F>
std::array<cplx, 5> channels_of(F a) {
    const cplx t = 0.5 * (a(1, 1, 1, 1) + a(2, 2, 2, 2));
    return {0.5 * (a(1, 1, 1, 1) + a(1, 2, 2, 1) + a(2, 1, 1, 2) + a(2, 2, 2, 2)), t, t, t, a(2, 2, 1, 1) + a(1, 1, 2, 2) - t};
}

constexpr int kLwave = 1;
constexpr int kNp = (kLwave + 1) * (2 * kLwave + 1) * (2 * kLwave + 3) / 3 + 1;  // p = 0..10

// Deterministic values without symmetry between indices.
cplx value(int a, int b, int c, int salt) {
    return {std::sin(1.3 * a + 0.7 * b + 0.37 * c + salt), std::cos(0.9 * a - 1.1 * b + 0.53 * c + 2.0 * salt)};
}

struct Group {
    ChiGroup G;
    std::vector<cplx> harm;  // (0:nlbkw, 48)
};

// ngrp powers of the fourfold axis (1: the identity alone); the extended
// s wave takes a unit phase.
Group axis_group(int ngrp) {
    Group r;
    r.G.ngrp = ngrp;
    r.harm.assign(std::size_t(kNp) * 48, cplx(0.0));
    for (int g = 1; g <= ngrp; ++g) {
        r.G.rotidx.push_back(g);
        const Mat2 U = power(kSpinQuarter, g - 1);
        r.G.rots.push_back({U[0][0], U[1][0], U[0][1], U[1][1]});
        const Mat3 D = power(kQuarter, g - 1);
        cplx* H = r.harm.data() + std::size_t(kNp) * std::size_t(g - 1);
        H[0] = std::polar(1.0, 0.3 * g);
        H[1] = 1.0;
        for (int m = -1; m <= 1; ++m)
            for (int mp = -1; mp <= 1; ++mp) H[lblock_slot(1, m, mp)] = D[std::size_t(m + 1)][std::size_t(mp + 1)];
    }
    return r;
}

class Spflam : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("chi_spflam");
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / (std::string(record_routine(k)) + "_" + std::to_string(iq));
    }};
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(3);
    std::vector<double> f0{0.7};
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // s shells on every atom; lmaxb per atom.
    static ChiChannels s_shells(int nspin, std::vector<int> lmaxb) {
        CorrelatedShells cs;
        cs.nspin = nspin;
        cs.lmaxb = lmaxb;
        cs.corrat.assign(lmaxb.size(), true);
        for (int l : lmaxb) {
            std::vector<bool> c(std::size_t(l + 1), false);
            c[0] = true;
            cs.corrl.push_back(c);
        }
        return ChiChannels(cs);
    }
    static void allocate(ChiArrays& a, const ChiChannels& ch, int nomgchi) {
        ChiDims d;
        d.natom = ch.shells().natom();
        d.nspin = ch.shells().nspin;
        d.lwave = kLwave;
        d.nchi = ch.nchi();
        d.nomgchi = nomgchi;
        a.CHI_ALLOCATE('A', d, ChiFlags{0, 1, 1, 0, 0}, nullptr);
    }
    SpflamInput input(const Group& g, int natom) {
        SpflamInput in;
        in.harmonics = g.harm;
        in.gaunt = &gaunt;
        in.slater = [this](int, int) -> const std::vector<double>& { return f0; };
        for (int k = 1; k <= natom; ++k) {
            in.sort_of.push_back(k);
            in.sort_names.push_back("Sort" + std::to_string(k));
            in.sort_natom.push_back(1);
        }
        return in;
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> r;
        std::istringstream s(text);
        for (std::string l; std::getline(s, l);) r.push_back(l);
        return r;
    }
};

std::string channel_text(const std::array<cplx, 5>& V, double f, const std::string& tail) {
    std::string s;
    for (const cplx& v : V) s += " " + zivazo::CMPL_TO_CHAR(f * v, 1e-7);
    return s + tail;
}

// Two spins, one s shell, two q-points and two frequencies, the identity
// alone: the sums are the weighted closed forms, printed over the norms.
TEST_F(Spflam, SShellProjectionsAreTheClosedForms) {
    const ChiChannels ch = s_shells(2, {0});
    ASSERT_EQ(ch.nchi(), 4);
    ChiArrays a;
    allocate(a, ch, 1);
    const Group g = axis_group(1);
    SpflamInput in = input(g, 1);
    in.iqmin = 1;
    in.iqmax = 2;
    in.qpt = {{0.1, 0.0, 0.0}, {0.2, 0.1, 0.0}};
    in.qwgt = {0.25, 0.75};
    in.wmesh = {0.0, 0.05};
    in.sort_lmaxb = {0};
    in.harmnorm = {2.0, 4.0, 0.5, 8.0, 0.25};
    auto P = [&](int s1, int s2) { return ch(0, 0, 0, 1, s1, s2); };

    // want: the weighted sums; first: the projections of (q 1, frequency 0).
    std::vector<cplx> want(std::size_t(16) * kNp * 2), first(want.size()), ps(kNp);
    std::vector<cplx>* into = &want;
    auto W = [&](int a1, int a2, int a3, int a4, int p, int k) -> cplx& {
        return (*into)[std::size_t((a1 - 1) + 2 * (a2 - 1) + 4 * (a3 - 1) + 8 * (a4 - 1) + 16 * (p + kNp * (k - 1)))];
    };
    for (int iq = 1; iq <= 2; ++iq)
        for (int j = 0; j <= 1; ++j) {
            const int salt = 10 * iq + j;
            for (int c = 1; c <= 4; ++c)
                for (int cp = 1; cp <= 4; ++cp) {
                    a.wint(c, cp) = value(c, cp, 0, salt + 5);
                    for (int p = 0; p < kNp; ++p) a.spfl(c, cp, p) = value(c, cp, p, salt);
                }
            files.CHI_SPFFILES(iq, j, 'W', a);
            files.CHI_INTFILES(iq, j, 'W', a);
            const std::pair<std::vector<cplx>*, double> targets[2] = {{&want, in.qwgt[std::size_t(iq - 1)] / 2},
                                                                      {&first, iq == 1 && j == 0 ? 1.0 : 0.0}};
            for (const auto& [target, w] : targets) {
                for (int p = 0; p < kNp; ++p) {
                    into = target;
                    for (int a1 = 1; a1 <= 2; ++a1)
                        for (int a2 = 1; a2 <= 2; ++a2)
                            for (int a3 = 1; a3 <= 2; ++a3)
                                for (int a4 = 1; a4 <= 2; ++a4)
                                    W(a1, a2, a3, a4, p, 1) += w * a.spfl(P(a3, a4), P(a1, a2), p) * a.wint(P(a1, a2), P(a3, a4));
                    W(2, 2, 1, 1, p, 2) += w * f0[0] * a.spfl(P(1, 1), P(2, 2), p);
                    W(1, 1, 2, 2, p, 2) += w * f0[0] * a.spfl(P(2, 2), P(1, 1), p);
                    W(1, 2, 2, 1, p, 2) -= w * f0[0] * a.spfl(P(2, 1), P(1, 2), p);
                    W(2, 1, 1, 2, p, 2) -= w * f0[0] * a.spfl(P(1, 2), P(2, 1), p);
                    for (int s1 = 1; s1 <= 2; ++s1)
                        for (int s2 = 1; s2 <= 2; ++s2)
                            if (into == &want) ps[std::size_t(p)] += w * a.spfl(P(s1, s2), P(s2, s1), p);
                }
            }
        }
    into = &want;
    std::ostringstream out;
    const auto run = engine::testing::run_until_stop([&] {
        const SpflamSums sums = CHI_SPFLAM(in, a, ch, g.G, files, out);
        for (int k = 1; k <= 2; ++k)
            for (int p = 0; p < kNp; ++p) {
                for (int n = 0; n < 16; ++n) {
                    const int a1 = 1 + n % 2, a2 = 1 + n / 2 % 2, a3 = 1 + n / 4 % 2, a4 = 1 + n / 8;
                    EXPECT_LT(std::abs(sums.r(a1, a2, a3, a4, p, k) - W(a1, a2, a3, a4, p, k)), 1e-13) << n << " " << p << " " << k;
                }
                EXPECT_LT(std::abs(sums.ps(0, 1, p) - ps[std::size_t(p)]), 1e-13) << p;
            }
    });
    ASSERT_FALSE(run.stopped) << run.printed;

    // The text: per (q, frequency) 10 pairs of lines (the s and the nine
    // p-p harmonic pairs); then the lambdas of s(e), s and the three p
    // harmonics, over their norms, and the partial states.
    const std::vector<std::string> L = lines(out.str());
    ASSERT_EQ(L.size(), std::size_t(86 + 5 * 4 + 5 * 2));
    EXPECT_NE(L[0].find("! q-vector"), std::string::npos);
    EXPECT_NE(L[1].find("! Frequency"), std::string::npos);
    EXPECT_EQ(L[86].substr(0, 39), " Spin Fluctuational Lambdas ; Symmetry=");
    EXPECT_EQ(L[87], "           Eff                     T_m                     T_z                     T_p                     S_0");
    auto channels = [&](int p, int k, const std::vector<cplx>& v = {}) {
        const std::vector<cplx>& from = v.empty() ? want : v;
        return channels_of([&](int a1, int a2, int a3, int a4) {
            return from[std::size_t((a1 - 1) + 2 * (a2 - 1) + 4 * (a3 - 1) + 8 * (a4 - 1) + 16 * (p + kNp * (k - 1)))];
        });
    };
    // Lines of the first (q, frequency): the harmonic pairs (m, m') of l = 1
    // over sqrt(norm(m) norm(m')), m outer.
    for (int m = -1; m <= 1; ++m)
        for (int mp = -1; mp <= 1; ++mp) {
            const std::size_t n = std::size_t(2 + 2 * (1 + 3 * (m + 1) + (mp + 1)));
            const double f = 1.0 / std::sqrt(in.harmnorm[std::size_t(3 + m)] * in.harmnorm[std::size_t(3 + mp)]);
            EXPECT_EQ(L[n], channel_text(channels(lblock_slot(1, m, mp), 1, first), f, " !Weff,WTm,WTz,WTp,WS")) << m << mp;
            EXPECT_EQ(L[n + 1], channel_text(channels(lblock_slot(1, m, mp), 2, first), f, " !Ueff,UTm,UTz,UTp,US")) << m << mp;
        }
    const int diag[5] = {0, 1, lblock_slot(1, -1, -1), lblock_slot(1, 0, 0), lblock_slot(1, 1, 1)};
    for (int h = 0; h < 5; ++h) {
        const double f = 1.0 / in.harmnorm[std::size_t(h)];
        EXPECT_EQ(L[std::size_t(88 + 4 * h)], channel_text(channels(diag[h], 1), f, " ! <Y(W-U)Y>/<YY>")) << h;
        EXPECT_EQ(L[std::size_t(89 + 4 * h)], channel_text(channels(diag[h], 2), f, " ! <Y( U )Y>/<YY>")) << h;
    }
    EXPECT_EQ(L[106], " Partial states Sort1     ; symmetry =     s(e) ");
    EXPECT_EQ(L[107], " spdf... DOS2=" + zivazo::CMPL_TO_CHAR(ps[0], 1e-7));
}

// Projections made of products of spinors x, y and a harmonic vector h
// average over a fourfold axis with its spin rotation to the mean of the
// products of the rotated spinors and vectors; the partial states, which
// carry |<y|x>|^2, turn with the harmonics only.
TEST_F(Spflam, GroupAverageIsTheMeanOverRotatedSpinorsAndHarmonics) {
    const ChiChannels ch = s_shells(2, {0});
    ChiArrays a;
    allocate(a, ch, 0);
    const Group g = axis_group(4);
    SpflamInput in = input(g, 1);
    in.wmesh = {0.0};
    in.sort_lmaxb = {0};
    f0 = {0.0};
    const std::array<cplx, 2> x{cplx(0.3, 0.4), cplx(-0.5, 0.2)}, y{cplx(0.1, -0.7), cplx(0.6, 0.3)};
    const std::array<cplx, 3> hv{cplx(0.2, 0.5), cplx(-0.4, 0.1), cplx(0.3, -0.6)};
    const cplx z0(0.8, -0.3), z1(-0.2, 0.9);
    auto harmonic = [&](const std::array<cplx, 3>& h, int p) {
        if (p == 0) return z0;
        if (p == 1) return z1;
        const int r = (p - 2) % 3, c = (p - 2) / 3;
        return std::conj(h[std::size_t(r)]) * h[std::size_t(c)];
    };
    auto X = [](const std::array<cplx, 2>& u, const std::array<cplx, 2>& v, int a1, int a2, int a3, int a4) {
        return std::conj(u[std::size_t(a1 - 1)]) * u[std::size_t(a2 - 1)] * std::conj(v[std::size_t(a3 - 1)]) * v[std::size_t(a4 - 1)];
    };
    std::fill(a.wintq.begin(), a.wintq.end(), cplx(1.0));
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int a2 = 1; a2 <= 2; ++a2)
            for (int a3 = 1; a3 <= 2; ++a3)
                for (int a4 = 1; a4 <= 2; ++a4)
                    for (int p = 0; p < kNp; ++p)
                        a.spfl(ch(0, 0, 0, 1, a3, a4), ch(0, 0, 0, 1, a1, a2), p) = X(x, y, a1, a2, a3, a4) * harmonic(hv, p);
    files.CHI_SPFFILES(0, 0, 'W', a);
    files.CHI_INTFILES(0, 0, 'W', a);

    std::ostringstream out;
    SpflamSums sums;
    const auto run = engine::testing::run_until_stop([&] { sums = CHI_SPFLAM(in, a, ch, g.G, files, out); });
    ASSERT_FALSE(run.stopped) << run.printed;
    const cplx overlap = std::conj(y[0]) * x[0] + std::conj(y[1]) * x[1];
    double worst = 0.0;
    for (int p = 0; p < kNp; ++p) {
        cplx ps = 0.0;
        for (int n = 0; n < 16; ++n) {
            const int a1 = 1 + n % 2, a2 = 1 + n / 2 % 2, a3 = 1 + n / 4 % 2, a4 = 1 + n / 8;
            cplx mean = 0.0;
            for (int k = 0; k < 4; ++k) {
                const Mat2 U = power(kSpinQuarter, k);
                const Mat3 D = power(kQuarter, k);
                std::array<cplx, 2> bx{}, by{};
                std::array<cplx, 3> dh{};
                for (std::size_t i = 0; i < 2; ++i)
                    for (std::size_t j = 0; j < 2; ++j) {
                        bx[i] += U[i][j] * x[j];
                        by[i] += U[i][j] * y[j];
                    }
                for (std::size_t i = 0; i < 3; ++i)
                    for (std::size_t j = 0; j < 3; ++j) dh[i] += D[i][j] * hv[j];
                mean += 0.25 * X(bx, by, a1, a2, a3, a4) * harmonic(dh, p);
                if (n == 0) ps += 0.25 * std::norm(overlap) * harmonic(dh, p);
            }
            worst = std::max(worst, std::abs(sums.r(a1, a2, a3, a4, p, 1) - mean));
            EXPECT_EQ(sums.r(a1, a2, a3, a4, p, 2), cplx(0.0));
        }
        worst = std::max(worst, std::abs(sums.ps(0, 1, p) - ps));
    }
    EXPECT_LT(worst, 1e-14);
}

// One spin, two atoms of two sorts: every line carries the spin-summed
// component c as Eff = c, T = c/2, S_0 = -c/2, the sums too; zero norms
// leave the values unnormalised; q index 0 is the origin with weight 1;
// a sort with basis lmax 3 prints four partial values, one with lmax 1 two.
TEST_F(Spflam, OneSpinChannelsZeroNormsAndPartialStates) {
    const ChiChannels ch = s_shells(1, {3, 1});
    ASSERT_EQ(ch.nchi(), 2);
    ChiArrays a;
    allocate(a, ch, 0);
    const Group g = axis_group(1);
    SpflamInput in = input(g, 2);
    in.wmesh = {0.0};
    in.sort_lmaxb = {3, 1};
    for (int c = 1; c <= 2; ++c)
        for (int cp = 1; cp <= 2; ++cp) {
            a.wint(c, cp) = value(c, cp, 0, 3);
            for (int p = 0; p < kNp; ++p) a.spfl(c, cp, p) = value(c, cp, p, 7);
        }
    files.CHI_SPFFILES(0, 0, 'W', a);
    files.CHI_INTFILES(0, 0, 'W', a);
    std::ostringstream out;
    SpflamSums sums;
    const auto run = engine::testing::run_until_stop([&] { sums = CHI_SPFLAM(in, a, ch, g.G, files, out); });
    ASSERT_FALSE(run.stopped) << run.printed;
    const std::vector<std::string> L = lines(out.str());
    EXPECT_EQ(L[0].substr(0, 45), "  0.0000000E+00  0.0000000E+00  0.0000000E+00");
    EXPECT_EQ(L[0].substr(45), "          ! q-vector");
    for (int p = 1; p < kNp; ++p) {
        cplx c = 0.0;
        for (int c1 = 1; c1 <= 2; ++c1)
            for (int c2 = 1; c2 <= 2; ++c2) c += a.spfl(c2, c1, p) * a.wint(c1, c2);
        const std::array<cplx, 5> want{c, 0.5 * c, 0.5 * c, 0.5 * c, -0.5 * c};
        // Line of p in the block order: l = 0, then (m outer, m' inner) of l = 1.
        const int r = p == 1 ? 0 : 1 + 3 * ((p - 2) % 3) + (p - 2) / 3;
        EXPECT_EQ(L[std::size_t(2 + 2 * r)], channel_text(want, 1.0, " !Weff,WTm,WTz,WTp,WS")) << p;
        const std::array<cplx, 5> got = channels_of([&](int a1, int a2, int a3, int a4) { return sums.r(a1, a2, a3, a4, p, 1); });
        for (std::size_t k = 0; k < 5; ++k) EXPECT_LT(std::abs(got[k] - want[k]), 1e-14) << p << " " << k;
    }
    // Partial states: per atom the shell's own element, the s entry only.
    std::size_t first = 0;
    while (first < L.size() && L[first].find(" Partial states") != 0) ++first;
    ASSERT_LT(first + 3, L.size());
    EXPECT_EQ(L[first + 1], " spdf... DOS2=" + zivazo::CMPL_TO_CHAR(a.spfl(1, 1, 0), 1e-7) + " " + zivazo::CMPL_TO_CHAR(0.0, 1e-7) +
                                " " + zivazo::CMPL_TO_CHAR(0.0, 1e-7) + " " + zivazo::CMPL_TO_CHAR(0.0, 1e-7));
    EXPECT_EQ(L[first + 3], " spdf... DOS2=" + zivazo::CMPL_TO_CHAR(a.spfl(2, 2, 0), 1e-7) + " " + zivazo::CMPL_TO_CHAR(0.0, 1e-7));
}

// A p shell: the density-density pattern delta(m1, m2) delta(m3, m4)
// picks the direct spin components, the exchange pattern
// delta(m1, m4) delta(m2, m3) the spin-flip ones; over a shell the
// direct Coulomb sum is (2l + 1)^2 F0 whatever F2 is (the traces of the
// higher multipoles vanish), so they project to 9 F0 and -9 F0; the
// crossed patterns give the exchange sum, (2l + 1)^2 sum_k F^k (l k l; 0 0 0)^2
// = 3 F0 + 6/5 F2 for p.
TEST_F(Spflam, PShellCoulombSumsAreTheShellSumRules) {
    CorrelatedShells cs;
    cs.nspin = 2;
    cs.lmaxb = {1};
    cs.corrat = {true};
    cs.corrl = {{false, true}};
    const ChiChannels ch(cs);
    ASSERT_EQ(ch.nchi(), 36);
    ChiArrays a;
    allocate(a, ch, 0);
    const Group g = axis_group(1);
    SpflamInput in = input(g, 1);
    in.wmesh = {0.0};
    in.sort_lmaxb = {1};
    f0 = {0.7, 0.4};
    for (int c1 = 1; c1 <= ch.nchi(); ++c1)
        for (int c2 = 1; c2 <= ch.nchi(); ++c2) {
            const Channel& P1 = ch.channel(c1);
            const Channel& P2 = ch.channel(c2);
            a.spfl(c2, c1, 1) = P1.m1 == P1.m2 && P2.m1 == P2.m2 ? 1.0 : 0.0;
            a.spfl(c2, c1, 2) = P1.m1 == P2.m2 && P1.m2 == P2.m1 ? 1.0 : 0.0;
        }
    files.CHI_SPFFILES(0, 0, 'W', a);
    files.CHI_INTFILES(0, 0, 'W', a);
    std::ostringstream out;
    SpflamSums sums;
    const auto run = engine::testing::run_until_stop([&] { sums = CHI_SPFLAM(in, a, ch, g.G, files, out); });
    ASSERT_FALSE(run.stopped) << run.printed;
    const double kExchange = 3 * 0.7 + 1.2 * 0.4;
    const struct {
        int a1, a2, a3, a4, p;
        double want;
    } cases[] = {{2, 2, 1, 1, 1, 9 * 0.7},  {1, 1, 2, 2, 1, 9 * 0.7}, {1, 2, 2, 1, 2, -9 * 0.7}, {2, 1, 1, 2, 2, -9 * 0.7},
                 {1, 2, 2, 1, 1, -kExchange}, {1, 1, 2, 2, 2, kExchange}, {1, 2, 1, 2, 1, 0.0},      {1, 1, 1, 2, 2, 0.0}};
    for (const auto& c : cases)
        EXPECT_LT(std::abs(sums.r(c.a1, c.a2, c.a3, c.a4, c.p, 2) - c.want), 1e-12) << c.a1 << c.a2 << c.a3 << c.a4 << " p " << c.p;
}

// Input the average cannot use stops with a message instead of dividing
// by zero or reading past the rotation table.
TEST_F(Spflam, AnEmptyGroupOrAShortRotationTableStops) {
    const ChiChannels ch = s_shells(2, {0});
    ChiArrays a;
    allocate(a, ch, 0);
    const Group one = axis_group(1);
    const struct {
        int ngrp;
        std::size_t table;
        const char* message;
    } cases[] = {{0, one.harm.size(), "No symmetry operation to average the spin-fluctuation sums over."},
                 {1, 11, "The pairing-harmonic rotation table holds 11 values where 528 are needed."}};
    for (const auto& c : cases) {
        Group g = one;
        g.G.ngrp = c.ngrp;
        SpflamInput in = input(g, 1);
        in.harmonics = std::span<const cplx>(g.harm).first(c.table);
        std::ostringstream out;
        const auto run = engine::testing::run_until_stop([&] { CHI_SPFLAM(in, a, ch, g.G, files, out); });
        EXPECT_TRUE(run.stopped) << c.message;
        EXPECT_NE(run.printed.find(c.message), std::string::npos) << run.printed;
    }
}

}  // namespace
}  // namespace susceptibility
