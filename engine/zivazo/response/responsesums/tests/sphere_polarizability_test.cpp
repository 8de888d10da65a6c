// The sphere density response of one plane wave from its band sums.  With
// the sums of one pair of states (block(lm, l'm') = conj(c2(lm)) c1(l'm')),
// the harmonics of the response must rebuild conj(psi2(r)) psi1(r) point by
// point, psi = sum_lm i^l Y_lm (c_head H_l - f_l c_tail T_l), when lmaxv
// reaches twice lmaxt.

#include "responsesums/sphere_polarizability.h"

#include "responsesums/polarizability_sums.h"

#include "harmonics/ylm.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace responsesums {
namespace {

TEST(SpherePolarizability, DensityHarmonicsRebuildTheProductOfTheStates) {
    std::mt19937 rng(13);
    auto uni = [&] { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); };
    SphereShape s;
    s.natom = 1;
    s.nspin = 1;
    s.norbs = 1;
    s.nkap = 2;
    s.atom_sort = {1};
    s.lmaxb = {1};
    s.lmaxt = {2};
    s.set_all_heads();
    s.basis[static_cast<std::size_t>((2 - 1) * (s.lbmax + 1) + 1)] = 0;  // l = 1 of kappa 2 not in the basis
    SpherePolarizabilityPass in;
    in.shape = &s;
    in.lmaxv = {4};
    SortMesh m;
    m.nrad = 20;
    for (int i = 0; i <= m.nrad; ++i) m.r.push_back(0.1 * i);
    in.mesh = {m};
    in.tnorm = {{1.0, 0.8, 0.6}};
    std::map<std::array<int, 3>, std::vector<cplx>> funcs;
    in.radial = [&](int, int l, int k, int, bool tail) -> std::span<const cplx> {
        auto& f = funcs[{l, k, tail ? 1 : 0}];
        if (f.empty()) {
            const cplx c(uni(), uni()), d(uni(), uni());
            for (double r : m.r) f.push_back(c * std::exp(-r) + d * r);
        }
        return f;
    };
    in.overlaps = [](int, int, int, int, int, int) { return std::array<cplx, 4>{1.0, 1.0, 1.0, 1.0}; };
    const auto gaunt = harmonics::make_gaunt_table(2);
    in.gaunt = &gaunt;
    in.record.natom = 1;
    in.record.nradmax = 20;
    in.record.nlmv = 25;
    in.record.nloc = 10;
    in.record.atom_sort = {1};
    in.record.lmaxv = {4};
    in.record.lmaxb = {1};
    in.record.nrad = {20};

    // Coefficients of the two states: head and tail per (lm, kappa).
    std::map<std::array<int, 3>, cplx> c1, c2;  // (lm, kappa, tail)
    for (int lm = 1; lm <= 9; ++lm)
        for (int k = 1; k <= 2; ++k)
            for (int t = 0; t <= 1; ++t) {
                c1[{lm, k, t}] = {uni(), uni()};
                c2[{lm, k, t}] = {uni(), uni()};
            }
    auto sums = PLZ_MTSFILE(s, engine::testing::unique_temp_path("plz_mtspol").string(), nullptr);
    std::vector<cplx> rec(static_cast<std::size_t>(sums->record_values()));
    for (int k = 1; k <= 2; ++k)
        for (int kp = 1; kp <= 2; ++kp) {
            std::size_t at = 0;
            for (auto [hr, hc] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}})
                for (int col = 1; col <= (hc ? 4 : 9); ++col)
                    for (int row = 1; row <= (hr ? 4 : 9); ++row, ++at)
                        rec[at] = std::conj(c2[{row, k, hr ? 0 : 1}]) * c1[{col, kp, hc ? 0 : 1}];
            sums->write(sphere_record(s, k, kp, 1, 1, 1), rec);
        }
    std::vector<cplx> drhomt(in.record.radial_size()), drholoc(in.record.local_size());
    PLZ_MTSPOL(in, *sums, drhomt, drholoc);

    auto psi = [&](const std::map<std::array<int, 3>, cplx>& c, int i, const std::vector<cplx>& y) {
        cplx sum;
        for (int l = 0; l <= 2; ++l)
            for (int mm = -l; mm <= l; ++mm) {
                const int lm = l * l + l + mm + 1;
                for (int k = 1; k <= 2; ++k) {
                    cplx v = -in.tnorm[0][static_cast<std::size_t>(l)] * c.at({lm, k, 1}) * in.radial(1, l, k, 1, true)[static_cast<std::size_t>(i)];
                    if (s.head(l, 1, k)) v += c.at({lm, k, 0}) * in.radial(1, l, k, 1, false)[static_cast<std::size_t>(i)];
                    sum += std::pow(cplx(0.0, 1.0), l) * y[static_cast<std::size_t>(lm - 1)] * v;
                }
            }
        return sum;
    };
    double worst = 0.0, scale = 0.0;
    for (int i : {0, 7, 20})
        for (const std::array<double, 3> d : {std::array<double, 3>{0.0, 0.0, 1.0}, {0.36, 0.48, 0.8}, {-0.6, 0.0, -0.8}}) {
            std::vector<cplx> y(25);
            harmonics::LIB_YLM(d[0], d[1], d[2], 4, y);
            cplx rho;
            for (int L = 0; L <= 4; ++L)
                for (int M = -L; M <= L; ++M) {
                    const int LM = L * L + L + M + 1;
                    rho += std::pow(cplx(0.0, 1.0), L) * drhomt[in.record.radial(i, LM, 1, 1, 1)] * y[static_cast<std::size_t>(LM - 1)];
                }
            const cplx want = std::conj(psi(c2, i, y)) * psi(c1, i, y);
            worst = std::max(worst, std::abs(rho - want));
            scale = std::max(scale, std::abs(want));
        }
    EXPECT_GT(scale, 0.1);
    EXPECT_LT(worst, 1e-12 * scale);

    // Epimat runs leave the record alone.
    in.mode = 5;
    std::vector<cplx> untouched(in.record.radial_size()), loc(in.record.local_size());
    PLZ_MTSPOL(in, *sums, untouched, loc);
    for (cplx v : untouched) ASSERT_EQ(v, cplx());
}

}  // namespace
}  // namespace responsesums
