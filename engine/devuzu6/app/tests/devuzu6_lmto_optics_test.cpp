// The optics task of the older engine's LMTO loop on the copper example at
// an 8x8x8 mesh, on the starting density the set-up writes: OPTFILE's two
// plasma frequencies, one from the tetrahedron velocities dE/dk of the band
// energies and one from the Drude sum of the band-diagonal dipole matrix
// elements, agree (the Hellmann-Feynman relation over the Fermi surface);
// the tensors of the cubic crystal are isotropic; and the newer engine's
// optics task on the same density, mesh and frequencies gives the same
// numbers (the same band pass and matrix elements, the same sums).  Each
// run takes about a second.

#include "engine_runs.h"
#include "optfile_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";

const Edits kSmallMesh{{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}};

std::string optics_task() {
    return edited(read_file(std::string(SORVANE_EXAMPLES_DIR) + "cu/cu.opt"),
                  {{"nomgopt = 200", "nomgopt = 50"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}});
}

TEST(Devuzu6LmtoOptics, CopperPlasmaFrequenciesAgreeAndTheNewerEngineGivesTheSame) {
    Folder older("devuzu6_lmto_optics");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    older.write("cu.ini", edited(read_file(dir + "cu.ini"), kSmallMesh));
    older.write("cu.str", read_file(dir + "cu.str"));
    older.write("cu.opt", optics_task());
    older.write("cu.ctr", "cu\nini+str+scs\ncon+opt\n");
    EngineRun run({command_line(older, "cu", "cu.ctr")}, older.dir, kDevuzu6);
    ASSERT_EQ(run.wait(), 0) << run.out();
    EXPECT_NE(run.out().find("***** LmtOpt   finished"), std::string::npos) << run.out();
    EXPECT_NE(run.out().find(" No SCF loop"), std::string::npos) << run.out();
    const Optfile f = read_optfile_text(read_file(older.path("cu.opt")));
    ASSERT_EQ(f.n, 50);
    ASSERT_EQ(f.rows.size(), 51u);
    EXPECT_NEAR(f.alat, 6.822, 1e-6);

    // Cubic: isotropic tensors with zero off-diagonal columns.
    for (const auto* t : {&f.plasma_velocities, &f.plasma_drude}) {
        EXPECT_GT((*t)[0], 0.3);
        EXPECT_NEAR((*t)[4], (*t)[0], 1e-5);
        EXPECT_NEAR((*t)[8], (*t)[0], 1e-5);
        for (std::size_t i : {1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ((*t)[i], 0.0) << i;
    }
    // Hellmann-Feynman: 0.5853 against 0.5520 Ry on this mesh (6 %; the
    // newer engine's converged copper at 16^3 agrees within 3 %).
    EXPECT_NEAR(f.plasma_drude[0], f.plasma_velocities[0], 0.08 * f.plasma_velocities[0]);
    // No interband weight at zero frequency; absorption above it.
    for (double x : f.rows[0]) EXPECT_EQ(x, 0.0);
    double largest = 0;
    for (const auto& r : f.rows) largest = std::max(largest, r[1]);
    EXPECT_GT(largest, 5.0);

    // The newer engine's task on the older run's starting density.
    Folder newer("devuzu6_lmto_optics_newer");
    copy_example(newer, "cu", kSmallMesh);
    newer.write("cu.scs", read_file(older.path("cu.scs")));
    newer.write("cu.opt", optics_task());
    newer.write("cu.ctr", "cu\nini+str+scs\nopt\n");
    EngineRun zivazo(newer, "cu", "cu.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const Optfile g = read_optfile_text(read_file(newer.path("cu.opt")));
    ASSERT_EQ(g.rows.size(), f.rows.size());
    EXPECT_EQ(g.plasma_velocities, f.plasma_velocities);
    EXPECT_EQ(g.plasma_drude, f.plasma_drude);
    // Both engines run one band pass and one momentum matrix, and the BLAS
    // runs on the calling thread in both: the data are identical at any
    // thread count.
    for (std::size_t i = 0; i < f.rows.size(); ++i)
        for (std::size_t c = 1; c < 10; ++c) EXPECT_EQ(f.rows[i][c], g.rows[i][c]) << f.rows[i][0] << " column " << c;
}

}  // namespace
