#include "flex/flx_sigmaq.h"

#include "square_lattice_band.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"
#include "flex/chi_ftbvec.h"
#include "flex/chi_text_files.h"
#include "flex/flx_flxtet.h"
#include "flex/flx_ftbflx.h"
#include "flex/flx_qsum.h"
#include "flex/flx_sigmakk.h"
#include "flex/ihi_file.h"
#include "flex/pairing_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace flex {
namespace {

using fixture::kNchi;
using fixture::SquareLattice;
using cplx = std::complex<double>;

// From reference/square_lattice_sigma.py (exact density of states).
struct Point {
    double x, ref;
};
constexpr Point kImSigma[] = {{-0.1, 0.011116421101240316},   {-0.075, 0.006358301285962769},
                              {-0.05, 0.002875973319607818},  {-0.025, 0.0007324498310208845},
                              {0.025, 0.0007628907720352707}, {0.05, 0.003121542709534697},
                              {0.075, 0.007199294172280943}, {0.1, 0.013154601340498714}};
constexpr Point kPaiflx[] = {{-0.2, -0.1419105526265501}, {-0.1, -0.08056796200898558},
                             {0.1, -0.04674801879140106}, {0.2, -0.07028919961727685}};
constexpr double kDos2 = 2.3904337589099347;  // 2 N(E_F)
constexpr double kFsVxx = 2.4741550752769306;  // 2 int delta(e - E_F) v_x^2

// The fixture's interaction is the retarded Im W = c nu, odd in nu; the
// sums take its time-ordered form c |nu|, so with c > 0 Im Sigma is
// positive on both sides of E_F (a bubble's W has c < 0 and a negative
// Im Sigma) and the pairing sums of both halves of the chi mesh have one
// sign.
TEST(FlxSigmaq, OneSquareLatticeBandCollapsesToTheDensityOfStates) {
    fixture::BandMeshes fine;
    fine.nflx = 8;  // the step 0.025
    fine.nchi = 4;  // the step 0.1: a linear Im W is interpolated exactly
    SquareLattice sq(64, 1, 1, 1, fine);
    // Moment factors M_mu = mu / 10 of the partner beside M_0 = 1.
    for (int mu = 1; mu <= 12; ++mu) sq.moments[size_t(mu)] = 0.1 * mu;
    sq.run_linear(1.0);
    for (const Point p : kImSigma) {
        const int w = int(std::lround((p.x + 0.1) / 0.025));
        EXPECT_NEAR(sq.sigma(w).imag(), p.ref, 3e-3 * std::abs(p.ref)) << "omega " << p.x;
    }
    EXPECT_EQ(sq.sigma(4), cplx{}) << "nothing lies between E_F and E_F + 0";
    // Im Sigma grows as c omega^2 near E_F with the density of states as its
    // coefficient, on both sides: the mean of Im Sigma / omega^2 at
    // omega = +-0.025, and each side within 5 % of it (the slope
    // of N(e) makes the two sides differ at first order in omega).
    const double w2 = 0.025 * 0.025;
    const double even = (sq.sigma(5).imag() + sq.sigma(3).imag()) / 2 / w2;
    EXPECT_NEAR(even, kDos2 / 2, 0.02 * kDos2 / 2);
    for (int w : {3, 5}) EXPECT_NEAR(sq.sigma(w).imag() / w2, kDos2 / 2, 0.05 * kDos2 / 2) << w;
    // The pairing sum of the partner's unit vertex: c nu^2 / pi times the
    // zone integral of -1 / (E_F + nu - e)^2 on the far side of E_F.
    for (const Point p : kPaiflx) {
        const int l = int(std::lround((p.x + 0.2) / 0.1));
        EXPECT_NEAR(sq.flex.pairing.paiflx[size_t(l)].real(), p.ref, 3e-3 * std::abs(p.ref)) << "nu " << p.x;
        // The velocity matrices: t = 1 the Fermi-surface average of
        // v_beta v_alpha (diagonal, the same along x and y), t = 2 the
        // partner's moment factor times the density of states, t = 3 the
        // Fermi-surface average of v_beta, zero.
        const double unit = std::abs(p.x) / std::numbers::pi;
        auto vec = [&](int t, int b, int a) { return sq.flex.pairing.vec(l, t, b, a); };
        for (int a = 1; a <= 2; ++a) EXPECT_NEAR(vec(1, a, a).real(), unit * kFsVxx, 3e-3 * std::abs(unit * kFsVxx)) << "nu " << p.x;
        EXPECT_NEAR(std::abs(vec(1, 1, 2)), 0.0, 1e-6 * std::abs(unit * kFsVxx));
        for (int b = 1; b <= 3; ++b)
            for (int a = 1; a <= 3; ++a) {
                const double m = 0.1 * (4 + 3 * (b - 1) + (a - 1));
                EXPECT_NEAR(vec(2, b, a).real(), m * unit * kDos2, 3e-3 * std::abs(m * unit * kDos2)) << b << a;
                EXPECT_NEAR(std::abs(vec(3, b, a)), 0.0, 1e-9) << b << a;
            }
    }
}

TEST(FlxSigmaq, NoInteractionGivesNoSelfEnergyAndNoPairing) {
    SquareLattice sq(4, 1, 1);
    sq.run_linear(0.0);
    for (const auto& v : {sq.flex.sigflx, sq.flex.pairing.paiflx, sq.flex.pairing.paimat, sq.flex.pairing.paivec})
        for (const cplx& x : v) ASSERT_EQ(x, cplx{});
}

// sigmai sums only the tetrahedron part (c2): the same Im Sigma as sigmaq
// and no real part, which the Kramers-Kronig step adds afterwards.
TEST(FlxSigmaq, SigmaiKeepsOnlyTheImaginaryPart) {
    SquareLattice full(4, 1, 1, 0), imag(4, 1, 1, 1);
    full.run_linear(1.0);
    imag.run_linear(1.0);
    double re = 0.0;
    for (int w = 0; w <= imag.bm.nflx; ++w) {
        EXPECT_NEAR(imag.sigma(w).imag(), full.sigma(w).imag(), 1e-15) << w;
        EXPECT_EQ(imag.sigma(w).real(), 0.0) << w;
        re = std::max(re, std::abs(full.sigma(w).real()));
    }
    EXPECT_GT(re, 1e-4) << "sigmaq's principal-value part is missing";
}

// The real part two ways: sigmaq sums it from the principal-value moments
// of the joined mesh, sigmai rebuilds it from Im Sigma on a two-sided
// logarithmic mesh of 200 intervals over -0.8..0.8 Ry (all of Im Sigma's
// support) by the Kramers-Kronig step.  Measured (sigmaq on 8^2, sigmai on
// 32^2 k-points): the two agree to 0.9 % of the largest |Re Sigma| on the
// FLEX points of sigmaq (1.4 % with sigmaq on 16^2 and 400 intervals).
TEST(FlxSigmaq, SigmaiRealPartAgreesWithSigmaq) {
    SquareLattice full(8, 1, 1, 0);
    full.run_linear(1.0);
    const int nlog = 200;
    const taskfiles::ChiMesh m = taskfiles::chi_frequency_mesh(nlog, taskfiles::MESH_LOG, -0.8, 0.8, 0.002, flex_mesh_rule(false));
    fixture::BandMeshes bm;
    bm.flx_points.assign(m.omega.begin(), m.omega.begin() + nlog + 1);
    SquareLattice imag(32, 1, 1, 1, bm);
    imag.run_linear(1.0);
    std::vector<cplx> f(imag.flex.sigflx.begin(), imag.flex.sigflx.end());
    FLX_SIGMAKK(1, m, nlog, 2, {std::span<cplx>(f)});
    double largest = 0.0, worst = 0.0;
    for (int w = 0; w <= full.bm.nflx; ++w) {
        const double om = full.wflx[size_t(w)];
        const auto& x = bm.flx_points;
        const size_t k = size_t(std::upper_bound(x.begin(), x.end(), om) - x.begin()) - 1;
        const double t = (om - x[k]) / (x[k + 1] - x[k]);
        const double re = (1 - t) * f[k].real() + t * f[k + 1].real();
        largest = std::max(largest, std::abs(full.sigma(w).real()));
        worst = std::max(worst, std::abs(re - full.sigma(w).real()));
    }
    EXPECT_GT(largest, 1e-3);
    EXPECT_LT(worst, 0.02 * largest);
}

// The two forms of the joined mesh: with the FLEX step half the chi step
// the set-up lists a block of chi frequencies per FLEX frequency; at the
// FLEX frequencies both meshes share, those blocks hold the very intervals
// of the even mesh of equal steps, so both forms give the same sigmaq.
TEST(FlxSigmaq, BothFormsOfTheJoinedMeshAgree) {
    SquareLattice even(4, 1, 1, 0);
    fixture::BandMeshes half;
    half.nflx = 8;
    SquareLattice blocks(4, 1, 1, 0, half);
    ASSERT_EQ(even.ksumlist, 0);
    ASSERT_EQ(blocks.ksumlist, 1);
    even.run_linear(1.0);
    blocks.run_linear(1.0);
    double re = 0.0;
    for (int w = 0; w <= 4; ++w) {
        EXPECT_NEAR(std::abs(blocks.sigma(2 * w) - even.sigma(w)), 0.0, 1e-13) << w;
        re = std::max(re, std::abs(even.sigma(w).real()));
    }
    EXPECT_GT(re, 1e-3);
}

// Without spin-orbit coupling Sigma_sigma collects the channel pairs
// (sigma s)(s sigma) of the band spin s; one spin channel carries the spin
// factor 1 instead of 2, so a pattern that reaches Sigma_sigma gives half
// the one-spin self-energy there and nothing in the other spin.
TEST(FlxSigmaq, SpinPatternsOfTheInteraction) {
    SquareLattice one(8, 1, 1, 1);
    one.run_linear(1.0);
    struct Case {
        int s1, s2, s3, s4;
        double up, dn;  // multiples of the one-spin Sigma
    };
    for (const Case c : {Case{1, 1, 1, 1, 0.5, 0}, Case{2, 2, 2, 2, 0, 0.5}, Case{1, 2, 2, 1, 0.5, 0},
                         Case{2, 1, 1, 2, 0, 0.5}, Case{1, 1, 2, 2, 0, 0}, Case{1, 2, 1, 2, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.s1 << c.s2 << c.s3 << c.s4);
        SquareLattice two(8, 2, 1, 1);
        two.run_linear(1.0, c.s1, c.s2, c.s3, c.s4);
        for (int w = 0; w <= two.bm.nflx; ++w) {
            EXPECT_NEAR(std::abs(two.sigma(w, 1) - c.up * one.sigma(w)), 0.0, 1e-14) << w;
            EXPECT_NEAR(std::abs(two.sigma(w, 2) - c.dn * one.sigma(w)), 0.0, 1e-14) << w;
        }
    }
}

// Two orbitals: the band state (x1, x2) at k' and a fixed channel matrix M
// times the frequency profile give Sigma(c1, c2) = sum_ab M[(c1 a)(b c2)]
// x_a conj(x_b) times the one-orbital Sigma of a unit coefficient.
TEST(FlxSigmaq, ProjectionsContractWithTheChannelMatrix) {
    SquareLattice one(4, 1, 1);
    one.run_linear(1.0);
    SquareLattice two(4, 1, 2);
    const cplx x[2] = {{0.6, 0.0}, {0.0, 0.8}};
    two.coefficient(1, 1) = x[0];
    two.coefficient(2, 1) = x[1];
    // An s shell's channel pairs its orbital with itself: channel c is (c c).
    const size_t nchi = size_t(two.channels.nchi());
    ASSERT_EQ(nchi, 2u);
    const cplx M[2][2] = {{{1.0, 0.5}, {-0.3, 0.2}}, {{0.7, -0.1}, {2.0, 0.0}}};
    two.run([&](int l, std::vector<cplx>& w) {
        for (size_t P = 0; P < 2; ++P)
            for (size_t Q = 0; Q < 2; ++Q) w[P + nchi * Q] = M[P][Q] * two.wchi[size_t(l)];
    });
    // So only a = c and b = c' take part: M[(c c)(c' c')] x_c conj(x_c').
    for (int c = 1; c <= 2; ++c)
        for (int cp = 1; cp <= 2; ++cp)
            for (int w = 0; w <= two.bm.nflx; ++w) {
                const cplx want = M[c - 1][cp - 1] * x[c - 1] * std::conj(x[cp - 1]) * one.sigma(w);
                EXPECT_NEAR(std::abs(two.sigma(w, 1, c, cp) - want), 0.0, 1e-14) << c << cp << " w " << w;
            }
}

// LMTO coefficient sets: a band state x H - y J of the s orbital projects
// with the radial overlaps Ov(F1, F2) = <F1|F2> of the correlated shell,
//   Pi = conj(x) x HH - conj(x) y HJ - conj(y) x JH + conj(y) y JJ,
// the head terms only where the head is in the basis; the self-energy is
// the one of a unit tight-binding coefficient times conj(Pi).
TEST(FlxSigmaq, LmtoProjectionsCarryTheShellOverlaps) {
    SquareLattice one(4, 1, 1);
    one.run_linear(1.0);
    const cplx x{0.6, 0.3}, y{-0.2, 0.5};
    const cplx HH{1.1, 0.0}, HJ{0.3, 0.2}, JH{0.3, -0.2}, JJ{0.05, 0.0};
    for (const bool head : {true, false}) {
        SCOPED_TRACE(head ? "head in the basis" : "head not in the basis");
        SquareLattice lm(4, 1, 1);
        susceptibility::ChiDims d = lm.chi.dims();
        d.method = susceptibility::ChiMethod::asa;
        lm.chi.CHI_ALLOCATE('D', d, lm.chi.flags(), nullptr);
        lm.chi.CHI_ALLOCATE('A', d, {1, 0, 1, 0, 0}, nullptr);
        lm.chi.vecb1[lm.chi.vecb_at(1, 1, 1, 1, 1)] = x;
        lm.chi.vect1[lm.chi.vect_at(1, 1, 1, 1, 1)] = y;
        lm.chi.vecb2[lm.chi.vecb_at(1, 1, 1, 1, 1)] = 1.0;
        chiq::OverlapParameters ov;
        ov.nshell = 1;
        ov.PHH = {HH};
        ov.PHJ = {HJ};
        ov.PJH = {JH};
        ov.PJJ = {JJ};
        susceptibility::ChiBasis basis;
        basis.sort = {1};
        basis.flags = {head};
        lm.in.overlaps = &ov;
        lm.in.basis = &basis;
        lm.run_linear(1.0);
        const cplx pi = head ? std::conj(x) * x * HH - std::conj(x) * y * HJ - std::conj(y) * x * JH + std::conj(y) * y * JJ
                             : std::conj(y) * y * JJ;
        for (int w = 0; w <= lm.bm.nflx; ++w)
            EXPECT_NEAR(std::abs(lm.sigma(w) - std::conj(pi) * one.sigma(w)), 0.0, 1e-14) << w;
    }
}

TEST(FlxSigmaq, Refusals) {
    SquareLattice sq(4, 1, 1, 1);
    auto attempt = [&](int i) { return engine::testing::run_until_stop([&] { FLX_SIGMAQ(i, 0, sq.in, sq.chi, sq.flex); }); };
    sq.in.kpntq = 0;
    EXPECT_EQ(attempt(1).message, "<FLX_SIGMAQ>:: KPNTQ=0");
    sq.in.kpntq = 1;
    sq.in.band_high = 2;
    auto r = attempt(1);
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("band window 1..2"), std::string::npos) << r.printed;
    sq.in.band_high = 1;
    r = attempt(17);
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("k-point 17"), std::string::npos) << r.printed;
    EXPECT_FALSE(attempt(16).stopped);
}

