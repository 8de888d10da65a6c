// Independent checks of the Ewald sums: published Madelung constants, the
// direct sum of the decaying envelopes, finite differences in the energy and
// the independence of the result from the Ewald parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "lattice/ewald.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;

struct Sums {
    std::vector<cplx> s, sd;
    int ld1, ld2;
    cplx S(int L, int d, int e = 0) const { return s[static_cast<std::size_t>(L + ld1 * (d + nd * e))]; }
    cplx SD(int L, int d, int e = 0) const { return sd[static_cast<std::size_t>(L + ld2 * (d + nd * e))]; }
    int nd;
};

enum class Method { ewald, direct };

Sums sums(const LatticeLists& lists, const LatticeInput& in, Method how, Vec3 k, std::vector<cplx> e, int l1, int l2) {
    std::vector<int> lmx1(static_cast<std::size_t>(lists.NDVEC), l1), lmx2(static_cast<std::size_t>(lists.NDVEC), l2);
    Sums out;
    out.nd = lists.NDVEC;
    out.ld1 = (l1 + 1) * (l1 + 1);
    out.ld2 = std::max(1, (l2 + 1) * (l2 + 1));
    out.s.assign(static_cast<std::size_t>(out.ld1 * lists.NDVEC) * e.size(), 0.0);
    out.sd.assign(static_cast<std::size_t>(out.ld2 * lists.NDVEC) * e.size(), 0.0);
    EwaldSums sum(lists, in.A, in.natom());
    StructureConstantRequest rq{k, lmx1, lmx2, e, true, true, out.ld1, out.ld2, static_cast<int>(e.size()), out.s, out.sd};
    if (how == Method::ewald)
        sum.DSTR(rq);
    else
        sum.HSTR(rq);
    return out;
}

LatticeLists lists_of(const LatticeInput& in) {
    CapturedOutput quiet;
    return VECGEN(in);
}

TEST(Ewald, MadelungConstantsOfCubicLattices) {
    // sigma_00(k = 0, E = 0) of one atom per cell, in units of the
    // Wigner-Seitz radius: -1.7601189 (sc), -1.7917472 (fcc), -1.7918585
    // (bcc), whatever the Ewald parameter.
    struct Case {
        Mat3 a;
        double want;
    };
    const Case cases[] = {{fixture::sc(), -1.7601189}, {fixture::fcc(), -1.7917472}, {fixture::bcc(), -1.7918585}};
    for (const auto& c : cases)
        for (double evald : {0.5, 1.0, 2.0}) {
            LatticeInput in = fixture::cell(c.a, {{0, 0, 0}});
            in.EVALD = evald;
            const LatticeLists lists = lists_of(in);
            const Sums s = sums(lists, in, Method::ewald, {0, 0, 0}, {0.0}, 0, -1);
            EXPECT_NEAR(s.S(0, 0).real(), c.want, 2e-7) << evald;
            EXPECT_NEAR(s.S(0, 0).imag(), 0.0, 1e-12);
        }
}

TEST(Ewald, EwaldEqualsDirectSumBelowZero) {
    // Two atoms in an fcc cell, all (l, m) to 3 with derivatives to 2, at a
    // general k-point and energies below EMIN (where the direct sum
    // converges within Smax), on both sides of the real axis.
    LatticeInput in = fixture::cell(fixture::fcc(), {{0, 0, 0}, {0.25, 0.2, 0.3}});
    const LatticeLists lists = lists_of(in);
    ASSERT_EQ(lists.NDVEC, 3);
    const std::vector<cplx> e = {{-150.0, 0.0}, {-60.0, -5.0}, {-80.0, 3.0}};
    for (Vec3 k : {Vec3{0.1, 0.2, 0.3}, Vec3{0, 0, 0}, Vec3{1.0, 1.0, 1.0}}) {
        const Sums a = sums(lists, in, Method::ewald, k, e, 3, 2);
        const Sums b = sums(lists, in, Method::direct, k, e, 3, 2);
        for (int ie = 0; ie < 3; ++ie)
            for (int d = 0; d < 3; ++d) {
                for (int L = 0; L < 16; ++L)
                    EXPECT_LE(std::abs(a.S(L, d, ie) - b.S(L, d, ie)), 1e-7) << "S L=" << L << " d=" << d << " e=" << ie;
                for (int L = 0; L < 9; ++L)
                    EXPECT_LE(std::abs(a.SD(L, d, ie) - b.SD(L, d, ie)), 1e-7) << "SD L=" << L << " d=" << d;
            }
    }
}

