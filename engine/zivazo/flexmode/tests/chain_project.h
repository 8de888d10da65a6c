#pragma once
// The smallest tight-binding project of a flex run: the one-band chain of
// examples/tb-chain-chi (one s orbital) with a HUBFILE and an IHIFILE of a
// few lines, in a scratch folder of its own.

#include "engine/testing/read_file.h"
#include "engine/testing/scratch_folder_test.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace flexmode_testing {

namespace fs = std::filesystem;

constexpr const char* kHub = R"(<FILE=HUBFILE,INPUT=MODERN>
<SECTION=CTRL>
 scheme = lda+u
 ncrl = 1
<SECTION=CORR>
 cstate = X@1::0s
 f0 = 0.2
)";

inline std::string ihi_text(const std::string& outfile) {
    return "<FILE=IHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 4\n wminchi = -1.0\n wmaxchi = 1.0\n"
           " distchi = linear\n<SECTION=FILE>\n outfile = " +
           outfile + "\n";
}

class ChainProject : public engine::testing::ScratchFolderTest {
protected:
    explicit ChainProject(const std::string& stem) : ScratchFolderTest(stem) {}

    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // The chain's project with IHIFILE's outfile value.
    void make_project(const std::string& outfile = "stdout") {
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-chain-chi";
        // INIFILE asks for the self-consistent loop, which a flex run never
        // reaches.
        std::string ini = engine::testing::read_file(example / "chain.ini");
        ini.replace(ini.find("lift = Bands"), 12, "lift = SCF");
        write("chain.ini", ini);
        for (const char* ext : {"str", "hop", "pnt"})
            write(std::string("chain.") + ext, engine::testing::read_file(example / (std::string("chain.") + ext)));
        write("chain.hub", kHub);
        write("chain.ihi", ihi_text(outfile));
        fs::create_directories(dir / "scr");
    }

    void prepare(zivazo::RunState& run, const std::string& inpinfo, const std::string& runmode) {
        zivazo::SET_DEFAULTS(run.files);
        const std::string atomic = SORVANE_ATOMIC_DIR;
        run.files.LMT_PREFIX = atomic + "lmt.";
        run.files.STR_PREFIX = atomic + "str.";
        run.files.DEN_PREFIX = atomic + "den.";
        run.files.RAT_PREFIX = atomic + "rat.";
        run.project = (dir / "chain").string();
        run.INPINFO = inpinfo;
        run.RUNMODE = runmode;
        run.files.SCRATCH_DIR = (dir / "scr").string() + "/";
    }
    zivazo::RunState run_of(const std::string& inpinfo, const std::string& runmode) {
        zivazo::RunState run;
        prepare(run, inpinfo, runmode);
        return run;
    }
};

}  // namespace flexmode_testing