// The q-point sum through the pieces of the tight-binding twin: the
// interaction of every irreducible point stored as its record (Re W = 1/2,
// Im W = c nu), read back for q - k' and split; the band coefficients
// stored with a k-dependent gauge phase and carried by CHI_FTBVEC, the
// partner being the point of q.  A k-independent interaction gives every
// q-point the self-energy and pairing sums of the direct sum above.
class FlxQSum : public engine::testing::ScratchFolderTest {
protected:
    FlxQSum() : ScratchFolderTest("flex_qsum") {}

    static constexpr int kLog = 40;
    // The sigmai mesh: two-sided logarithmic over -0.8..0.8 Ry.
    const taskfiles::ChiMesh logmesh =
        taskfiles::chi_frequency_mesh(kLog, taskfiles::MESH_LOG, -0.8, 0.8, 0.002, flex_mesh_rule(false));
    fixture::BandMeshes log_meshes() const {
        fixture::BandMeshes bm;
        bm.flx_points.assign(logmesh.omega.begin(), logmesh.omega.begin() + kLog + 1);
        return bm;
    }
    static std::vector<SymOperation> identity_group() {
        SymOperation identity;
        identity.D.assign(size_t(harmonics::lblock_length(2)), cplx{});
        for (int l = 0; l <= 2; ++l)
            for (int mm = -l; mm <= l; ++mm) identity.D[size_t(susceptibility::lblock_slot(l, mm, mm) - 1)] = 1.0;
        identity.atom_map = {1};
        identity.t = {Vec3{}};
        identity.R = identity.D;
        return {identity};
    }
    // The output of q-point iq of `sq`, its records into `records`.
    FlexQFinish output(SquareLattice& sq, int iq, const std::vector<SymOperation>& ops,
                       std::vector<std::vector<cplx>>& records) const {
        FlexQFinish f;
        f.iq = iq;
        f.q = iq == 0 ? Vec3{} : Vec3{0.25, 0.0, 0.0};
        f.flx = &logmesh;
        f.orbitals = &sq.orbitals;
        f.ops = &ops;
        f.write_sigma = [&records](int, const std::vector<cplx>& r) { records.push_back(r); };
        f.paifile = dir / ("pai" + std::to_string(iq));
        f.wchi = sq.wchi;
        return f;
    }
};