TEST(Ewald, DerivativeIsTheEnergyDerivativeInWsUnits) {
    // SD = dS / d(E w^2), at a positive complex energy where only DSTR works.
    LatticeInput in = fixture::cell(fixture::bcc(), {{0, 0, 0}, {0.5, 0.1, 0.0}});
    const LatticeLists lists = lists_of(in);
    EwaldSums probe(lists, in.A, in.natom());
    const double w2 = probe.w() * probe.w();
    const cplx e0(3.0, 0.5), h(1e-5, 0.0);
    const Vec3 k{0.13, -0.07, 0.21};
    const Sums s = sums(lists, in, Method::ewald, k, {e0}, 2, 2);
    const Sums p = sums(lists, in, Method::ewald, k, {e0 + h}, 2, 2);
    const Sums m = sums(lists, in, Method::ewald, k, {e0 - h}, 2, 2);
    for (int d = 0; d < lists.NDVEC; ++d)
        for (int L = 0; L < 9; ++L) {
            const cplx fd = (p.S(L, d) - m.S(L, d)) / (2.0 * h * w2);
            EXPECT_LE(std::abs(s.SD(L, d) - fd), 1e-6 * std::max(1.0, std::abs(fd))) << L << " " << d;
        }
}

TEST(Ewald, KeptRealSpaceTermsGiveTheSumsOfSingleCalls) {
    // A run of calls (FIRST..LAST) keeps the k-independent real-space terms;
    // every call of the run must equal, bit for bit, a lone call at its k,
    // whether all, some or none of the terms fit the budget, and a second run
    // on the same object with other energies must not see the first run's.
    LatticeInput in = fixture::cell(fixture::fcc(), {{0, 0, 0}, {0.25, 0.2, 0.3}});
    const LatticeLists lists = lists_of(in);
    const std::vector<Vec3> ks = {{0.1, 0.2, 0.3}, {0, 0, 0}, {0.5, -0.25, 0.0}};
    const std::vector<std::vector<cplx>> energies = {{{0.6, 0.0}, {-0.3, 0.1}}, {{1.2, -0.2}}};
    const int l1 = 3, l2 = 2;
    struct Case {
        std::size_t budget;
        bool all, none;
    };
    const Case cases[] = {{std::size_t{8} << 20, true, false}, {0, false, true}, {20000, false, false}};
    for (const Case& c : cases) {
        EwaldSums run(lists, in.A, in.natom());
        run.set_real_space_budget(c.budget);
        for (const auto& e : energies) {
            std::vector<int> lmx1(static_cast<std::size_t>(lists.NDVEC), l1), lmx2(static_cast<std::size_t>(lists.NDVEC), l2);
            const int ld1 = (l1 + 1) * (l1 + 1), ld2 = (l2 + 1) * (l2 + 1);
            std::vector<cplx> s(static_cast<std::size_t>(ld1 * lists.NDVEC) * e.size());
            std::vector<cplx> sd(static_cast<std::size_t>(ld2 * lists.NDVEC) * e.size());
            for (std::size_t j = 0; j < ks.size(); ++j) {
                const StructureConstantRequest rq{ks[j], lmx1, lmx2, e, j == 0, j + 1 == ks.size(), ld1, ld2, static_cast<int>(e.size()), s, sd};
                run.DSTR(rq);
                if (j == 0) {
                    const std::size_t kept = run.real_space_terms_kept();
                    if (c.none) EXPECT_EQ(kept, 0u);
                    else EXPECT_GT(kept, 0u);
                    if (!c.all) {
                        run.set_real_space_budget(std::size_t{8} << 20);
                        EwaldSums full(lists, in.A, in.natom());
                        StructureConstantRequest probe = rq;
                        probe.last = false;
                        full.DSTR(probe);
                        EXPECT_LT(kept, full.real_space_terms_kept());
                        run.set_real_space_budget(c.budget);
                    }
                }
                const Sums lone = sums(lists, in, Method::ewald, ks[j], e, l1, l2);
                for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], lone.s[i]) << "budget " << c.budget << " k " << j << " S " << i;
                for (std::size_t i = 0; i < sd.size(); ++i) ASSERT_EQ(sd[i], lone.sd[i]) << "budget " << c.budget << " k " << j << " SD " << i;
            }
            EXPECT_EQ(run.real_space_terms_kept(), 0u);  // the LAST call frees the table
        }
    }
}

