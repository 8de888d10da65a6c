#include "flex/flx_flxtet.h"

#include "cubic_mesh.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace flex {
namespace {

using tetrahedra::BandPassMeshes;
using tetrahedra::TetraGrid;

// The unit box without periodic images: every grid point its own k-point,
// so that a band linear in k is linear on every tetrahedron and the zone
// integrals have closed forms (reference/linear_band_weights.py).
TetraGrid open_box(int n) {
    TetraGrid g;
    g.div = {n, n, n};
    g.points = (n + 1) * (n + 1) * (n + 1);
    for (int p = 1; p <= g.points; ++p) g.map.push_back(p);
    g.step = {{{1.0 / n, 0, 0}, {0, 1.0 / n, 0}, {0, 0, 1.0 / n}}};
    return g;
}

std::array<double, 3> coords(int p, int n) {
    const int q = p - 1;
    return {double(q % (n + 1)) / n, double((q / (n + 1)) % (n + 1)) / n, double(q / ((n + 1) * (n + 1))) / n};
}

using Band = std::function<double(const std::array<double, 3>&, int band)>;

struct Box {
    int ndiv, ndiw, nband, nspin;
    BandPassMeshes meshes;
    tetrahedra::FineInCoarse geometry;
    std::vector<int> classes;
    std::vector<double> ew, ev;
    std::vector<double> wflx{-0.25, 0.0, 0.25}, wchi{-0.2, 0.2}, wfsh{-2, -1, 0, 1, 2};
    FlexTetSettings s;
    FlexArrays arrays;

