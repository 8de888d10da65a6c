// The k-point matrices of the DMFT pass and their poles: the self-energy
// blocks with the spin-flip storage factors, the broadening, the auxiliary
// rows left alone; the pole form against the resolvent, the band energies
// when Sigma = Vdc = brd = 0 and the weights of the poles.
#include "dmft_pass/kpoint_matrices.h"

#include "harmonics/lblock.h"
#include "impurity_model/shell_basis.h"
#include "numlib/cfinv.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace devuzu6 {
namespace {

std::size_t at(int n, int i, int j) { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(n) * (j - 1); }

// Hermitian band matrices: H with spread levels, S close to the unit matrix.
// Without spin-orbit coupling the spin-flip blocks are zero.
void band_matrices(int nspin, int nb, bool flip, std::vector<cplx>& h, std::vector<cplx>& s) {
    const int n = nspin * nb;
    h.assign(static_cast<std::size_t>(n) * n, 0.0);
    s = h;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= j; ++i) {
            if (!flip && (i - 1) / nb != (j - 1) / nb) continue;
            const cplx hv = i == j ? cplx(-0.5 + 0.23 * i, 0.0) : cplx(0.05 * std::cos(i + 2.0 * j), 0.04 * std::sin(i - j));
            const cplx sv = i == j ? cplx(1.0, 0.0) : cplx(0.03 * std::sin(3.0 * i + j), 0.02 * std::cos(i * j));
            h[at(n, i, j)] = hv;
            h[at(n, j, i)] = std::conj(hv);
            s[at(n, i, j)] = sv;
            s[at(n, j, i)] = std::conj(sv);
        }
}

impurity::AtomSlice table(int l, double seed) {
    impurity::AtomSlice x(harmonics::lblock_length(l));
    for (int o = 1; o <= 2; ++o)
        for (int s = 1; s <= 2; ++s)
            for (int e = 0; e < harmonics::lblock_length(l); ++e)
                x(e, s, o) = cplx(seed * std::sin(e + 3.0 * s + 5.0 * o), seed * std::cos(2.0 * e - s + o));
    return x;
}

// nspin 2, spin-orbit coupling, 3 band orbitals and 1 auxiliary per spin,
// a p channel on band orbitals 1..3 of each spin.
TEST(KPointMatrices, SelfEnergyBlocksBroadeningAndAuxiliaryRows) {
    const KMatrixShape shape{2, 2, 3, 1};
    std::vector<cplx> h, s;
    band_matrices(2, 3, true, h, s);
    const CorrelatedChannel p{1, 1, {{1, 2, 3}, {5, 6, 7}}};
    const impurity::AtomSlice sigma = table(1, 0.3), vdc = table(1, 0.1);
    const double brd = -0.001;
    const auto km = build_kpoint_matrices(shape, h, s, brd, {p}, [&](int) -> const impurity::AtomSlice& { return sigma; },
                                          [&](int) -> const impurity::AtomSlice& { return vdc; });
    // Sigma - Vdc as the impurity side unfolds it into a spin-orbital matrix.
    impurity::AtomSlice diff(harmonics::lblock_length(1));
    for (int o = 1; o <= 2; ++o)
        for (int sp = 1; sp <= 2; ++sp)
            for (int e = 0; e < harmonics::lblock_length(1); ++e) diff(e, sp, o) = sigma(e, sp, o) - vdc(e, sp, o);
    ShellMatrix local(6);
    unpack_lblock(diff, {1, 2, 2, "p"}, local);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) {
            const bool aux = i % 4 == 0 || j % 4 == 0;
            const int bi = i - (i > 4), bj = j - (j > 4);
            cplx want_o = aux ? 0.0 : s[at(6, bi, bj)];
            cplx want_k = aux ? 0.0 : h[at(6, bi, bj)] + cplx(0.0, brd) * s[at(6, bi, bj)];
            if (!aux) want_k += local(bi, bj);
            EXPECT_EQ(km.o[at(8, i, j)], want_o) << i << "," << j;
            EXPECT_LT(std::abs(km.k[at(8, i, j)] - want_k), 1e-15) << i << "," << j;
        }
}

TEST(KPointMatrices, WithoutSpinOrbitCouplingTheSpinFlipBlocksStayZero) {
    const KMatrixShape shape{2, 1, 3, 0};
    std::vector<cplx> h, s;
    band_matrices(2, 3, true, h, s);  // flip blocks present in the band matrices but not read
    const CorrelatedChannel p{1, 1, {{1, 2, 3}, {4, 5, 6}}};
    const impurity::AtomSlice sigma = table(1, 0.3), zero(harmonics::lblock_length(1));
    const auto km = build_kpoint_matrices(shape, h, s, 0.0, {p}, [&](int) -> const impurity::AtomSlice& { return sigma; },
                                          [&](int) -> const impurity::AtomSlice& { return zero; });
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i)
            if ((i - 1) / 3 != (j - 1) / 3) {
                EXPECT_EQ(km.k[at(6, i, j)], cplx(0.0));
                EXPECT_EQ(km.o[at(6, i, j)], cplx(0.0));
            }
}

