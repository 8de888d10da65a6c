// Plane-wave band sums: at the zone centre the density with every plane wave
// explicit equals the density whose higher plane waves come from the
// k-summed matrices at the panel's end; the density is Hermitian in G; the
// gates leave it alone.
#include "bands/plane_wave_sums.h"

#include "engine/testing/run_until_stop.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <random>

namespace bands {
namespace {

// Every integer vector of the box -2..2 as a plane wave, sorted by length;
// the envelopes use the first 19 (lengths 0, 1 and sqrt 2).
struct Waves {
    std::vector<std::array<int, 3>> g;
    std::vector<int> kvec, indg;
    std::vector<double> gplw;
    numkernels::PlaneWaveBox box;
    Waves() {
        for (int z = -2; z <= 2; ++z)
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x) g.push_back({x, y, z});
        // The stable sort puts the zero vector at index 0, the six vectors of length 1 at 1 to 6
        // and the twelve of length sqrt 2 at 7 to 18; vectors of equal length keep the order of
        // the loops above. The counts 6 and 18 used below therefore end on whole shells.
        std::stable_sort(g.begin(), g.end(), [](const auto& a, const auto& b) {
            return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
        });
        indg.assign(125, -1);
        for (std::size_t i = 0; i < g.size(); ++i) {
            for (int c : g[i]) {
                kvec.push_back(c);
                gplw.push_back(c);
            }
            // The x component runs fastest: (1, 0, -1) goes to slot 3 + 5 * (2 + 5 * 1) = 38. g
            // holds the full box, so no slot keeps its -1.
            indg[static_cast<std::size_t>((g[i][0] + 2) + 5 * ((g[i][1] + 2) + 5 * (g[i][2] + 2)))] = static_cast<int>(i);
        }
        box = {kvec, {-2, -2, -2}, {2, 2, 2}, indg};
    }
    // Place of a vector in the sorted list, by the same slot formula as in the constructor. Each
    // component must lie in -2..2.
    int index(int x, int y, int z) const { return indg[static_cast<std::size_t>((x + 2) + 5 * ((y + 2) + 5 * (z + 2)))]; }
};

// A complete one-atom, one-panel, one-k-point setup with four bands, in which ngtei and the
// scratch directory are the only things that vary. Two cases with different ngtei can thus be
// compared number by number.
struct Case {
    Waves w;
    numkernels::EnvelopeSetup env;
    BandArrayCounts counts;
    std::unique_ptr<BandPassArrays> a;
    PanelBasis basis;
    ScratchLayout layout;
    std::unique_ptr<BandScratchFiles> scratch;
    PlaneWaveSumInputs in;
    std::filesystem::path dir;

    Case(int ngtei, const std::filesystem::path& d) : dir(d) {
        env.alat = 2.0 * std::numbers::pi;
        env.volume = 7.5;
        env.gplw = w.gplw;
        env.count_hankel = 18;
        // With ngtei 18 this equals count_hankel and no envelope plane wave is left over; with 6,
        // the waves 7 to 18 are left to the k-summed matrices.
        env.count_interstitial = ngtei;
        env.lmax_bound = 1;
        env.nsort_bound = 1;
        env.nkappa_bound = 1;
        env.sort_lmax = {1};
        env.sort_radius = {1.1};
        env.panel_nkappa = {1};
        env.energy = {cplx(-0.5, 0)};
        env.channels.assign(2, {true, 0.9, 18});
        counts.natom = 1;
        counts.nsort = 1;
        counts.lmaxb = {1};
        counts.lmaxt = {1};
        counts.lmaxv = {1};
        counts.nband = {4};
        counts.nboff = {0};
        counts.nkpt = 1;
        counts.nplw = 124;
        counts.nkg = ngtei;
        a = std::make_unique<BandPassArrays>(counts);
        a->BND_ALLOCATE('X', 1);
        a->BND_ALLOCATE('A', 1);
        basis.resize(1, 1, 1, 1);
        basis.is = {1};
        basis.lmaxb = {1};
        basis.lmaxt = {1};
        for (int l = 0; l <= 1; ++l) basis.set_basis(l, 1, 1, true);
        for (int lm = 1; lm <= 4; ++lm) basis.row(lm, 1, 1, 1) = lm;
        // The fixed seed gives every Case the same coefficients, so a difference between two
        // densities cannot come from the bands.
        std::mt19937 g(9);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int j = 1; j <= 4; ++j)
            for (int lm = 1; lm <= 4; ++lm) a->CLMBD(lm, 1, 1, 1, j) = cplx(u(g), u(g));
        layout.natom = 1;
        layout.nband = {4};
        layout.is = {1};
        layout.lmaxb = {1};
        layout.lmaxt = {1};
        layout.nplw = 124;
        layout.ngexp = ngtei;
        scratch = std::make_unique<BandScratchFiles>(layout, dir / "u21", dir / "u19", dir / "u20");
        scratch->BND_NULFILES(1, 0, *a);
        scratch->BND_WRIREC1(1, *a);
        in.nplw = 124;
        in.nghan = 18;
        in.ngtei = ngtei;
        // The inputs point at members of this same object, here and for the box, the basis and the
        // scratch files. A Case has to stay where it was built, as a moved one would still point
        // into the old object.
        in.envelopes = &env;
        in.box = &w.box;
        in.ratom = {{0.1, 0.2, 0.3}};
        in.kpt = {{{0, 0, 0}}};
        in.kshift = {{0, 0, 0}};
        in.wkpt = {{2.0}};
        in.ibot = {3};
        in.itop = {4};
        in.panels = {&basis};
        in.scratch = scratch.get();
    }
    // BND_TOSEND works on matrices summed over k, so it has to follow the BND_TOSINT calls of the
    // panel; with a single k-point one call completes that sum.
    void run() {
        BND_TOSINT(1, 1, 0, *a, in);
        BND_TOSEND(1, 0, *a, in);
    }
};

