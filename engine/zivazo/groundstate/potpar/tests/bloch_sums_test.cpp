// Structure constants from the Ewald-summed Bloch sums against an
// independent route: the lattice sum of the real-space constants of each
// atom pair (decaying envelopes, so the direct sum converges), and the
// energy derivative against finite differences.

#include "potpar/bloch_sums.h"
#include "cubic_pair.h"
#include "stage_fixture.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "lattice/bare_constants.h"

#include "engine/memory_book.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <utility>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;

constexpr double kPar = 5.0;

struct BlochStage : testing::Stage, testing::CubicPair {
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(6);
    BlochSumSetup bs;
    std::unique_ptr<RecordFile> records;

    explicit BlochStage(cplx e)
        : Stage({ModelSort{29.0, 2.2, 1, 2, 1}, ModelSort{8.0, 1.9, 1, 1, 1}}, {{e}}),
          CubicPair(kPar, {1, 1}, {2, 1}, {2, 2}) {
        setup.alat = kPar;
        setup.atom_sort = {0, 1};
        engine::testing::CapturedOutput quiet;
        setup.avw = sums->w() * kPar;
        bs = {&lists, sums.get(), &gnt, setup.avw};
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("potpar_bloch_" + std::to_string(::getpid()) + ".scr")).string();
        records = create_bloch_sum_records(path, lists, 1);
    }
    ~BlochStage() { records->remove(); }

    StructureConstants at_k(const lattice::Vec3& k, int ider) {
        return testing::bloch_constants(context(), bs, *records, lists, k, ider);
    }
};

TEST(BlochSums, AgreeWithTheLatticeSumOfRealSpaceConstants) {
    const cplx e(-1.2, 0.0);
    BlochStage st(e);
    const lattice::Vec3 k{0.1, 0.2, 0.3};
    const StructureConstants s = st.at_k(k, 2);
    lattice::BareConstantsSetup rs{kPar, st.setup.avw, 9, 4, &st.gnt};
    const double tp = 2.0 * std::acos(-1.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const SortOrbitals &si = st.setup.sort_of_atom(i), &sj = st.setup.sort_of_atom(j);
            const lattice::PairSort a{si.lmaxb, si.lmaxt, st.potential.sorts[static_cast<std::size_t>(i)].smt()};
            const lattice::PairSort b{sj.lmaxb, sj.lmaxt, st.potential.sorts[static_cast<std::size_t>(j)].smt()};
            std::vector<cplx> sum(9 * 4), S(9 * 4), D(4 * 4);
            const int R = 6;
            for (int t1 = -R; t1 <= R; ++t1)
                for (int t2 = -R; t2 <= R; ++t2)
                    for (int t3 = -R; t3 <= R; ++t3) {
                        const lattice::Vec3 T{1.0 * t1, 1.0 * t2, 1.0 * t3};
                        lattice::Vec3 x;
                        for (int c = 0; c < 3; ++c) x[static_cast<std::size_t>(c)] = st.geometry.TAU[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] + T[static_cast<std::size_t>(c)] - st.geometry.TAU[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)];
                        if (lattice::norm(x) < 1e-12) continue;  // the on-site term has no structure constant
                        std::fill(S.begin(), S.end(), cplx{});
                        lattice::SCRCON_HANK(rs, e * kPar * kPar, b, a, x, S, D);
                        const cplx ph = std::exp(cplx(0.0, tp * lattice::dot(k, T)));
                        for (std::size_t n = 0; n < S.size(); ++n) sum[n] += ph * S[n];
                    }
            for (int Lp = 0; Lp < (si.lmaxb + 1) * (si.lmaxb + 1); ++Lp)
                for (int L = 0; L < (sj.lmaxt + 1) * (sj.lmaxt + 1); ++L) {
                    const cplx want = sum[static_cast<std::size_t>(L + 9 * Lp)];
                    EXPECT_LT(std::abs(s.sk(L, j, Lp, i, 0) - want), 1e-7 * (1.0 + std::abs(want)))
                        << "i " << i << " j " << j << " L " << L << " L' " << Lp << " got " << s.sk(L, j, Lp, i, 0)
                        << " want " << want;
                }
        }
}

