// The band problem of one k-point: Hermiticity reports and cleaning, the
// generalised eigenproblem per spin block with interleaved bands, the
// energies each mode stores, the Cholesky count over every block, a failed
// solve, and the coefficient sets of heads, screened heads and tails.
#include "bands/lmto_bands.h"
#include "coefficient_record.h"

#include "engine/k_point_threads.h"
#include "engine/testing/run_until_stop.h"
#include "potpar/record_file.h"

#include <array>
#include <filesystem>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace bands {
namespace {

// One sort with s and p orbitals on two atoms (8 basis functions per spin,
// one tail energy): row of (lm, atom, spin) = lm + 4 (atom - 1) + 8 (spin - 1).
struct Problem {
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> arrays;
    PanelBasis basis;
    LmtbndSettings settings;

    explicit Problem(int nspin, int norbs = 1, int nk = 4, int nkw = 4, int lmaxv = 1) {
        counts.npan = counts.npanmx = 1;
        counts.natom = 2;
        counts.nsort = 1;
        counts.nspin = nspin;
        counts.norbs = norbs;
        counts.lmaxb = {1};
        counts.lmaxt = {1};
        counts.lmaxv = {lmaxv};
        counts.nband = {8};
        counts.nboff = {0};
        counts.nkpt = nk;
        counts.nkptw = nkw;
        arrays = std::make_unique<BandPassArrays>(counts);
        arrays->BND_ALLOCATE('A', 1);
        basis.resize(2, 1, nspin, 1);
        basis.is = {1, 1};
        basis.lmaxb = {1};
        basis.lmaxt = {1};
        for (int a = 1; a <= 2; ++a) {
            for (int l = 0; l <= 1; ++l) basis.set_basis(l, a, 1, true);
            for (int s = 1; s <= nspin; ++s)
                for (int lm = 1; lm <= 4; ++lm) basis.row(lm, a, 1, s) = lm + 4 * (a - 1) + 8 * (s - 1);
        }
        settings.norbs = norbs;
        settings.nk = {nk};
        settings.nkw = {nkw};
        settings.ibot = {1};
        settings.itop = {8};
    }
    int n() const { return 8 * counts.nspin; }
    cplx& H(int r, int c) { return arrays->HMAT(r, c); }
    cplx& O(int r, int c) { return arrays->OMAT(r, c); }
    // Hermitian H and positive O within each spin block, nothing between.
    void random_blocks(unsigned seed) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const int nb = counts.norbs == 2 ? 1 : counts.nspin;
        const int m = n() / nb;
        for (int b = 0; b < nb; ++b)
            for (int c = 1; c <= m; ++c)
                for (int r = 1; r <= c; ++r) {
                    const cplx h = r == c ? cplx(u(g) * 3, 0) : cplx(u(g), u(g));
                    const cplx o = r == c ? cplx(2.0 + u(g) * 0.2, 0) : 0.1 * cplx(u(g), u(g));
                    H(b * m + r, b * m + c) = h;
                    H(b * m + c, b * m + r) = std::conj(h);
                    O(b * m + r, b * m + c) = o;
                    O(b * m + c, b * m + r) = std::conj(o);
                }
    }
};

TEST(LmtoBands, HermiticityIsReportedAndTheLowerTriangleWins) {
    Problem p(1);
    for (int i = 1; i <= 8; ++i) {
        p.H(i, i) = 0.5 * i;
        p.O(i, i) = 1.0;
    }
    p.H(2, 1) = {1, 1};
    p.H(1, 2) = {1, 1};       // not the conjugate: difference 2i
    p.H(3, 3) = {1.5, 1e-5};  // reported (2e-5) and made real
    p.H(4, 4) = {2.0, 4e-6};  // made real silently
    p.O(5, 6) = {1e-16, 0};   // rounding noise on both sides
    p.O(6, 5) = {1e-16, 0};
    LmtBandSolver solver(p.settings);
    auto r = engine::testing::run_until_stop([&] { solver.BND_LMTBND(1, 1, 0, *p.arrays, p.basis); });
    ASSERT_FALSE(r.stopped) << r.printed;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 2u) << r.printed;
    EXPECT_EQ(lines[0].substr(0, 32), " Hmat-->           2           1");
    EXPECT_NEAR(std::stod(lines[0].substr(32)), 2.0, 1e-15);
    EXPECT_EQ(lines[1].substr(0, 32), " Hmat-->           3           3");
    EXPECT_NEAR(std::stod(lines[1].substr(32)), 2e-5, 1e-15);
    // The 2x2 block [[0.5, 1-i], [1+i, 1]]: the eigenvector of the upper
    // eigenvalue has z1 / z2 = (1 - i) / (e - 0.5).
    const double e = 0.75 + std::sqrt(0.0625 + 2.0);
    int col = 0;
    for (int j = 1; j <= 8; ++j)
        if (std::abs(p.arrays->EBND(j, 1, 1) - e) < 1e-12) col = j;
    ASSERT_NE(col, 0);
    const cplx ratio = p.arrays->ZMAT(1, col) / p.arrays->ZMAT(2, col);
    EXPECT_NEAR(std::abs(ratio - cplx(1, -1) / (e - 0.5)), 0.0, 1e-12);
}

