// The screening transformation against the Dyson equation it solves and
// against finite differences of the screened constants in the energy.

#include "potpar/screening_transformation.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include "engine/memory_book.h"
#include <gtest/gtest.h>

#include <random>

namespace potpar {
namespace {

// Two sorts on three atoms: sort 1 with s, p basis and d tail rows, sort 2
// with an s basis only and p tail rows.  S(E) = S0 + E S1 and
// α(E) = α0 + E α1 are linear in the energy, so SKDOT = S1 and ALPHAD = α1.
struct Model {
    OrbitalSetup setup;
    SphericalPotentialInput potential;
    ParameterArrays arrays;
    SearchReport report;
    std::vector<cplx> s0, s1;

    explicit Model(int lmto = 2) {
        setup.lmto = lmto;
        setup.npan = 1;
        setup.nkapmax = 2;
        setup.nkap = {2};
        setup.lmaxtmax = 2;
        setup.lmaxbmax = 1;
        setup.sorts = {{1, 2, 0, 2.7, 2}, {0, 1, 0, 2.2, 1}};
        setup.atom_sort = {0, 1, 0};
        setup.allocate_tables();
        std::mt19937 gen(17);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int ie = 0; ie < 2; ++ie)
            for (int t = 0; t < 2; ++t)
                for (int l = 0; l <= 3; ++l) {
                    setup.alpha(l, t, ie, 0) = cplx(0.3 + 0.1 * l + 0.05 * t, 0.02 * ie);
                    setup.alphadot(l, t, ie, 0) = cplx(0.01 * (l + 1), -0.003 * t);
                }
        StructureConstants sc;
        sc.allocate(2, 1, 3, 2);
        s0.resize(sc.SK.size());
        s1.resize(sc.SK.size());
        // Symmetric (Hermitian at a real energy) bare constants, like a Bloch sum.
        for (auto* v : {&s0, &s1})
            for (auto& x : *v) x = 0.3 * cplx(u(gen), u(gen));
    }
    StageContext context() { return {setup, potential, arrays, report, {}, nullptr}; }

