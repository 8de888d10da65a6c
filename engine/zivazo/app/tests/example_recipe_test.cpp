// Every bundled example runs by the recipe of examples/README.md: a copy of
// its folder, the engine started in it with the folder as working and
// scratch folder and the example's own control file.  The self-consistent
// examples stop after their first iteration here (niter1 = 1): that shows
// the whole set-up and one pass of every step run without a question or a
// missing file; their converged results are checked by the physics tests
// and the benchmarks.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using namespace zivazo_testing;

struct Example {
    std::string folder;   // under examples/, "" for the bundled minimal example
    std::string project;  // its control file is <project>.ctr
    int status;           // exit status of the recipe's run
    std::string ends_with;
};

void PrintTo(const Example& e, std::ostream* os) { *os << (e.folder.empty() ? "examples" : e.folder) << "/" << e.project << ".ctr"; }

const std::string kOneIteration = "Number of iterations exceeded in the SCF1 loop";

// A copy of the example's folder (files only); a self-consistent example
// gets one iteration.
void copy_folder(const Folder& run, const Example& e) {
    const fs::path from = fs::path(SORVANE_EXAMPLES_DIR) / e.folder;
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        std::string text = read_file(entry.path());
        if (entry.path().extension() == ".ini" && e.ends_with == kOneIteration) {
            const auto at = text.find("niter1 = ");
            if (at != std::string::npos) {
                text.replace(at, text.find('\n', at) - at, "niter1 = 1");
            } else {
                const auto main = text.find("<section=main>");
                ASSERT_NE(main, std::string::npos) << entry.path();
                text.insert(main, "<section=iter>\nniter1 = 1\n");
            }
        }
        run.write(entry.path().filename().string(), text);
    }
}