TEST(Ewald, KPointsSummedSideBySideGiveTheRunOfCallsBitForBit) {
    // After the FIRST call made the tables, the later k-points of a run may
    // be summed at once on several threads, each into its own arrays: every
    // one must equal the serial run's sums at its k, for the Ewald and the
    // direct sums alike, and ending the run frees what the FIRST call kept.
    LatticeInput in = fixture::cell(fixture::fcc(), {{0, 0, 0}, {0.25, 0.2, 0.3}});
    const LatticeLists lists = lists_of(in);
    const std::vector<Vec3> ks = {{0.1, 0.2, 0.3}, {0, 0, 0}, {0.5, -0.25, 0.0}, {0.3, 0.1, -0.2}, {0.25, 0.25, 0.25}};
    const int l1 = 3, l2 = 2;
    const int ld1 = (l1 + 1) * (l1 + 1), ld2 = (l2 + 1) * (l2 + 1);
    const std::vector<int> lmx1(static_cast<std::size_t>(lists.NDVEC), l1), lmx2(static_cast<std::size_t>(lists.NDVEC), l2);
    for (Method how : {Method::ewald, Method::direct}) {
        const std::vector<cplx> e = how == Method::ewald ? std::vector<cplx>{{0.6, 0.0}, {-0.3, 0.1}} : std::vector<cplx>{{-0.4, 0.0}, {-1.1, 0.05}};
        const auto size1 = static_cast<std::size_t>(ld1 * lists.NDVEC) * e.size(), size2 = static_cast<std::size_t>(ld2 * lists.NDVEC) * e.size();
        const auto call = [&](EwaldSums& sums, const StructureConstantRequest& rq) {
            if (how == Method::ewald) sums.DSTR(rq);
            else sums.HSTR(rq);
        };
        std::vector<std::vector<cplx>> serial_s(ks.size(), std::vector<cplx>(size1)), serial_sd(ks.size(), std::vector<cplx>(size2));
        EwaldSums serial(lists, in.A, in.natom());
        for (std::size_t j = 0; j < ks.size(); ++j)
            call(serial, {ks[j], lmx1, lmx2, e, j == 0, j + 1 == ks.size(), ld1, ld2, static_cast<int>(e.size()), serial_s[j], serial_sd[j]});

        std::vector<std::vector<cplx>> s(ks.size(), std::vector<cplx>(size1)), sd(ks.size(), std::vector<cplx>(size2));
        EwaldSums shared(lists, in.A, in.natom());
        call(shared, {ks[0], lmx1, lmx2, e, true, false, ld1, ld2, static_cast<int>(e.size()), s[0], sd[0]});
        if (how == Method::ewald) {
            EXPECT_GT(shared.real_space_terms_kept(), 0u);
        }
        std::vector<std::thread> threads;
        for (std::size_t j = 1; j < ks.size(); ++j)
            threads.emplace_back([&, j] {
                const StructureConstantRequest rq{ks[j], lmx1, lmx2, e, false, false, ld1, ld2, static_cast<int>(e.size()), s[j], sd[j]};
                if (how == Method::ewald) shared.DSTR_with_tables(rq);
                else shared.HSTR_with_tables(rq);
            });
        for (std::thread& t : threads) t.join();
        for (std::size_t j = 0; j < ks.size(); ++j) {
            EXPECT_EQ(s[j], serial_s[j]) << "k " << j;
            EXPECT_EQ(sd[j], serial_sd[j]) << "k " << j;
        }
        shared.end_run();
        EXPECT_EQ(shared.real_space_terms_kept(), 0u);
        const StructureConstantRequest late{ks[1], lmx1, lmx2, e, false, false, ld1, ld2, static_cast<int>(e.size()), s[1], sd[1]};
        if (how == Method::ewald) {
            EXPECT_THROW(shared.DSTR_with_tables(late), std::logic_error);
        } else {
            EXPECT_THROW(shared.HSTR_with_tables(late), std::logic_error);
        }
    }
}

