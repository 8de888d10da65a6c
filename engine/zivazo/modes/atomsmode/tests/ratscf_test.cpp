// Steps of the method ratscf against closed forms: the Slater integrals of
// hydrogen orbitals, the Hartree potential of a charge, and the mixer's
// linear step.

#include "atomsmode/ratscf_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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

}  // namespace
}  // namespace atoms_mode
