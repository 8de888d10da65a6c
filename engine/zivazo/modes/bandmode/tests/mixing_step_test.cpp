// The mixing step on one atom whose start density is in the density file:
// the first Broyden step is the linear mix with the Broyden factor, the
// density test follows the move, and a non-finite density stops the run
// before the mixer or the density file take it in.

#include "bandmode/mixing_step.h"

#include "copper_density_file.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace bandmode {
namespace {

using cplx = std::complex<double>;
namespace fs = std::filesystem;

struct MixFixture {
    fs::path scf = engine::testing::unique_temp_path("mixstep.scf");
    fs::path bro = engine::testing::unique_temp_path("mixstep.bro");
    density::testing::Cell cell = density::testing::make_cell({2.0}, 2, 2, 1, 200, 0.03);
    scfsetup::AllowedComponents allowed;
    density::DataFileRun file;
    ReadMixState state;
    std::ostringstream log;
    std::unique_ptr<scfsetup::DensityMixer> mixer;
    MixingStep step;
    density::DensityArrays d;

    explicit MixFixture(int ibroy = 0) {
        allowed.nlmtv = 9;
        allowed.LMSYM.assign(9, 1);
        for (int k = 1; k <= 9; ++k) allowed.LMIND.push_back(k);
        allowed.NLMC_AT = {9};
        allowed.NLMC = 9;
        bandmode::testing::bind_copper_file(file, cell, scf, 2);
        bandmode::testing::write_uniform_density(file, d);

        scfsetup::MixerGeometry geo{{1}, {2}, {29.0}, {"Cu        "}, &cell.meshes, &allowed};
        mixer = std::make_unique<scfsetup::DensityMixer>(scfsetup::MixerSettings{ibroy, 15, 0.3, bro.string()}, geo);
        state.charge = {0.05, 0.2};
        state.magnetisation = {0.3, 0.3};
        step.mixer = mixer.get();
        step.lbroy = 2;  // every component to the Broyden mixer
        step.readback.file = &file;
        step.readback.meshes = &cell.meshes;
        step.readback.monopole = [](int, int, int) { return cplx(5.0); };
        step.state = &state;
        step.log = &log;
        step.log_is_standard_output = false;
    }
    ~MixFixture() {
        fs::remove(scf);
        fs::remove(bro);
    }
    static std::string bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST(MixingStep, BroydenOrLinearMixAndTheTestSeesTheMove) {
    // With Broyden mixing on from the start its first step is the linear mix
    // with its own factor (0.3); before it starts, the read-back mixes every
    // component with admix1 (0.1).
    struct Case {
        int ibroy;
        double move, factor;
        bool converged;
    };
    for (const Case c : {Case{0, 0.5, 0.3, false}, Case{1, 0.5, 0.1, false}, Case{0, 0.0, 0.3, true}}) {
        MixFixture f(c.ibroy);
        engine::testing::CapturedOutput quiet;
        mix_start(1, f.step, f.d);
        for (auto& v : f.d.RHO_MT.data()) v += c.move;  // the output density
        bool flag = !c.converged;
        const auto o = engine::testing::run_until_stop([&] { flag = mix_density(1, f.step, f.d); });
        ASSERT_FALSE(o.stopped) << o.message;
        EXPECT_EQ(flag, c.converged) << c.ibroy << " " << c.move;
        EXPECT_NEAR(f.d.RHO_MT(100, 0, 0, 0, 0).real(), 1.0 + c.factor * c.move, 1e-12) << c.ibroy;
        EXPECT_NEAR(f.d.RHO_MT(100, 8, 0, 1, 0).real(), 1.0 + c.factor * c.move, 1e-12) << c.ibroy;
    }
}

TEST(MixingStep, NonFiniteDensityNeverReachesTheMixer) {
    MixFixture f;
    engine::testing::CapturedOutput quiet;
    mix_start(1, f.step, f.d);
    const std::string stored = MixFixture::bytes(f.scf);
    f.d.RHO_MT(50, 0, 0, 1, 0) = std::numeric_limits<double>::quiet_NaN();
    const auto o = engine::testing::run_until_stop([&] { mix_density(1, f.step, f.d); });
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.kind, engine::StopKind::fatal);
    EXPECT_NE(o.message.find("mixing"), std::string::npos) << o.message;
    EXPECT_EQ(f.mixer->MTER(), 0);
    EXPECT_EQ(MixFixture::bytes(f.scf), stored);
}

// A small density residual ends the run only where the total energy has
// settled too: a change above 1 mRy (or epstot when that is larger) in the
// iteration is no convergence, whatever its sign; the examples converge
// with changes below 1e-9 Ry against an epstot of 1e-12, so the floor, not
// epstot, is the bound there.  An unknown change (the first iteration) and
// an unconverged density pass through unchanged and silent.
TEST(MixingStep, ADensityTestPassesOnlyWithASettledEnergy) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        bool density;
        double change, epstot;
        bool converged;
    };
    const Case cases[] = {
        {"settled energy", true, 4e-10, 1e-12, true},
        {"energy down by 2 mRy", true, -2e-3, 1e-12, false},
        {"energy swinging by 60 Ry", true, 60.0, 1e-7, false},
        {"change within a wide epstot", true, 5e-3, 1e-2, true},
        {"change beyond a wide epstot", true, 2e-2, 1e-2, false},
        {"first iteration", true, nan, 1e-12, true},
        {"density not converged", false, 60.0, 1e-12, false},
    };
    for (const Case& c : cases) {
        bool result = !c.converged;
        const auto o = engine::testing::run_until_stop([&] { result = density_test_with_energy(c.density, c.change, c.epstot); });
        EXPECT_FALSE(o.stopped) << c.what;
        EXPECT_EQ(result, c.converged) << c.what;
        const bool refused = c.density && !c.converged;
        EXPECT_EQ(o.printed.find("): no convergence.\n") != std::string::npos, refused) << c.what << "\n" << o.printed;
        if (!refused) {
            EXPECT_EQ(o.printed, "") << c.what;
        }
    }
}

}  // namespace
}  // namespace bandmode