    // nclass 1: one class; 2: the checkerboard of the band-mesh points.
    Box(int ndiv_, int ndiw_, int nband_, int nspin_, int nclass, const Band& fine, const Band& coarse)
        : ndiv(ndiv_), ndiw(ndiw_), nband(nband_), nspin(nspin_) {
        meshes.coarse = open_box(ndiv);
        meshes.fine = open_box(ndiw);
        meshes.corners = tetrahedra::testing::diagonal_corners();
        meshes.lattice_constant = 2.0 * std::numbers::pi;  // k in units of 2 pi / a is Cartesian k
        geometry = tetrahedra::fine_in_coarse(meshes, "W=0", "FLX_FLXTET");
        for (int p = 1; p <= meshes.coarse.points; ++p) {
            const int q = p - 1, n1 = ndiv + 1;
            classes.push_back(nclass == 1 ? 1 : 1 + (q % n1 + (q / n1) % n1 + q / (n1 * n1)) % 2);
        }
        for (auto [table, grid, n, band] : {std::tuple{&ew, &meshes.fine, ndiw, &fine}, std::tuple{&ev, &meshes.coarse, ndiv, &coarse}})
            for (int p = 1; p <= grid->points; ++p)
                for (int b = 1; b <= nband; ++b)
                    for (int sp = 1; sp <= nspin; ++sp) table->push_back((*band)(coords(p, n), b));
        s.efermi = 0.5;
        s.nspin = nspin;
        s.nbas = nband;
        s.band_low = 1;
        s.band_high = nband;
        s.wchi = wchi;
        s.wflx = wflx;
        s.wfsh = wfsh;
        FlexDims d;
        d.nspin = nspin;
        d.nomgchi = 1;
        d.nomgflx = 2;
        d.nfsh = 4;
        d.nbs = nband * nspin;
        d.nkpt = meshes.coarse.points;
        arrays.FLX_ALLOCATE('A', d, nullptr);
    }
    void run(int ik) {
        const FlexTetMesh m{meshes, geometry, classes, {ew, nband * nspin}, {ev, nband * nspin}};
        FLX_FLXTET(ik, m, s, arrays);
    }
    int nkpt() const { return meshes.coarse.points; }
    int nbs() const { return nband * nspin; }
    double mom(int ibs, int kk, int c) const { return arrays.ttrwmom[size_t(ibs - 1 + nbs() * (kk - 1 + nkpt() * c))]; }
    double flx(int iw, int ibs, int kk) const { return arrays.ttrwflx[size_t(iw + 3 * (ibs - 1 + nbs() * (kk - 1)))]; }
    double chi(int iw, int ibs, int kk) const { return arrays.ttrwchi[size_t(iw + 2 * (ibs - 1 + nbs() * (kk - 1)))]; }
    double fsh(int m, int iw, int kind, int ibs, int kk) const {
        return arrays.ttrwfsh[size_t(m + 2 * (iw + 5 * (kind + 2 * (ibs - 1 + nbs() * (kk - 1)))))];
    }
    // Zone totals of one band row: every class in turn, each k-point taken
    // from the call for its own class; every other entry must be zero.
    struct Totals {
        std::array<double, 13> mom{};
        std::array<double, 3> flx{};
        std::array<double, 2> chi{};
        double fsh[2][4][2]{};
        int stray = 0;
    };
    Totals totals(int ibs, int nclass) {
        Totals t;
        for (int ik = 1; ik <= nclass; ++ik) {
            run(ik);
            for (int kk = 1; kk <= nkpt(); ++kk) {
                const bool own = classes[size_t(kk - 1)] == ik;
                auto take = [&](double& sum, double x) {
                    if (own) sum += x;
                    else if (x != 0.0) ++t.stray;
                };
                for (int c = 0; c < 13; ++c) take(t.mom[size_t(c)], mom(ibs, kk, c));
                for (int iw = 0; iw < 3; ++iw) take(t.flx[size_t(iw)], flx(iw, ibs, kk));
                for (int iw = 0; iw < 2; ++iw) take(t.chi[size_t(iw)], chi(iw, ibs, kk));
                for (int r = 0; r < 2; ++r)
                    for (int iw = 0; iw < 4; ++iw)
                        for (int m = 0; m < 2; ++m) take(t.fsh[r][iw][m], fsh(m, iw, r, ibs, kk));
            }
        }
        return t;
    }
};

double plane(const std::array<double, 3>& k, int) { return k[0] + k[1]; }

// E = x + y at the Fermi level 0.5, D(E) = E below 1: every zone integral
// of the linear band is exact on its tetrahedra, whether the weights come
// from the band mesh itself or are spread from a finer mesh, and whichever
// class a corner belongs to.  The level lies on mesh energies and corners
// share energies, so the kernels part coinciding values: that costs 1e-7.
constexpr double kParted = 5e-7;
TEST(FlxFlxtet, ZoneIntegralsOfALinearBand) {
    // From reference/linear_band_weights.py (spin factor 2 included).
    const double fsh_ref[2][4][2] = {{{-0.1992889272634656, 0.285693133948559}, {-0.5000000000000001, 0.30114213657334254},
                                      {0.585583288383356, 0.17726711409835388}, {0.15563749761042744, 0.2253923491877635}},
                                     {{-0.8767824890344809, 1.2776997129663963}, {-2.143354004203387, 0.8060835307938888},
                                      {-0.5855832883833516, 0.4893995525682818}, {2.4877165065929616, 3.5251873223828536}}};
    struct Case {
        int ndiv, ndiw, nclass, nspin;
    };
    for (const Case c : {Case{2, 2, 1, 1}, Case{2, 4, 1, 1}, Case{2, 4, 2, 1}, Case{1, 3, 2, 1}, Case{2, 2, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << "ndiv " << c.ndiv << " ndiw " << c.ndiw << " classes " << c.nclass << " nspin " << c.nspin);
        Box box(c.ndiv, c.ndiw, 1, c.nspin, c.nclass, plane, plane);
        const double spin = 2.0 / c.nspin;
        for (int ibs = 1; ibs <= c.nspin; ++ibs) {
            const auto t = box.totals(ibs, c.nclass);
            EXPECT_EQ(t.stray, 0);
            // Fermi-surface weight and the velocity (1, 1, 0) moments.
            const std::array<double, 13> mom{1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0};
            for (int col = 0; col < 13; ++col) EXPECT_NEAR(t.mom[size_t(col)], 0.5 * spin * mom[size_t(col)], kParted) << "column " << col;
            // Advanced: the volume between the two surfaces, positive on both sides.
            EXPECT_NEAR(t.flx[0], 0.1875 * spin / 2, 1e-12);
            EXPECT_NEAR(t.flx[1], 0.0, 1e-14);
            EXPECT_NEAR(t.flx[2], 0.3125 * spin / 2, 1e-12);
            EXPECT_NEAR(t.chi[0], -5.730919546988931 * spin / 2, kParted);
            EXPECT_NEAR(t.chi[1], -2.4944740630092657 * spin / 2, kParted);
            for (int r = 0; r < 2; ++r)
                for (int iw = 0; iw < 4; ++iw)
                    for (int m = 0; m < 2; ++m)
                        EXPECT_NEAR(t.fsh[r][iw][m], fsh_ref[r][iw][m] * spin / 2, kParted) << "region " << r << " bin " << iw << " power " << m;
        }
    }
}

TEST(FlxFlxtet, RetardedAdvancedSigns) {
    struct Case {
        int retadv;
        double below, above;
    };
    for (const Case c : {Case{0, -1, 1}, Case{1, -1, -1}, Case{2, 1, 1}, Case{-1, 0, 0}}) {
        Box box(2, 4, 1, 1, 1, plane, plane);
        box.s.retadv = c.retadv;
        const auto t = box.totals(1, 1);
        EXPECT_NEAR(t.flx[0], c.below * 0.1875, 1e-12) << c.retadv;
        EXPECT_NEAR(t.flx[2], c.above * 0.3125, 1e-12) << c.retadv;
        // The other kinds do not depend on the key.
        EXPECT_NEAR(t.mom[0], 1.0, kParted);
    }
}

// A band flat at the Fermi level has no joined-mesh weights but keeps its
// FLEX-mesh ones (the whole zone lies just above the level); an unknown
// integration scheme gives no Fermi-surface weights; the others stay.
TEST(FlxFlxtet, FlatBandAndUnknownScheme) {
    Box flat(2, 2, 1, 1, 1, [](const std::array<double, 3>& k, int) { return 0.5 + 1e-7 * k[0]; },
             [](const std::array<double, 3>&, int) { return 0.5; });
    const auto tf = flat.totals(1, 1);
    for (int iw = 0; iw < 4; ++iw) EXPECT_EQ(tf.fsh[0][iw][0], 0.0);
    EXPECT_NEAR(tf.flx[0], 0.0, 1e-12);
    EXPECT_NEAR(tf.flx[2], 2.0, 1e-6);

    Box odd(2, 2, 1, 1, 1, plane, plane);
    odd.s.bzint = 7;
    const auto to = odd.totals(1, 1);
    for (double x : to.mom) EXPECT_EQ(x, 0.0);
    EXPECT_NEAR(to.flx[2], 0.3125, 1e-12);
}

// With the straight scheme, bands degenerate at a band-mesh point share the
// mean of their weights there; the other schemes keep each band's own.
TEST(FlxFlxtet, DegenerateBandsShareTheirWeights) {
    auto fine = [](const std::array<double, 3>& k, int b) { return k[0] + k[1] + 0.3 * (b - 1); };
    // Degenerate at the points with x = 0 only.
    auto coarse = [](const std::array<double, 3>& k, int b) { return k[0] + k[1] + (k[0] == 0.0 ? 0.0 : 0.3 * (b - 1)); };
    Box own(2, 4, 2, 1, 1, fine, coarse), shared(2, 4, 2, 1, 1, fine, coarse);
    own.s.bzint = 1;
    shared.s.bzint = 0;
    own.run(1);
    shared.run(1);
    int degenerate = 0;
    for (int kk = 1; kk <= own.nkpt(); ++kk) {
        const bool deg = coords(kk, 2)[0] == 0.0;
        degenerate += deg;
        for (int c = 0; c < 13; ++c) {
            const double a = own.mom(1, kk, c), b = own.mom(2, kk, c);
            EXPECT_NEAR(shared.mom(1, kk, c), deg ? (a + b) / 2 : a, 1e-15);
            EXPECT_NEAR(shared.mom(2, kk, c), deg ? (a + b) / 2 : b, 1e-15);
        }
        for (int iw = 0; iw < 3; ++iw) {
            const double a = own.flx(iw, 1, kk), b = own.flx(iw, 2, kk);
            EXPECT_NEAR(shared.flx(iw, 1, kk), deg ? (a + b) / 2 : a, 1e-15);
        }
        for (int iw = 0; iw < 4; ++iw) {
            const double a = own.fsh(0, iw, 1, 1, kk), b = own.fsh(0, iw, 1, 2, kk);
            EXPECT_NEAR(shared.fsh(0, iw, 1, 2, kk), deg ? (a + b) / 2 : b, 1e-14);
        }
    }
    EXPECT_EQ(degenerate, 9);
}

// A degenerate group ends at the top of the window: bands 1 and 2 meet at
// the points with x = 0, the window holds band 1 alone, and the straight
// scheme must leave band 1 the weights of the scheme that shares nothing,
// at every point (reaching band 2 would average in rows the window does not
// have).  With two coupled channels (norbs 2) the group of band 1 gathers
// the band 1 of both channels, equal here, and still nothing above it.
TEST(FlxFlxtet, ADegenerateGroupEndsAtTheTopOfTheWindow) {
    auto fine = [](const std::array<double, 3>& k, int b) { return k[0] + k[1] + 0.3 * (b - 1); };
    auto coarse = [](const std::array<double, 3>& k, int b) { return k[0] + k[1] + (k[0] == 0.0 ? 0.0 : 0.3 * (b - 1)); };
    for (int norbs : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "norbs " << norbs);
        Box own(2, 4, 2, 2, 1, fine, coarse), shared(2, 4, 2, 2, 1, fine, coarse);
        for (Box* b : {&own, &shared}) {
            b->s.band_high = 1;
            b->s.norbs = norbs;
            FlexDims d = b->arrays.dims();
            d.nbs = b->nspin;  // the window's rows
            b->arrays.FLX_ALLOCATE('D', d, nullptr);
            b->arrays.FLX_ALLOCATE('A', d, nullptr);
        }
        own.s.bzint = 1;
        shared.s.bzint = 0;
        own.run(1);
        shared.run(1);
        const std::vector<double>* kinds[2][4] = {
            {&own.arrays.ttrwfsh, &own.arrays.ttrwflx, &own.arrays.ttrwchi, &own.arrays.ttrwmom},
            {&shared.arrays.ttrwfsh, &shared.arrays.ttrwflx, &shared.arrays.ttrwchi, &shared.arrays.ttrwmom}};
        double largest = 0.0;
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(kinds[1][k]->size(), kinds[0][k]->size());
            for (size_t i = 0; i < kinds[0][k]->size(); ++i) {
                EXPECT_NEAR((*kinds[1][k])[i], (*kinds[0][k])[i], 1e-15) << "kind " << k << " entry " << i;
                largest = std::max(largest, std::abs((*kinds[0][k])[i]));
            }
        }
        EXPECT_GT(largest, 1e-3);
    }
}