    // The bare constants at energy shift e, for every element.
    StructureConstants bare(double e) const {
        StructureConstants sc;
        sc.allocate(2, 1, 3, 2);
        for (std::size_t n = 0; n < sc.SK.size(); ++n) sc.SK[n] = s0[n] + e * s1[n];
        // SKDOT shares the basis-row indices with SK for rows below (lmaxb+2)².
        for (int ie = 0; ie < 2; ++ie)
            for (int i = 0; i < 3; ++i)
                for (int Lp = 0; Lp < sc.ncol; ++Lp)
                    for (int j = 0; j < 3; ++j)
                        for (int L = 0; L < sc.nrow_skdot; ++L) {
                            const std::size_t at =
                                static_cast<std::size_t>(L) + 16u * (j + 3u * (Lp + 4u * (i + 3u * ie)));
                            sc.skdot(L, j, Lp, i, ie) = s1[at];
                        }
        return sc;
    }
    Model shifted(double e) const {
        Model m = *this;
        for (int ie = 0; ie < 2; ++ie)
            for (int t = 0; t < 2; ++t)
                for (int l = 0; l <= 3; ++l) m.setup.alpha(l, t, ie, 0) += e * setup.alphadot(l, t, ie, 0);
        return m;
    }
};

// Rows of atom j that are basis (l <= lmaxb) or tail (lmaxb < l <= lmaxt).
std::vector<std::pair<int, int>> rows(const Model& m, bool with_tail) {
    std::vector<std::pair<int, int>> out;
    for (int j = 0; j < 3; ++j) {
        const SortOrbitals& so = m.setup.sort_of_atom(j);
        for (int L = 0; L < (with_tail ? (so.lmaxt + 1) * (so.lmaxt + 1) : (so.lmaxb + 1) * (so.lmaxb + 1)); ++L)
            out.push_back({j, L});
    }
    return out;
}

TEST(ScreeningTransformation, SolvesTheDysonEquation) {
    Model m;
    const StructureConstants bare = m.bare(0.0);
    StructureConstants sc = bare;
    STRALP(m.context(), sc, 0);
    const auto basis = rows(m, false), all = rows(m, true);
    for (int ie = 0; ie < 2; ++ie) {
        double worst = 0.0, scale = 0.0;
        for (auto [i, Lp] : basis)
            for (auto [j, L] : all) {
                // S^α = S + S α S^α, the sum over the basis orbitals b.
                cplx rhs = bare.sk(L, j, Lp, i, ie);
                for (auto [b, Lb] : basis) {
                    const int lb = static_cast<int>(std::sqrt(Lb + 0.5));
                    rhs += bare.sk(L, j, Lb, b, ie) * m.setup.alpha(lb, m.setup.atom_sort[b], ie, 0) *
                           sc.sk(Lb, b, Lp, i, ie);
                }
                worst = std::max(worst, std::abs(sc.sk(L, j, Lp, i, ie) - rhs));
                scale = std::max(scale, std::abs(rhs));
            }
        EXPECT_LT(worst, 1e-13 * scale) << ie;
        // Rows above lmaxt keep their bare values.
        EXPECT_EQ(sc.sk(9, 1, 0, 0, ie), bare.sk(9, 1, 0, 0, ie));
    }
}

TEST(ScreeningTransformation, DerivativeMatchesFiniteDifferences) {
    Model m;
    const double h = 1e-4;
    StructureConstants c = m.bare(0.0), p = m.bare(h), n = m.bare(-h);
    Model mp = m.shifted(h), mn = m.shifted(-h);
    STRALP(m.context(), c, 0);
    STRALP(mp.context(), p, 0);
    STRALP(mn.context(), n, 0);
    const auto basis = rows(m, false);
    for (int ie = 0; ie < 2; ++ie)
        for (auto [i, Lp] : basis)
            for (auto [j, L] : basis) {
                const cplx fd = (p.sk(L, j, Lp, i, ie) - n.sk(L, j, Lp, i, ie)) / (2 * h);
                EXPECT_LT(std::abs(c.skdot(L, j, Lp, i, ie) - fd), 1e-6 * (1.0 + std::abs(fd)));
            }
}

TEST(ScreeningTransformation, BareRepresentationsAndVanishingScreeningAreLeftAlone) {
    {
        Model m(1);
        StructureConstants sc = m.bare(0.0);
        STRALP(m.context(), sc, 0);
        EXPECT_EQ(sc.SK, m.bare(0.0).SK);
    }
    Model m;
    for (int t = 0; t < 2; ++t)
        for (int l = 0; l <= 3; ++l) m.setup.alpha(l, t, 1, 0) = l <= 1 ? cplx(1e-9, 0.0) : cplx(5.0, 0.0);
    StructureConstants sc = m.bare(0.0);
    STRALP(m.context(), sc, 0);
    const StructureConstants bare = m.bare(0.0);
    EXPECT_NE(sc.sk(0, 0, 0, 0, 0), bare.sk(0, 0, 0, 0, 0));
    for (int Lp = 0; Lp < 4; ++Lp)
        for (int L = 0; L < 16; ++L) {
            EXPECT_EQ(sc.sk(L, 0, Lp, 2, 1), bare.sk(L, 0, Lp, 2, 1));
            EXPECT_EQ(sc.skdot(L % 9, 0, Lp, 2, 1), bare.skdot(L % 9, 0, Lp, 2, 1));
        }
}

TEST(ScreeningTransformation, RefusesZeroConstantsAndSingularMatrices) {
    {
        Model m;
        m.setup.alpha(1, 1, 0, 0) = 0.0;  // not a basis l of sort 2: accepted
        m.setup.alpha(0, 1, 0, 0) = 0.0;
        StructureConstants sc = m.bare(0.0);
        engine::testing::CapturedOutput out;
        EXPECT_THROW(STRALP(m.context(), sc, 0), engine::RunStop);
        EXPECT_EQ(out.lines_containing("Screening constant ALPHA is zero for sort 2, l = 0, tail energy 1;"), 1);
    }
    {
        // α^-1 − S singular: S = α^-1 on the diagonal, zero elsewhere.
        Model m;
        StructureConstants sc = m.bare(0.0);
        std::fill(sc.SK.begin(), sc.SK.end(), cplx{});
        for (int a = 0; a < 3; ++a) {
            const int t = m.setup.atom_sort[static_cast<std::size_t>(a)];
            for (int L = 0; L < (m.setup.sorts[static_cast<std::size_t>(t)].lmaxb + 1) * (m.setup.sorts[static_cast<std::size_t>(t)].lmaxb + 1); ++L) {
                const int l = static_cast<int>(std::sqrt(L + 0.5));
                sc.sk(L, a, L, a, 0) = 1.0 / m.setup.alpha(l, t, 0, 0);
            }
        }
        engine::testing::CapturedOutput out;
        EXPECT_THROW(STRALP(m.context(), sc, 0), engine::RunStop);
        EXPECT_EQ(out.lines_containing("<STRALP>:: ERROR IN INVERSION PROGRAM"), 1);
    }
}

// The screening matrix and the derivative product, (NLMB·NATOM)² each, are
// on the book for the call, also when the call stops.
TEST(ScreeningTransformation, WorkArraysAreChargedForTheCallAlsoWhenItStops) {
    const double expected = 2.0 * 16.0 * (4.0 * 3) * (4.0 * 3) / 1048576.0;
    for (bool stop : {false, true}) {
        Model m;
        if (stop) m.setup.alpha(0, 1, 0, 0) = 0.0;
        engine::MemoryBook book;
        book.add(1.0, "BAND_PASS");
        StageContext ctx = m.context();
        ctx.memory = &book;
        StructureConstants sc = m.bare(0.0);
        engine::testing::CapturedOutput out;
        if (stop)
            EXPECT_THROW(STRALP(ctx, sc, 0), engine::RunStop);
        else
            STRALP(ctx, sc, 0);
        EXPECT_EQ(book.peak_routine(), "<STRALP> Subroutine");
        EXPECT_NEAR(book.peak() - 1.0, expected, 1e-12);
        EXPECT_DOUBLE_EQ(book.current(), 1.0);
    }
}

}  // namespace
}  // namespace potpar