// (z O - K)^-1 = X (z - E)^-1 L^T at a few energies, for a two-spin pencil
// with a complex self-energy (two blocks) and with spin-orbit coupling (one).
TEST(PencilPoles, PoleFormIsTheResolvent) {
    for (const int norbs : {1, 2}) {
        const KMatrixShape shape{2, norbs, 4, 1};
        std::vector<cplx> h, s;
        band_matrices(2, 4, norbs == 2, h, s);
        const CorrelatedChannel p{1, 1, {{1, 2, 3}, {6, 7, 8}}};
        const impurity::AtomSlice sigma = table(1, 0.2), zero(harmonics::lblock_length(1));
        auto km = build_kpoint_matrices(shape, h, s, -0.001, {p}, [&](int) -> const impurity::AtomSlice& { return sigma; },
                                        [&](int) -> const impurity::AtomSlice& { return zero; });
        // Auxiliary orbitals: a level each, coupled to band orbital 2 of their spin.
        for (int sp = 0; sp < 2; ++sp) {
            const int a = 5 + 5 * sp, b = 2 + 5 * sp;
            km.k[at(10, a, a)] = cplx(0.4 - 0.1 * sp, -0.01);
            km.o[at(10, a, a)] = 1.0;
            km.k[at(10, a, b)] = km.k[at(10, b, a)] = 0.07;
        }
        const auto poles = decompose_pencil(shape, km, 3, 1);
        for (const cplx z : {cplx(0.0, 0.05), cplx(0.3, 0.2), cplx(-1.0, 0.01)}) {
            std::vector<cplx> g(100);
            for (std::size_t i = 0; i < g.size(); ++i) g[i] = z * km.o[i] - km.k[i];
            std::vector<int> ipiv(10);
            int info = 0;
            numlib::LIB_CFINV(10, g, 10, ipiv, info);
            ASSERT_EQ(info, 0);
            for (int j = 1; j <= 10; ++j)
                for (int i = 1; i <= 10; ++i) {
                    cplx sum = 0.0;
                    for (int n = 1; n <= 10; ++n)
                        sum += poles.x[at(10, i, n)] * poles.l[at(10, j, n)] / (z - poles.e[static_cast<std::size_t>(n - 1)]);
                    EXPECT_LT(std::abs(sum - g[at(10, i, j)]), 1e-10) << "norbs " << norbs << " " << i << "," << j;
                }
        }
        if (norbs == 1) {
            // Spin runs fastest: odd poles live on spin 1 rows only.
            for (int n = 1; n <= 10; n += 2)
                for (int i = 6; i <= 10; ++i) EXPECT_EQ(poles.x[at(10, i, n)], cplx(0.0)) << n;
        }
    }
}

// A k-matrix the solver cannot decompose (a self-energy that is not finite,
// on either spin block or in a spin-orbit problem) stops the pass, naming
// the k-point and the energy index, instead of handing on NaN poles.
TEST(PencilPoles, AFailedDecompositionStopsNamingTheKPointAndTheEnergy) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        int norbs, row;  // the element (row, row) that is not finite
        cplx bad;
        int kpoint, energy;
    } cases[] = {{1, 2, cplx(nan, 0.0), 3, 1}, {1, 5, cplx(0.0, inf), 7, 0}, {2, 4, cplx(nan, nan), 2, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "norbs " << c.norbs << " row " << c.row);
        const KMatrixShape shape{2, c.norbs, 3, 0};
        std::vector<cplx> h, s;
        band_matrices(2, 3, c.norbs == 2, h, s);
        const impurity::AtomSlice zero(harmonics::lblock_length(1));
        auto km = build_kpoint_matrices(shape, h, s, 0.0, {}, [&](int) -> const impurity::AtomSlice& { return zero; },
                                        [&](int) -> const impurity::AtomSlice& { return zero; });
        km.k[at(6, c.row, c.row)] += c.bad;
        const auto r = engine::testing::run_until_stop([&] { (void)decompose_pencil(shape, km, c.kpoint, c.energy); });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.message, "<VUR_GRFEIG>:: Error in eigen solver");
        const std::string where = "at k-point " + std::to_string(c.kpoint) + ", energy index " + std::to_string(c.energy);
        EXPECT_NE(r.printed.find("VUR_GRFEIG"), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find(where), std::string::npos) << r.printed;
    }
}

