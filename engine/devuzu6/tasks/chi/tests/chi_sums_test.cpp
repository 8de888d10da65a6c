#include "chi_fixture.h"

#include "chi_tb/chi_run.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace devuzu6 {
namespace {

using testing::CubicChi;

// Slice 1 (principal-value weights) or 2 (delta weights) of the one s-s
// pair of a record of (q-point 1, frequency 0).
cplx chi_of(const ChiRecords& rec, int c12, int c34, int slice = 1) {
    const auto* b = rec.find(c12, c34, 1, 0);
    return b ? (*b)[rec.index(1, 1, 1, 1, slice)] : cplx{};
}

// A broadening this large leaves the tetrahedron form of the Lindhard
// quotient alone (the point sum and its Lorentzian cut drop out).
constexpr double kTetrahedronForm = 1e4;

// At q = 0 and omega = 0 every band pair coincides, so the static
// susceptibility is minus the density of states at E_F (both spins), which
// the band integration finds on its own; one mesh step away it has moved by
// less than 1 %.
TEST(OlderChiSums, StaticLimitIsTheDensityOfStatesAtTheFermiLevel) {
    CubicChi c(16, -0.125, 1);
    EXPECT_NEAR(c.efermi, 0.0, 1e-7);
    const cplx chi0 = chi_of(c.records({0, 0, 0}, 0.0, 0.1), 1, 1);
    EXPECT_NEAR(chi0.real(), -c.dos, 1e-6);
    EXPECT_NEAR(chi0.imag(), 0.0, 1e-14);
    const double chi1 = chi_of(c.records({1, 0, 0}, 0.0, kTetrahedronForm), 1, 1).real();
    EXPECT_LT(std::fabs(chi1 + c.dos), 0.01 * c.dos);
    EXPECT_LT(chi1, -c.dos);
}

// The static Lindhard sum of the half-filled band against the zone average
// of lindhard_sc.py (midpoint sums on 256^3, 512^3 and 1024^3 points,
// extrapolated; their last two steps differ by 0.1-0.3 %): the tetrahedron
// sums on 12^3 and 16^3 carry an error ~ 1/N^2, and their extrapolation
// agrees with it to 0.5 %.  Each mesh alone is off by 1-2 %.
TEST(OlderChiSums, StaticSusceptibilityMatchesTheLindhardSum) {
    struct Case {
        std::array<int, 3> step12, step16;
        double reference;
    };
    const Case cases[] = {
        {{3, 0, 0}, {4, 0, 0}, -2.4487},  // q = (1/4, 0, 0)
        {{6, 0, 0}, {8, 0, 0}, -3.0730},  // (1/2, 0, 0)
        {{6, 6, 0}, {8, 8, 0}, -2.7584},  // (1/2, 1/2, 0)
    };
    CubicChi c12(12, -0.125, 1), c16(16, -0.125, 1);
    for (const Case& k : cases) {
        const double a = chi_of(c12.records(k.step12, 0.0, kTetrahedronForm), 1, 1).real();
        const double b = chi_of(c16.records(k.step16, 0.0, kTetrahedronForm), 1, 1).real();
        const double limit = (256.0 * b - 144.0 * a) / 112.0;
        EXPECT_NEAR(limit, k.reference, 0.005 * std::fabs(k.reference)) << k.reference;
        EXPECT_GT(std::fabs(b - k.reference), 0.005 * std::fabs(k.reference)) << "the extrapolation is what agrees";
    }
}

// Two spin channels of a non-magnetic band: the diagonal channels carry
// half the one-channel value each and nothing between different spins; the
// transverse pair (1,2)(2,1) is channel pair (nspin + 1, nspin + 2) with
// the factor sqrt 2 (-sqrt 2) = -2; every other record of (q, omega) stays
// zero.
TEST(OlderChiSums, SpinChannelsOfANonMagneticBand) {
    CubicChi one(8, -0.125, 1), two(8, -0.125, 2);
    const std::array<int, 3> q{2, 0, 0};
    const double chi = chi_of(one.records(q, 0.0, 0.1), 1, 1).real();
    const ChiRecords r = two.records(q, 0.0, 0.1);
    ASSERT_LT(chi, -1.0);
    for (int c12 = 1; c12 <= 4; ++c12)
        for (int c34 = 1; c34 <= 4; ++c34) {
            double expected = 0.0;
            if (c12 == c34 && c12 <= 2) expected = chi / 2;
            if ((c12 == 3 && c34 == 4) || (c12 == 4 && c34 == 3)) expected = -chi;
            const cplx v = chi_of(r, c12, c34);
            EXPECT_NEAR(v.real(), expected, 1e-10) << c12 << " " << c34;
            EXPECT_NEAR(v.imag(), 0.0, 1e-10) << c12 << " " << c34;
        }
}

// Records of two spins: nspin^4 = 16 per (q-point, frequency), the
// transverse channels after the diagonal ones.
TEST(OlderChiSums, RecordNumbersOfTheChannelPairs) {
    ChiRecords r(2, 3, 1, 1);
    struct Case {
        int s1, s2, s3, s4, iq, iw;
        long long number;
    };
    const Case cases[] = {{1, 1, 1, 1, 1, 0, 1},  {2, 2, 2, 2, 1, 0, 6},  {1, 2, 2, 1, 1, 0, 12},
                          {2, 1, 1, 2, 1, 0, 15}, {2, 1, 2, 1, 1, 0, 16}, {1, 1, 1, 1, 1, 1, 17},
                          {1, 1, 1, 1, 2, 0, 65}};
    for (const Case& k : cases)
        EXPECT_EQ(r.number(chi_channel(k.s1, k.s2, 2), chi_channel(k.s3, k.s4, 2), k.iq, k.iw), k.number);
    EXPECT_EQ(chi_channel(1, 2, 1), 2);
}

}  // namespace
}  // namespace devuzu6

