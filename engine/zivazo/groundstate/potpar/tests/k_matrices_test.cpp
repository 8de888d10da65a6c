// The k-point matrices of a two-atom cell assembled from the whole stage:
// the overlap is positive definite, both matrices are Hermitian, and the
// bare and the screened representations (the same function space) give the
// same eigenvalues.

#include "potpar/bloch_sums.h"
#include "potpar/k_matrices.h"
#include "potpar/non_muffin_tin.h"
#include "potpar/panel_stage.h"
#include "potpar/screening_transformation.h"
#include "cubic_pair.h"
#include "stage_fixture.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "lattice/screening.h"
#include "numlib/eigen_herm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace potpar {
namespace {

using testing::ModelSort;

constexpr double kPar = 5.4;

// Per sort, one limit from each model sort.
std::vector<int> sort_limits(const std::vector<ModelSort>& sorts, int ModelSort::*limit) {
    std::vector<int> out;
    for (const ModelSort& m : sorts) out.push_back(m.*limit);
    return out;
}

struct Cell : testing::Stage, testing::CubicPair {
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(6);
    std::unique_ptr<OneCentreRecords> records;
    std::unique_ptr<RecordFile> bloch;
    std::string tag;

    // screen: sets the screening constants; without it s and p get hand-made ones.
    Cell(int lmto, double alpha_scale, const std::string& name, int norbs = 1,
         const std::vector<ModelSort>& sorts = {ModelSort{29.0, 2.3, 1, 2, 1}, ModelSort{20.0, 2.3, 1, 2, 1}},
         const std::function<void(OrbitalSetup&)>& screen = {}, const std::vector<cplx>& energies = {cplx(-0.3, 0.0)})
        : Stage(sorts, {energies}, norbs),
          CubicPair(kPar, sort_limits(sorts, &ModelSort::lmaxb), sort_limits(sorts, &ModelSort::lmaxt),
                    sort_limits(sorts, &ModelSort::lmaxt)),
          tag(name) {
        setup.norbs = norbs;
        for (int t = 0; t < 2; ++t) setup.sorts[static_cast<std::size_t>(t)].znuc = 29.0 - 9.0 * t, setup.sorts[static_cast<std::size_t>(t)].lsco = 1.0;
        setup.alat = kPar;
        setup.lmto = lmto;
        setup.atom_sort = {0, 1};
        if (screen)
            screen(setup);
        else
            for (int t = 0; t < 2; ++t)
                for (int l = 0; l <= 3; ++l) setup.alpha(l, t, 0, 0) = alpha_scale * (l == 0 ? 0.35 : l == 1 ? 0.06 : 0.0);
        engine::testing::CapturedOutput quiet;
        setup.avw = sums->w() * kPar;
        for (int t = 0; t < 2; ++t) {
            const SortSphere& sp = potential.sorts[static_cast<std::size_t>(t)];
            AtomPotential v;
            v.allocate(sp.mesh.nrad, 1, setup.nspin, norbs, 0);
            v.harmonic_of[0] = 0;
            for (int spin = 0; spin < setup.nspin; ++spin)
                for (int i = 1; i <= sp.mesh.nrad; ++i)
                    v.at(i, 0, spin, 0) = -3.5449077018110318 * sp.rv[static_cast<std::size_t>(spin)][static_cast<std::size_t>(i)] /
                                          sp.mesh.r[static_cast<std::size_t>(i)];
            potential.atoms.push_back(v);
        }
        auto ctx = context();
        const auto dir = std::filesystem::temp_directory_path();
        const std::string id = std::to_string(::getpid()) + tag;
        PanelStageInput stage;
        stage.gaunt = &gnt;
        stage.one_centre_path = (dir / ("potpar_k_nmt" + id)).string();
        records = std::move(run_panel_stage(ctx, stage, 0).one_centre);
        bloch = create_bloch_sum_records((dir / ("potpar_k_con" + id)).string(), lists, setup.nkapmax);
    }
    ~Cell() {
        records->remove();
        bloch->remove();
    }