// L_n^T A X_n of pole n in complex arithmetic over its non-zero elements,
// X's rows outer, L's inner.
cplx complex_sum_of_pole(const PencilPoles& p, const std::vector<cplx>& a, const std::vector<int>& rows, int n) {
    const int m = p.m, nband = static_cast<int>(rows.size());
    cplx sum = 0.0;
    for (int q = 1; q <= nband; ++q) {
        const cplx xq = p.x[at(m, rows[static_cast<std::size_t>(q - 1)], n)];
        if (xq == cplx(0.0)) continue;
        for (int i = 1; i <= nband; ++i) {
            const cplx li = p.l[at(m, rows[static_cast<std::size_t>(i - 1)], n)];
            if (li != cplx(0.0)) sum += li * a[at(nband, i, q)] * xq;
        }
    }
    return sum;
}

bool same_bits(cplx x, cplx y) {
    auto part = [](double u, double v) { return (std::isnan(u) && std::isnan(v)) || u == v; };
    return part(x.real(), y.real()) && part(x.imag(), y.imag());
}

// Sigma = Vdc = brd = 0 and no auxiliary orbitals: the poles are the band
// energies (S = 1 here, so they are the eigenvalues of each spin block of H,
// checked through their characteristic polynomial), each of weight 1, and
// L^T H X gives them back.
TEST(PencilPoles, WithoutSelfEnergyThePolesAreTheBandEnergiesOfWeightOne) {
    const KMatrixShape shape{2, 1, 3, 0};
    std::vector<cplx> h, s;
    band_matrices(2, 3, false, h, s);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) s[at(6, i, j)] = i == j ? 1.0 : 0.0;
    const impurity::AtomSlice zero(harmonics::lblock_length(0));
    const auto km = build_kpoint_matrices(shape, h, s, 0.0, {}, [&](int) -> const impurity::AtomSlice& { return zero; },
                                          [&](int) -> const impurity::AtomSlice& { return zero; });
    const auto poles = decompose_pencil(shape, km, 1, 0);
    const std::vector<int> rows{1, 2, 3, 4, 5, 6};
    const auto weight = band_expectations(poles, s, rows), energy = band_expectations(poles, h, rows);
    for (int n = 1; n <= 6; ++n) {
        const cplx e = poles.e[static_cast<std::size_t>(n - 1)];
        EXPECT_LT(std::abs(e.imag()), 1e-13) << n;
        EXPECT_LT(std::abs(weight[static_cast<std::size_t>(n - 1)] - 1.0), 1e-12) << n;
        EXPECT_LT(std::abs(energy[static_cast<std::size_t>(n - 1)] - e), 1e-12) << n;
        // det(H_s - e) = 0 for the spin block s of pole n.
        const int sp = (n - 1) % 2, o = 3 * sp;
        auto hm = [&](int i, int j) { return h[at(6, o + i, o + j)] - (i == j ? e : 0.0); };
        const cplx det = hm(1, 1) * (hm(2, 2) * hm(3, 3) - hm(2, 3) * hm(3, 2)) - hm(1, 2) * (hm(2, 1) * hm(3, 3) - hm(2, 3) * hm(3, 1)) +
                         hm(1, 3) * (hm(2, 1) * hm(3, 2) - hm(2, 2) * hm(3, 1));
        EXPECT_LT(std::abs(det), 1e-12) << n;
        if (n > 2) {
            EXPECT_GE(e.real(), poles.e[static_cast<std::size_t>(n - 3)].real()) << "ascending per spin";
        }
    }
}

// L_n^T A X_n of every pole is the sum over its non-zero elements, X's
// rows outer, L's inner, of (L A) X in complex arithmetic, to the bit:
// poles of one spin block summed side by side keep their own terms and
// order (five poles a block: a group of four and one left over; with
// spin-orbit coupling ten poles of one pattern).  An infinite element of A
// makes the sums of the poles it reaches not finite, part by part as
// complex arithmetic does, and leaves the others' bits.
TEST(PencilPoles, BandExpectationsAreEachPolesOwnSumInComplexArithmetic) {
    auto reference = complex_sum_of_pole;
    auto same = same_bits;
    for (const int norbs : {1, 2})
        for (const bool bad : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "norbs " << norbs << (bad ? ", an infinity in A" : ""));
            const KMatrixShape shape{2, norbs, 5, 0};
            std::vector<cplx> h, s;
            band_matrices(2, 5, norbs == 2, h, s);
            const impurity::AtomSlice zero(harmonics::lblock_length(0));
            const auto km = build_kpoint_matrices(shape, h, s, 0.0, {}, [&](int) -> const impurity::AtomSlice& { return zero; },
                                                  [&](int) -> const impurity::AtomSlice& { return zero; });
            const auto poles = decompose_pencil(shape, km, 1, 0);
            const std::vector<int> rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            if (bad) h[at(10, 2, 3)] = cplx(std::numeric_limits<double>::infinity(), 0.0);
            int odd = 0;  // poles whose sum is not finite
            for (const std::vector<cplx>* a : {&h, &s}) {
                const std::vector<cplx> got = band_expectations(poles, *a, rows);
                for (int n = 1; n <= 10; ++n) {
                    const cplx want = reference(poles, *a, rows, n);
                    EXPECT_TRUE(same(got[static_cast<std::size_t>(n - 1)], want)) << n << " " << got[static_cast<std::size_t>(n - 1)] << " " << want;
                    odd += !std::isfinite(want.real()) || !std::isfinite(want.imag());
                }
            }
            EXPECT_EQ(odd > 0, bad);
        }
}

