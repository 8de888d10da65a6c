// The band-pair matrix of the plane wave q + G = 0.  Its perturbation is 1,
// so its radial blocks are the overlaps of the radial functions (diagonal
// in the harmonic) and its interstitial table is the delta at G = 0: the
// matrix must be the overlap of the band states, sphere part
//   sum_L int r^2 conj(f'_L(r)) f_L(r) dr,  f_L = sum_kappa (C_L H_l - C~_L T_l),
// integrated here from the combined functions, plus the plane-wave overlap
// sum_g conj(c'_g) c_g -- on the pairs the band sums use, zero elsewhere.

#include "responsesums/band_pair_matrix.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace responsesums {
namespace {

struct Case {
    int nspin, norbs, mode, ipan;
};

class BandPairMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(BandPairMatrix, ZeroWaveVectorGivesTheOverlaps) {
    const Case cs = GetParam();
    std::mt19937 rng(11);
    auto uni = [&] { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); };
    auto z = [&] { return cplx(uni(), uni()); };
    SphereShape s;
    s.natom = 2;
    s.nspin = cs.nspin;
    s.norbs = cs.norbs;
    s.nkap = 2;
    s.atom_sort = {1, 2};
    s.lmaxb = {1, 0};
    s.lmaxt = {2, 1};
    s.set_all_heads();
    s.basis[static_cast<std::size_t>(((2 - 1) * s.natom + 0) * (s.lbmax + 1) + 1)] = 0;  // l = 1, atom 1, kappa 2
    PairBands b;
    b.mode = cs.mode;
    b.ipan = cs.ipan;
    b.nbtot = 5;
    b.nbhb = 1;
    b.nbemp = b.nbemp1 = 3;
    b.nbfil = b.nbfil1 = 4;
    const int ns = s.nspin * 6;