    StructureConstants constants(const lattice::Vec3& k) {
        auto ctx = context();
        const BlochSumSetup bs{&lists, sums.get(), &gnt, setup.avw};
        StructureConstants s;
        s.allocate(setup.lmaxtmax, setup.lmaxbmax, setup.natom(), setup.nkapmax);
        STRSUM(ctx, bs, *bloch, k, 0, true, true);
        STRSUM_K(ctx, bs, records_source(*bloch, lists), 0, 0, s);
        STRALP(ctx, s, 0);
        return s;
    }

    // With `kept`, the one-centre part the panel made once.
    KMatrices at(const lattice::Vec3& k, const KMatrixOneCentre* kept = nullptr) {
        auto ctx = context();
        StructureConstants s = constants(k);
        const BasisPositions basis = basis_positions(setup, 0);
        KMatrices m;
        m.clear(setup.nspin * basis.nlmto);
        if (kept)
            BND_KMATS(ctx, *kept, s, basis, m, 0);
        else
            BND_KMATS(ctx, *records, s, basis, m, 0);
        return m;
    }
};

std::vector<double> eigenvalues(KMatrices m) {
    std::vector<double> e(static_cast<std::size_t>(m.n));
    int fallbk = 0;
    EXPECT_EQ(numlib::LIB_EIGEN1C(m.n, m.HAMK, m.OVLK, e, 1, 1, 0, fallbk, 0, 1e-7), 0);
    return e;
}

// The smallest eigenvalue of the overlap by a Cholesky attempt with shifts.
bool positive_definite(const KMatrices& m) {
    const int n = m.n;
    std::vector<cplx> a = m.OVLK;
    for (int j = 0; j < n; ++j) {
        double d = a[static_cast<std::size_t>(j + n * j)].real();
        for (int k = 0; k < j; ++k) d -= std::norm(a[static_cast<std::size_t>(j + n * k)]);
        if (d <= 0.0) return false;
        d = std::sqrt(d);
        a[static_cast<std::size_t>(j + n * j)] = d;
        for (int i = j + 1; i < n; ++i) {
            cplx v = a[static_cast<std::size_t>(i + n * j)];
            for (int k = 0; k < j; ++k) v -= a[static_cast<std::size_t>(i + n * k)] * std::conj(a[static_cast<std::size_t>(j + n * k)]);
            a[static_cast<std::size_t>(i + n * j)] = v / d;
        }
    }
    return true;
}

TEST(KMatrices, HermitianAndPositiveOverlapAtEveryK) {
    Cell cell(1, 0.0, "b");
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.5, 0, 0}, lattice::Vec3{0.13, 0.27, 0.41}}) {
        KMatrices m = cell.at(k);
        ASSERT_EQ(m.n, 8);  // s and p on two atoms
        for (int r = 0; r < m.n; ++r)
            for (int c = 0; c < m.n; ++c) {
                EXPECT_EQ(m.h(r, c), std::conj(m.h(c, r)));
                EXPECT_EQ(m.o(r, c), std::conj(m.o(c, r)));
            }
        EXPECT_TRUE(positive_definite(m));
    }
}

