// End-to-end runs of the self-consistent loop with atomic spheres, checked
// against the all-electron reference (bandmode/tests/reference/lapw) and
// against our own stored converged runs (tests/reference/own_asa_runs.txt).
// The staged zivazo runs as a child process on temporary copies of the
// examples, as the band workbench runs it.
//
// The band energies at the named points come the way a user gets them: a
// self-consistent run, then a fat-band task (RUNMODE "fat") whose FATFILE
// lists the points (k-grid klst, energies only) and starts from the
// converged density copied to the starting-density file.  The Fermi energy is
// the one the self-consistent run's Fermi search printed last.

#include "density/data_files.h"
#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// "name value ..." lines of a reference file ("#" comments).
struct ReferenceValue {
    double value = std::nan("");
    double tol_asa = std::nan("");
};
std::map<std::string, ReferenceValue> reference_values(const std::string& path) {
    std::map<std::string, ReferenceValue> values;
    for (const auto& [name, row] : named_rows(path))
        values[name] = {row.value, field_number(row, 2)};
    return values;
}

double value_of(const std::map<std::string, ReferenceValue>& values, const std::string& name) {
    const auto it = values.find(name);
    EXPECT_NE(it, values.end()) << name;
    return it == values.end() ? std::nan("") : it->second.value;
}

// The reference levels of one point and channel ("cu.band.X", "fe.band.up.G"),
// sorted, with their tolerance.
std::vector<ReferenceValue> reference_levels(const std::map<std::string, ReferenceValue>& values,
                                             const std::string& prefix) {
    std::vector<ReferenceValue> levels;
    for (int n = 1; n < 100; ++n) {
        char index[8];
        std::snprintf(index, sizeof index, ".%02d", n);
        const auto it = values.find(prefix + index);
        if (it == values.end()) break;
        levels.push_back(it->second);
    }
    EXPECT_FALSE(levels.empty()) << prefix;
    return levels;
}

// Our levels at one point against the reference's, lowest first: the basis
// has no semicore states, so the reference's lowest listed level (the
// 3s/3p levels lie below its window) is our lowest band.
void expect_levels(const std::vector<double>& ours, double ef, const std::vector<ReferenceValue>& reference,
                   const std::string& what) {
    ASSERT_GE(ours.size(), reference.size()) << what;
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_NEAR(ours[i] - ef, reference[i].value, reference[i].tol_asa) << what << " level " << i + 1;
}

// The band energies of the first spin channel at Gamma as the last band
// pass of a run printed them.
std::vector<double> gamma_print(const std::string& out, const std::string& heading) {
    const auto at = out.rfind(heading);
    EXPECT_NE(at, std::string::npos) << heading;
    std::istringstream in(out.substr(at + heading.size(), 200));
    std::vector<double> e;
    for (double x; e.size() < 6 && in >> x;) e.push_back(x);
    return e;
}

const auto kLapw = [] { return reference_values(SORVANE_LAPW_REFERENCE); };
const auto kOwn = [] { return reference_values(SORVANE_OWN_REFERENCE); };

// ---- copper ----------------------------------------------------------------

// fcc Cu with atomic spheres from its atomic start (the example with
// fulpot = ASA): the loop converges, the Fermi search prints every count and
// ends at eleven electrons, the total energy is that of our stored run, and
// the bands at Gamma, X and L lie within 30 mRy of the all-electron levels.
TEST(ZivazoScfReference, AtomicSphereCopper) {
    const auto lapw = kLapw();
    const auto own = kOwn();
    Folder run("cu");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
    std::string out;
    {
        EngineRun scf(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 0);
        out = scf.out();
    }
    ASSERT_TRUE(converged(out)) << out;
    EXPECT_EQ(out.find("is not available in this build."), std::string::npos) << out;
    // Every evaluation of the search prints its line; the last one holds the
    // eleven valence electrons.
    EXPECT_GT(numbers_after(out, " EF,TOS,DOS==").size(), 10u) << out;
    const double ef = last_number_after(out, " EF,TOS,DOS==");
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS==", 1), 11.0, 1e-6);
    const double total = last_number_after(out, " *       TOTAL ENERGY    =");
    EXPECT_NEAR(total, value_of(own, "cu_asa.total_energy"), 1e-5);
    // The mixer's history is scratch: the orderly stop deleted it.
    EXPECT_FALSE(fs::exists(run.path("cu.bro")));

    // The fat-band task on the converged density.
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    run.write("cu.fat", fat_task({"0 0 0", "1 0 0", "0.5 0.5 0.5"}));
    run.write("bands.ctr", "cu\nini+str+scs\nfat\n");
    {
        EngineRun bands(run, "cu", "bands.ctr");
        EXPECT_EQ(bands.wait(), 0);
        EXPECT_NE(bands.out().find("No SCF loop"), std::string::npos) << bands.out();
    }
    const auto e = fat_band_energies(read_file(run.path("cu.fat")), 1);
    ASSERT_EQ(e.size(), 3u);
    // The same potential as the last band pass of the loop: its Gamma levels.
    const auto gamma = gamma_print(out, " Energy bands at the Gamma-point are\n");
    for (std::size_t i = 0; i < gamma.size(); ++i) EXPECT_NEAR(e[0][0][i], gamma[i], 1e-5) << i;
    expect_levels(e[0][0], ef, reference_levels(lapw, "cu.band.G"), "Cu Gamma");
    expect_levels(e[1][0], ef, reference_levels(lapw, "cu.band.X"), "Cu X");
    expect_levels(e[2][0], ef, reference_levels(lapw, "cu.band.L"), "Cu L");
}