TEST_F(FlxQSum, TheTightBindingPiecesGiveTheDirectSum) {
    const int n = 8;
    SquareLattice direct(n, 1, 1, 1), pipe(n, 1, 1, 1);
    direct.run_linear(1.0);

    const int np = n * n;
    std::vector<int> point, element(size_t(np), 1);
    std::vector<Vec3> kpoints;
    for (int i2 = 0; i2 < n; ++i2)
        for (int i1 = 0; i1 < n; ++i1) {
            point.push_back(1 + i1 + n * i2);
            kpoints.push_back({double(i1) / n, double(i2) / n, 0.0});
        }
    TransferMesh mesh;
    mesh.ndiv = {n, n, 1};
    mesh.to_grid = {{{double(n), 0, 0}, {0, double(n), 0}, {0, 0, 1}}};
    mesh.point = point;
    mesh.element = element;
    mesh.kpoints = kpoints;
    mesh.rotate_inverse = [](const Vec3& k, int) { return k; };

    susceptibility::ChiGroup group;
    group.ngrp = 1;
    group.natom = 1;
    group.rotidx = {1};
    group.trans = {{0, 0, 0}};
    group.atmap = {1};
    group.pos = {{0, 0, 0}};
    group.rots = {{1.0, 0.0, 0.0, 1.0}};
    group.rotl = {1.0};
    group.nlbk = 1;
    const susceptibility::ChiRecordFiles records{[this](RecordKind, int iq) { return dir / ("int" + std::to_string(iq)); }};
    for (int p = 0; p <= np; ++p)
        for (int l = 0; l <= kNchi; ++l) {
            pipe.chi.wintq = {{0.5, pipe.wchi[size_t(l)]}};
            records.CHI_INTFILES(p, l, 'W', pipe.chi);
        }
    const chiq::PairShells rotation =
        pair_shells(pipe.channels, 1, [](int, int) { return std::pair{chiq::ShellFrame{}, chiq::ShellFrame{}}; });
    FlxintInput fi;
    fi.mesh = &mesh;
    fi.q = {0.25, 0.0, 0.0};  // node (2, 0, 0): point 3
    fi.channels = &pipe.channels;
    fi.group = &group;
    fi.records = &records;
    fi.rotation = &rotation;
    fi.inpsys = fi.outsys = 1;
    fi.positions = {{0, 0, 0}};

    susceptibility::CoefficientGroup cg;
    cg.natom = 1;
    cg.rotidx = {1};
    cg.atmap = {1};
    cg.rdc = {{0, 0, 0}};
    cg.spinrot = {{1.0, 0.0, 0.0, 1.0}};
    cg.rotl = {1.0};
    cg.nlbk = 1;
    FtbvecInput tb;
    tb.carry.atom_sort = {1};
    tb.carry.lmaxb = tb.carry.lmaxt = {0};
    tb.carry.nlmh = 1;
    tb.carry.nlmj = 0;
    tb.carry.nbrec = 1;
    tb.carry.in_basis = [](int, int, int) { return true; };
    tb.carry.carried = [](int, int) { return true; };
    tb.carry.kpt = kpoints;
    tb.carry.group = &cg;
    tb.carry.kpntq = 3;
    tb.norbtb = 1;
    tb.orbidx = {1};
    tb.read = [](int k, std::vector<cplx>& v) { v = {std::polar(1.0, 0.3 * k)}; };

    FlexQSum q;
    q.iq = 1;
    q.nclass = 1;
    q.nkirr = np;
    q.pairs = [](int, int) { return true; };
    q.element = [](int) { return 1; };
    q.weights = [](int) {};  // the fixture built the weights of its one class
    q.vectors = [&](int j, int k) { CHI_FTBVEC(j, k, 1, 2, tb, pipe.chi); };
    q.interaction = &fi;
    q.sigma = &pipe.in;
    sum_q_point(q, pipe.chi, pipe.flex);

    double largest = 0.0;
    for (int w = 0; w <= pipe.bm.nflx; ++w) {
        EXPECT_NEAR(std::abs(pipe.sigma(w) - direct.sigma(w)), 0.0, 1e-14) << w;
        largest = std::max(largest, std::abs(direct.sigma(w)));
    }
    EXPECT_GT(largest, 1e-3);
    for (int l = 0; l <= kNchi; ++l)
        EXPECT_NEAR(std::abs(pipe.flex.pairing.paiflx[size_t(l)] - direct.flex.pairing.paiflx[size_t(l)]), 0.0, 1e-14) << l;
    // The partner must be the point of q.
    tb.carry.kpntq = 0;
    EXPECT_EQ(engine::testing::run_until_stop([&] { sum_q_point(q, pipe.chi, pipe.flex); }).message, "<CHI_FTBVEC>:: KPNTQ=0");
}