// The one-centre part made once for the panel gives every k-point the
// matrices made from the records at that point, to the last bit, with both
// spin blocks of the spin-orbit set-up; kept for another panel it is refused.
TEST(KMatrices, OneCentrePartMadeOncePerPanelServesEveryK) {
    for (int norbs : {1, 2}) {
        Cell cell(1, 0.0, "once" + std::to_string(norbs), norbs);
        const BasisPositions basis = basis_positions(cell.setup, 0);
        const KMatrixOneCentre kept(cell.context(), *cell.records, basis, 0, std::size_t{64} << 20);
        ASSERT_NE(kept.kept(0), nullptr);
        for (const lattice::Vec3& k : {lattice::Vec3{0.13, 0.27, 0.41}, lattice::Vec3{0, 0, 0}}) {
            const KMatrices fresh = cell.at(k), once = cell.at(k, &kept);
            EXPECT_EQ(once.HAMK, fresh.HAMK) << norbs;
            EXPECT_EQ(once.OVLK, fresh.OVLK) << norbs;
        }
        const KMatrixOneCentre none(cell.context(), *cell.records, basis, 0, 16);
        EXPECT_EQ(none.kept(0), nullptr);
        EXPECT_EQ(cell.at({0.1, 0.2, 0.3}, &none).HAMK, cell.at({0.1, 0.2, 0.3}).HAMK);
        KMatrices m;
        m.clear(cell.setup.nspin * basis.nlmto);
        StructureConstants s;
        s.allocate(cell.setup.lmaxtmax, cell.setup.lmaxbmax, 2, 1);
        engine::testing::CapturedOutput out;
        EXPECT_THROW(BND_KMATS(cell.context(), kept, s, basis, m, 1), engine::RunStop);
    }
}

TEST(KMatrices, SpinOrbitCouplesTheSpinsInTheHamiltonianOnly) {
    Cell cell(1, 0.0, "so", 2);
    KMatrices m = cell.at({0.13, 0.27, 0.41});
    ASSERT_EQ(m.n, 16);
    double flip = 0.0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(m.o(8 + r, c), cplx{});  // no overlap between the spins
            flip = std::max(flip, std::abs(m.h(8 + r, c)));
        }
    EXPECT_GT(flip, 1e-6);  // p orbitals of opposite spin couple through l·s
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(m.h(r, r).imag(), 0.0);
        for (int c = 0; c < 16; ++c) EXPECT_EQ(m.h(r, c), std::conj(m.h(c, r)));
    }
    EXPECT_TRUE(positive_definite(m));
}

// The dense matrix of a block kept by its non-zero lines.
std::vector<cplx> dense(const KMatrixOneCentre::SparseLines& a, std::size_t rows, std::size_t cols, bool by_rows) {
    std::vector<cplx> d(rows * cols);
    for (std::size_t j = 0; j + 1 < a.start.size(); ++j)
        for (auto x = static_cast<std::size_t>(a.start[j]); x < static_cast<std::size_t>(a.start[j + 1]); ++x) {
            const auto i = static_cast<std::size_t>(a.index[x]);
            d[by_rows ? j + rows * i : i + rows * j] = a.value[x];
        }
    return d;
}

TEST(KMatrices, SparseLinesKeepEveryNonZeroElementOnce) {
    // 3×2, column-major, with an empty row and an empty column.
    const std::vector<cplx> m{cplx(1, 2), 0.0, cplx(0, -3), 0.0, 0.0, 0.0};
    for (bool by_rows : {false, true}) {
        const auto s = KMatrixOneCentre::SparseLines::of(m, 3, 2, by_rows);
        EXPECT_EQ(s.value.size(), 2u);
        EXPECT_EQ(s.start.size(), by_rows ? 4u : 3u);
        EXPECT_EQ(dense(s, 3, 2, by_rows), m) << by_rows;
    }
}