struct PlaneWaves : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pws_" + std::to_string(::getpid()));
    void SetUp() override {
        // Each Case names its scratch files u19, u20 and u21, so two of them alive in one test
        // need separate directories.
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "b");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PlaneWaves, HigherPlaneWavesFromTheKSummedMatricesAtTheZoneCentre) {
    Case all(18, dir / "a"), split(6, dir / "b");
    all.run();
    split.run();
    double biggest = 0.0, diff = 0.0;
    for (int ig = 0; ig <= 124; ++ig) {
        biggest = std::max(biggest, std::abs(all.a->RHOPLW(ig, 1, 1)));
        diff = std::max(diff, std::abs(all.a->RHOPLW(ig, 1, 1) - split.a->RHOPLW(ig, 1, 1)));
    }
    // Two densities that are both zero would also agree, so the comparison counts only once
    // something of visible size was summed.
    EXPECT_GT(biggest, 1e-3);
    EXPECT_LT(diff, 1e-13 * std::max(1.0, biggest));
    // A real density: rho(-G) = conj rho(G); rho(0) is the sum of the weighted norms.
    const Waves& w = all.w;
    for (int ig = 0; ig <= 124; ++ig) {
        const auto& g = w.g[static_cast<std::size_t>(ig)];
        // The box is symmetric about zero, so -G is always in the list. For G = 0 both indices are
        // 0 and the check demands a vanishing imaginary part.
        const int minus = w.index(-g[0], -g[1], -g[2]);
        EXPECT_NEAR(std::abs(all.a->RHOPLW(ig, 1, 1) - std::conj(all.a->RHOPLW(minus, 1, 1))), 0.0, 1e-13);
    }
    EXPECT_GT(all.a->RHOPLW(0, 1, 1).real(), 0.0);
}

TEST_F(PlaneWaves, GatesLeaveTheDensityAlone) {
    Case c(18, dir / "a");
    c.in.run_level = 2;
    c.run();
    for (const cplx& v : c.a->RHOPLW.data) EXPECT_EQ(v, cplx(0, 0));
    // The run level goes back to 3 so that the second round is held back by hub_scheme alone.
    c.in.run_level = 3;
    c.in.hub_scheme = 4;
    c.run();
    for (const cplx& v : c.a->RHOPLW.data) EXPECT_EQ(v, cplx(0, 0));
    // Only one panel is set up, so the stop has to come before any input of panel 2 is looked up.
    auto r = engine::testing::run_until_stop([&] { BND_TOSINT(1, 2, 1, *c.a, c.in); });
    EXPECT_EQ(r.message, "<BND_TOSINT>: RECORD FOR IPAN.GT.1 NOT ALLOWED");
}

}  // namespace
}  // namespace bands