namespace devuzu6 {
namespace {

// Two s orbitals, A (on-site -d) and B (+d) half a cell apart along x,
// hopping t between them (t + s to the B of the cell behind) and t' of each
// atom to its own images along y and z, one spin; the bands on the full N^3
// mesh, the Fermi level of `fill` electrons and the window of half-width
// `window` around it.
struct TwoBandChi {
    int N;
    std::filesystem::path dir = engine::testing::unique_temp_path("chi_two_band");
    testing::ModelFixture f{1, 1, {{0, 0, 0}, {0.5, 0, 0}}, sites()};
    std::unique_ptr<TbBandPass> pass;
    TbIntegration in;
    kmesh::GridIndex ops;
    ChiBands bands;
    ChiWindow win;
    double ef = 0.0;

    static std::vector<std::vector<testing::Site>> sites() {
        std::vector<std::vector<testing::Site>> s{{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}},
                                                  {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}};
        for (int a = 1; a <= 2; ++a)
            for (const Vec3& r : {Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}})
                s[static_cast<std::size_t>(a - 1)].push_back({a, r});
        return s;
    }

    TwoBandChi(int n, double d, double t, double tp, double fill, double s = 0.0, double window = 0.5) : N(n) {
        for (int a = 1; a <= 2; ++a) {
            f.t(a, 0) = a == 1 ? -d : d;
            f.s(a, 0) = 1.0;
            f.t(a, 1) = t;
            f.t(a, 2) = t + s;
            for (int k = 3; k <= 6; ++k) f.t(a, k) = tp;
        }
        f.model->fill = fill;
        std::filesystem::create_directories(dir);
        TbBandSettings b;
        b.nspin = 1;
        b.kmain = testing::cubic_points(N);
        b.vectors = dir / "vectors";
        pass = std::make_unique<TbBandPass>(b, *f.model);
        pass->run();
        in.meshes = testing::cubic_meshes(N);
        in.settings.nspin = 1;
        ops.reset({N, N, N});
        std::fill(ops.v.begin(), ops.v.end(), 1);
        engine::testing::CapturedOutput quiet;
        tetrahedra::BandWeights bw;
        ef = tb_fermi_level(0.0, *pass, in, bw);
        bands = chi_bands(*pass, in);
        win = chi_band_window(bands, ef, window);
    }
    ~TwoBandChi() { std::filesystem::remove_all(dir); }