// The sphere terms formed over the non-zero one-centre elements, on and
// below the diagonal only, against the plain dense products of every pair
// of tail energies, H = HH − S1† JH − HJ S2 + S1† JJ S2 (the overlap
// likewise), with the envelope term of equal energies: two tail energies
// (the pair whose ket orbitals all lie above its bra orbitals adds nothing),
// with and without spin-orbit coupling.
TEST(KMatrices, SparseSphereProductsAgreeWithTheDenseOnes) {
    // s, p orbitals, and s, p, d ones (more ket columns than one product
    // chunk of a pair that skips the rows above the diagonal).
    for (int lmaxb : {1, 2})
    for (int norbs : {1, 2}) {
        Cell cell(1, 0.0, "dense" + std::to_string(norbs) + std::to_string(lmaxb), norbs,
                  {ModelSort{29.0, 2.3, lmaxb, lmaxb + 1, 1}, ModelSort{20.0, 2.3, lmaxb, lmaxb + 1, 1}}, {},
                  {cplx(-0.3, 0.0), cplx(-1.0, 0.0)});
        const OrbitalSetup& set = cell.setup;
        ASSERT_EQ(set.nkap[0], 2);
        const BasisPositions basis = basis_positions(set, 0);
        const lattice::Vec3 k{0.13, 0.27, 0.41};
        const KMatrices m = cell.at(k);
        const StructureConstants s = cell.constants(k);
        auto ctx = cell.context();
        const int n = set.nspin * basis.nlmto;
        ASSERT_EQ(m.n, n);
        std::vector<int> toff{0};
        for (int a = 0; a < set.natom(); ++a) toff.push_back(toff.back() + (set.sort_of_atom(a).lmaxt + 1) * (set.sort_of_atom(a).lmaxt + 1));
        const auto T = static_cast<std::size_t>(toff.back());
        const double W = set.alat * set.alat * set.alat;
        std::vector<cplx> h(static_cast<std::size_t>(n * n)), o(h.size());
        auto at = [&](int r, int c) { return static_cast<std::size_t>(r + n * c); };
        int skipped = 0;
        for (int b = 0; b < set.norbs; ++b)
            for (int s1 = 0; s1 < set.nspin; ++s1)
                for (int k1 = 0; k1 < 2; ++k1)
                    for (int k2 = 0; k2 < 2; ++k2) {
                        const auto pr = KMatrixOneCentre::make_pair(ctx, *cell.records, basis, 0, b, s1, k1, k2);
                        const std::size_t N1 = pr.bra.size(), N2 = pr.ket.size();
                        if (!pr.below_diagonal()) ++skipped;
                        auto S = [&](int ie, const KMatrixOneCentre::Orbital& orb, std::size_t u) {
                            int a = 0;
                            while (static_cast<std::size_t>(toff[static_cast<std::size_t>(a + 1)]) <= u) ++a;
                            return s.sk(static_cast<int>(u) - toff[static_cast<std::size_t>(a)], a, orb.L, orb.atom, ie);
                        };
                        const auto JJ = dense(pr.JJ, T, T, false), JH = dense(pr.JH, T, N2, false), HJ = dense(pr.HJ, N1, T, true);
                        const auto oJJ = dense(pr.oJJ, T, T, false), oJH = dense(pr.oJH, T, N2, false), oHJ = dense(pr.oHJ, N1, T, true);
                        for (std::size_t q = 0; q < N2; ++q)
                            for (std::size_t p = 0; p < N1; ++p) {
                                const int P = pr.bra[p].pos, Q = pr.ket[q].pos;
                                if (Q > P) continue;
                                cplx hv = pr.h0[p + N1 * q], ov = pr.o0[p + N1 * q];
                                for (std::size_t u = 0; u < T; ++u) {
                                    const cplx a1 = std::conj(S(k1, pr.bra[p], u)), a2 = S(k2, pr.ket[q], u);
                                    hv -= a1 * JH[u + T * q] + HJ[p + N1 * u] * a2;
                                    ov -= a1 * oJH[u + T * q] + oHJ[p + N1 * u] * a2;
                                    for (std::size_t v = 0; v < T; ++v) {
                                        const cplx b2 = S(k2, pr.ket[q], v);
                                        hv += a1 * JJ[u + T * v] * b2;
                                        ov += a1 * oJJ[u + T * v] * b2;
                                    }
                                }
                                if (pr.equal) {
                                    const cplx sd = s.skdot(pr.ket[q].L, pr.ket[q].atom, pr.bra[p].L, pr.bra[p].atom, k2);
                                    hv -= W * set.ek(k2, 0) * std::conj(sd);
                                    ov -= W * std::conj(sd);
                                }
                                if (pr.s2 != s1) ov = 0.0;
                                if (P == Q) hv = hv.real(), ov = ov.real();
                                h[at(P, Q)] += hv;
                                o[at(P, Q)] += ov;
                                h[at(Q, P)] = std::conj(h[at(P, Q)]);
                                o[at(Q, P)] = std::conj(o[at(P, Q)]);
                            }
                    }
        // (k1, k2) = (0, 1) of each bra spin's own block; with spin-orbit also
        // every pair of spin up bras with spin down kets.
        EXPECT_EQ(skipped, norbs == 1 ? 1 : 2 + 4);
        double scale = 0.0, dh = 0.0, dov = 0.0;
        for (std::size_t x = 0; x < h.size(); ++x) {
            scale = std::max({scale, std::abs(h[x]), std::abs(o[x])});
            dh = std::max(dh, std::abs(m.HAMK[x] - h[x]));
            dov = std::max(dov, std::abs(m.OVLK[x] - o[x]));
        }
        EXPECT_GT(scale, 0.0);
        EXPECT_LT(dh, 1e-12 * scale) << norbs;
        EXPECT_LT(dov, 1e-12 * scale) << norbs;
    }
}