class ExampleRecipe : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleRecipe, RunsAsTheReadmeSays) {
    const Example& e = GetParam();
    Folder run("example");
    copy_folder(run, e);
    ASSERT_TRUE(fs::exists(run.path(e.project + ".ctr")));
    EngineRun child(run, e.project, e.project + ".ctr");
    EXPECT_EQ(child.wait(), e.status) << child.out();
    const std::string out = child.out();
    EXPECT_EQ(out.find("holds no answer"), std::string::npos) << out;
    // The susceptibility printout's values fit their fields (copper's
    // response step at q = 0 once printed a weight of 1e14 there).
    for (const char* label : {"Im[chi(q,w)]    = *", "Im[chi(q,w)]/w  = *", "Im[vel(q,w)]/w  = *"})
        EXPECT_EQ(out.find(label), std::string::npos) << out;
    EXPECT_NE(out.find(e.ends_with), std::string::npos) << out;
    EXPECT_NE(out.find(", ZIVAZO stopped."), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRecipe,
                         ::testing::Values(Example{"", "example", 1, "# of atoms NATOM cannot be found in\nINIFILE."},
                                           Example{"cu", "cu", 3, kOneIteration},
                                           Example{"al", "al", 3, kOneIteration},
                                           Example{"mgo", "mgo", 3, kOneIteration},
                                           Example{"fe", "fe", 3, kOneIteration},
                                           Example{"si", "si", 3, kOneIteration},
                                           Example{"co", "co", 3, kOneIteration},
                                           Example{"nio", "nio", 3, kOneIteration},
                                           Example{"nio-fp", "nio", 3, kOneIteration},
                                           Example{"tb-graphene", "graphene", 0, "No SCF Loop"},
                                           Example{"floquet-graphene", "graphene", 0, "No SCF loop"},
                                           Example{"floquet-chain", "chain", 0, "No SCF loop"},
                                           Example{"floquet-cu", "cu", 0, "No SCF loop"},
                                           Example{"tb-hubbard1", "hubbard", 3, kOneIteration},
                                           Example{"tb-chain-chi", "chain", 0, "No SCF loop"},
                                           Example{"cu-hiq", "cu", 3, kOneIteration},
                                           Example{"cu-lrtscf", "cu", 3, kOneIteration},
                                           Example{"cu-lrtscf", "cu-plain", 3, kOneIteration},
                                           Example{"cu-phonons", "cu", 3, kOneIteration},
                                           Example{"al-phonons", "al", 3, kOneIteration},
                                           Example{"qmc-semicircle", "semicircle", 0, "<QMC> stopped"},
                                           Example{"models-bethe", "bethe", 0, "Imaginary axis DMFT loop converged."},
                                           Example{"models-bethe", "sbmf", 0, "Mass =  0.64960"},
                                           Example{"models-bethe", "irat", 0, " Results for Charges"},
                                           Example{"models-bethe", "ratf", 0, "Real axis DMFT loop converged. Passes: 17"},
                                           Example{"atoms-dimer", "dimer", 0, ", ZIVAZO stopped."},
                                           Example{"atoms-ni-d8", "ni", 0, "Energy =   26.74490     ; Deg =  21 ; Lev =   1"},
                                           Example{"atoms-ratscf-fe", "fe", 0, ", ZIVAZO stopped."},
                                           Example{"tb-gutzwiller", "gutz", 3, kOneIteration},
                                           Example{"supra-spring", "al", 0, "\n Finished\n"}),
                         [](const auto& info) {
                             const std::string& f = info.param.folder;
                             std::string name = f.empty() ? "minimal" : f;
                             // A folder's further projects carry their own name.
                             if (!f.empty() && f.find(info.param.project) == std::string::npos)
                                 name += "_" + info.param.project;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace

// A copy of the copper phonon example on the mesh `ndiv` (a coarse one, so
// that it runs in seconds), its INIFILE changed by `edit` when given, with
// the ground state made and its density copied to the start file.  The files
// are the example's own, so an INIFILE the phonon mode refuses (its raised
// basis cut-off) fails here.
bool copper_phonon_ground_state(const Folder& run, const std::string& ndiv, const std::function<void(std::string&)>& edit) {
    const fs::path from = fs::path(SORVANE_EXAMPLES_DIR) / "cu-phonons";
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        std::string text = read_file(entry.path());
        if (entry.path().extension() == ".ini") {
            const auto at = text.find("ndiv(:) = 16 16 16");
            EXPECT_NE(at, std::string::npos);
            if (at == std::string::npos) return false;
            text.replace(at, 18, "ndiv(:) = " + ndiv);
            if (edit) edit(text);
        }
        run.write(entry.path().filename().string(), text);
    }
    EngineRun child(run, "cu", "cu.ctr");
    const int status = child.wait();
    EXPECT_EQ(status, 0) << child.out();
    if (status != 0) return false;
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    return true;
}

// The control files' runs, one after the other; false at the first that
// does not end with status 0.
bool run_controls(const Folder& run, std::initializer_list<std::string> controls) {
    for (const std::string& control : controls) {
        EngineRun child(run, "cu", control);
        const int status = child.wait();
        EXPECT_EQ(status, 0) << control << "\n" << child.out();
        if (status != 0) return false;
    }
    return true;
}

// PHNFILE's three frequencies (THz) of q-point iq, in ascending order.
std::array<double, 3> phnfile_frequencies(const Folder& run, int iq) {
    const fs::path file = run.path("phn" + std::to_string(iq));
    EXPECT_TRUE(fs::exists(file)) << file;
    if (!fs::exists(file)) return {};
    const std::string phn = read_file(file);
    const auto at = phn.find("(THz)");
    EXPECT_NE(at, std::string::npos) << phn;
    if (at == std::string::npos) return {};
    std::istringstream line(phn.substr(phn.find('\n', at) + 1));
    std::array<double, 3> f{};
    char comma = 0;
    line >> f[0] >> comma >> f[1] >> comma >> f[2];
    return f;
}

// The copper phonon example's recipe to PHNFILE at X with its own control
// files: the ground state, its density copied to the start file, fstart,
// then dynmat.  A control file that names the wrong point fails here.  At X
// the transverse pair is degenerate and lies below the longitudinal mode.
TEST(ExampleRecipe, CopperPhononsGivePhnfileAtX) {
    Folder run("cu_phonons");
    ASSERT_TRUE(copper_phonon_ground_state(run, "6 6 6", nullptr));
    ASSERT_TRUE(run_controls(run, {"fstart-x.ctr", "dynmat-x.ctr"}));
    const std::array<double, 3> f = phnfile_frequencies(run, 3);
    EXPECT_NEAR(f[0], f[1], 1e-4);
    EXPECT_GT(f[0], 3.0);
    EXPECT_GT(f[2], f[0] + 1.0);
}

// Cu 3p as a semicore panel of its own (nsem = 1, at -5.3 Ry, near its
// level) instead of in the core: the phonon band pass runs over both
// panels, and the filled 3p bands, which move with the displaced atom, give
// the core run's frequencies within 0.5 % (measured -0.2 % transverse,
// -0.4 % longitudinal, on 4^3 as on 8^3, where X, L and the points between
// agree as well).  The point is (1/2, 0, 0) 2 pi/a: there the spherical
// part of the first-order potential does not vanish (at X and L it does),
// and the filled panel's radial-function changes under it had brought the
// longitudinal mode 8.6 % low (10 % on 8^3).
TEST(ExampleRecipe, CopperThreePAsASemicorePanelGivesTheFrequenciesOfTheCoreRun) {
    const auto frequencies = [](const std::string& folder, const std::function<void(std::string&)>& edit) {
        Folder run(folder);
        if (!copper_phonon_ground_state(run, "4 4 4", edit)) return std::array<double, 3>{};
        run.write("cu.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n nqpnt = 1\n<section=qpnt>\n"
                            " iqpnt=1 ; qpnt(:)= 0.5 0 0\n");
        for (const char* task : {"fstart", "dynmat"})
            run.write(std::string(task) + ".ctr", "cu\nini+str+scs+lrt+pnt\nphonons: " + std::string(task) + "+1+all\n");
        if (!run_controls(run, {"fstart.ctr", "dynmat.ctr"})) return std::array<double, 3>{};
        return phnfile_frequencies(run, 1);
    };
    const auto core = frequencies("cu_phonons_core", nullptr);
    const auto panel = frequencies("cu_phonons_semicore", [](std::string& ini) {
        const auto at = ini.find("<subsection=lmto>");
        ASSERT_NE(at, std::string::npos);
        ini.insert(at, "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-5.3,0.0)\n");
    });
    ASSERT_GT(core[0], 3.0);
    EXPECT_NEAR(panel[0], panel[1], 1e-4);
    for (std::size_t m : {0u, 2u}) EXPECT_NEAR(panel[m] / core[m], 1.0, 0.005) << "mode " << m;
}