TEST(Ewald, OrdersChosenPerVectorLeaveEveryOtherElementAsTheFullRequestHasIt) {
    // Each vector may ask for its own l of sigma and of the derivative (the
    // larger of the two the same as in the full request, so the real-space
    // radial sums are alike): what is asked for must equal the full
    // request's elements to the bit, and the rest must stay untouched.
    LatticeInput in = fixture::cell(fixture::fcc(), {{0, 0, 0}, {0.25, 0.2, 0.3}});
    const LatticeLists lists = lists_of(in);
    ASSERT_EQ(lists.NDVEC, 3);
    const std::vector<cplx> e = {{0.6, 0.0}, {-0.3, 0.1}};
    const Vec3 k{0.1, 0.2, 0.3};
    const int l1 = 4, l2 = 4;
    const Sums full = sums(lists, in, Method::ewald, k, e, l1, l2);
    const std::vector<int> lmx1 = {4, 2, -1}, lmx2 = {1, 4, -1};
    const cplx untouched(7.0, -7.0);
    std::vector<cplx> s(full.s.size(), untouched), sd(full.sd.size(), untouched);
    EwaldSums sum(lists, in.A, in.natom());
    sum.DSTR({k, lmx1, lmx2, e, true, true, full.ld1, full.ld2, 2, s, sd});
    for (int ie = 0; ie < 2; ++ie)
        for (int d = 0; d < 3; ++d)
            for (int L = 0; L < full.ld1; ++L) {
                const auto i = static_cast<std::size_t>(L + full.ld1 * (d + 3 * ie));
                const auto j = static_cast<std::size_t>(L + full.ld2 * (d + 3 * ie));
                const int n1 = (lmx1[static_cast<std::size_t>(d)] + 1) * (lmx1[static_cast<std::size_t>(d)] + 1);
                const int n2 = (lmx2[static_cast<std::size_t>(d)] + 1) * (lmx2[static_cast<std::size_t>(d)] + 1);
                EXPECT_EQ(s[i], L < n1 ? full.s[i] : untouched) << "S L=" << L << " d=" << d << " e=" << ie;
                EXPECT_EQ(sd[j], L < n2 ? full.sd[j] : untouched) << "SD L=" << L << " d=" << d << " e=" << ie;
            }
}

