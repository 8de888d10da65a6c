// The control lines of the qmc mode: INPINFO names only qmc, RUNMODE only
// out, qms and grf, joined by "+"; both are stored folded and squeezed.

#include "qmc_fits/qmc_mode.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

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

// A whole run of the mode in a folder: the stale QMSFILE and scratch files
// go, the solver runs and the run ends with "<QMC> stopped".
TEST(QmcMode, RunDeletesStaleFilesAndSolves) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qmc_mode_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "case.qmc") << "<FILE=QMCFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = qmcqx1\n"
                                       "<section=mesh>\nnmsb = 7\nnmsl = 7\ntemp = 0.5\nchem = 0.5\n"
                                       "<section=shel>\nf0 = 1.0\nsigint = none\n"
                                       "<section=sets>\nntau = 8\nnwup = 10\nnswp = 50\n";
    std::ofstream(dir / "case.qms") << "stale\n";
    std::ofstream(dir / "case.scr07") << "stale\n";
    zivazo::RunState run;
    run.project = (dir / "case").string();
    run.INPINFO = "qmc";
    run.RUNMODE = "qms";
    run.files.SCRATCH_DIR = dir.string() + "/";
    std::ostringstream log;
    engine::set_output(&log);
    try {
        QMC_DRIVER(run);
        ADD_FAILURE() << "the mode returned";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.kind(), engine::StopKind::normal);
    }
    engine::set_output(nullptr);
    EXPECT_FALSE(fs::exists(dir / "case.qms"));
    EXPECT_FALSE(fs::exists(dir / "case.scr07"));
    EXPECT_NE(log.str().find("case.scr07 DELETED !"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(" total occupation  : "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("<QMC> stopped"), std::string::npos) << log.str();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qmc_fits