// The same copper with two spin channels and no splitting (the default
// initial splitting is -0.4 Ry with two spins; split = 0 switches it off):
// nothing tells the spins apart, so the run is the one-spin run: no moment
// and the same total energy within epstot.
TEST(ZivazoScfReference, CopperWithTwoUnsplitSpinsIsCopper) {
    const auto own = kOwn();
    Folder run("cu2");
    copy_example(run, "cu",
                 {{"fulpot = PLW", "fulpot = ASA"}, {"nspin = 1", "nspin = 2"}, {"name = Cu", "name = Cu\nsplit = 0"}});
    EngineRun scf(run, "cu", "cu.ctr");
    EXPECT_EQ(scf.wait(), 0);
    const std::string out = scf.out();
    ASSERT_TRUE(converged(out)) << out;
    EXPECT_NE(out.find("Spin-Polarized Version"), std::string::npos) << out;
    for (const double m : numbers_after(out, " Total magnetization found in elementary cell is")) EXPECT_EQ(m, 0.0);
    EXPECT_EQ(last_number_after(out, " MM=TUP-TDN=="), 0.0);
    EXPECT_NEAR(last_number_after(out, " *       TOTAL ENERGY    ="), value_of(own, "cu_asa.total_energy"), 1.0e-6);
}

// ---- iron ------------------------------------------------------------------

