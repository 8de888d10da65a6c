// The k-mesh sums of the chi(q, w) task on the chain e(k) = -2 t cos k: the
// band-pair real part at w = 0 against the closed form of the bare
// susceptibility, checked in tests/reference/chain_chi.py against a direct
// sum on 2e6 points (agreement 5e-6 or better), its q -> 0 limit against
// the band pass's density of states, and the grid test of the star.

#include "chain_bands.h"

#include "chiq/hiq_arrays.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/wgtfile.h"
#include "tetrahedra/band_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <span>
#include <vector>

namespace chiq {
namespace {

namespace fs = std::filesystem;
using testing::ChainBands;

class Chain : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("hiq_chain");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // HIQ_REHI(1, 1) of one q and w on a fresh array.
    HiqArrays sum(ChainBands& c, double w, int nomg = 0) {
        c.build();
        c.settings.scratch = dir / "wgt";
        const fs::path path = lrt_chi::CHITET(c.q, w, c.meshes, c.bands, c.settings);
        HiqArrays hiq(HiqSizes{c.nspin, 1, 1, nomg, 0});
        HIQ_INTHIQ(hiq, 1, 0, c.q, w, c.star, lrt_chi::WgtFileReader(path));
        return hiq;
    }
};

// chi per spin channel; the file's band-pair real part of one spin-less
// band is -2 chi (both spins, the sign of the weights).
struct ChainCase {
    int s;  // q = 2 pi s / 30
    double chi;
};

TEST_F(Chain, StaticRealPartIsTheClosedForm) {
    const ChainCase cases[] = {{0, 0.7144950739},  {1, 0.7178002320},  {3, 0.7454057094},
                               {6, 0.8580815812},  {10, 1.5632970908}, {12, 1.1458019843}};
    for (const ChainCase& c : cases) {
        ChainBands b;
        b.s = c.s;
        const HiqArrays hiq = sum(b, 0.0);
        // At q = 0 the tetrahedra give the inverse chord slope of the cell
        // that holds k_F, first order in the step (the band pass's own DOS,
        // below, is met to 1e-9).
        EXPECT_NEAR(-hiq.rehi(1, 1, 1, 0) / 2.0, c.chi, (c.s == 0 ? 1e-3 : 1e-5) * c.chi) << "s = " << c.s;
    }
}

// A weights mesh twice as fine along the chain only (the other directions
// keep one cell): its tetrahedra cross the faces of the band mesh's, and the
// sums still cover the whole zone.
TEST_F(Chain, WeightsMeshRefinedAlongTheChainOnly) {
    for (const ChainCase c : {ChainCase{6, 0.8580815812}, ChainCase{12, 1.1458019843}}) {
        ChainBands b;
        b.nd = 300;
        b.nw = 600;
        b.s = c.s;
        const HiqArrays hiq = sum(b, 0.0);
        EXPECT_NEAR(-hiq.rehi(1, 1, 1, 0) / 2.0, c.chi, 1e-4 * c.chi) << "s = " << c.s;
    }
}

// Two spin channels of the same band: each of the four spin pairs of the
// band-spin matrix (n = s + nspin (b - 1)) holds chi of one channel, the
// weights now without the factor 2 of a spin-less band.
TEST_F(Chain, SpinPairsOfTwoChannels) {
    ChainBands b;
    b.nd = b.nw = 600;
    b.s = 6;
    b.nspin = 2;
    const HiqArrays hiq = sum(b, 0.0);
    for (int n = 1; n <= 2; ++n)
        for (int m = 1; m <= 2; ++m) EXPECT_NEAR(-hiq.rehi(n, m, 1, 0), 0.8580815812, 1e-4) << n << m;
}

// q = 0: the real part is the Fermi-surface density of states of the band
// pass on the same meshes (its own tetrahedron integration), and the band
// is filled to 2 kF / 2 pi of the zone with both spins.
TEST_F(Chain, ZeroQIsTheBandPassDensityOfStates) {
    ChainBands b;
    const HiqArrays hiq = sum(b, 0.0);
    tetrahedra::BandPassMeshes m;
    m.coarse.div = b.meshes.ndiv;
    m.coarse.step = b.meshes.ndiv_step;
    m.coarse.map = b.meshes.kpoint;
    m.coarse.points = b.nd;
    m.fine.div = b.meshes.ndiw;
    m.fine.step = b.meshes.ndiw_step;
    m.fine.map = b.meshes.energy_index;
    m.fine.points = b.nw;
    m.corners = b.meshes.corners;
    std::vector<double> coarse;
    for (int k = 0; k < b.nd; ++k) coarse.push_back(b.energies[static_cast<std::size_t>(k * (b.nw / b.nd))]);
    tetrahedra::BandPassSettings s;
    s.bzint = 1;
    tetrahedra::BandPassBands bands;
    bands.nband = 1;
    bands.on_weights_mesh = {b.energies, 1};
    bands.on_tetrahedron_mesh = {coarse, 1};
    tetrahedra::BandWeights w;
    const tetrahedra::LevelCount count = tetrahedra::BND_TTRINT(b.ef(), 1, m, s, bands, w);
    EXPECT_NEAR(-hiq.rehi(1, 1, 1, 0), count.dos, 1e-9 * count.dos);
    EXPECT_NEAR(count.tos, 2.0 * 0.35, 1e-6);
}

// The imaginary part at a frequency inside the particle-hole continuum:
// per spin, Im chi / pi = (1 / 2 pi) sum over the roots of
// e(k + q) - e(k) = w of (f(k) - f(k + q)) / |d/dk (e(k + q) - e(k))|, with
// e(k + q) - e(k) = A sin(k + q/2), A = 4 t sin(q/2); the file holds both
// spins.  (0.25 Ry: below 2 k_F the continuum starts at 0.22 Ry.)  Without
// magnetism it is odd in w: at -w the pairs are those of an empty k and a
// filled k + q.  At q = 2 pi 3/30 and |w| = 0.25 the roots fall on mesh
// points (sin 18 deg sin 54 deg = 1/4), where two tetrahedra share each.
TEST_F(Chain, ImaginaryPartIsTheResonanceOfTheContinuumAndOddInW) {
    struct Case {
        int s;
        double w;
    };
    for (const Case c : {Case{3, 0.25}, Case{12, 0.25}, Case{9, 0.2}, Case{12, 0.17}})
        for (const double w : {c.w, -c.w}) {
            ChainBands b;
            b.nd = b.nw = 600;
            b.s = c.s;
            const double pi = std::numbers::pi;
            const double q = 2.0 * pi * c.s / 30.0, A = 4.0 * b.t * std::sin(q / 2.0);
            auto occupied = [&b, pi](double k) { return std::abs(std::remainder(k, 2.0 * pi)) < b.kf; };
            double expected = 0.0;
            for (double x : {std::asin(w / A), pi - std::asin(w / A)}) {
                const double k = x - q / 2.0;
                const double df = (occupied(k) ? 1.0 : 0.0) - (occupied(k + q) ? 1.0 : 0.0);
                expected += df / std::abs(A * std::cos(x)) / (2.0 * pi);
            }
            const double im = sum(b, w, 1).imhi(1, 1, 1, 0);
            EXPECT_GT(std::abs(expected), 0.1) << c.s << " " << w;
            EXPECT_NEAR(im, 2.0 * expected, 2e-3 * std::abs(expected)) << "s = " << c.s << ", w = " << w;
        }
}

// A run of the single frequency zero takes the double-delta weights of the
// Fermi surface for the imaginary part; the same frequency in a longer
// mesh takes the resonance weights, which vanish at w = 0.  On the chain
// at q = 0 both vanish: the band pairs only with itself there, and a state
// with itself has f - f = 0 (the double delta of two different k needs a
// Fermi surface of more than two points).  So the chain's own file of
// w = 0, with both planes (and their harmonic products) marked with values
// of their own at each k-point, shows which one each run takes.
TEST_F(Chain, SingleZeroFrequencyTakesTheDoubleDelta) {
    ChainBands b;
    b.nd = b.nw = 60;
    const HiqArrays plain = sum(b, 0.0, 0);
    EXPECT_EQ(plain.imhi(1, 1, 1, 0), 0.0);
    const lrt_chi::WgtFileReader made(dir / "wgt");
    const lrt_chi::WeightRecordLayout L(1, 0);
    const auto reals = static_cast<std::size_t>(L.reals);
    std::vector<double> records(reals * static_cast<std::size_t>(b.nd));
    double resonance = 0.0, double_delta = 0.0;
    for (int k = 1; k <= b.nd; ++k) {
        const std::span<double> r(records.data() + reals * static_cast<std::size_t>(k - 1), reals);
        made.read(k + 1, r);
        r[static_cast<std::size_t>(L.i(1, 1, 1))] = r[static_cast<std::size_t>(L.h4(1, 1, 1, 0))] = 1.0 + k;
        r[static_cast<std::size_t>(L.i(1, 1, 3))] = r[static_cast<std::size_t>(L.h4(1, 1, 3, 0))] = 1000.0 + k;
        resonance += 1.0 + k;
        double_delta += 1000.0 + k;
    }
    const fs::path marked = dir / "marked";
    lrt_chi::write_wgtfile(marked, made.header(), L, records);
    HiqArrays single(HiqSizes{1, 1, 1, 0, 0}), mesh(HiqSizes{1, 1, 1, 1, 0});
    HIQ_INTHIQ(single, 1, 0, b.q, 0.0, b.star, lrt_chi::WgtFileReader(marked));
    HIQ_INTHIQ(mesh, 1, 0, b.q, 0.0, b.star, lrt_chi::WgtFileReader(marked));
    EXPECT_EQ(single.imhi(1, 1, 1, 0), double_delta);
    EXPECT_EQ(single.hilm(1, 1, 1, 0, 0), double_delta);
    EXPECT_EQ(mesh.imhi(1, 1, 1, 0), resonance);
    EXPECT_EQ(mesh.hilm(1, 1, 1, 0, 0), resonance);
}

// The grid test of k' + q: a q between the points of the band mesh stops
// the run on the first pair (the weights were made on the finer mesh).
TEST_F(Chain, QOffTheBandMeshStops) {
    ChainBands b;
    b.nd = 30;
    b.nw = 60;
    b.build();
    b.settings.scratch = dir / "wgt";
    // One step of the weight mesh, half a step of the band mesh.
    b.q = {1.0 / 60, 0, 0};
    b.meshes.kq_index.clear();
    for (int i = 0; i < 60; ++i) b.meshes.kq_index.push_back(1 + (i + 1) % 60);
    const fs::path path = lrt_chi::CHITET(b.q, 0.0, b.meshes, b.bands, b.settings);
    HiqArrays hiq(HiqSizes{1, 1, 1, 0, 0});
    const auto stop = engine::testing::run_until_stop(
        [&] { HIQ_INTHIQ(hiq, 1, 0, b.q, 0.0, b.star, lrt_chi::WgtFileReader(path)); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.message.find("<HIQ_INTHIQ>:: K-POINT IS NOT ON GRID"), std::string::npos) << stop.message;
}

// The simple-cubic band e = -2 t (cos kx + cos ky + cos kz), t = 0.1 Ry,
// at E_F = -0.2 Ry on a 24^3 mesh without symmetry: the static real part
// against tests/reference/cubic_chi.py (the chain's closed form on every
// line along q, averaged over a 4000^2 mesh of the other two components);
// measured -2.8e-3, 0.9e-3 and 1.8e-3.
TEST_F(Chain, SimpleCubicBandAgainstItsLineSums) {
    const int n = 24;
    lrt_chi::ChiMeshes m;
    m.ndiv = m.ndiw = {n, n, n};
    m.ndiv_step = m.ndiw_step = {{{1.0 / n, 0, 0}, {0, 1.0 / n, 0}, {0, 0, 1.0 / n}}};
    m.npts = n * n * n;
    auto index = [n](int i1, int i2, int i3) { return 1 + i1 % n + n * (i2 % n) + n * n * (i3 % n); };
    for (int i3 = 0; i3 <= n; ++i3)
        for (int i2 = 0; i2 <= n; ++i2)
            for (int i1 = 0; i1 <= n; ++i1) {
                m.kpoint.push_back(index(i1, i2, i3));
                m.star.push_back(1);
                m.energy_index.push_back(index(i1, i2, i3));
                m.operation.push_back(1);
            }
    ChainBands chain;
    chain.build();
    m.corners = chain.meshes.corners;
    std::vector<double> e(static_cast<std::size_t>(m.npts));
    const double pi = std::numbers::pi;
    for (int i3 = 0; i3 < n; ++i3)
        for (int i2 = 0; i2 < n; ++i2)
            for (int i1 = 0; i1 < n; ++i1)
                e[static_cast<std::size_t>(index(i1, i2, i3) - 1)] =
                    -0.2 * (std::cos(2 * pi * i1 / n) + std::cos(2 * pi * i2 / n) + std::cos(2 * pi * i3 / n));
    lrt_chi::ChiBands bands;
    bands.energies = {e, 1};
    bands.points = m.npts;
    bands.total = bands.h_bands = 1;
    lrt_chi::ChiSettings set;
    set.ef = -0.2;
    set.broad = 0.01;
    set.scratch = dir / "wgt";
    StarPairs star;
    star.nstar = 1;
    for (int i3 = 0; i3 < n; ++i3)
        for (int i2 = 0; i2 < n; ++i2)
            for (int i1 = 0; i1 < n; ++i1) star.kpt.push_back({double(i1) / n, double(i2) / n, double(i3) / n});
    star.flag.assign(static_cast<std::size_t>(m.npts), 1);
    star.carry = [](int, const Vec3& v) { return v; };
    star.frac = {double(n), 0, 0, 0, double(n), 0, 0, 0, double(n)};
    const std::pair<int, double> cases[] = {{3, 1.314465}, {6, 1.224669}, {9, 1.172522}};
    for (const auto& [s, chi] : cases) {
        m.kq_ld = m.npts;
        // The partner of each energy index (the point number) at k + q.
        std::vector<int> kq(static_cast<std::size_t>(m.npts));
        for (int i3 = 0; i3 < n; ++i3)
            for (int i2 = 0; i2 < n; ++i2)
                for (int i1 = 0; i1 < n; ++i1) kq[static_cast<std::size_t>(index(i1, i2, i3) - 1)] = index(i1 + s, i2, i3);
        m.kq_index = kq;
        const Vec3 q{double(s) / n, 0, 0};
        const fs::path path = lrt_chi::CHITET(q, 0.0, m, bands, set);
        HiqArrays hiq(HiqSizes{1, 1, 1, 0, 0});
        HIQ_INTHIQ(hiq, 1, 0, q, 0.0, star, lrt_chi::WgtFileReader(path));
        EXPECT_NEAR(-hiq.rehi(1, 1, 1, 0) / 2.0, chi, 5e-3 * chi) << "s = " << s;
    }
}

}  // namespace
}  // namespace chiq
