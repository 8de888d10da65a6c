// Bloch sums of real-space screened constants over hand-made clusters.

#include "potpar/real_space_screening.h"

#include "engine/memory_book.h"
#include <gtest/gtest.h>

#include <cmath>

namespace potpar {
namespace {

// Two atoms: atom 1 (sort 1: s, p basis, d tail) with a cluster of itself,
// atom 2 and its own image one lattice vector away; atom 2 (sort 2: s basis,
// p tail) without a cluster.
struct Model {
    OrbitalSetup setup;
    SphericalPotentialInput potential;
    ParameterArrays arrays;
    SearchReport report;
    lattice::ClusterTables clusters;
    lattice::ScreenedConstants blocks;
    RealSpaceScreening rs;
    StructureConstants sc;

    Model() {
        setup.lmto = 3;
        setup.nkap = {1};
        setup.nkapmax = 1;
        setup.lmaxtmax = 2, setup.lmaxbmax = 1;
        setup.sorts = {{1, 2, 0, 2.7, 1}, {0, 1, 0, 2.2, 1}};
        setup.atom_sort = {0, 1};
        setup.allocate_tables();
        clusters.NENV = {2, -1};
        clusters.IATENV = {{1, 2, 1}, {}};
        clusters.RENV = {{lattice::Vec3{0, 0, 0}, lattice::Vec3{0.5, 0.5, 0.5}, lattice::Vec3{1, 0, 0}}, {}};
        blocks.records.resize(1);
        blocks.records[0].resize(2);
        const int nt[3] = {9, 4, 9}, nb[3] = {4, 1, 4};
        for (int c = 0; c < 3; ++c) {
            lattice::ScreenedRecord r;
            r.NT = nt[c], r.NB = 4;
            for (int j = 0; j < r.NT * 4; ++j) r.S.push_back(cplx(c + 1, 0.01 * j));
            for (int j = 0; j < nb[c] * 4; ++j) r.SD.push_back(cplx(-(c + 1), 0.001 * j));
            blocks.records[0][0].push_back(r);
        }
        rs.valence = &blocks;
        rs.clusters = &clusters;
        rs.positions = {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.5, 0.5, 0.5}};
        sc.allocate(2, 1, 2, 1);
        for (auto& x : sc.SK) x = 99.0;
        for (auto& x : sc.SKDOT) x = 99.0;
    }
    StageContext context() { return {setup, potential, arrays, report, {}, nullptr}; }
};

TEST(RealSpaceScreening, BlochSumOverTheCluster) {
    Model m;
    const lattice::Vec3 k{0.25, 0.0, 0.1};
    SCRSTR(m.context(), m.rs, k, m.sc, 0);
    const double tp = 2.0 * std::acos(-1.0);
    const cplx image = std::exp(cplx(0.0, -tp * 0.25));  // d = (1, 0, 0)
    for (int Lp = 0; Lp < 4; ++Lp) {
        for (int L = 0; L < 9; ++L) {
            // Atom 1 rows: itself (phase 1, d = 0) and its image.
            const cplx want = m.blocks.records[0][0][0].S[static_cast<std::size_t>(L + 9 * Lp)] +
                              image * m.blocks.records[0][0][2].S[static_cast<std::size_t>(L + 9 * Lp)];
            EXPECT_LT(std::abs(m.sc.sk(L, 0, Lp, 0, 0) - want), 1e-13);
        }
        // Atom 2 rows: the member at d = 0 (positions cancel the cluster vector).
        for (int L = 0; L < 4; ++L)
            EXPECT_EQ(m.sc.sk(L, 1, Lp, 0, 0), m.blocks.records[0][0][1].S[static_cast<std::size_t>(L + 4 * Lp)]);
        // Derivatives only for basis rows: atom 2 has one (s).
        EXPECT_EQ(m.sc.skdot(0, 1, Lp, 0, 0), m.blocks.records[0][0][1].SD[static_cast<std::size_t>(Lp)]);
        EXPECT_EQ(m.sc.skdot(1, 1, Lp, 0, 0), cplx(99.0));  // a tail row: untouched
        // Rows above lmaxt and the columns of atom 2 (no cluster) stay as they were.
        EXPECT_EQ(m.sc.sk(9, 0, Lp, 0, 0), cplx(99.0));
    }
    EXPECT_EQ(m.sc.sk(0, 0, 0, 1, 0), cplx(99.0));
}

TEST(RealSpaceScreening, OtherRepresentationsAreLeftAlone) {
    for (int lmto : {1, 2}) {
        Model m;
        m.setup.lmto = lmto;
        SCRSTR(m.context(), m.rs, {0.1, 0.2, 0.3}, m.sc, 0);
        for (cplx x : m.sc.SK) EXPECT_EQ(x, cplx(99.0));
    }
}

TEST(RealSpaceScreening, ClusterBlocksAreChargedForTheCallOnly) {
    Model m;
    m.clusters.NENVMAX = 2;
    engine::MemoryBook book;
    book.add(1.0, "BAND_PASS");
    StageContext ctx = m.context();
    ctx.memory = &book;
    SCRSTR(ctx, m.rs, {0.1, 0.2, 0.3}, m.sc, 0);
    // B1, C1 (NLMT = 9 rows) and B2, C2 (NLMB = 4 rows) over 3 members and 4 columns.
    EXPECT_EQ(book.peak_routine(), "<SCRSTR> Subroutine");
    EXPECT_NEAR(book.peak() - 1.0, 16.0 * 2 * (9 + 4) * 3 * 4 / 1048576.0, 1e-12);
    EXPECT_DOUBLE_EQ(book.current(), 1.0);
}

}  // namespace
}  // namespace potpar
