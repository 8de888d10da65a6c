// The FTBands step as a whole: a run that writes the hopping file makes no
// bands; in the mode "kint" the dynamical matrices of the band mesh fold
// back into the hoppings they came from, and a model without such matrices
// stops before any hopping is replaced; the band mesh fills the band
// arrays and the task writers get the Fermi energy of the settings.

#include "model_fixture.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "tbmodel/ftbands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tbmodel {
namespace {

using testing::ModelFixture;
using testing::Site;

// A chain of atoms with p states along x (phonons), nearest neighbours at
// +-x, on a 4-point mesh along x: the dmat blocks of the mesh written from a
// known force-constant model, D(q) = phi0 + 2 phi1 cos(2 pi q).
struct KintChain : ::testing::Test {
    void SetUp() override {
        f.build(1, 1, {1}, {{1}}, {{0, 0, 0}}, {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}}}, MODEL_PHONONS);
        f.env.IGENV = {{{0, 1, 2}}};
        f.run.s.hopfile = path;
        f.run.s.hppflag = 2;
        f.run.s.hopmod = HOPMOD_KINT;
        for (int i = 0; i < 4; ++i) {
            f.run.s.kband.push_back({i / 4.0, 0, 0});
            f.run.s.wband.push_back(0.5);
        }
        testing::identity_group(rot, group);
        HoppingInputs& h = steps.hoppings;
        h.hppflag = 2;
        h.method = 4;
        h.lmtorep = 3;
        h.kpt = f.run.s.kband;
        h.wkpt = f.run.s.wband;
        h.model = &f.run.model;
        h.env = &f.env;
        h.sort_of_atom = {1};
        h.natsort = {1};
        h.group = &group;
        h.rotations = &rot;
        h.write_hpp = [this] { ++written; };
        steps.write_hoppings = h.write_hpp;
        steps.write_tasks = [this](double) { ++tasks; };
        std::ostringstream text;
        text << "<FILE=HOPFILE,INPUT=MODERN>\n<section=dmat>\n npnt = 4\n";
        for (int i = 0; i < 4; ++i) {
            const double d = phi0 + 2 * phi1 * std::cos(2 * std::numbers::pi * i / 4.0);
            text << " " << i / 4.0 << " 0 0\n pair 1 1\n";
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) text << " (" << (r == c ? d : 0.0) << ",0.0)" << (c == 2 ? "\n" : "");
        }
        std::ofstream(path) << text.str();
    }
    void TearDown() override { std::filesystem::remove(path); }
    const double phi0 = 0.8, phi1 = -0.4;
    std::string path = engine::testing::unique_temp_path("kint").string();
    ModelFixture f;
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    FtbSteps steps;
    int written = 0, tasks = 0;
};

TEST_F(KintChain, DynamicalMatricesFoldBackIntoHoppings) {
    FTB_FTBANDS(f.run, steps);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(tasks, 0);          // no bands in a hopping run
    EXPECT_TRUE(f.run.m.H.empty());  // the matrices were released
    const auto& h = f.hop.hop;
    for (int m = -1; m <= 1; ++m) {
        const int lm = 2 + m + 1;
        EXPECT_NEAR(std::abs(h.hoppings[h.at(lm, lm, 1, 0, 1, 1)] - phi0), 0.0, 1e-12) << m;
        EXPECT_NEAR(std::abs(h.hoppings[h.at(lm, lm, 1, 1, 1, 1)] - phi1), 0.0, 1e-12) << m;
        EXPECT_NEAR(std::abs(h.hoppings[h.at(lm, lm, 1, 2, 1, 1)] - phi1), 0.0, 1e-12) << m;
        EXPECT_NEAR(std::abs(h.overlaps[h.at(lm, lm, 1, 0, 1, 1)] - 1.0), 0.0, 1e-12) << m;
    }
}

TEST_F(KintChain, ModelsWithoutMatricesKeepTheirHoppings) {
    f.run.s.scheme = MODEL_ELECTRONS;
    f.set(1, 1, 1, 0, 1, 0, 0.25);
    const auto before = f.hop.hop.hoppings;
    const auto r = engine::testing::run_until_stop([&] { FTB_FTBANDS(f.run, steps); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("hopmod = kint"), std::string::npos) << r.printed;
    EXPECT_EQ(written, 0);
    EXPECT_EQ(f.hop.hop.hoppings, before);
}

TEST_F(KintChain, BandRunFillsTheBandArrays) {
    // The same chain as a model of its own hoppings: the band energies of the
    // mesh are the frequencies of D(q).
    f.run.s.hppflag = 0;
    f.run.s.hopmod = HOPMOD_HOPP;
    f.run.s.mass = {PHONON_MASS_SCALE};
    f.run.s.chem = 0.25;
    double ef = 0.0;
    steps.write_tasks = [&](double e) {
        ++tasks;
        ef = e;
    };
    for (int m = -1; m <= 1; ++m) {
        f.set(1, 0, 1, m, 1, m, 0.0);
        f.set(1, 1, 1, m, 1, m, phi1);
        f.set(1, 2, 1, m, 1, m, phi1);
    }
    FTB_FTBANDS(f.run, steps);
    EXPECT_EQ(tasks, 1);
    EXPECT_EQ(ef, 0.25);
    for (int p = 1; p <= 4; ++p) {
        // The acoustic sum removes the q = 0 sum: D(q) - D(0) = 2 phi1 (cos - 1).
        const double root = 2 * phi1 * (std::cos(2 * std::numbers::pi * (p - 1) / 4.0) - 1.0);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(f.run.energy(j, p, LIST_BAND), phonon_frequency(root), 1e-12) << p;
    }
}

}  // namespace
}  // namespace tbmodel
