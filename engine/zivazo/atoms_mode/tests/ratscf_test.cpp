// Method ratscf: Slater integrals of hydrogen orbitals in closed form, and
// whole atoms against an independent atomic program (tests/data/ld1_inputs.txt:
// the inputs of ld1.x of Debian's quantum-espresso, SLA-VWN, and the
// numbers it gives).

#include "atoms_mode/ratscf.h"

#include "engine/run_stop.h"
#include "radial/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace atoms_mode {
namespace {

// Hydrogen: F0(1s) = 5/8 Ha; 2p: F0 = 93/512 Ha, F2 = 45/512 Ha (sympy).
TEST(RatScf, HydrogenSlaterIntegrals) {
    const radial::RadialMesh m = radial::make_radial_mesh(60.0, 1000, 0.0175);
    std::vector<double> u1(m.r.size()), u2(m.r.size());
    for (std::size_t i = 0; i < m.r.size(); ++i) {
        const double r = m.r[i];
        u1[i] = 4.0 * r * r * std::exp(-2.0 * r);
        u2[i] = std::pow(r, 4) * std::exp(-r) / 24.0;
    }
    EXPECT_NEAR(slater_integral(m, u1, 0), 1.25, 1e-8);
    EXPECT_NEAR(slater_integral(m, u2, 0), 2.0 * 93.0 / 512.0, 1e-8);
    EXPECT_NEAR(slater_integral(m, u2, 2), 2.0 * 45.0 / 512.0, 1e-8);
}

clustersolver::RatFile atom(double charge, int relkey, std::vector<clustersolver::ConfOrbital> conf) {
    clustersolver::RatFile f;
    f.ctrl.method = 10;
    f.ctrl.charge = charge;
    f.ctrl.relkey = relkey;
    f.ctrl.ilda = 4;
    f.rscf.niter1 = 300;
    f.conf = std::move(conf);
    return f;
}

const std::vector<clustersolver::ConfOrbital> kFe = {
    {1, 0, 1, 2.0, 0.0}, {2, 0, 1, 2.0, 0.0}, {2, 1, 3, 6.0, 0.0}, {3, 0, 1, 2.0, 0.0},
    {3, 1, 3, 6.0, 0.0}, {3, 2, 5, 6.0, 0.0}, {4, 0, 1, 2.0, 0.0}};

TEST(RatScf, AtomsAgainstAnIndependentProgram) {
    struct Case {
        double charge;
        int relkey;
        std::vector<clustersolver::ConfOrbital> conf;
        double total;  // Ry
    };
    const std::vector<Case> cases = {
        {2, 0, {{1, 0, 1, 2.0, 0.0}}, -5.669671},
        {10, 0, {{1, 0, 1, 2.0, 0.0}, {2, 0, 1, 2.0, 0.0}, {2, 1, 3, 6.0, 0.0}}, -256.466963},
        {26, 0, kFe, -2522.186109},
        {26, 1, kFe, -2540.398332},
    };
    for (const Case& c : cases) {
        clustersolver::RatFile f = atom(c.charge, c.relkey, c.conf);
        std::ostringstream log;
        const RatScfResult r = RAT_RATSCF(f, log);
        EXPECT_NEAR(r.atom.total, c.total, 1e-3) << c.charge << "\n" << log.str();
        EXPECT_NE(log.str().find(" Total energy (Ry)  : "), std::string::npos);
        EXPECT_LT(f.conf[0].level, 0.0);
        EXPECT_GT(f.slater[0][0], 0.0);
        if (c.charge == 26 && c.relkey == 0) {
            // 3d of Fe 3d6 4s2: F2, F4 of the other program's orbitals.
            EXPECT_NEAR(f.slater[5][1], 0.750, 2e-3) << log.str();
            EXPECT_NEAR(f.slater[5][2], 0.462, 2e-3) << log.str();
        }
    }
}

}  // namespace
}  // namespace atoms_mode
