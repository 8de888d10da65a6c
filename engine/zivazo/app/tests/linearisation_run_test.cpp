// Runs on the choice of the radial basis: the linearisation energy that
// follows the centre of its band.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace zivazo_testing;

// Copper on a coarse mesh, as the plane-wave method runs it.
const Edits kCoarseCopper = {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"nfft(:) = 24 24 24", "nfft(:) = 16 16 16"}};

// The d orbitals of both tail energies linearised at the centre of the d
// band: the run converges, the band-parameter table names the choice, and
// the total energy is that of the fixed logarithmic derivative within a
// fraction of a mRy (for copper the two linearisation energies lie within
// 0.02 Ry of each other, and the error of the linearisation is second order
// in that distance).
TEST(CentredLinearisation, CopperConvergesToTheEnergyOfTheFixedDerivative) {
    Folder fixed("fixd");
    copy_example(fixed, "cu", kCoarseCopper);
    EngineRun fixed_run(fixed, "cu", "cu.ctr");
    ASSERT_EQ(fixed_run.wait(), 0) << fixed_run.out();
    ASSERT_TRUE(converged(fixed_run.out()));

    Folder centred("centre");
    // The key follows bas(:) in each tail energy's block.
    std::string ini = edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / "cu.ini"), kCoarseCopper);
    for (std::size_t at = ini.find("bas(:) = 1 1 1\n"); at != std::string::npos;
         at = ini.find("bas(:) = 1 1 1\n", at + 1))
        ini.insert(at + 15, "mnu(:) = 1 1 3\n");
    copy_example(centred, "cu", {});
    centred.write("cu.ini", ini);
    EngineRun run(centred, "cu", "cu.ctr");
    const int status = run.wait();
    const std::string out = run.out();
    ASSERT_EQ(status, 0) << out << run.err();
    EXPECT_TRUE(converged(out)) << out;
    EXPECT_EQ(out.find("Internal error"), std::string::npos);
    EXPECT_NE(out.find("  3d   center "), std::string::npos) << out;
    EXPECT_NE(out.find("Mnu(:)= 1 1 3"), std::string::npos) << out;
    const double e_fixed = last_number_after(fixed_run.out(), "TOTAL ENERGY    =");
    const double e_centre = last_number_after(out, "TOTAL ENERGY    =");
    EXPECT_NEAR(e_centre, e_fixed, 1e-3);
}

}  // namespace