// The pairs are reported as the loop over columns c and rows r <= c meets
// them, H's before O's of one pair, however the checks are split up.
TEST(LmtoBands, HermiticityReportsFollowTheColumnsThenTheRows) {
    Problem p(1);
    for (int i = 1; i <= 8; ++i) {
        p.H(i, i) = 0.5 * i;
        p.O(i, i) = 1.0;
    }
    p.H(5, 1) = {0.1, 0.0};
    p.H(1, 5) = {0.1, 0.3};  // difference 0.3
    p.O(4, 2) = {0.05, 0.0};
    p.O(2, 4) = {0.05, 0.2};  // difference 0.2
    p.H(4, 2) = {0.02, 0.0};
    p.H(2, 4) = {0.02, 0.1};  // difference 0.1
    p.H(6, 6) = {3.0, 1e-4};  // difference 2e-4
    LmtBandSolver solver(p.settings);
    auto r = engine::testing::run_until_stop([&] { solver.BND_LMTBND(1, 1, 0, *p.arrays, p.basis); });
    ASSERT_FALSE(r.stopped) << r.printed;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 4u) << r.printed;
    EXPECT_EQ(lines[0].substr(0, 32), " Hmat-->           4           2");
    EXPECT_EQ(lines[1].substr(0, 32), " Omat-->           4           2");
    EXPECT_EQ(lines[2].substr(0, 32), " Hmat-->           5           1");
    EXPECT_EQ(lines[3].substr(0, 32), " Hmat-->           6           6");
}

TEST(LmtoBands, SpinBlocksInterleaveAndSolveTheGeneralisedProblem) {
    for (int norbs : {1, 2}) {
        Problem p(2, norbs);
        p.random_blocks(7);
        LmtBandSolver solver(p.settings);
        ASSERT_FALSE(engine::testing::run_until_stop([&] { solver.BND_LMTBND(2, 1, 0, *p.arrays, p.basis); }).stopped);
        const int n = p.n();
        for (int j = 1; j <= n; ++j) {
            const double e = p.arrays->EBND(j, 2, 1);
            EXPECT_EQ(p.arrays->EBNDW(j, 2, 1), e);  // the two meshes coincide
            double res = 0.0;
            for (int r = 1; r <= n; ++r) {
                cplx hz = 0.0, oz = 0.0;
                for (int c = 1; c <= n; ++c) {
                    hz += p.H(r, c) * p.arrays->ZMAT(c, j);
                    oz += p.O(r, c) * p.arrays->ZMAT(c, j);
                }
                res += std::norm(hz - e * oz);
            }
            EXPECT_LT(std::sqrt(res), 1e-10) << norbs << " " << j;
            if (norbs == 1) {
                // Column j = 2 (b - 1) + s holds spin s: zero on the other block's rows.
                const int s = (j - 1) % 2 + 1;
                for (int r = 1; r <= 8; ++r) EXPECT_EQ(p.arrays->ZMAT(r + 8 * (2 - s), j), cplx(0, 0));
                if (j > 2) {
                    EXPECT_GE(e, p.arrays->EBND(j - 2, 2, 1));
                }
            } else if (j > 1) {
                EXPECT_GE(e, p.arrays->EBND(j - 1, 2, 1));
            }
        }
    }
}

