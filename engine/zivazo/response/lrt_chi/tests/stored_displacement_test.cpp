// Which displacement a stored phonon file holds, from its starting
// gradient: the sphere that holds it and its largest l = 1 channel in the
// DROFILE, the phases of i k_m(G) rho(G) against the reality of rho in the
// DPSFILE; a file of another perturbation in a file's place stops the run
// naming it, one without a gradient that names a displacement is let
// through.

#include "lrt_chi/stored_displacement.h"

#include "two_sort_spheres.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

class StoredDisplacement : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("stored_displacement");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

SphereSizes spheres() {
    SphereSizes s = testing::two_sort_spheres(2, 1, {2, 1});
    s.nradmax = 8;
    s.lmaxvmem = 3;
    return s;
}

// A DROFILE whose gradient part is that of displacement (my, atom): l = 1,
// m = my of the atom's sphere from the spherical density, with `other` of
// it in each other l = 1 channel and in l = 0 (the non-spherical terms), and
// `elsewhere` of it in the other atom's sphere.
DroFiles gradient_file(const fs::path& file, int my, int atom, double other, double elsewhere) {
    const SphereSizes s = spheres();
    DroFiles h(DroLayout(s, {{DroLayout::kMainUnit, file}}));
    h.call(DroLayout::kMainUnit, 'I', ' ', 'A');
    for (int a = 1; a <= 2; ++a)
        for (int sp = 1; sp <= 2; ++sp)
            for (int i = 0; i <= s.nrad[static_cast<std::size_t>(a - 1)]; ++i) {
                const double r = s.rmesh[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(i)];
                const double f = -2.0 * r * std::exp(-r * r) * (a == atom ? 1.0 : elsewhere);
                for (int m = -1; m <= 1; ++m) h.layout().rad('G', i, 3 + m, a, sp, 1) = cplx(m == my ? f : other * f, 0.0);
                h.layout().rad('G', i, 1, a, sp, 1) = other * f;
            }
    h.call(DroLayout::kMainUnit, 'W', 'G');
    DroFiles r(DroLayout(s, {{DroLayout::kMainUnit, file}}));
    r.call(DroLayout::kMainUnit, 'R', 'A', 'A');
    return r;
}

TEST_F(StoredDisplacement, TheSphereFileNamesAtomAndPolarisation) {
    struct Case {
        int my, atom;
        double other, elsewhere;
        bool known;
    };
    const Case cases[] = {
        {-1, 1, 0.0, 0.0, true}, {0, 1, 0.0, 0.0, true},  {1, 2, 0.0, 0.0, true},
        {0, 2, 0.03, 0.0, true},  // non-spherical terms in the other channels
        {1, 1, 0.5, 0.0, false},  // no one channel holds it
        {-1, 1, 0.0, 0.8, false}, // both spheres hold a gradient
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.my) + " " + std::to_string(c.atom) + " " + std::to_string(c.other));
        DroFiles r = gradient_file(dir / "dro", c.my, c.atom, c.other, c.elsewhere);
        const DisplacementInFile d = displacement_in(r.layout());
        EXPECT_EQ(d.known, c.known);
        if (!c.known) continue;
        EXPECT_EQ(d.my, c.my);
        EXPECT_EQ(d.atom, c.atom);
    }
    // No gradient part (an initialised file): nothing to tell.
    const SphereSizes s = spheres();
    DroFiles zero(DroLayout(s, {{DroLayout::kMainUnit, dir / "zero"}}));
    zero.call(DroLayout::kMainUnit, 'I', ' ', 'A');
    zero.call(DroLayout::kMainUnit, 'R', 'A');
    EXPECT_FALSE(displacement_in(zero.layout()).known);
}

TEST_F(StoredDisplacement, ASphereFileOfAnotherPerturbationStopsTheRun) {
    DroFiles r = gradient_file(dir / "dro2m01", 1, 1, 0.0, 0.0);
    EXPECT_FALSE(engine::testing::run_until_stop([&] { require_displacement(r.layout(), 1, 1, "dro2p01", "INTFILES"); }).stopped);
    for (const auto& [my, atom] : {std::pair{-1, 1}, std::pair{1, 2}}) {
        const auto stop = engine::testing::run_until_stop([&] { require_displacement(r.layout(), my, atom, "dro2m01", "INTFILES"); });
        ASSERT_TRUE(stop.stopped);
        EXPECT_EQ(stop.message, "<INTFILES>:: DROFILE OF ANOTHER PERTURBATION");
        const auto lines = stop.lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "The DROFILE dro2m01 holds the displacement polarisation p (1) of atom 1 (its starting gradient says so);");
        EXPECT_EQ(lines[2].rfind(std::string("the run reads it as polarisation ") + (my < 0 ? "m (-1)" : "p (1)") + " of atom " +
                                     std::to_string(atom) + ": a file of another perturbation stands in its place.",
                                 0),
                  0u)
            << lines[2];
    }
}

