// A run that stops in its set-up writes back none of the files it read or
// would remap: every settings file (INIFILE, STRFILE, LRTFILE, PNTFILE,
// SUPFILE) and the stored density (SCFFILE) stays byte for byte as it was,
// and the listing names each file it did not write.  A run whose set-up
// passed writes them back as before.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

struct SetupStop {
    std::string name;
    std::string example;   // the folder copied
    std::string project;
    std::string control;   // the control file's text
    std::function<void(const Folder&)> fault;
    std::string said;                 // what the stop says
    std::vector<std::string> unwritten;  // the files the listing names as not written back
};

const std::string kNotWritten = ": not written back, the run stopped before its set-up was complete.";

TEST(SetupRewrites, ARunStoppingInItsSetUpLeavesEveryFileAsItWas) {
    const std::vector<SetupStop> cases = {
        {"INIFILE: the STRFILE cannot be read", "cu", "cu", "cu\nini+str+scs\ncon+scf\n",
         [](const Folder& run) { run.write("cu.str", "garbage\n"); }, "<STRFILE> format not recognized!", {"cu.ini"}},
        // The SCFFILE of an earlier run is gone before the set-up (the run
        // writes it again); the one the set-up maps from SCSFILE waits.
        {"SCFFILE: the PNTFILE cannot be read after the density was mapped", "cu", "cu",
         "cu\nini+str+scs+pnt\ncon+scf\n", [](const Folder& run) { run.write("cu.pnt", "garbage\n"); },
         "<PNTFILE> format not recognized!", {"cu.ini", "cu.str", "cu.scf"}},
        {"LRTFILE: a magnon run without its stored density", "fe-magnons", "fe",
         "fe\nini+str+scs+lrt+pnt\nmagnons: fstart+2+0+all+nv\n", [](const Folder&) {}, "SCSFILE fe.scs",
         {"fe.ini", "fe.str", "fe.lrt"}},
        {"PNTFILE and SUPFILE: a phonon file of the supra run is missing", "supra-spring", "al",
         "al\nini+str+lrt+sup+pnt\nsupra: fat+omg+pds+fre+lwd+lam+eli+tra+spe+res\n",
         [](const Folder& run) { fs::remove(run.path("phn3")); }, "phn3", {"al.ini", "al.str", "al.lrt", "al.pnt", "al.sup"}},
    };
    for (const SetupStop& c : cases) {
        Folder run("setup_stop");
        for (const auto& e : fs::directory_iterator(fs::path(SORVANE_EXAMPLES_DIR) / c.example))
            if (e.is_regular_file()) fs::copy_file(e.path(), run.dir / e.path().filename());
        run.write("stop.ctr", c.control);
        c.fault(run);
        std::map<std::string, std::string> before;
        for (const auto& name : run.entries()) before[name] = read_file(run.path(name));

        EngineRun child(run, c.project, "stop.ctr");
        EXPECT_EQ(child.wait(), 1) << c.name << "\n" << child.out();
        const std::string out = child.out();
        EXPECT_NE(out.find(c.said), std::string::npos) << c.name << "\n" << out;
        for (const auto& [name, text] : before) {
            if (name == "stop.ctr") continue;
            EXPECT_EQ(read_file(run.path(name)), text) << c.name << ": " << name;
        }
        for (const std::string& name : c.unwritten) {
            EXPECT_NE(out.find(" " + name + kNotWritten), std::string::npos) << c.name << ": " << name << "\n" << out;
            if (!before.contains(name)) {
                EXPECT_FALSE(fs::exists(run.path(name))) << c.name << ": " << name;
            }
        }
    }
}

// The same supra run with its phonon files whole: the set-up passes and the
// PNTFILE and SUPFILE get their labels back.
TEST(SetupRewrites, ARunWhoseSetUpPassedWritesTheSettingsBack) {
    Folder run("setup_passed");
    for (const auto& e : fs::directory_iterator(fs::path(SORVANE_EXAMPLES_DIR) / "supra-spring"))
        if (e.is_regular_file()) fs::copy_file(e.path(), run.dir / e.path().filename());
    const std::string pnt = read_file(run.path("al.pnt")), sup = read_file(run.path("al.sup"));
    EngineRun child(run, "al", "al.ctr");
    EXPECT_EQ(child.wait(), 0) << child.out();
    EXPECT_EQ(child.out().find(kNotWritten), std::string::npos);
    EXPECT_NE(read_file(run.path("al.pnt")), pnt);
    EXPECT_NE(read_file(run.path("al.sup")), sup);
}

}  // namespace