TEST(BlochSums, EnergyDerivativeMatchesFiniteDifferences) {
    const double e0 = -0.7, h = 1e-5;
    const lattice::Vec3 k{0.15, 0.05, 0.25};
    BlochStage c(e0), p(e0 + h), m(e0 - h);
    const StructureConstants sc = c.at_k(k, 2), sp = p.at_k(k, 2), sm = m.at_k(k, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int Lp = 0; Lp < 4; ++Lp)
                for (int L = 0; L < 4; ++L) {  // basis rows: l <= lmaxb = 1
                    const cplx fd = (sp.sk(L, j, Lp, i, 0) - sm.sk(L, j, Lp, i, 0)) / (2 * h);
                    // SKDOT is the derivative with respect to κ² in lattice units.
                    const cplx d = sc.skdot(L, j, Lp, i, 0) * kPar * kPar;
                    EXPECT_LT(std::abs(d - fd), 1e-5 * (1.0 + std::abs(fd))) << i << j << L << Lp << " " << d << " " << fd;
                }
}

TEST(BlochSums, CachedMeshGivesTheSameConstants) {
    BlochStage st(cplx(-0.7, 0.0));
    const std::vector<lattice::Vec3> mesh{{0, 0, 0}, {0.25, 0.1, 0.05}};
    st.geometry.XKP = {mesh};
    const auto dir = std::filesystem::temp_directory_path();
    lattice::StrmshSetup ss;
    ss.geometry = &st.geometry;
    ss.lists = &st.lists;
    ss.NDIV = {2, 2, 2};
    ss.NDIC = {2, 2, 2};
    ss.EK = {{cplx(-0.7, 0.0)}};
    ss.XKP = {mesh};
    ss.confile_mode = lattice::kConfileCreate;
    ss.confile = dir / ("potpar_confile_" + std::to_string(::getpid()));
    ss.madelung = dir / ("potpar_madelung_" + std::to_string(::getpid()));
    {
        engine::testing::CapturedOutput quiet;
        lattice::STRMSH(ss);
    }
    lattice::ConfileReader reader(ss.confile, ss);
    StructureConstants direct = st.at_k(mesh[1], 2), cached;
    cached.allocate(st.setup.lmaxtmax, st.setup.lmaxbmax, 2, 1);
    STRSUM_K(st.context(), st.bs, confile_source(reader, 0, 1), 0, 2, cached);
    for (std::size_t n = 0; n < direct.SK.size(); ++n) EXPECT_LT(std::abs(direct.SK[n] - cached.SK[n]), 1e-12);
    std::filesystem::remove(ss.confile);
    std::filesystem::remove(ss.madelung);
}

// The weights of the expansion made once for a panel serve every k-point:
// applied to the sums of one k-point after another (and back), each result
// is, to the last bit, what STRSUM_K makes afresh for that point.
TEST(BlochSums, ExpansionMadeOnceServesEveryKPoint) {
    BlochStage st(cplx(-0.7, 0.0));
    const std::vector<lattice::Vec3> points{{0.1, 0.2, 0.3}, {0.0, 0.0, 0.0}, {0.1, 0.2, 0.3}};
    for (int ider : {0, 2}) {
        const StructureConstantExpansion expansion(st.context(), st.bs, 0, ider);
        for (const lattice::Vec3& k : points) {
            const StructureConstants fresh = st.at_k(k, ider);
            StructureConstants once;
            once.allocate(st.setup.lmaxtmax, st.setup.lmaxbmax, 2, 1);
            expansion.apply(st.context(), records_source(*st.records, st.lists), once);
            EXPECT_EQ(once.SK, fresh.SK) << ider << " " << k[0];
            EXPECT_EQ(once.SKDOT, fresh.SKDOT) << ider << " " << k[0];
        }
    }
}