TEST(Ewald, WideVectorsGiveThePairFormsSumsToTheBit) {
    // Where the processor has 256-bit vectors the products go two elements at
    // a time, the odd element left to the pair form, and with one connecting
    // vector straight into the sums: one atom and two atoms (three vectors),
    // per-vector orders with odd and even counts, runs of several k-points
    // (kept real-space terms), energies on both sides of zero.  Elements not
    // asked for stay untouched.
    struct Case {
        std::vector<Vec3> tau;
        std::vector<int> lmx1, lmx2;
    };
    const Case cases[] = {{{{0, 0, 0}}, {4}, {2}}, {{{0, 0, 0}}, {2}, {4}}, {{{0, 0, 0}, {0.25, 0.2, 0.3}}, {4, 2, 3}, {1, 4, -1}}};
    const std::vector<cplx> e = {{0.6, 0.0}, {-0.3, 0.1}, {2.5, -0.02}};
    const std::vector<Vec3> ks = {{0.1, 0.2, 0.3}, {0, 0, 0}, {0.5, -0.25, 0.0}};
    const int ld1 = 25, ld2 = 25;
    const cplx untouched(7.0, -7.0);
    for (const Case& c : cases) {
        LatticeInput in = fixture::cell(fixture::fcc(), c.tau);
        const LatticeLists lists = lists_of(in);
        const int nd = lists.NDVEC;
        ASSERT_EQ(static_cast<std::size_t>(nd), c.lmx1.size());
        EwaldSums wide(lists, in.A, in.natom()), pairs(lists, in.A, in.natom());
        pairs.set_wide_vectors(false);
        for (std::size_t j = 0; j < ks.size(); ++j) {
            std::vector<cplx> s1(static_cast<std::size_t>(ld1 * nd) * e.size(), untouched);
            std::vector<cplx> sd1(static_cast<std::size_t>(ld2 * nd) * e.size(), untouched);
            std::vector<cplx> s2 = s1, sd2 = sd1;
            const bool first = j == 0, last = j + 1 == ks.size();
            wide.DSTR({ks[j], c.lmx1, c.lmx2, e, first, last, ld1, ld2, 3, s1, sd1});
            pairs.DSTR({ks[j], c.lmx1, c.lmx2, e, first, last, ld1, ld2, 3, s2, sd2});
            for (std::size_t i = 0; i < s1.size(); ++i) ASSERT_EQ(s1[i], s2[i]) << nd << " k " << j << " S " << i;
            for (std::size_t i = 0; i < sd1.size(); ++i) ASSERT_EQ(sd1[i], sd2[i]) << nd << " k " << j << " SD " << i;
            // Vector 1 of energy 1 asks for (lmx1 + 1)^2 harmonics of sigma.
            const auto n1 = static_cast<std::size_t>((c.lmx1[0] + 1) * (c.lmx1[0] + 1));
            EXPECT_NE(s1[n1 - 1], untouched);
            if (n1 < static_cast<std::size_t>(ld1)) {
                EXPECT_EQ(s1[n1], untouched);
            }
        }
    }
}

TEST(Ewald, FoldedKAndTinyEnergies) {
    // k on a reciprocal lattice vector is folded to Gamma; |E| <= 1e-10 is 0.
    LatticeInput in = fixture::cell(fixture::sc(), {{0, 0, 0}});
    const LatticeLists lists = lists_of(in);
    const Sums g = sums(lists, in, Method::ewald, {0, 0, 0}, {0.0}, 2, 1);
    const Sums b = sums(lists, in, Method::ewald, {1, 0, -1}, {cplx(1e-11, 0.0)}, 2, 1);
    for (int L = 0; L < 9; ++L) EXPECT_LE(std::abs(g.S(L, 0) - b.S(L, 0)), 1e-10) << L;
}

TEST(Ewald, Failures) {
    LatticeInput in = fixture::cell(fixture::sc(), {{0, 0, 0}});
    const LatticeLists lists = lists_of(in);
    const auto pos = run_until_stop([&] { sums(lists, in, Method::direct, {0, 0, 0}, {cplx(0.1, 0.0)}, 1, 0); });
    EXPECT_EQ(pos.message, "<HSTR>:: ENERGY .GE. 0");
    const auto high = run_until_stop([&] { sums(lists, in, Method::ewald, {0, 0, 0}, {0.0}, 1, 51); });
    EXPECT_EQ(high.message, "<DSTR>: Lmax in S-DOT is too high");
}

TEST(Fndeta, RootOfTheCubic) {
    EXPECT_EQ(FNDETA(0.0), 1.0);
    EXPECT_EQ(FNDETA(-3.0), 1.0);
    EXPECT_NEAR(FNDETA(6.0), 2.0, 1e-12);
    EXPECT_NEAR(FNDETA(24.0), 3.0, 1e-12);
}

}  // namespace
