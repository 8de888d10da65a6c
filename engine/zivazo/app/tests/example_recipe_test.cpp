// Every bundled example runs by the recipe of examples/README.md: a copy of
// its folder, the engine started in it with the folder as working and
// scratch folder and the example's own control file.  The self-consistent
// examples stop after their first iteration here (niter1 = 1): that shows
// the whole set-up and one pass of every step run without a question or a
// missing file; their converged results are checked by the physics tests
// and the benchmarks.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <ostream>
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
