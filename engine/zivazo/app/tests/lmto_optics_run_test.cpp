// The optics task on the LMTO bands of the copper example after its
// self-consistent run (examples/cu/cu.opt, cu-optics.ctr), against an
// all-electron LAPW program's optics of the same crystal
// (reference/lapw_cu_optics: run_reference.py made the values) and against
// the band energies themselves: the plasma frequency of the Drude sum of the
// momentum matrix elements is the one the tetrahedron velocities dE/dk of the
// band energies give (the Hellmann-Feynman relation over the Fermi surface).

#include "engine_runs.h"
#include "optfile_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace zivazo_testing {
namespace {

constexpr double kRy = 13.605693122994;  // eV

double eps2_at(const Optfile& f, double ev) {
    for (std::size_t i = 1; i < f.rows.size(); ++i) {
        const double e0 = f.rows[i - 1][0] * kRy, e1 = f.rows[i][0] * kRy;
        if (ev >= e0 && ev <= e1) return f.rows[i - 1][1] + (f.rows[i][1] - f.rows[i - 1][1]) * (ev - e0) / (e1 - e0);
    }
    return std::nan("");
}

TEST(LmtoOptics, CopperAfterItsSelfConsistentRun) {
    Folder run("cu_optics");
    copy_example(run, "cu", {});
    EngineRun scf(run, "cu", "cu.ctr");
    ASSERT_EQ(scf.wait(), 0) << scf.out();
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "cu";
    run.write("cu.opt", read_file(example / "cu.opt"));
    run.write("cu-optics.ctr", read_file(example / "cu-optics.ctr"));
    EngineRun optics(run, "cu", "cu-optics.ctr");
    ASSERT_EQ(optics.wait(), 0) << optics.out();
    ASSERT_NE(optics.out().find(" No SCF loop"), std::string::npos) << optics.out();
    // The optical parameter file and the kept coefficients are scratch.
    for (const auto& name : run.entries()) {
        EXPECT_EQ(name.find(".opp"), std::string::npos) << name;
        EXPECT_EQ(name.find(".psk"), std::string::npos) << name;
    }

    const Optfile f = read_optfile_text(read_file(run.path("cu.opt")));
    ASSERT_EQ(f.n, 200);
    ASSERT_EQ(f.rows.size(), 201u);
    const auto ref = named_values(SORVANE_CU_OPTICS_REFERENCE);

    // A cubic crystal: isotropic tensors.
    for (const auto* t : {&f.plasma_velocities, &f.plasma_drude}) {
        EXPECT_NEAR((*t)[4], (*t)[0], 1e-4);
        EXPECT_NEAR((*t)[8], (*t)[0], 1e-4);
        EXPECT_EQ((*t)[1], 0.0);
    }
    for (const auto& r : f.rows) {
        EXPECT_NEAR(r[5], r[1], 1e-3 * (1.0 + r[1])) << r[0];
        EXPECT_NEAR(r[9], r[1], 1e-3 * (1.0 + r[1])) << r[0];
        EXPECT_EQ(r[2], 0.0) << r[0];
    }
    // Drude plasma frequency within 5 % of the reference's converged one
    // (40x40x40, smearing width 0.002 Ha), and within 3 % of the one of the
    // band velocities.
    const double drude = f.plasma_drude[0] * kRy, velocities = f.plasma_velocities[0] * kRy;
    EXPECT_NEAR(drude, ref.at("cu_optics.k40.plasma_ev.swidth0.002"), 0.05 * ref.at("cu_optics.k40.plasma_ev.swidth0.002"));
    EXPECT_NEAR(drude, velocities, 0.03 * velocities);
    // The interband onset (d bands to the Fermi level): the first energy
    // where eps2 reaches 2, within 0.25 eV of the reference's (whose
    // broadening of 0.07 eV moves its onset down).
    double onset = 0;
    for (const auto& r : f.rows)
        if (r[0] * kRy > 0.5 && r[1] >= 2.0) {
            onset = r[0] * kRy;
            break;
        }
    EXPECT_NEAR(onset, ref.at("cu_optics.k24.onset_ev"), 0.25);
    EXPECT_EQ(eps2_at(f, 1.0), 0.0);  // no interband absorption below the onset
    // The spectrum above it, where the reference's broadening matters little.
    for (const char* e : {"2.5", "3", "5", "6"}) {
        const double want = ref.at(std::string("cu_optics.k24.eps2_xx.") + e + "eV");
        EXPECT_NEAR(eps2_at(f, std::stod(e)), want, 0.15 * want) << e << " eV";
    }
}

// The transport task on the LMTO bands of copper with atomic spheres (the
// starting density's bands: the check holds for any potential), every band
// broadened by a constant gamma: at the Fermi level the kernel of the
// momentum matrix elements is the Drude weight over 2 pi gamma, and the
// Drude weight is the Fermi-surface sum of the tetrahedron velocities dE/dk
// of the band energies that TRAFILE's AVEL section holds (Hellmann-Feynman).
TEST(LmtoTransport, CopperAtomicSpheresKernelIsTheDrudeWeight) {
    Folder run("cu_transport");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
    const double gamma = 0.01;
    run.write("cu.tra",
              "<FILE=TRAFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = tra\n nomgtra = 0\n wmintra = 0.0\n wmaxtra = 0.0\n"
              " damtra = 0.01\n winbot = 0.1\n wintop = 0.1\n k-grid = gbas\n ndiv(:) = 12 12 12\n");
    run.write("cu.ctr", "cu\nini+str+scs\ntra\n");
    EngineRun zivazo(run, "cu", "cu.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    ASSERT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    std::istringstream in(read_file(run.path("cu.tra")));
    std::string line;
    std::array<double, 11> kernel{}, avel{};
    auto section = [&](const char* name, std::array<double, 11>& r) {
        while (std::getline(in, line) && line.find(name) == std::string::npos) {
        }
        std::getline(in, line);  // the mesh record
        for (double& v : r) in >> v;
    };
    section("<SECTION=DATA>", kernel);
    section("<SECTION=AVEL>", avel);
    ASSERT_GT(avel[2], 0.5) << read_file(run.path("cu.tra"));
    // Cubic: isotropic; 1.8 % measured on this mesh (3 % with gamma 0.004
    // on 12^3, 2.6 % on 16^3).
    for (std::size_t a = 0; a < 3; ++a) {
        EXPECT_NEAR(kernel[2 + 4 * a], kernel[2], 1e-4 * kernel[2]);
        EXPECT_NEAR(kernel[2 + 4 * a] * 2.0 * std::numbers::pi * gamma / avel[2 + 4 * a], 1.0, 0.04) << a;
    }
    EXPECT_EQ(kernel[3], 0.0);
}

}  // namespace
}  // namespace zivazo_testing
