// The older engine's LMTO loop run to self-consistency on its two examples,
// with atomic spheres and with plane waves, against the all-electron
// reference of engine/zivazo/bandmode/tests/reference/lapw/: the band
// energies at the named points relative to the Fermi level within the
// tolerance of that table (30 mRy for atomic spheres, 10 mRy for plane
// waves), the iron moment within 0.05 muB.  The band energies come from a
// fat-band task on the converged density.  Each run takes a second or two.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <sstream>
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
// "fe.band.up.G"), lowest first, with the tolerance of the method (column 1
// of the table's fields for plane waves, 2 for atomic spheres).
struct Level {
    double value, tol;
};
std::vector<Level> reference_levels(const std::string& prefix, std::size_t tolerance_column) {
    static const auto rows = named_rows(SORVANE_LAPW_REFERENCE);
    std::vector<Level> levels;
    for (int n = 1;; ++n) {
        const std::string index = (n < 10 ? ".0" : ".") + std::to_string(n);
        const auto it = rows.find(prefix + index);
        if (it == rows.end()) break;
        levels.push_back({it->second.value, field_number(it->second, tolerance_column)});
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

struct Crystal {
    std::string name;
    Edits edits;  // of the example's INIFILE, besides lift = scf
    int nspin;
    double electrons;
    std::vector<Point> points;
};

const Point kGamma{"G", "0 0 0"};
const std::vector<Point> kFcc{kGamma, {"X", "1 0 0"}, {"L", "0.5 0.5 0.5"}};
const std::vector<Point> kBcc{kGamma, {"H", "1 0 0"}, {"N", "0.5 0.5 0"}, {"P", "0.5 0.5 0.5"}};

// One crystal to self-consistency (status 0, no missing step), the band
// count of the last Fermi search and the charge the new density is scaled
// to, the iron moment within 0.05 muB, and every reference level of every
// point and spin within the method's tolerance.
void expect_reference_physics(const Crystal& c, std::size_t tolerance_column) {
    Folder run("devuzu6_lmto_" + c.name);
    Edits edits{{"lift = struc", "lift = scf"}};
    edits.insert(edits.end(), c.edits.begin(), c.edits.end());
    copy_older_example(run, c.name, edits);
    EngineRun scf = run_older(run, c.name, c.name + ".ctr");
    EXPECT_EQ(scf.wait(), 0) << c.name << scf.out();
    const std::string out = scf.out();
    ASSERT_TRUE(converged(out)) << c.name << out;
    EXPECT_FALSE(holds(out, "is not available in this build.")) << out;
    EXPECT_FALSE(holds(out, "Terminated in")) << out;
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS==", 1), c.electrons, 1e-6) << c.name;
    // The new valence density is scaled to the nuclear charges less the
    // core electrons, and the bands held nearly that already.
    EXPECT_EQ(last_number_after(out, " Valence charge in whole  elementary cell  must be"), c.electrons) << c.name;
    EXPECT_NEAR(last_number_after(out, " Renormalization coefficient of the val.density is"), 1.0, 0.01) << c.name;
    // The plane waves' interstitial average of the potential is negative in
    // these metals and is kept as it is (atomic spheres have none: 0).
    const double vint = last_number_after(out, " Average potential in the interstitial region is");
    if (tolerance_column == 1) EXPECT_LT(vint, -1e-3) << c.name;
    else EXPECT_EQ(vint, 0.0) << c.name;
    if (c.nspin == 2) {
        const double moment = named_values(SORVANE_LAPW_REFERENCE).at("fe.spin_moment_cell");
        EXPECT_NEAR(last_number_after(out, " Total magnetization found in elementary cell is"), moment, 0.05) << c.name;
    }
    const double ef = last_number_after(out, " EF,TOS,DOS==");
    const auto e = band_energies(run, c.name, c.points, c.nspin, ef);
    ASSERT_EQ(e.size(), c.points.size()) << c.name;
    const std::vector<std::string> channels = c.nspin == 1 ? std::vector<std::string>{""} : std::vector<std::string>{"up.", "down."};
    for (std::size_t p = 0; p < c.points.size(); ++p)
        for (std::size_t s = 0; s < channels.size(); ++s) {
            const std::string what = c.name + ".band." + channels[s] + c.points[p].name;
            const auto reference = reference_levels(what, tolerance_column);
            const auto& ours = e[p][s];
            ASSERT_GE(ours.size(), reference.size()) << what;
            for (std::size_t i = 0; i < reference.size(); ++i)
                EXPECT_NEAR(ours[i], reference[i].value, reference[i].tol) << what << " level " << i + 1;
        }
}

// Atomic spheres on coarser meshes than the examples' (8^3 for copper, 10^3
// for iron): within 30 mRy.
TEST(Devuzu6LmtoLoop, AtomicSpheresGiveTheAllElectronBandsAndMoment) {
    const Crystal crystals[] = {
        {"cu", {{"fulpot = PLW", "fulpot = ASA"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}, 1, 11.0, kFcc},
        {"fe", {{"ndiv(:) = 20 20 20", "ndiv(:) = 10 10 10"}}, 2, 8.0, kBcc},
    };
    for (const auto& c : crystals) expect_reference_physics(c, 2);
}

// The plane-wave form, within 10 mRy: copper as in its example (on an 8^3
// mesh its Gamma_12 lies 14 mRy low), iron on a 10^3 mesh with the overlap
// of the full basis.  One test each: a plane-wave run takes a few seconds.
TEST(Devuzu6LmtoLoop, PlaneWaveCopperGivesTheAllElectronBands) { expect_reference_physics({"cu", {}, 1, 11.0, kFcc}, 1); }

TEST(Devuzu6LmtoLoop, PlaneWaveIronGivesTheAllElectronBandsAndMoment) {
    expect_reference_physics(
        {"fe", {{"fulpot = ASA", "fulpot = PLW"}, {"ovrmat = asas", "ovrmat = auto"}, {"ndiv(:) = 20 20 20", "ndiv(:) = 10 10 10"}}, 2,
         8.0, kBcc},
        1);
}

// The loop writes its density in the older layout (no "VERSION=2"); a run
// that starts from the converged density it wrote is converged in its
// first iteration, at the same total energy.
TEST(Devuzu6LmtoLoop, ARunFromItsConvergedDensityIsConvergedAtOnce) {
    Folder run("devuzu6_lmto_restart");
    copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                   {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}});
    std::vector<double> total;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        EngineRun scf = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 0) << scf.out();
        const std::string out = scf.out();
        ASSERT_TRUE(converged(out)) << out;
        EXPECT_FALSE(holds(read_file(run.path("cu.scf")), "VERSION=2"));
        if (pass == 1) {
            EXPECT_FALSE(holds(out, "Start building initial charge density:")) << out;
            EXPECT_FALSE(holds(out, "                ITERATION   2\n")) << out;
        }
        total.push_back(last_number_after(out, " *       TOTAL ENERGY    ="));
    }
    EXPECT_NEAR(total[1], total[0], 1e-7);
}