// The q-point's output: sigmai's real part rebuilt before the group
// average, every FLEX frequency handed to the record writer, and PAIFILE
// reading back the pairing sums (the text keeps seven decimals).
TEST_F(FlxQSum, FinishingWritesTheRecordsAndThePairingFile) {
    const int nlog = kLog;
    const fixture::BandMeshes bm = log_meshes();
    SquareLattice sq(8, 1, 1, 1, bm);
    sq.run_linear(1.0);
    std::vector<cplx> want(sq.flex.sigflx.begin(), sq.flex.sigflx.end());
    kramers_kronig_real(logmesh, nlog, 2, want);
    sq.flex.pairing.etanorm.assign(sq.flex.pairing.etanorm.size(), 2.0);
    sq.flex.pairing.vsqavr = {1.0, 1.0, 0.0};
    const std::vector<SymOperation> ops = identity_group();
    std::vector<std::vector<cplx>> records;
    const FlexQFinish f = output(sq, 1, ops, records);
    finish_q_point(f, sq.flex);

    ASSERT_EQ(records.size(), size_t(nlog + 1));
    double re = 0.0;
    for (int n = 0; n <= nlog; ++n) {
        EXPECT_NEAR(std::abs(records[size_t(n)][0] - want[size_t(n)]), 0.0, 1e-14) << n;
        re = std::max(re, std::abs(want[size_t(n)].real()));
    }
    EXPECT_GT(re, 1e-3);
    PairingData back;
    back.allocate(0, 1, sq.bm.nchi);
    FLX_READPAI(f.paifile, sq.wchi, back);
    const PairingData& p = sq.flex.pairing;
    for (const auto& [a, b] : {std::pair{&p.paiflx, &back.paiflx}, std::pair{&p.paimat, &back.paimat}, std::pair{&p.paivec, &back.paivec}}) {
        ASSERT_EQ(a->size(), b->size());
        for (size_t e = 0; e < a->size(); ++e) EXPECT_NEAR(std::abs((*a)[e] - (*b)[e]), 0.0, 1e-7) << e;
    }
}

