// Steps of the method ratscf against closed forms: the Slater integrals of
// hydrogen orbitals, the Hartree potential of a charge, and the mixer's
// linear step.

#include "atomsmode/ratscf_loop.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace atoms_mode {
namespace {

AtomScf atom_on(double charge, double sphere, clustersolver::RatFile& f, std::ostream& log) {
    f.ctrl.charge = charge;
    f.ctrl.sphere = sphere;
    AtomScf a;
    a.f = &f;
    a.log = &log;
    RATMESH(a);
    return a;
}

// Hydrogen 1s: F0 = 5/8 Ha; 2p: F0 = 93/512 Ha, F2 = 45/512 Ha (sympy), in Ry.
TEST(RatScfSteps, HydrogenSlaterIntegrals) {
    clustersolver::RatFile f;
    std::ostringstream log;
    const AtomScf a = atom_on(1.0, 60.0, f, log);
    EXPECT_NE(log.str().find(" nRat = 344 ; sRat =  60.00000"), std::string::npos) << log.str();
    std::vector<double> s1(a.mesh.r.size()), p2(a.mesh.r.size());
    for (std::size_t i = 0; i < a.mesh.r.size(); ++i) {
        const double r = a.mesh.r[i];
        s1[i] = 4.0 * std::exp(-2.0 * r);
        p2[i] = r * r * std::exp(-r) / 24.0;
    }
    EXPECT_NEAR(radial_slater(a, s1, s1, 0), 1.25, 1e-6);
    EXPECT_NEAR(radial_slater(a, p2, p2, 0), 2.0 * 93.0 / 512.0, 1e-6);
    EXPECT_NEAR(radial_slater(a, p2, p2, 2), 2.0 * 45.0 / 512.0, 1e-6);
    // The direct integral is symmetric in its two densities.
    EXPECT_NEAR(radial_slater(a, s1, p2, 0), radial_slater(a, p2, s1, 0), 1e-8);
}

// Mesh sizes, and the Hartree potential: zero density leaves -2Z/r, a
// density of N electrons gives 2(N - Z)/R at the sphere and its own value at
// the origin with mode 2.
TEST(RatScfSteps, MeshAndHartreePotential) {
    struct Case {
        double charge, sphere;
        int nr;
    };
    for (const Case& c : {Case{26, 2.5, 324}, Case{1, 0.5, 98}, Case{104, 1.0e6, 998}}) {
        clustersolver::RatFile f;
        std::ostringstream log;
        const AtomScf a = atom_on(c.charge, c.sphere, f, log);
        EXPECT_EQ(a.nr(), c.nr) << c.charge;
        EXPECT_DOUBLE_EQ(a.mesh.r.back(), c.sphere);
    }
    clustersolver::RatFile f;
    std::ostringstream log;
    AtomScf a = atom_on(10.0, 20.0, f, log);
    RAT_RATVHAR(a, 1);
    EXPECT_NEAR(a.V[50], -20.0 / a.mesh.r[50], 1e-12);
    EXPECT_DOUBLE_EQ(a.V[0], a.V[1]);
    // Eight electrons in exp(-2r)/pi per electron.
    for (std::size_t i = 0; i < a.rho.size(); ++i) a.rho[i] = 8.0 * std::exp(-2.0 * a.mesh.r[i]) / M_PI;
    RAT_RATVHAR(a, 1);
    EXPECT_NEAR(a.V.back(), 2.0 * (8.0 - 10.0) / 20.0, 1e-8);
    RAT_RATVHAR(a, 2);
    EXPECT_NEAR(a.V[0], 2.0 * 8.0, 1e-6);  // 2 * int 4 pi r rho = 2 N <1/r> with <1/r> = 1
}

// Linear mixing (broyden off): the history starts from the first density,
// every step is x + admixl (y - x), and the accuracy is the norm of the change.
TEST(RatScfSteps, LinearMixing) {
    clustersolver::RatFile f;
    f.rscf.broyden = false;
    f.rscf.admixl = 0.25;
    std::ostringstream log;
    AtomScf a = atom_on(2.0, 20.0, f, log);
    const std::filesystem::path history =
        std::filesystem::temp_directory_path() / ("ratscf_mix_" + std::to_string(::getpid()));
    a.history = scfsetup::BroydenHistory(history, a.nbroy);
    for (std::size_t i = 0; i < a.rho.size(); ++i) a.rho[i] = 1.0;
    int conv = 5;
    RAT_MIXDMF(a, 0, conv, 1);
    EXPECT_EQ(conv, 0);
    for (int k = 1; k <= 3; ++k) {
        for (double& x : a.rho) x = 3.0;
        RAT_MIXDMF(a, k, conv, 2);
        EXPECT_EQ(a.Mter, 1);
    }
    // 1 -> 1.5 -> 1.875 -> 2.15625
    EXPECT_NEAR(a.rho[10], 2.15625, 1e-12);
    EXPECT_NE(log.str().find(" Mixing, Iter-Weight="), std::string::npos);
    std::filesystem::remove(history);
}

// Broyden mixing with a history of nbroy = 4: the call that begins with
// Mter = nbroy - 1 prints the restart line and mixes with Mter = 1, the
// kernel's simple step x + mixing (y - x) of weight 1; so does every later
// call of the run, without a second restart line.
TEST(RatScfSteps, BroydenRestartStaysOnTheSimpleStep) {
    clustersolver::RatFile f;
    f.rscf.mixing = 0.25;
    std::ostringstream log;
    AtomScf a = atom_on(2.0, 20.0, f, log);
    a.nbroy = 4;
    const std::filesystem::path history =
        std::filesystem::temp_directory_path() / ("ratscf_restart_" + std::to_string(::getpid()));
    a.history = scfsetup::BroydenHistory(history, a.nbroy);
    for (double& x : a.rho) x = 1.0;
    int conv = 0;
    RAT_MIXDMF(a, 0, conv, 1);
    // A linear map y = 0.5 x + 1 of fixed point 2: Broyden steps 1 .. 3.
    for (int k = 1; k <= 3; ++k) {
        for (double& x : a.rho) x = 0.5 * x + 1.0;
        RAT_MIXDMF(a, k, conv, 2);
        EXPECT_EQ(a.Mter, k);
    }
    EXPECT_EQ(log.str().find("Broyden restarted"), std::string::npos);
    struct Case {
        int iter;
        bool restart_line;
    };
    for (const Case& c : {Case{4, true}, Case{5, false}}) {
        log.str("");
        const double before = a.rho[10];
        for (double& x : a.rho) x = 0.5 * x + 1.0;
        RAT_MIXDMF(a, c.iter, conv, 2);
        EXPECT_EQ(a.Mter, 1) << c.iter;
        EXPECT_TRUE(a.mixRestart) << c.iter;
        EXPECT_EQ(log.str().find(" <MIXDMF>:: Mter>Ntermem, Broyden restarted") != std::string::npos, c.restart_line)
            << log.str();
        EXPECT_NE(log.str().find(" Mixing, Iter-Weight=     1.0000000"), std::string::npos) << log.str();
        const double y = 0.5 * before + 1.0;
        EXPECT_NEAR(a.rho[10], before + 0.25 * (y - before), 1e-12) << c.iter;
    }
    std::filesystem::remove(history);
}

// The formula's last mesh point meets the sphere to rounding on ordinary
// spheres (also at 10^6 bohr); at 10^5 bohr (Z = 26) rounding moves it by more than
// 1e-12 and RATMESH says so (the mesh itself ends on the sphere).
TEST(RatScfSteps, MeshMismatchWarning) {
    for (const double sphere : {2.5, 1.0e6, 1.0e5}) {
        std::ostringstream out;
        engine::set_output(&out);
        clustersolver::RatFile f;
        std::ostringstream log;
        const AtomScf a = atom_on(26.0, sphere, f, log);
        engine::set_output(nullptr);
        EXPECT_EQ(out.str().find(" Radial mesh does not match sphere radius.\n R(nRaT)=") != std::string::npos,
                  sphere == 1.0e5)
            << out.str();
        EXPECT_DOUBLE_EQ(a.mesh.r.back(), sphere);
    }
}

// A density database file of another point count stops the start density
// with the reader's short message.
TEST(RatScfSteps, DensityDatabasePointCount) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ratscf_den_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "den.he") << "helium\n 2 0 400\n";
    clustersolver::RatFile f;
    std::ostringstream log, out;
    AtomScf a = atom_on(2.0, 20.0, f, log);
    engine::set_output(&out);
    try {
        RAT_STARTDEN(a, (dir / "den.").string());
        ADD_FAILURE() << "no stop";
    } catch (const engine::RunStop& s) {
        EXPECT_EQ(s.message(), "Nlibc.ne.Nlib");
        EXPECT_NE(out.str().find("# read =         400"), std::string::npos) << out.str();
    }
    engine::set_output(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace atoms_mode
