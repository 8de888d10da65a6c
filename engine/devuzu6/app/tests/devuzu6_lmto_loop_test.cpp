// The older engine's LMTO loop run to self-consistency with atomic spheres
// on its two examples (on coarser meshes than theirs, so that each run takes
// a second or two), against the all-electron reference of
// engine/zivazo/bandmode/tests/reference/lapw/: the band energies at the
// named points relative to the Fermi level within the atomic-sphere
// tolerance of that table (30 mRy), the iron moment within 0.05 muB.  The
// band energies come from a fat-band task on the converged density.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A copy of examples/devuzu6-<name> with the INIFILE edited.
void copy_older_example(const Folder& run, const std::string& name, const Edits& ini_edits) {
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-" + name + "/";
    run.write(name + ".ini", edited(read_file(dir + name + ".ini"), ini_edits));
    run.write(name + ".str", read_file(dir + name + ".str"));
    run.write(name + ".ctr", read_file(dir + name + ".ctr"));
}

EngineRun run_older(const Folder& run, const std::string& project, const std::string& control) {
    return EngineRun({command_line(run, project, control)}, run.dir, kDevuzu6);
}

// The reference levels of one point and channel ("cu.band.X",
// "fe.band.up.G"), lowest first, with the tolerance of the atomic spheres.
struct Level {
    double value, tol;
};
std::vector<Level> reference_levels(const std::string& prefix) {
    static const auto rows = named_rows(SORVANE_LAPW_REFERENCE);
    std::vector<Level> levels;
    for (int n = 1;; ++n) {
        const std::string index = (n < 10 ? ".0" : ".") + std::to_string(n);
        const auto it = rows.find(prefix + index);
        if (it == rows.end()) break;
        levels.push_back({it->second.value, field_number(it->second, 2)});
    }
    EXPECT_FALSE(levels.empty()) << prefix;
    return levels;
}

struct Point {
    std::string name, coordinates;  // units of 2 pi / a
};

// A fat-band task on the converged density of `project`; per point and spin
// the sorted energies relative to the Fermi level the loop ended with.
std::vector<std::vector<std::vector<double>>> band_energies(const Folder& run, const std::string& project,
                                                            const std::vector<Point>& points, int nspin, double ef) {
    fs::copy_file(run.path(project + ".scf"), run.path(project + ".scs"), fs::copy_options::overwrite_existing);
    std::vector<std::string> k;
    for (const auto& p : points) k.push_back(p.coordinates);
    run.write(project + ".fat", fat_task(k));
    run.write("bands.ctr", project + "\nini+str+scs\nfat\n");
    EngineRun bands = run_older(run, project, "bands.ctr");
    EXPECT_EQ(bands.wait(), 0) << bands.out();
    auto e = fat_band_energies(read_file(run.path(project + ".fat")), nspin);
    for (auto& point : e)
        for (auto& spin : point)
            for (double& x : spin) x -= ef;
    return e;
}

void expect_levels(const std::vector<double>& ours, const std::vector<Level>& reference, const std::string& what) {
    ASSERT_GE(ours.size(), reference.size()) << what;
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_NEAR(ours[i], reference[i].value, reference[i].tol) << what << " level " << i + 1;
}

// Copper with atomic spheres on an 8 x 8 x 8 mesh: the loop ends on the
// density test with status 0, every band step found the eleven valence
// electrons, and the levels at Gamma, X and L lie within 30 mRy of the
// all-electron ones.
TEST(Devuzu6LmtoLoop, AtomicSphereCopperConvergesToTheAllElectronBands) {
    Folder run("devuzu6_lmto_cu");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}});
    EngineRun scf = run_older(run, "cu", "cu.ctr");
    EXPECT_EQ(scf.wait(), 0) << scf.out();
    const std::string out = scf.out();
    ASSERT_TRUE(holds(out, "\n Charge density convergence reached\n")) << out;
    EXPECT_FALSE(holds(out, "is not available in this build.")) << out;
    EXPECT_FALSE(holds(out, "Terminated in")) << out;
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS==", 1), 11.0, 1e-6);
    const double ef = last_number_after(out, " EF,TOS,DOS==");
    const auto e = band_energies(run, "cu", {{"G", "0 0 0"}, {"X", "1 0 0"}, {"L", "0.5 0.5 0.5"}}, 1, ef);
    ASSERT_EQ(e.size(), 3u);
    expect_levels(e[0][0], reference_levels("cu.band.G"), "Cu Gamma");
    expect_levels(e[1][0], reference_levels("cu.band.X"), "Cu X");
    expect_levels(e[2][0], reference_levels("cu.band.L"), "Cu L");
}

// Spin-polarised bcc iron with atomic spheres on a 10 x 10 x 10 mesh: the
// cell's moment within 0.05 muB of the all-electron moment, eight electrons,
// and both spin channels' levels at Gamma, H, N and P within 30 mRy.
TEST(Devuzu6LmtoLoop, AtomicSphereIronHoldsTheAllElectronMoment) {
    Folder run("devuzu6_lmto_fe");
    copy_older_example(run, "fe", {{"lift = struc", "lift = scf"}, {"ndiv(:) = 20 20 20", "ndiv(:) = 10 10 10"}});
    EngineRun scf = run_older(run, "fe", "fe.ctr");
    EXPECT_EQ(scf.wait(), 0) << scf.out();
    const std::string out = scf.out();
    ASSERT_TRUE(converged(out)) << out;
    const double moment = named_values(SORVANE_LAPW_REFERENCE).at("fe.spin_moment_cell");
    EXPECT_NEAR(last_number_after(out, " Total magnetization found in elementary cell is"), moment, 0.05) << out;
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS==", 1), 8.0, 1e-6);
    const double ef = last_number_after(out, " EF,TOS,DOS==");
    const std::vector<Point> points = {{"G", "0 0 0"}, {"H", "1 0 0"}, {"N", "0.5 0.5 0"}, {"P", "0.5 0.5 0.5"}};
    const auto e = band_energies(run, "fe", points, 2, ef);
    ASSERT_EQ(e.size(), points.size());
    for (std::size_t p = 0; p < points.size(); ++p) {
        expect_levels(e[p][0], reference_levels("fe.band.up." + points[p].name), "Fe up " + points[p].name);
        expect_levels(e[p][1], reference_levels("fe.band.down." + points[p].name), "Fe down " + points[p].name);
    }
}

// A loop that runs out of iterations before either test holds ends with
// "Number of iterations exceeded in the SCF1 loop" and status 3, after its
// last iteration has written the density.
TEST(Devuzu6LmtoLoop, AnExhaustedLoopExitsWithStatusThree) {
    Folder run("devuzu6_lmto_exhausted");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"niter1 = 30", "niter1 = 2"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}});
    EngineRun scf = run_older(run, "cu", "cu.ctr");
    EXPECT_EQ(scf.wait(), 3) << scf.out();
    const std::string out = scf.out();
    EXPECT_TRUE(holds(out, "                ITERATION   2\n")) << out;
    EXPECT_FALSE(holds(out, "                ITERATION   3\n")) << out;
    EXPECT_TRUE(holds(out, "\n Number of iterations exceeded in the SCF1 loop\n")) << out;
    EXPECT_FALSE(converged(out)) << out;
    EXPECT_TRUE(fs::exists(run.path("cu.scf")));
}

}  // namespace