// Tight-binding cubic harmonics up to l = 1 at q = (1/4, 0, 0): the l = 0
// entry is the Fermi-surface weight itself; only the column of sin(2 pi qx)
// survives, its rows are the Fermi-surface averages of sin 2 pi x, sin 2 pi y
// (equal for E = x + y) and sin 2 pi z (zero).  The weights integrate the
// linear interpolant of the harmonics between the fine-mesh points, so on
// the line x + y = 1/2 the sin 2 pi x row is the trapezoidal sum with step
// 1/4: 2 (1/4) sin(pi/2) = 1/2 (the continuum value would be 2/pi).
TEST(FlxFlxtet, FermiSurfaceHarmonics) {
    Box box(2, 4, 1, 1, 1, plane, plane);
    box.arrays.FLX_ALLOCATE('D', box.arrays.dims(), nullptr);
    FlexDims d;
    d.nomgchi = 1;
    d.nomgflx = 2;
    d.nfsh = 4;
    d.nbs = 1;
    d.nkpt = box.nkpt();
    d.lwave = 1;
    box.arrays.FLX_ALLOCATE('A', d, nullptr);
    box.s.lwave = 1;
    box.s.tbharm = 1;
    box.s.harmpar = 0.3;
    box.s.q = {0.25, 0, 0};
    box.run(1);
    std::array<double, 11> total{};
    double fs = 0.0;
    for (int kk = 1; kk <= box.nkpt(); ++kk) {
        fs += box.mom(1, kk, 0);
        for (int e = 0; e <= 10; ++e) total[size_t(e)] += box.arrays.ttrwlw[size_t(kk - 1 + box.nkpt() * e)];
    }
    EXPECT_NEAR(total[1], fs, 1e-14);
    EXPECT_NEAR(fs, 1.0, kParted);
    for (int e = 5; e <= 10; ++e) EXPECT_EQ(total[size_t(e)], 0.0) << e;
    EXPECT_NEAR(total[2], 0.5, kParted);
    EXPECT_NEAR(total[3], 0.5, kParted);
    EXPECT_NEAR(total[4], 0.0, 1e-12);
}

TEST(FlxFlxtet, Refusals) {
    {
        Box box(2, 2, 1, 1, 1, plane, plane);
        box.s.tbharm = 4;
        const auto r = engine::testing::run_until_stop([&] { box.run(1); });
        EXPECT_TRUE(r.stopped);
        EXPECT_NE(r.message.find("FERMI SURFACE HARMONICS NOT READY"), std::string::npos) << r.message;
    }
    {
        Box box(2, 2, 1, 1, 1, plane, plane);
        box.s.band_high = 2;  // past the bands of the tables
        EXPECT_TRUE(engine::testing::run_until_stop([&] { box.run(1); }).stopped);
    }
}

}  // namespace
}  // namespace flex