    ChiWeights weights(const kmesh::QTables& qt, double omega) const {
        ChiWeightInput wi;
        wi.bands = &bands;
        wi.integration = &in;
        wi.q = &qt;
        wi.weight_operations = &ops;
        wi.window = win;
        wi.efermi = ef;
        engine::testing::CapturedOutput quiet;
        return CHITET(wi, qt.q, omega);
    }

    // The records of (q, omega) from the weights w; `repaired` counts the
    // weights repaired at a vanishing denominator.
    ChiRecords records(const kmesh::QTables& qt, const ChiWeights& w, double omega, int* repaired = nullptr) const {
        const ChiPairs pairs = chi_pairs(f.model->basis);
        ChiRecords rec(1, 0, pairs.npair, 1);
        INTCHI_SETUP(rec, 1, 1, 0);
        ChiSumInput si;
        si.bands = &bands;
        si.pairs = &pairs;
        si.window = win;
        si.omega = omega;
        si.efermi = ef;
        si.nbnd = 2;
        const auto identity = testing::identity_operation(2, 0);
        engine::testing::CapturedOutput quiet;
        int n = 0;
        for (int ik = 1; ik <= qt.nkp; ++ik) n += INTCHI(rec, si, w, qt, FTBVEC(*pass, qt, identity, ik, 1), ik, 1, 1, 0);
        if (repaired) *repaired = n;
        return rec;
    }
};

// The imaginary part of the orbital records against a numpy histogram
// (two_band_im_chi.py): atoms A (on-site -d) and B (+d) half a cell apart
// along x, hopping t between them and t' of each atom to its own images
// along y and z, one spin, two electrons per cell (E_F = 0), q = (1/4,
// 1/8, 0), omega = 0.15 Ry.  The records (AA, AA) and (BB, BB) weigh each
// transition with |z_A|^2 at k and at k+q: the 600^3 histogram gives
// -1.594 for both (-1.583 to -1.598 across bins and meshes), 0.3676 of
// the transitions alone (every orbital product 1: -4.337).
TEST(OlderChiSums, ImaginaryPartOfTheOrbitalRecordsOfATwoBandModel) {
    const int N = 16;
    const TwoBandChi m(N, 0.1, -0.1, -0.05, 2.0);
    EXPECT_NEAR(m.ef, 0.0, 1e-6);
    ASSERT_EQ(m.win.nfirst, 1);
    ASSERT_EQ(m.win.nlast, 2);

    const kmesh::QTables qt = testing::identity_qtables(N, {N / 4, N / 8, 0});
    const double omega = 0.15;
    const ChiWeights w = m.weights(qt, omega);
    // The transitions alone: every orbital product 1.
    double transitions = 0.0;
    for (const ChiWeightRecord& r : w.records)
        for (int P = 1; P <= 2; ++P)
            for (int Y = 1; Y <= 2; ++Y) transitions -= std::numbers::pi * r.X4(P, Y, 1);
    const ChiPairs pairs = chi_pairs(m.f.model->basis);
    ASSERT_EQ(pairs.npair, 2);
    ChiRecords rec = m.records(qt, w, omega);
    const std::vector<cplx>& blk = rec.block(1, 1, 1, 0);
    const int AA = pairs.at(1, 1, 1), BB = pairs.at(1, 1, 2);
    // The tetrahedra give the transitions 2-3 % above the histogram on 16^3
    // and 32^3 (-4.478 and -4.462 against -4.337; a count of 1200^3 points
    // in bins 0.002 ... 0.01 Ry wide gives -4.365 +- 0.015): the mesh's
    // error, which shrinks on 48^3 (-4.412) and 64^3 (-4.383) but slowly,
    // since the joint density of states has an edge within 0.02 Ry of
    // omega (bins 0.04 Ry wide fall to -3.81).  The orbitals' share of them
    // is the histogram's 0.3676 within 0.5 % (0.2 % on 32^3).
    EXPECT_NEAR(transitions, -4.337, 0.05 * 4.337);
    for (int X : {AA, BB}) {
        const cplx im = blk[rec.index(X, X, 1, 1, 2)];
        EXPECT_NEAR(im.real(), -1.594, 0.05 * 1.594) << X;
        EXPECT_NEAR(im.real() / transitions, 0.3676, 0.006 * 0.3676) << X;
        EXPECT_NEAR(im.imag(), 0.0, 1e-10) << X;
    }
}