// bcc Fe, spin-polarised, von Barth-Hedin, atomic spheres (the example as
// it is).  The initial splitting acts in the first iteration only: the free
// atoms then give a moderate moment, and the loop ends at the reference
// moment with an exchange splitting of the d levels at Gamma of about
// 0.12 Ry.  With the overlap of the spheres alone (ovrmat asas) the band
// sums hold the eight electrons in the spheres exactly.
TEST(ZivazoScfReference, SpinPolarisedIron) {
    const auto lapw = kLapw();
    const auto own = kOwn();
    Folder run("fe");
    copy_example(run, "fe", {});
    std::string out;
    {
        EngineRun scf(run, "fe", "fe.ctr");
        EXPECT_EQ(scf.wait(), 0);
        out = scf.out();
    }
    ASSERT_TRUE(converged(out)) << out;
    // First iteration: the -0.1 Ry splitting on the free-atom density.
    const auto band_moments = numbers_after(out, " MM=TUP-TDN==");
    ASSERT_FALSE(band_moments.empty()) << out;
    EXPECT_GT(band_moments.front(), 1.0);
    EXPECT_LT(band_moments.front(), 3.5);
    const auto fields = numbers_after(out, "  Bxc(S)=");
    ASSERT_GE(fields.size(), 2u);
    EXPECT_NEAR(fields[0], -0.1, 1e-12);  // the kick, on a density without moment
    EXPECT_LT(std::abs(fields.back()), 0.02);
    // Converged: the moment of the cell and of the band count.
    const double reference_moment = value_of(lapw, "fe.spin_moment_cell");
    EXPECT_NEAR(last_number_after(out, " Total magnetization found in elementary cell is"), reference_moment, 0.05);
    EXPECT_NEAR(band_moments.back(), reference_moment, 0.05);
    EXPECT_NEAR(last_number_after(out, " Valence charge  found  via fourier  transform  is"), 8.0, 1e-5);
    const double ef = last_number_after(out, " EF,TOS,DOS==");
    EXPECT_NEAR(last_number_after(out, " EF,TOS,DOS==", 1), 8.0, 1e-6);
    const auto up = gamma_print(out, " Energy bands at the Gamma-point for spin-up states are\n");
    const auto dn = gamma_print(out, " Energy bands at the Gamma-point for spin-dn states are\n");
    ASSERT_EQ(up.size(), 6u);
    ASSERT_EQ(dn.size(), 6u);
    EXPECT_GT(dn[1] - up[1], 0.10);  // Gamma-25', reference 0.127 Ry
    EXPECT_LT(dn[1] - up[1], 0.15);
    EXPECT_NEAR(last_number_after(out, " *       TOTAL ENERGY    ="), value_of(own, "fe.total_energy"), 1e-5);

    // The fat-band task on the converged density: no splitting is added to a
    // self-consistent density ("ispl none"), so the levels are the loop's.
    fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
    run.write("fe.fat", fat_task({"0 0 0", "0 0 1", "0.5 0.5 0", "0.5 0.5 0.5"}));
    run.write("bands.ctr", "fe\nini+str+scs\nfat\n");
    {
        EngineRun bands(run, "fe", "bands.ctr");
        EXPECT_EQ(bands.wait(), 0);
        EXPECT_NE(bands.out().find("No SCF loop"), std::string::npos) << bands.out();
    }
    const auto e = fat_band_energies(read_file(run.path("fe.fat")), 2);
    ASSERT_EQ(e.size(), 4u);
    for (std::size_t i = 0; i < up.size(); ++i) {
        EXPECT_NEAR(e[0][0][i], up[i], 1e-5) << i;
        EXPECT_NEAR(e[0][1][i], dn[i], 1e-5) << i;
    }
    const char* points[] = {"G", "H", "N", "P"};
    for (std::size_t k = 0; k < 4; ++k)
        for (int s = 0; s < 2; ++s) {
            const std::string channel = s == 0 ? "up" : "down";
            expect_levels(e[k][static_cast<std::size_t>(s)], ef,
                          reference_levels(lapw, "fe.band." + channel + "." + points[k]),
                          "Fe " + channel + " " + points[k]);
        }
}

// ---- ends of a run ---------------------------------------------------------

// An abort during the loop stops the run at its next poll; the density file
// is replaced whole at each write-back, so what is left is the last density
// written, complete: it holds the 29 electrons of the copper sphere.
TEST(ZivazoScfReference, AbortDuringTheLoopLeavesTheLastGoodDensity) {
    Folder run("abort");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
    EngineRun scf(run, "cu", "cu.ctr");
    ASSERT_TRUE(scf.wait_for_output("ITERATION   3")) << scf.out();
    run.write("cu.abr", "stop\n");
    EXPECT_EQ(scf.wait(), 0);
    const std::string out = scf.out();
    EXPECT_FALSE(converged(out)) << out;
    const std::string path = run.path("cu.scf");
    const auto rho = density::parse_data_file(read_file(path), path, density::DataFileKind::density);
    ASSERT_EQ(rho.natom, 1);
    const auto& r = rho.r[0];
    const auto& f = rho.rho_mt[0];
    ASSERT_EQ(f.size(), r.size());
    ASSERT_EQ(r.size() % 2, 1u);
    EXPECT_NEAR(sphere_charge(r, f), 29.0, 1e-6);
    // Nothing half-written is left beside it, and the scratch is gone.
    for (const auto& entry : fs::directory_iterator(run.dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("cu.scf."), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(run.path("cu.bro")));
}

// Forces and atomic spheres do not go together: the input check refuses a
// force run with atomic spheres before any step (so the zero force on an
// atom at an inversion centre can only be asked of the plane-wave method),
// and no force is ever printed.
TEST(ZivazoScfReference, ForceRunWithAtomicSpheresIsRefused) {
    Folder run("force");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"frcpul = none", "frcpul = full"}});
    EngineRun scf(run, "cu", "cu.ctr");
    EXPECT_EQ(scf.wait(), 1);
    const std::string out = scf.out();
    EXPECT_NE(out.find("Terminated in <TESTINP>:\nForce calculations are not avaiable for\n"
                       "the ASA calculations (key IASA=1)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("ITERATION"), std::string::npos) << out;
    EXPECT_EQ(out.find("FORCE"), std::string::npos) << out;
}

}  // namespace
