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

    // The case the run's file names start with.
    std::string case_name = "chain";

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
        run.project = (dir / case_name).string();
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

// The one-band square lattice of examples/flex-square (two spin channels)
// on meshes of the test's choice.
class SquareProject : public ChainProject {
protected:
    explicit SquareProject(const std::string& stem) : ChainProject(stem) { case_name = "square"; }

    // The example's files with the band mesh n x n x 1, the weights mesh
    // nw x nw x 1 and the q mesh nq x nq x 1; HUBFILE and IHIFILE as given.
    void make_square(int n, int nw, int nq, const std::string& hub, const std::string& ihi) {
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "flex-square";
        std::string ini = engine::testing::read_file(example / "square.ini");
        const std::string div = "ndiv(:) = " + std::to_string(n) + " " + std::to_string(n) + " 1";
        ini.replace(ini.find("ndiv(:) = 16 16 1"), 17, div);
        ini.replace(ini.find("ndiw(:) = 32"), 12, "ndiw(:) = " + std::to_string(nw));
        write("square.ini", ini);
        for (const char* ext : {"str", "hop"})
            write(std::string("square.") + ext, engine::testing::read_file(example / (std::string("square.") + ext)));
        write("square.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) = " + std::to_string(nq) + " " +
                                std::to_string(nq) + " 1\n nqpnt = 0\n");
        write("square.hub", hub);
        write("square.ihi", ihi);
        fs::create_directories(dir / "scr");
    }
};

}  // namespace flexmode_testing