TEST(KMatrices, BareAndScreenedGiveTheSameBands) {
    Cell bare(1, 0.0, "b"), screened(2, 1.0, "s");
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.25, 0.1, 0.0}}) {
        const std::vector<double> eb = eigenvalues(bare.at(k)), es = eigenvalues(screened.at(k));
        for (std::size_t i = 0; i < eb.size(); ++i) EXPECT_NEAR(eb[i], es[i], 1e-6) << i;
    }
}

}  // namespace
}  // namespace potpar

namespace potpar {
namespace {

// Sorts with different cut-offs (s, p, d basis with f tails beside s, p basis
// with d tails) screened with the constants of the screening step, energy
// derivatives included.  The step leaves every l above a sort's basis
// unscreened; that is what keeps the screened basis the same function space
// as the bare one.  A constant on the d tail of the s, p sort mixes tail
// functions into the basis and moves the bands.
TEST(KMatrices, MixedCutOffsScreenedWithTheStepsConstantsGiveTheBareBands) {
    const std::vector<ModelSort> sorts{ModelSort{29.0, 2.3, 2, 3, 1}, ModelSort{20.0, 2.2, 1, 2, 1}};
    const auto step = [&](OrbitalSetup& s) {
        std::vector<lattice::ScreeningSort> ss;
        for (const SortOrbitals& so : s.sorts) ss.push_back({so.sasa, so.sasa / 1.05, so.lmaxb, so.lmaxt, so.lmaxt});
        const lattice::ScreeningConstants c = lattice::ALPCON(ss, {{cplx(-0.3, 0.0)}}, kPar, lattice::kScreened);
        set_screening_constants(s, c);
        ASSERT_NE(s.alpha(2, 0, 0, 0), cplx{});   // d is basis of the first sort
        ASSERT_EQ(s.alpha(2, 1, 0, 0), cplx{});   // and tail of the second
        ASSERT_NE(s.alphadot(1, 1, 0, 0), cplx{});
    };
    const auto tail_screened = [&](OrbitalSetup& s) {
        step(s);
        s.alpha(2, 1, 0, 0) = 0.02;
    };
    Cell bare(1, 0.0, "mb", 1, sorts), screened(2, 0.0, "ms", 1, sorts, step), wrong(2, 0.0, "mw", 1, sorts, tail_screened);
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.25, 0.1, 0.0}, lattice::Vec3{0.5, 0.5, 0.13}}) {
        const std::vector<double> eb = eigenvalues(bare.at(k)), es = eigenvalues(screened.at(k)), ew = eigenvalues(wrong.at(k));
        ASSERT_EQ(eb.size(), 13u);  // s, p, d on the first atom; s, p on the second
        double moved = 0.0;
        for (std::size_t i = 0; i < eb.size(); ++i) {
            EXPECT_NEAR(eb[i], es[i], 1e-6) << i;
            moved = std::max(moved, std::abs(eb[i] - ew[i]));
        }
        EXPECT_GT(moved, 1e-4);
    }
}

}  // namespace
}  // namespace potpar