// A band filled everywhere (or empty everywhere) against a window band
// split from it by s at the corners kx = 1/2: atoms A and B (on-site 0),
// A-B hoppings t and t + s, t' along y and z, three electrons per cell
// (band 1 filled, band 2 half filled) or one (band 1 half filled, band 2
// empty).  At the split corners band 2 lies below E_F while its tetrahedra
// reach above it, so its corner occupation is fractional: its empty share
// divided by the corner's own energy difference s would blow up as s -> 0.
// The static (AA, AA) record at q = 0 against split_pair_chi.py (600^3
// midpoint sum, -4.013 both ways by the model's particle-hole symmetry):
// the 8^3 tetrahedra give -4.067, whatever the split.  A window of zero
// width keeps the filled (or empty) band out of it.
TEST(OlderChiSums, FilledBandSplitFromAWindowBandKeepsItsFiniteWeight) {
    struct Case {
        double fill;
        int nfirst, nlast;
    };
    const Case cases[] = {{3.0, 2, 2}, {1.0, 1, 1}};
    const int N = 8;
    const kmesh::QTables qt = testing::identity_qtables(N, {0, 0, 0});
    for (const Case& c : cases)
        for (double split : {1e-7, 1e-5, 1e-4}) {
            const TwoBandChi m(N, 0.0, -0.1, -0.02, c.fill, split, 0.0);
            ASSERT_EQ(m.win.nfirst, c.nfirst) << c.fill;
            ASSERT_EQ(m.win.nlast, c.nlast) << c.fill;
            int repaired = 0;
            ChiRecords rec = m.records(qt, m.weights(qt, 0.0), 0.0, &repaired);
            const cplx aa = rec.block(1, 1, 1, 0)[rec.index(1, 1, 1, 1, 1)];
            EXPECT_NEAR(aa.real(), -4.013, 0.02 * 4.013) << c.fill << " " << split;
            EXPECT_NEAR(aa.imag(), 0.0, 1e-12) << c.fill << " " << split;
            EXPECT_EQ(repaired, 0) << c.fill << " " << split;
        }
}

// An insulator: on-site -+0.3, t = -0.1, t' = -0.02, two electrons, so the
// lower band is filled (top -0.22 Ry) and the upper empty (bottom 0.22 Ry)
// at every point.  The linear-response window of half-width 0.5 Ry around
// E_F holds both bands, and the interband transitions at omega = 0.7 Ry
// give the (AA, AA) record of two_band_im_chi.py with "gapped" (400^3
// midpoint histogram, -2.235 and -2.230 for bins 0.004 and 0.002 Ry); a
// window of 0.1 Ry holds neither band and leaves no transition.
TEST(OlderChiSums, TheLinearResponseWindowHoldsTheBandsNearTheFermiLevel) {
    struct Case {
        double window;
        int nfirst, nlast;
        double im, tol;
    };
    const Case cases[] = {{0.5, 1, 2, -2.232, 0.05 * 2.232}, {0.1, 2, 1, 0.0, 1e-14}};
    const int N = 16;
    const kmesh::QTables qt = testing::identity_qtables(N, {N / 4, N / 8, 0});
    const double omega = 0.7;
    for (const Case& c : cases) {
        const TwoBandChi m(N, 0.3, -0.1, -0.02, 2.0, 0.0, c.window);
        ASSERT_EQ(m.win.nfirst, c.nfirst) << c.window;
        ASSERT_EQ(m.win.nlast, c.nlast) << c.window;
        ChiRecords rec = m.records(qt, m.weights(qt, omega), omega);
        const ChiPairs pairs = chi_pairs(m.f.model->basis);
        const int AA = pairs.at(1, 1, 1);
        const cplx im = rec.block(1, 1, 1, 0)[rec.index(AA, AA, 1, 1, 2)];
        EXPECT_NEAR(im.real(), c.im, c.tol) << c.window;
    }
}

}  // namespace
}  // namespace devuzu6