// The waves of a small sphere about 0 (units of 2 pi / a), both of each pair.
PlaneWaveSizes waves() {
    PlaneWaveSizes s;
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y)
            for (int z = -2; z <= 2; ++z)
                if (x * x + y * y + z * z <= 5) s.gplw.push_back({double(x), double(y), double(z)});
    s.nplw = static_cast<int>(s.gplw.size()) - 1;
    s.nplwmem = s.nplw;
    s.nspin = 1;
    return s;
}

// A density real in space without inversion symmetry: rho(G) = rho(-G)*,
// complex in general.
cplx rho(const std::array<double, 3>& g) {
    const double phase = 0.3 * g[0] - 0.7 * g[1] + 1.1 * g[2];
    return std::exp(-0.4 * (g[0] * g[0] + g[1] * g[1] + g[2] * g[2])) * std::polar(1.0, phase);
}

DpsFiles interstitial_file(const fs::path& file, int my) {
    const PlaneWaveSizes s = waves();
    DpsFiles h(DpsLayout(s, {{DpsLayout::kMainUnit, file}}));
    h.call(DpsLayout::kMainUnit, 'I', ' ', 'A');
    const double r = std::sqrt(0.5);
    for (int i = 0; i <= s.nplw; ++i) {
        const auto& g = s.gplw[static_cast<std::size_t>(i)];
        const cplx k = my == 0 ? cplx(g[2]) : my < 0 ? cplx(g[0], -g[1]) * r : -cplx(g[0], g[1]) * r;
        h.layout().at('G', i, 1, 1) = cplx(0, 1) * k * rho(g);
    }
    h.call(DpsLayout::kMainUnit, 'W', 'G');
    DpsFiles back(DpsLayout(s, {{DpsLayout::kMainUnit, file}}));
    back.call(DpsLayout::kMainUnit, 'R', 'A', 'A');
    return back;
}

TEST_F(StoredDisplacement, TheInterstitialFileNamesItsPolarisation) {
    for (int my = -1; my <= 1; ++my) {
        DpsFiles r = interstitial_file(dir / "dps", my);
        EXPECT_EQ(polarisation_in(r.layout(), 1, 1), my);
        for (int run = -1; run <= 1; ++run) {
            const auto stop =
                engine::testing::run_until_stop([&] { require_polarisation(r.layout(), 1, 1, run, 1, "dps2z01", "INTFILES"); });
            EXPECT_EQ(stop.stopped, run != my) << my << " " << run;
            if (run != my) {
                EXPECT_EQ(stop.message, "<INTFILES>:: DPSFILE OF ANOTHER PERTURBATION");
            }
        }
    }
    // A gradient part that is none of the three (their sum): nothing to tell.
    const PlaneWaveSizes s = waves();
    DpsFiles h(DpsLayout(s, {{DpsLayout::kMainUnit, dir / "mixed"}}));
    h.call(DpsLayout::kMainUnit, 'I', ' ', 'A');
    for (int i = 0; i <= s.nplw; ++i) {
        const auto& g = s.gplw[static_cast<std::size_t>(i)];
        h.layout().at('G', i, 1, 1) = cplx(0, 1) * cplx(g[2] + g[0], -g[1]) * rho(g) + cplx(0.2, 0) * rho(g) * rho(g);
    }
    h.call(DpsLayout::kMainUnit, 'W', 'G');
    DpsFiles back(DpsLayout(s, {{DpsLayout::kMainUnit, dir / "mixed"}}));
    back.call(DpsLayout::kMainUnit, 'R', 'A', 'A');
    EXPECT_EQ(polarisation_in(back.layout(), 1, 1), 2);
}

}  // namespace
}  // namespace lrt_chi