TEST(LmtoBands, EnergiesStoredByMode) {
    Problem p(1, 1, 2, 4);  // a finer mesh for weights
    p.random_blocks(3);
    LmtBandSolver solver(p.settings);
    engine::testing::run_until_stop([&] { solver.BND_LMTBND(2, 1, 1, *p.arrays, p.basis); });
    const double e1 = p.arrays->EBNDW(1, 2, 1);
    EXPECT_EQ(p.arrays->EBND(1, 2, 1), 0.0);  // mode 1: the mesh for weights only
    EXPECT_EQ(p.arrays->EBNDJW(1, 2, 1), e1);
    Problem q(1);
    q.random_blocks(3);
    q.arrays->EBND(1, 2, 1) = 42.0;
    LmtBandSolver s2(q.settings);
    engine::testing::run_until_stop([&] { s2.BND_LMTBND(2, 1, 1, *q.arrays, q.basis); });
    EXPECT_EQ(q.arrays->EBNDW(1, 2, 1), 42.0);  // equal meshes: copied from the main mesh
}

TEST(LmtoBands, CholeskyFailuresOfAnySpinBlockAreCounted) {
    Problem p(2, 1, 4, 4);
    LmtBandSolver solver(p.settings);
    std::string printed;
    for (int ik = 1; ik <= 4; ++ik) {
        for (int i = 1; i <= 16; ++i) {
            p.H(i, i) = i;
            p.O(i, i) = 1.0;
        }
        if (ik == 3) p.O(12, 12) = -1.0;  // only the spin-2 block needs the fallback
        auto r = engine::testing::run_until_stop([&] { solver.BND_LMTBND(ik, 1, 0, *p.arrays, p.basis); });
        EXPECT_FALSE(r.stopped);
        printed += r.printed;
    }
    EXPECT_EQ(solver.cholesky_failures(), 1);
    EXPECT_EQ(printed, "Warning from <LMTBND>:\n There were            1 errors in Cholesky decomposition\n");
    // A new loop starts the count again.
    engine::testing::run_until_stop([&] { solver.BND_LMTBND(1, 1, 0, *p.arrays, p.basis); });
    EXPECT_EQ(solver.cholesky_failures(), 0);
}

