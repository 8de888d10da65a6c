// The models run mode end to end on the example's MDLFILE: the converged
// loop and its report, the not-converged exit status, the methods whose
// solvers this build lacks and the refused combinations, each with its
// message and exit status.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zivazo_testing;

std::string example_mdl() { return read_file(fs::path(SORVANE_EXAMPLES_DIR) / "models-bethe" / "bethe.mdl"); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ModelsRun, LoopEndsAndReports) {
    struct Case {
        std::string name, runmode, mdl;
        int status;
        std::string says;
    };
    const std::string mdl = example_mdl();
    const std::string ratf = replaced(replaced(mdl, "method = hub1", "method = ratf"), "<section=hub1>",
                                      "<section=ratf>\nratfile = cluster\n<section=hub1x>");
    const Case cases[] = {
        {"converged", "+", mdl, 0, " Imaginary axis DMFT loop converged. Passes: "},
        {"outfile", "out", mdl, 0, ""},
        {"unconverged", "+", replaced(mdl, "ndit   = 100", "ndit = 2"), 3,
         " Imaginary axis DMFT loop did not converge. Passes: 2"},
        {"no method", "+", replaced(mdl, "method = hub1", "method = none"), 0, "<MDL> stopped"},
        {"unknown method", "+", replaced(mdl, "method = hub1", "method = dmft"), 1, "Wrong <<method>> keyword in MDLFILE"},
        {"ratf", "+", replaced(ratf, "temp = 0.05", "temp = 0.05\ngrid = real"), 1,
         "The cluster solver of RATFILE (method ratf) is not available in this build."},
        {"ratf on the imaginary axis", "+", ratf, 1, "the cluster solver of method ratf works on the real axis"},
        {"sbmf", "+", replaced(replaced(mdl, "method = hub1", "method = sbmf"), "<section=hub1>", "<section=sbmf>"), 0,
         " Imaginary axis DMFT loop converged. Passes: "},
        {"irat", "+", replaced(replaced(mdl, "method = hub1", "method = irat"), "<section=hub1>", "<section=irat>"), 0,
         " Results for Charges\n Zpsi= "},
        {"qmcf", "+", replaced(replaced(mdl, "method = hub1", "method = qmcf"), "<section=hub1>",
                               "<section=qmcf>\nqmcfile = cluster\n<section=hub1x>"), 1,
         "The QMC solver of QMCFILE (method qmcf) is not available in this build."},
        {"grid output", "grf", mdl, 1, "The frequency-grid output GRFFILE of the models mode is not available in this build."},
    };
    for (const Case& c : cases) {
        Folder run("models");
        run.write("bethe.ctr", "bethe\nmdl\n" + c.runmode + "\n");
        run.write("bethe.mdl", c.mdl);
        run.write("cluster.rat", "<FILE=RATFILE,INPUT=MODERN>\n");
        run.write("cluster.qmc", "<FILE=QMCFILE,INPUT=MODERN>\n");
        EngineRun child(run, "bethe", "bethe.ctr");
        EXPECT_EQ(child.wait(), c.status) << c.name << "\n" << child.out();
        const std::string log = c.runmode == "out" ? read_file(run.path("bethe.out")) : child.out();
        EXPECT_NE(log.find(c.says), std::string::npos) << c.name << "\n" << log;
        if (c.runmode == "out") {
            EXPECT_NE(log.find(" Imaginary axis DMFT loop converged."), std::string::npos) << log;
        }
        EXPECT_NE(child.out().find(", ZIVAZO stopped."), std::string::npos) << c.name;
    }
}

}  // namespace