// The sums of a point gathered for a later expansion: each record is read
// once, in the order the expansion first asks for it (so a damaged file
// fails at the record it would fail at), and the copy expands, to the last
// bit, as the source did, also after the source has moved to another point.
TEST(BlochSums, GatheredSumsExpandAsTheirSource) {
    BlochStage st(cplx(-0.7, 0.0));
    const std::vector<lattice::Vec3> points{{0.1, 0.2, 0.3}, {0.0, 0.0, 0.0}};
    for (int ider : {0, 2}) {
        const StructureConstantExpansion expansion(st.context(), st.bs, 0, ider);
        std::vector<StructureConstants> fresh;
        std::vector<StructureConstantExpansion::Gathered> gathered(points.size());
        for (std::size_t n = 0; n < points.size(); ++n) {
            fresh.push_back(st.at_k(points[n], ider));
            const BlochSumSource records = records_source(*st.records, st.lists);
            std::vector<std::pair<int, int>> asked, read;
            StructureConstants scratch;
            scratch.allocate(st.setup.lmaxtmax, st.setup.lmaxbmax, 2, 1);
            expansion.apply(st.context(), [&](int ie, int p, std::span<cplx> s, std::span<cplx> sd) {
                if (std::find(asked.begin(), asked.end(), std::pair{ie, p}) == asked.end()) asked.emplace_back(ie, p);
                records(ie, p, s, sd);
            }, scratch);
            expansion.gather([&](int ie, int p, std::span<cplx> s, std::span<cplx> sd) {
                read.emplace_back(ie, p);
                records(ie, p, s, sd);
            }, gathered[n]);
            EXPECT_EQ(read, asked) << ider;
        }
        // The records now hold the last point's sums; every copy is its own.
        for (std::size_t n = 0; n < points.size(); ++n) {
            StructureConstants later;
            later.allocate(st.setup.lmaxtmax, st.setup.lmaxbmax, 2, 1);
            expansion.apply(st.context(), gathered[n], later);
            EXPECT_EQ(later.SK, fresh[n].SK) << ider << " " << n;
            EXPECT_EQ(later.SKDOT, fresh[n].SKDOT) << ider << " " << n;
        }
    }
}

TEST(BlochSums, MixedCutOffsExpandWithTheExtraRow) {
    // Rows up to lmaxt + 1 of sort 1 (l = 3) against the basis of sort 2 need
    // l'' = 4 of that pair's sums; the classes hold them for both orientations.
    BlochStage st(cplx(-0.7, 0.0));
    const StructureConstants s0 = st.at_k({0.1, 0.1, 0.1}, 0), s2 = st.at_k({0.1, 0.1, 0.1}, 2);
    for (int Lp = 0; Lp < 4; ++Lp)
        for (int L = 0; L < 9; ++L) EXPECT_EQ(s0.sk(L, 0, Lp, 1, 0), s2.sk(L, 0, Lp, 1, 0));
    double extra = 0.0;
    for (int L = 9; L < 16; ++L) extra = std::max(extra, std::abs(s0.sk(L, 0, 0, 1, 0)));
    EXPECT_GT(extra, 1e-8);  // the l = 3 row is formed
}

TEST(BlochSums, SumsAreChargedForTheCallOnly) {
    BlochStage st(cplx(-0.4, 0.0));
    engine::MemoryBook book;
    book.add(1.0, "BAND_PASS");
    StageContext ctx = st.context();
    ctx.memory = &book;
    STRSUM(ctx, st.bs, *st.records, {0.1, 0.2, 0.3}, 0, true, true);
    int ns = 0, nd = 0;
    for (int p = 0; p < st.lists.NDVEC; ++p) {
        ns = std::max(ns, st.lists.NLMS[static_cast<std::size_t>(p)]);
        nd = std::max(nd, st.lists.NLMD[static_cast<std::size_t>(p)]);
    }
    EXPECT_EQ(book.peak_routine(), "<STRSUM> Subroutine");
    EXPECT_NEAR(book.peak() - 1.0, 16.0 * (ns + nd) * st.lists.NDVEC / 1048576.0, 1e-12);
    EXPECT_DOUBLE_EQ(book.current(), 1.0);
}

}  // namespace
}  // namespace potpar