namespace potpar {
namespace {

// A later panel stage with the run's arrays in place: every work array it
// charged is off the book when it ends, also when a stop passes through;
// the largest, the non-muffin-tin routine's, is the recorded peak.
TEST(KMatrices, StageWorkArraysLeaveTheMemoryBookWhenTheStageEnds) {
    Cell cell(1, 0.0, "mem", 2);  // with spin-orbit: its work arrays too
    for (bool stop : {false, true}) {
        engine::MemoryBook book;
        StageContext ctx = cell.context();
        ctx.memory = &book;
        PanelStageInput stage;
        stage.gaunt = &cell.gnt;
        stage.one_centre_path = (std::filesystem::temp_directory_path() / ("potpar_k_mem" + std::to_string(::getpid()))).string();
        AtomPotential& v = cell.potential.atoms[1];
        const int nrad = v.nrad;
        if (stop) v.nrad = nrad - 10;  // a full potential on too short a mesh stops the non-muffin-tin step
        engine::testing::CapturedOutput quiet;
        try {
            PanelFiles files = run_panel_stage(ctx, stage, 0);
            files.remove();
            EXPECT_FALSE(stop);
        } catch (const engine::RunStop&) {
            EXPECT_TRUE(stop);
            std::filesystem::remove(stage.one_centre_path);
        }
        v.nrad = nrad;
        EXPECT_EQ(book.peak_routine(), "<NMTPAR> Subroutine");
        // ANMT 64·(LMAXTMAX+1)²·NVHARM on each thread (the two atoms go on
        // one or two), PHIH and PHIJ 32·(NRADMAX+1)(LMAXTMAX+1)·NKAPMAX·NSPIN,
        // the radial arrays 32·(NRADMAX+1)(LMAXTMAX+1) bytes, and the
        // records of both atoms held until they are written, 16·(NB+NT)²
        // bytes each of the 4 (two spin blocks of two spins).
        const double lt = 3.0, nr = 1001.0, held = 2.0 * 4.0 * 16.0 * (4.0 + 9.0) * (4.0 + 9.0);
        const double rest = (32.0 * nr * lt * 2 + 32.0 * nr * lt + held) / 1048576.0, anmt = 64.0 * lt * lt / 1048576.0;
        const double peak = book.peak();
        EXPECT_TRUE(std::abs(peak - (rest + anmt)) < 1e-12 || std::abs(peak - (rest + 2.0 * anmt)) < 1e-12) << peak;
        EXPECT_EQ(book.current(), 0.0);
    }
}

}  // namespace
}  // namespace potpar

namespace potpar {
namespace {

// An abort found at any poll of a panel stage leaves none of the stage's
// record files on disk: the run's orderly stop deletes only its own scratch
// names, and the band pass takes the files over only when the stage returns.
TEST(KMatrices, AStopInsideThePanelStageLeavesNoRecordFile) {
    Cell cell(1, 0.0, "abort");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("potpar_k_abort" + std::to_string(::getpid()))).string();
    int polls = 0;
    {
        StageContext ctx = cell.context();
        ctx.check_abort = [&] { ++polls; };
        PanelStageInput stage;
        stage.gaunt = &cell.gnt;
        stage.one_centre_path = path;
        engine::testing::CapturedOutput quiet;
        run_panel_stage(ctx, stage, 0).remove();
    }
    ASSERT_GT(polls, 0);
    for (int stop_at = 1; stop_at <= polls; ++stop_at) {
        StageContext ctx = cell.context();
        int seen = 0;
        ctx.check_abort = [&] {
            if (++seen == stop_at) throw engine::RunStop("ABORTED", engine::StopKind::aborted);
        };
        PanelStageInput stage;
        stage.gaunt = &cell.gnt;
        stage.one_centre_path = path;
        engine::testing::CapturedOutput quiet;
        EXPECT_THROW(run_panel_stage(ctx, stage, 0), engine::RunStop) << stop_at;
        EXPECT_FALSE(std::filesystem::exists(path)) << "stop at poll " << stop_at << " of " << polls;
    }
}

}  // namespace
}  // namespace potpar
