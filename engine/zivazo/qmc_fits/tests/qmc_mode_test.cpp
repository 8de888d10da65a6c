// The control lines of the qmc mode: INPINFO names only qmc, RUNMODE only
// out, qms and grf, joined by "+"; both are stored folded and squeezed.

#include "qmc_fits/qmc_mode.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qmc_fits {
namespace {

TEST(QmcMode, ControlLines) {
    struct Case {
        std::string inpinfo, runmode;
        bool accepted, qmc;
        std::string shown;  // a line of the report of a refusal
    };
    const Case cases[] = {
        {"QMC", "qms", true, true, ""},
        {"q m c", "grf + OUT", true, true, ""},
        {"+", "out", true, false, ""},
        {"qmc+hub", "qms", false, false, "   +hub"},
        {"qmc", "", false, false, "Error: Blank RUNMODE String!"},
        {"qmc", "scf", false, false, "RUNMODE string contains errors."},
    };
    for (const Case& c : cases) {
        zivazo::RunState run;
        run.INPINFO = c.inpinfo;
        run.RUNMODE = c.runmode;
        std::ostringstream log;
        engine::set_output(&log);
        try {
            const bool qmc = QMC_CTRLINF(run);
            EXPECT_TRUE(c.accepted) << c.inpinfo << " / " << c.runmode;
            EXPECT_EQ(qmc, c.qmc) << c.inpinfo;
            EXPECT_EQ(run.INPINFO.substr(0, 3), c.qmc ? "qmc" : "+  ");
            EXPECT_EQ(run.INPINFO.size(), 130u);
        } catch (const engine::RunStop&) {
            EXPECT_FALSE(c.accepted) << c.inpinfo << " / " << c.runmode;
            EXPECT_NE(log.str().find("\n" + c.shown + "\n"), std::string::npos) << log.str();
        }
        engine::set_output(nullptr);
    }
}

}  // namespace
}  // namespace qmc_fits
