// Every bundled example runs by the recipe of examples/README.md: a copy of
// its folder, the engine started in it with the folder as working and
// scratch folder and the example's own control file.  The self-consistent
// examples stop after their first iteration here (niter1 = 1): that shows
// the whole set-up and one pass of every step run without a question or a
// missing file; their converged results are checked by the physics tests
// and the benchmarks.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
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
                                           Example{"models-bethe", "ratf", 0, "Real axis DMFT loop converged. Passes: 30"},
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

// The copper phonon example's recipe to PHNFILE at X, on a coarse mesh so
// that it runs in seconds: the ground state, its density copied to the start
// file, fstart, then dynmat.  The files are the example's own, so an
// INIFILE the phonon mode refuses (its raised basis cut-off) or a control
// file that names the wrong point fails here.  At X the transverse pair is
// degenerate and lies below the longitudinal mode.
TEST(ExampleRecipe, CopperPhononsGivePhnfileAtX) {
    const fs::path from = fs::path(SORVANE_EXAMPLES_DIR) / "cu-phonons";
    Folder run("cu_phonons");
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        std::string text = read_file(entry.path());
        if (entry.path().extension() == ".ini") {
            const auto at = text.find("ndiv(:) = 16 16 16");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, 18, "ndiv(:) = 6 6 6");
        }
        run.write(entry.path().filename().string(), text);
    }
    for (const char* control : {"cu.ctr", "fstart-x.ctr", "dynmat-x.ctr"}) {
        if (std::string(control) == "fstart-x.ctr") fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        EngineRun child(run, "cu", control);
        ASSERT_EQ(child.wait(), 0) << control << "\n" << child.out();
    }
    ASSERT_TRUE(fs::exists(run.path("phn3")));
    const std::string phn = read_file(run.path("phn3"));
    const auto at = phn.find("(THz)");
    ASSERT_NE(at, std::string::npos) << phn;
    std::istringstream line(phn.substr(phn.find('\n', at) + 1));
    double t1 = 0, t2 = 0, l = 0;
    char comma = 0;
    line >> t1 >> comma >> t2 >> comma >> l;
    EXPECT_NEAR(t1, t2, 1e-4) << phn;
    EXPECT_GT(t1, 3.0) << phn;
    EXPECT_GT(l, t1 + 1.0) << phn;
}