// The BLAS form of the sums, for H and S at once.  Without self-energy,
// broadening or auxiliary orbitals L^T S X = 1 and L^T H X = E exactly
// (the pencil is (H, S)); with a self-energy and an auxiliary orbital per
// spin the sums over the band rows are those of complex arithmetic to
// rounding.  An infinite element of H makes the sums it reaches those of
// complex arithmetic, bit for bit, and leaves the others finite.
TEST(PencilPoles, Level3BandExpectationsMatchThePolesSumsInEveryPattern) {
    struct Case {
        int norbs, nextra;
        bool sigma, bad;
    };
    const Case cases[] = {{1, 0, false, false}, {2, 0, false, false}, {1, 1, true, false},
                          {2, 1, true, false},  {1, 0, true, true},   {2, 1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "norbs " << c.norbs << " nextra " << c.nextra << (c.sigma ? " sigma" : "")
                                          << (c.bad ? ", an infinity in H" : ""));
        const int nb = 5, m = 2 * (nb + c.nextra);
        const KMatrixShape shape{2, c.norbs, nb, c.nextra};
        std::vector<cplx> h, s;
        band_matrices(2, nb, c.norbs == 2, h, s);
        const impurity::AtomSlice zero(harmonics::lblock_length(1)), sg = table(1, 0.3), vd = table(1, 0.1);
        const CorrelatedChannel p{1, 1, {{2, 3, 4}, {2 + nb + c.nextra, 3 + nb + c.nextra, 4 + nb + c.nextra}}};
        std::vector<CorrelatedChannel> channels;
        if (c.sigma) channels.push_back(p);
        auto km = build_kpoint_matrices(shape, h, s, 0.0, channels, [&](int) -> const impurity::AtomSlice& { return c.sigma ? sg : zero; },
                                        [&](int) -> const impurity::AtomSlice& { return c.sigma ? vd : zero; });
        // The auxiliary orbitals couple to the band rows and have their own
        // level, so that the poles mix them in.
        for (int sp = 0; sp < 2 && c.nextra > 0; ++sp) {
            const int x = sp * (nb + c.nextra) + nb + 1;
            km.k[at(m, x, x)] = cplx(0.2, 0.0);
            km.o[at(m, x, x)] = 1.0;
            for (int b = 1; b <= nb; ++b) {
                const int r = sp * (nb + c.nextra) + b;
                km.k[at(m, r, x)] = km.k[at(m, x, r)] = cplx(0.07 * b, 0.0);
            }
        }
        const auto poles = decompose_pencil(shape, km, 1, 0);
        std::vector<int> rows;
        for (int sp = 0; sp < 2; ++sp)
            for (int b = 1; b <= nb; ++b) rows.push_back(sp * (nb + c.nextra) + b);
        if (c.bad) h[at(2 * nb, 2, 3)] = cplx(std::numeric_limits<double>::infinity(), 0.0);
        const auto got = band_expectations_level3(poles, {&h, &s}, rows);
        ASSERT_EQ(got.size(), 2u);
        int odd = 0;
        for (int n = 1; n <= m; ++n) {
            const std::size_t i = static_cast<std::size_t>(n - 1);
            const cplx e = poles.e[i];
            if (!c.sigma && c.nextra == 0) {
                EXPECT_LT(std::abs(got[1][i] - 1.0), 1e-12) << n;
                EXPECT_LT(std::abs(got[0][i] - e), 1e-12) << n;
            }
            for (int t = 0; t < 2; ++t) {
                const cplx want = complex_sum_of_pole(poles, t == 0 ? h : s, rows, n);
                if (!std::isfinite(want.real()) || !std::isfinite(want.imag())) {
                    ++odd;
                    EXPECT_TRUE(same_bits(got[static_cast<std::size_t>(t)][i], want)) << n << " " << got[static_cast<std::size_t>(t)][i];
                } else {
                    EXPECT_LT(std::abs(got[static_cast<std::size_t>(t)][i] - want), 1e-13 * (1.0 + std::abs(want))) << n << " " << t;
                }
            }
        }
        EXPECT_EQ(odd > 0, c.bad);
    }
}

}  // namespace
}  // namespace devuzu6