    // Radial functions H, T (complex) of (l, kappa, atom) on a mesh, with
    // the weights of a trapezoid rule.
    const int nr = 40;
    auto rad = [&](int) {
        std::vector<cplx> f(nr);
        const cplx a = z(), c = z();
        for (int i = 0; i < nr; ++i) {
            const double r = 0.05 * i;
            f[static_cast<std::size_t>(i)] = a * std::exp(-r) + c * r * r;
        }
        return f;
    };
    auto key = [&](int l, int k, int a) { return static_cast<std::size_t>(l + 3 * ((k - 1) + 2 * (a - 1))); };
    std::vector<std::vector<cplx>> H(12), T(12);
    for (std::size_t i = 0; i < 12; ++i) {
        H[i] = rad(0);
        T[i] = rad(0);
    }
    auto integral = [&](const std::vector<cplx>& f, const std::vector<cplx>& g) {
        cplx sum;
        for (int i = 0; i < nr; ++i) {
            const double r = 0.05 * i, w = (i == 0 || i == nr - 1) ? 0.025 : 0.05;
            sum += w * r * r * std::conj(f[static_cast<std::size_t>(i)]) * g[static_cast<std::size_t>(i)];
        }
        return sum;
    };
    // The records: spin pairs (j, j) hold the overlaps, the spin-flip pairs
    // nothing (the potential 1 does not turn spins).
    std::int64_t values = 0;
    for (int a = 1; a <= 2; ++a) values = std::max<std::int64_t>(values, (s.nlb(a) + s.nlt(a)) * (s.nlb(a) + s.nlt(a)));
    ScratchRecords radial(engine::testing::unique_temp_path("plz_radial").string(), values, 2LL * 2 * 2 * s.nspin * s.norbs, nullptr, "TEST");
    for (const auto& slot : spin_slots(s.nspin, s.norbs))
        for (int a = 1; a <= 2; ++a)
            for (int k = 1; k <= 2; ++k)
                for (int kp = 1; kp <= 2; ++kp) {
                    std::vector<cplx> rec(static_cast<std::size_t>(values));
                    const int nlb = s.nlb(a), nlt = s.nlt(a);
                    if (slot.isb == 1) {
                        std::size_t at = 0;
                        for (auto [hr, hc] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}})
                            for (int col = 1; col <= (hc ? nlb : nlt); ++col)
                                for (int row = 1; row <= (hr ? nlb : nlt); ++row, ++at)
                                    if (row == col) {
                                        const int l = harmonic_l(row);
                                        rec[at] = integral(hr ? H[key(l, k, a)] : T[key(l, k, a)],
                                                           hc ? H[key(l, kp, a)] : T[key(l, kp, a)]);
                                    }
                    }
                    radial.write(radial_record(s, slot.number, a, k, kp), rec);
                }
    CoefficientTable h1, t1, h2, t2;
    for (auto* t : {&h1, &h2}) {
        t->resize(4, 2, 2, s.nspin, ns);
        for (auto& v : t->v) v = z();
    }
    for (auto* t : {&t1, &t2}) {
        t->resize(9, 2, 2, s.nspin, ns);
        for (auto& v : t->v) v = z();
    }
    PlaneWaveTable pwq, pwk;
    for (auto* t : {&pwq, &pwk}) {
        t->resize(2, s.nspin, ns);
        for (auto& v : t->v) v = z();
    }
    // Three plane waves on a line; the box holds their differences.
    const std::vector<int> kvec = {0, 0, 0, 1, 0, 0, -1, 0, 0, 2, 0, 0, -2, 0, 0};
    const std::vector<int> indg = {4, 2, 0, 1, 3};
    const numkernels::PlaneWaveBox box{kvec, {-2, 0, 0}, {2, 0, 0}, indg};
    std::vector<cplx> dvint(static_cast<std::size_t>(5 * s.nspin * s.norbs));
    for (int c = 0; c < s.nspin; ++c) dvint[static_cast<std::size_t>(5 * c)] = 1.0;

    PairMatrix m;
    PLZ_GETVEC(s, b, radial, {&h1, &t1, &h2, &t2}, m);
    PLZ_PHASES(s, b, box, 4, dvint, pwq, pwk, 2, m);
    ASSERT_EQ(m.n, ns);

    // The sphere function of state beta, harmonic lm, spin component t.
    auto f = [&](const CoefficientTable& hd, const CoefficientTable& tl, int lm, int a, int t, int beta) {
        std::vector<cplx> out(nr);
        const int l = harmonic_l(lm);
        for (int k = 1; k <= 2; ++k)
            for (int i = 0; i < nr; ++i) {
                auto& o = out[static_cast<std::size_t>(i)];
                if (s.head(l, a, k)) o += hd(lm, a, k, t, beta) * H[key(l, k, a)][static_cast<std::size_t>(i)];
                o -= tl(lm, a, k, t, beta) * T[key(l, k, a)][static_cast<std::size_t>(i)];
            }
        return out;
    };
    double worst = 0.0, scale = 0.0;
    for (int nup = 1; nup <= 6; ++nup)
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int nu = 1; nu <= 6; ++nu)
                for (int sg = 1; sg <= s.nspin; ++sg) {
                    const int betap = (nup - 1) * s.nspin + sp, beta = (nu - 1) * s.nspin + sg;
                    cplx want;
                    const bool in = nu >= b.first() && nu <= b.last() && nup >= b.first() && nup <= b.last();
                    // One spin pairs only with itself unless spins are coupled.
                    const bool spins = s.norbs == 2 || sp == sg;
                    if (in && spins && b.taken(nu, nup))
                        for (int t = 1; t <= s.nspin; ++t) {
                            if (s.norbs == 1 && t != sg) continue;
                            for (int a = 1; a <= 2; ++a)
                                for (int lm = 1; lm <= s.nlt(a); ++lm)
                                    want += integral(f(h1, t1, lm, a, t, betap), f(h2, t2, lm, a, t, beta));
                            for (int g = 0; g <= 2; ++g) want += std::conj(pwq(g, t, betap)) * pwk(g, t, beta);
                        }
                    worst = std::max(worst, std::abs(m(betap, beta) - want));
                    scale = std::max(scale, std::abs(want));
                }
    if (cs.ipan == 2 && cs.mode < 4) {
        EXPECT_EQ(scale, 0.0);
    } else {
        EXPECT_GT(scale, 0.1);
    }
    EXPECT_LT(worst, 1e-12 * std::max(scale, 1.0));
}

INSTANTIATE_TEST_SUITE_P(Cases, BandPairMatrix,
                         ::testing::Values(Case{1, 1, 1, 1}, Case{2, 1, 1, 1}, Case{2, 2, 1, 1}, Case{1, 1, 5, 1},
                                           Case{2, 2, 4, 2}, Case{1, 1, 2, 2}),
                         [](const auto& info) {
                             const Case& c = info.param;
                             return "nspin" + std::to_string(c.nspin) + "_norbs" + std::to_string(c.norbs) + "_mode" +
                                    std::to_string(c.mode) + "_panel" + std::to_string(c.ipan);
                         });

}  // namespace
}  // namespace responsesums
