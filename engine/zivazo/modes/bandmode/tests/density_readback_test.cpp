// RHO_READMIX on a written density file and a density that moved from it by
// a known amount: the measures, which harmonics are mixed, the refusal of a
// file that does not fit the run, and non-finite charges.

#include "bandmode/density_readback.h"

#include "copper_density_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace bandmode {
namespace {

using cplx = std::complex<double>;
namespace fs = std::filesystem;

struct MixRun {
    density::testing::Cell cell;
    density::DataFileRun file;
    ReadMixInputs in;
    ReadMixState state;
    density::DensityArrays d;

    explicit MixRun(const fs::path& path, int nspin = 2) : cell(density::testing::make_cell({2.0}, 2, nspin, 1, 200, 0.03)) {
        bandmode::testing::bind_copper_file(file, cell, path, nspin);
        // The density the iteration started from: 1 in every component.
        density::DensityArrays start;
        bandmode::testing::write_uniform_density(file, start);
        d = start;
        in.file = &file;
        in.meshes = &cell.meshes;
        in.monopole = [](int, int, int) { return cplx(5.0); };
        state.charge = {0.05, 0.2};
        state.magnetisation = {0.3, 0.3};
    }
    bool mix(int it, std::ostream& log, ReadMixMeasures* m = nullptr) { return RHO_READMIX(it, d, in, state, log, true, m); }
};

class DensityReadback : public ::testing::Test {
protected:
    fs::path path = engine::testing::unique_temp_path("readmix.scf");
    void TearDown() override { fs::remove(path); }
};

TEST_F(DensityReadback, AnUnchangedDensityHasConverged) {
    MixRun r(path);
    std::ostringstream log;
    ReadMixMeasures m;
    EXPECT_TRUE(r.mix(1, log, &m));
    EXPECT_EQ(m.mt_charge, 0.0);
    EXPECT_EQ(m.mt_z, 0.0);
    // G14.7, two blanks, G14.7, three blanks, I4.
    const std::string zero = "  0.000000    ";
    EXPECT_NE(log.str().find(" Charge Density Self-Consistency=" + zero + "  " + zero + "   " + "   1\n"),
              std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find(" Magnetization  Self-Consistency="), std::string::npos);
}

TEST_F(DensityReadback, MeasuresTheMoveAndMixesAboveLbroy) {
    MixRun r(path);
    r.in.lbroy = 1;  // the Broyden mixer takes l <= 1; l = 2 is mixed here with admixh
    r.in.settings.admixh = 0.25;
    const double delta = 0.01;
    const int c0 = r.cell.comps.component(1, 0), c2 = r.cell.comps.component(7, 0);  // (0,0) and (2,0)
    for (int k = 0; k <= 200; ++k) {
        r.d.RHO_MT(k, c0, 0, 0, 0) += delta;  // spin up only
        r.d.RHO_MT(k, c2, 0, 0, 0) += 4.0;
        r.d.RHO_MT(k, c2, 0, 1, 0) += 4.0;
    }
    std::ostringstream log;
    ReadMixMeasures m;
    EXPECT_FALSE(r.mix(2, log, &m));
    // Charge: spin total delta over the sphere, sqrt(delta^2 R^3 / 3); the
    // l = 2 part moved by 8 in the total and not at all in the moment.
    const double r3 = std::pow(2.0, 3) / 3.0;
    EXPECT_NEAR(m.mt_charge, delta * std::sqrt(r3) + 8.0 * std::sqrt(r3), 1e-5);
    EXPECT_NEAR(m.mt_z, delta * std::sqrt(r3), 1e-7);
    // l = 0 is left to the Broyden mixer; l = 2 moves a quarter of the way.
    EXPECT_EQ(r.d.RHO_MT(10, c0, 0, 0, 0), cplx(1.0 + delta));
    EXPECT_NEAR(r.d.RHO_MT(10, c2, 0, 0, 0).real(), 1.0 + 0.25 * 4.0, 1e-14);
    EXPECT_NEAR(r.d.RHO_MT(10, c2, 0, 1, 0).real(), 1.0 + 0.25 * 4.0, 1e-14);
    EXPECT_EQ(log.str().find("Optimal Admixing"), std::string::npos);
}

TEST_F(DensityReadback, AdaptiveAdmixingWhenBroydenIsOff) {
    MixRun r(path);
    r.in.lbroy = -1;
    r.state.first_switch_charge = 1;
    std::ostringstream log;
    r.mix(1, log);
    EXPECT_EQ(r.state.alpha, 0.2);  // 1.0 at the first iteration, clamped to the upper bound
    EXPECT_NE(log.str().find(" Charge Density Optimal Admixing="), std::string::npos);
}

TEST_F(DensityReadback, RefusalsLeaveTheDensityAlone) {
    {
        MixRun r(path);
        r.in.monopole = [](int, int, int) { return cplx(std::nan("")); };
        const auto before = r.d.RHO_MT.data();
        std::ostringstream log;
        auto o = engine::testing::run_until_stop([&] { r.mix(3, log); });
        ASSERT_TRUE(o.stopped);
        EXPECT_NE(o.printed.find("Step Mixing: the sphere charge is not a finite number."), std::string::npos);
        EXPECT_EQ(r.d.RHO_MT.data(), before);
    }
    {
        // A density file of a one-spin run read back by a two-spin run.
        MixRun one(path, 1);
        MixRun two(engine::testing::unique_temp_path("other.scf"), 2);
        two.file.path = path;
        const auto before = two.d.RHO_MT.data();
        std::ostringstream log;
        auto o = engine::testing::run_until_stop([&] { two.mix(2, log); });
        EXPECT_TRUE(o.stopped);
        EXPECT_NE(o.printed.find(path.string()), std::string::npos) << o.printed;
        EXPECT_EQ(two.d.RHO_MT.data(), before);
    }
}

}  // namespace
}  // namespace bandmode