// The FLEX step of the tight-binding pass: it works only for the
// self-energy tasks; IHIFILE's band numbers replace the energy window when
// both are given; a q range reads the interaction of every irreducible
// point, a range touching 0 only the local record; every q-point of the
// range is summed, put out and its self-energy written; a run level of 2
// or less ends the run after the step.
TEST_F(FlxQSum, TheFlexStepOfTheTightBindingPass) {
    struct Case {
        int task, iqmin, iqmax, numlow, numtop, lift;
        BandWindow window;
        std::vector<int> reads, qs;
        bool stops;
    };
    const BandWindow energy{2, 6, 5};
    const Case cases[] = {
        {1, 1, 2, 0, 0, 2, {}, {}, {}, false},
        {4, 1, 2, 5, 12, 2, {5, 12, 8}, {1, 2, 3, 4}, {1, 2}, true},
        {4, 0, 0, 0, 12, 3, energy, {0}, {0}, false},
        {4, 0, 2, 5, 12, 3, {5, 12, 8}, {0}, {0, 1, 2}, false},
        {4, 3, 2, 0, 0, 3, energy, {1, 2, 3, 4}, {}, false},
    };
    const std::vector<SymOperation> ops = identity_group();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " q " << c.iqmin << ".." << c.iqmax);
        SquareLattice sq(4, 1, 1, 1, log_meshes());
        std::vector<int> reads, qs, written;
        std::vector<char> modes;
        std::vector<std::vector<cplx>> records;
        bool stopped = false;
        FlxintInput fi;
        FtbflxRun run;
        run.task_code = c.task;
        run.iqmin = c.iqmin;
        run.iqmax = c.iqmax;
        run.nkirr = 4;
        run.numlow = c.numlow;
        run.numtop = c.numtop;
        run.lift = c.lift;
        run.energy_window = [&] { return energy; };
        run.allocate = [&](char m, const BandWindow&) { modes.push_back(m); };
        run.read_interaction = [&](int q) { reads.push_back(q); };
        run.prepare = [&](int iq, FlexQSum& sum, FlexQFinish& finish) {
            qs.push_back(iq);
            sum.nclass = 0;  // the sums themselves are the tests above
            sum.pairs = [](int, int) { return false; };
            sum.element = [](int) { return 1; };
            sum.weights = [](int) {};
            sum.vectors = [](int, int) {};
            sum.interaction = &fi;
            sum.sigma = &sq.in;
            finish = output(sq, iq, ops, records);
        };
        run.write_self_energy = [&](int iq) { written.push_back(iq); };
        // The run-level end comes after the frame has closed.
        run.stop_no_scf = [&] { stopped = !modes.empty() && modes.back() == ')'; };
        run.frame = [&](const std::function<void()>& step) {
            modes.push_back('(');
            step();
            modes.push_back(')');
        };
        const BandWindow w = FLX_FTBFLX(run, sq.chi, sq.flex);
        EXPECT_EQ(std::tuple(w.first, w.last, w.count), std::tuple(c.window.first, c.window.last, c.window.count));
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(qs, c.qs);
        EXPECT_EQ(written, c.qs);
        EXPECT_EQ(records.size(), c.qs.size() * size_t(kLog + 1));
        const std::vector<char> want_modes = c.task == 4 ? std::vector<char>{'(', 'A', 'D', ')'} : std::vector<char>{};
        EXPECT_EQ(modes, want_modes);
        EXPECT_EQ(stopped, c.stops);
        for (int iq : c.qs) EXPECT_TRUE(std::filesystem::exists(dir / ("pai" + std::to_string(iq)))) << iq;
    }
}

}  // namespace
}  // namespace flex
