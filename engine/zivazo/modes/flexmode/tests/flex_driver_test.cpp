// The flex mode's driver on the one-band chain: the set-up, then the pass
// of the INIFILE method.

#include "flexmode/flex_driver.h"

#include "chain_project.h"
#include "engine/testing/run_until_stop.h"
#include "keyinput/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

class FlexDriver : public flexmode_testing::ChainProject {
protected:
    FlexDriver() : ChainProject("flex_driver") {}
    void SetUp() override {
        ChainProject::SetUp();
        cwd = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(cwd);
        ChainProject::TearDown();
    }
    fs::path cwd;
};

// The tight-binding method runs the set-up and then the pass's steps in
// their order: a susceptibility run on the chain's s shell writes the chi
// files of its q range and ends normally after the FLEX step, which does
// nothing in this run.
TEST_F(FlexDriver, TheTightBindingMethodRunsThePass) {
    make_project();
    write("chain.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda\n ncrl = 1\n"
                       "<section=corr>\n cstate = X@1::1s\n");
    write("chain.ihi", "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n wminchi = 0.0\n"
                       " wmaxchi = 0.0\n distchi = linear\n<SECTION=FILE>\n outfile = stdout\n");
    zivazo::RunState run = run_of("ini+str+hop+hub+ihi+pnt", "getchi+1to2from4");
    const auto r = run_until_stop([&] { flexmode::FLEX_DRIVER(run); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::normal) << r.message << "\n" << r.printed;
    EXPECT_NE(r.printed.find("***** FLEX     finished"), std::string::npos) << r.printed;
    for (const char* name : {"chi01", "chi02"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
    // The set-up ran to its last step, then the pass's steps.
    const std::size_t setup_end = r.printed.find("***** MakeUPG  finished");
    ASSERT_NE(setup_end, std::string::npos) << r.printed;
    std::vector<std::string> started;
    const std::string after_setup = r.printed.substr(setup_end);
    for (std::size_t p = after_setup.find("***** "); p != std::string::npos; p = after_setup.find("***** ", p + 1)) {
        const std::string line = after_setup.substr(p, after_setup.find('\n', p) - p);
        if (line.find(" started ") != std::string::npos) started.push_back(zivazo::trimmed(line.substr(6, 8)));
    }
    EXPECT_EQ(started, (std::vector<std::string>{"SetChi", "SetLoc", "Vecgen", "HubPOT", "FTBands", "DMFT", "FtbChi", "FLEX"}))
        << r.printed;
}

}  // namespace