TEST(LmtoBands, AnUnsolvableKPointStopsTheRunNamingIt) {
    Problem p(1);
    p.random_blocks(5);
    p.H(3, 3) = std::numeric_limits<double>::quiet_NaN();
    LmtBandSolver solver(p.settings);
    auto r = engine::testing::run_until_stop([&] { solver.BND_LMTBND(3, 1, 0, *p.arrays, p.basis); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<BND_LMTBND>: EIGENSOLVER FAILED AT K-POINT 3");
}

// Points staged one after the other and solved side by side on threads
// give, point by point, the energies and vectors of a direct solve to the
// last bit, the same Cholesky tally and warning, and a point without a
// solution stops the run naming the first such point in k-point order.
TEST(LmtoBands, StagedSolvesSideBySideGiveTheDirectSolutions) {
    struct Case {
        int nspin;
        int fallback_k;  // a point whose spin-2 (or only) block needs the fallback
        int bad_k1, bad_k2;  // points without a solution (0: none)
    };
    for (const Case c : {Case{1, 2, 0, 0}, Case{2, 3, 0, 0}, Case{2, 0, 4, 2}}) {
        const int nk = 5;
        auto fill = [&](Problem& p, int ik) {
            p.random_blocks(100u + static_cast<unsigned>(ik));
            if (ik == c.fallback_k) p.O(p.n() - 4, p.n() - 4) = -1.0;
            if (ik == c.bad_k1 || ik == c.bad_k2) p.H(3, 3) = std::numeric_limits<double>::quiet_NaN();
        };
        Problem direct(c.nspin, 1, nk, nk), staged(c.nspin, 1, nk, nk);
        LmtBandSolver one(direct.settings), many(staged.settings);
        std::vector<StagedProblem> problems(nk);
        for (int ik = 1; ik <= nk; ++ik) {
            fill(staged, ik);
            many.stage(ik, 1, 0, *staged.arrays, problems[static_cast<std::size_t>(ik - 1)]);
        }
        engine::parallel_points(nk, 3, [&](int i, int) { many.solve_staged(problems[static_cast<std::size_t>(i)], c.nspin); });
        std::string printed_one, printed_many;
        for (int ik = 1; ik <= nk; ++ik) {
            fill(direct, ik);
            const auto a = engine::testing::run_until_stop([&] { one.BND_LMTBND(ik, 1, 0, *direct.arrays, direct.basis); });
            const auto b = engine::testing::run_until_stop(
                [&] { many.BND_LMTBND(ik, 1, 0, *staged.arrays, staged.basis, {}, &problems[static_cast<std::size_t>(ik - 1)]); });
            printed_one += a.printed;
            printed_many += b.printed;
            ASSERT_EQ(a.stopped, b.stopped) << "k-point " << ik;
            if (a.stopped) {
                EXPECT_EQ(b.message, a.message);
                EXPECT_EQ(b.message, "<BND_LMTBND>: EIGENSOLVER FAILED AT K-POINT " + std::to_string(std::min(c.bad_k1, c.bad_k2)));
                break;
            }
            for (int i = 1; i <= direct.n(); ++i) {
                EXPECT_EQ(staged.arrays->EBND(i, ik, 1), direct.arrays->EBND(i, ik, 1)) << ik << " " << i;
                for (int r = 1; r <= direct.n(); ++r)
                    ASSERT_EQ(staged.arrays->ZMAT(r, i), direct.arrays->ZMAT(r, i)) << ik << " " << r << " " << i;
            }
        }
        EXPECT_EQ(printed_many, printed_one);
        EXPECT_EQ(many.cholesky_failures(), one.cholesky_failures());
        if (c.fallback_k > 0) {
            EXPECT_NE(printed_one.find("errors in Cholesky decomposition"), std::string::npos);
        }
    }
}

// Both spins, and tails that fill the lm range of CLMV (lmaxv = lmaxt) or
// leave part of it (lmaxv above lmaxt).
TEST(LmtoBands, CoefficientsOfHeadsScreenedHeadsAndTails) {
    for (int nspin : {1, 2})
        for (int lmaxv : {1, 2})
            for (int rep : {1, 2}) {
                Problem p(nspin, 1, 4, 4, lmaxv);
                p.random_blocks(11);
                // Structure constants: SKV(L', a', L, a) = 0.1 (L' + 2 a') - 0.05i L a.
                for (int a2 = 1; a2 <= 2; ++a2)
                    for (int l2 = 1; l2 <= 9; ++l2)
                        for (int a = 1; a <= 2; ++a)
                            for (int l = 1; l <= 4; ++l) p.arrays->SKV(l2, a2, l, a, 1) = cplx(0.1 * (l2 + 2 * a2), -0.05 * l * a);
                const std::function<cplx(int, int, int, int)> alpha = [](int l, int, int, int) { return cplx(0.3 + l, 0); };
                p.settings.lmtorep = rep;
                p.settings.alpha = &alpha;
                LmtBandSolver solver(p.settings);
                ASSERT_FALSE(engine::testing::run_until_stop([&] { solver.BND_LMTBND(1, 1, 0, *p.arrays, p.basis); }).stopped);
                auto& A = *p.arrays;
                // State j has spin s; its rows are those of that spin's block.
                for (int j = 1; j <= 8 * nspin; ++j) {
                    const int s = (j - 1) % nspin + 1;
                    const auto row = [&](int lm, int a) { return lm + 4 * (a - 1) + 8 * (s - 1); };
                    for (int a = 1; a <= 2; ++a)
                        for (int lm = 1; lm <= 4; ++lm) {
                            EXPECT_EQ(A.CLMB(lm, a, 1, s, j), A.ZMAT(row(lm, a), j));
                            cplx screened = A.CLMB(lm, a, 1, s, j);
                            if (rep != 1) {
                                const double al = 0.3 + (lm == 1 ? 0 : 1);
                                for (int a2 = 1; a2 <= 2; ++a2)
                                    for (int l2 = 1; l2 <= 4; ++l2) screened += al * A.SKV(lm, a, l2, a2, 1) * A.CLMB(l2, a2, 1, s, j);
                            }
                            EXPECT_NEAR(std::abs(A.CLMBD(lm, a, 1, s, j) - screened), 0.0, 1e-13) << rep;
                        }
                    for (int a2 = 1; a2 <= 2; ++a2)
                        for (int l2 = 1; l2 <= 9; ++l2) {
                            cplx tail = 0.0;
                            for (int a = 1; a <= 2; ++a)
                                for (int l = 1; l <= 4; ++l) tail += A.SKV(l2, a2, l, a, 1) * A.ZMAT(row(l, a), j);
                            EXPECT_NEAR(std::abs(A.CLMV(l2, a2, 1, s, j) - tail), 0.0, 1e-13) << nspin << " " << lmaxv << " " << j;
                        }
                }
            }
}

TEST(LmtoBands, CoefficientRecordsOfEveryPanelFollowOneAnother) {
    // Two panels of 8 and 6 k-points: panel 2, k-point 3 is record 11 of the
    // all-band file; the window file takes panel 1 only.
    Problem p(1, 1, 8, 8);
    p.settings.nk = {8, 6};
    p.settings.nkw = {8, 6};
    p.settings.ibot = {2, 1};
    p.settings.itop = {3, 8};
    p.settings.psiflag = 1;
    p.settings.pskflag = 1;
    p.counts.npan = p.counts.npanmx = 2;
    p.counts.nband = {8, 8};
    p.counts.nboff = {0, 0};
    p.arrays = std::make_unique<BandPassArrays>(p.counts);
    p.arrays->BND_ALLOCATE('A', 2);
    p.random_blocks(2);
    const auto dir = std::filesystem::temp_directory_path() / ("lmtrec_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        const std::size_t all = coefficient_record_length(p.basis, 1, 8), window = coefficient_record_length(p.basis, 1, 2);
        potpar::RecordFile unit11((dir / "psk").string(), 16 * static_cast<long long>(all), 14);
        potpar::RecordFile unit15((dir / "psi").string(), 16 * static_cast<long long>(window), 8);
        LmtBandSolver solver(p.settings);
        const LmtbndRecords rec{nullptr, nullptr, &unit15, &unit11};
        ASSERT_FALSE(engine::testing::run_until_stop([&] { solver.BND_LMTBND(3, 2, 0, *p.arrays, p.basis, rec); }).stopped);
        std::vector<cplx> back(all);
        unit11.read(11, back);
        std::vector<cplx> expected;
        testing::pack_coefficients(*p.arrays, p.basis, 1, 1, 8, expected);
        EXPECT_EQ(back, expected);
        // Heads of band 1 lead the record, in orbital order.
        EXPECT_EQ(back[0], p.arrays->ZMAT(1, 1));
        auto r = engine::testing::run_until_stop([&] { unit15.read(3, back); });
        EXPECT_TRUE(r.stopped);  // nothing written for panel 2
    }
    std::filesystem::remove_all(dir);
}

// The window record goes to the file and comes back in place, run by run of
// the coefficient arrays: the bytes are the packed record's, and a read
// fills the arrays as unpacking that record does, for layouts whose runs
// lie apart in the arrays (two spins, two-component orbitals).
TEST(LmtoBands, WindowRecordsInPlaceAreThePackedRecord) {
    const struct {
        int nspin, norbs;
    } layouts[] = {{1, 1}, {2, 1}, {2, 2}};
    const auto dir = std::filesystem::temp_directory_path() / ("lmtwin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& l : layouts) {
        SCOPED_TRACE(std::to_string(l.nspin) + " spins, " + std::to_string(l.norbs) + " components");
        Problem p(l.nspin, l.norbs);
        p.settings.ibot = {2};
        p.settings.itop = {4};
        p.settings.psiflag = 1;
        p.random_blocks(7);
        const std::size_t len = coefficient_record_length(p.basis, l.norbs, 3);
        // Open-ended, so the records go through the file.
        potpar::RecordFile unit15((dir / "psi").string(), 16 * static_cast<long long>(len), -1);
        ASSERT_FALSE(unit15.in_memory());
        LmtBandSolver solver(p.settings);
        const LmtbndRecords rec{nullptr, nullptr, &unit15, nullptr};
        ASSERT_FALSE(engine::testing::run_until_stop([&] { solver.BND_LMTBND(2, 1, 0, *p.arrays, p.basis, rec); }).stopped);
        std::vector<cplx> expected, back(len);
        testing::pack_coefficients(*p.arrays, p.basis, l.norbs, 2, 4, expected);
        ASSERT_EQ(expected.size(), len);
        unit15.read(2, back);
        EXPECT_EQ(back, expected);

        BandPassArrays& a = *p.arrays;
        for (auto* x : {&a.CLMB, &a.CLMBD, &a.CLMV}) std::fill(x->data.begin(), x->data.end(), cplx(5.0, -5.0));
        const auto before = std::array{a.CLMB.data, a.CLMBD.data, a.CLMV.data};
        unpack_coefficients(a, p.basis, l.norbs, 2, 4, expected);
        const auto unpacked = std::array{a.CLMB.data, a.CLMBD.data, a.CLMV.data};
        for (const bool keep : {false, true}) {
            a.CLMB.data = before[0];
            a.CLMBD.data = before[1];
            a.CLMV.data = before[2];
            read_coefficients(unit15, 2, a, p.basis, l.norbs, 2, 4, keep);
            EXPECT_EQ(a.CLMB.data, unpacked[0]);
            EXPECT_EQ(a.CLMBD.data, unpacked[1]);
            EXPECT_EQ(a.CLMV.data, unpacked[2]);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bands