// The loop's other ends: one that runs out of iterations before either test
// holds ends with status 3 after its last iteration has written the density;
// run level bands ends after the first band pass with status 0.
TEST(Devuzu6LmtoLoop, AnExhaustedLoopExitsThreeAndLevelBandsEndsAfterItsBandPass) {
    struct End {
        const char* what;
        Edits edits;
        int status;
        std::string heading;
        int iterations;
    };
    const End ends[] = {
        {"exhausted", {{"lift = struc", "lift = scf"}, {"niter1 = 30", "niter1 = 2"}}, 3,
         "Number of iterations exceeded in the SCF1 loop", 2},
        {"bands", {{"lift = struc", "lift = bands"}}, 0, "No SCF loop", 1},
    };
    for (const auto& e : ends) {
        Folder run("devuzu6_lmto_end");
        Edits edits = e.edits;
        edits.push_back({"fulpot = PLW", "fulpot = ASA"});
        edits.push_back({"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"});
        copy_older_example(run, "cu", edits);
        EngineRun scf = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), e.status) << e.what << scf.out();
        const std::string out = scf.out();
        EXPECT_TRUE(holds(out, "                ITERATION   " + std::to_string(e.iterations) + "\n")) << e.what << out;
        EXPECT_FALSE(holds(out, "                ITERATION   " + std::to_string(e.iterations + 1) + "\n")) << e.what << out;
        EXPECT_TRUE(holds(out, "\n " + e.heading + "\n")) << e.what << out;
        EXPECT_TRUE(holds(out, "***** Bands    finished")) << e.what << out;
        EXPECT_EQ(holds(out, "***** FullRHO  started"), e.status == 3) << e.what << out;
        EXPECT_FALSE(converged(out)) << e.what << out;
        EXPECT_EQ(fs::exists(run.path("cu.scf")), true) << e.what;
    }
}

// The plane-wave sums with the Taylor key off (every plane wave summed at
// each k-point) and on (the interstitial matrices through the stored
// expansion) give one self-consistent copper: total energies within 1e-4 Ry,
// the Fermi levels within 2 mRy and the levels at Gamma relative to them
// within 1 mRy (8^3 mesh).
TEST(Devuzu6LmtoLoop, TheTaylorKeyOnAndOffGiveOneCopper) {
    std::vector<double> total, ef;
    std::vector<std::vector<double>> gamma;
    for (const char* key : {"keyt = on", "keyt = off"}) {
        Folder run("devuzu6_lmto_keyt");
        copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}, {"keyt = on", key}});
        EngineRun scf = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 0) << key << scf.out();
        const std::string out = scf.out();
        ASSERT_TRUE(converged(out)) << key << out;
        total.push_back(last_number_after(out, " *       TOTAL ENERGY    ="));
        ef.push_back(last_number_after(out, " EF,TOS,DOS=="));
        const std::string heading = " Energy bands at the Gamma-point are\n";
        const auto at = out.rfind(heading);
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream in(out.substr(at + heading.size(), 200));
        gamma.emplace_back();
        for (double x; gamma.back().size() < 6 && in >> x;) gamma.back().push_back(x);
    }
    EXPECT_NEAR(total[0], total[1], 1e-4);
    EXPECT_NEAR(ef[0], ef[1], 2e-3);
    ASSERT_EQ(gamma[0].size(), 6u);
    ASSERT_EQ(gamma[1].size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(gamma[0][i] - ef[0], gamma[1][i] - ef[1], 1e-3) << "Gamma level " << i + 1;
}

// A run that asks for the file of a task driver this build lacks stops at
// that driver's step, after its band pass, instead of ending without the
// file.
TEST(Devuzu6LmtoLoop, TaskDriversThisBuildLacksStopAtTheirStep) {
    struct Task {
        std::string code, file, step, message;
    };
    const Task tasks[] = {
        {"odf", "case.opt", "LmtOpt", "The LMTO odf driver LMT_ODFRUN is not available in this build."},
    };
    for (const auto& t : tasks) {
        Folder run("devuzu6_lmto_task");
        copy_older_example(run, "cu", {{"lift = struc", "lift = scf"}, {"fulpot = PLW", "fulpot = ASA"},
                                       {"ndiv(:) = 16 16 16", "ndiv(:) = 6 6 6"}});
        run.write("cu." + t.code, read_file(std::string(SORVANE_EXAMPLES_DIR) + "taskfiles/" + t.file));
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf+" + t.code + "\n");
        EngineRun r = run_older(run, "cu", "cu.ctr");
        EXPECT_EQ(r.wait(), 1) << t.code << r.out();
        EXPECT_TRUE(holds(r.out(), "***** Bands    finished")) << t.code << r.out();
        EXPECT_TRUE(holds(r.out(), "***** " + t.step)) << t.code << r.out();
        EXPECT_TRUE(holds(r.out(), " " + t.message + "\n")) << t.code << r.out();
    }
}

}  // namespace
