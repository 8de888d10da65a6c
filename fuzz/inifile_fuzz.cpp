// INIFILE as the engine reads it, with the staged atomic data.
#include "fuzz_support.h"
#include "runcontrol/run_state.h"
#include "settings/readini.h"

// Stores the input as case.ini and runs READINI on a new RunState, whose project path ends in the
// same "case". The defaults go in before LMT_PREFIX, so that they cannot replace the staged path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_input("case.ini", data, size);
    fuzzing::run_reader([] {
        zivazo::RunState run;
        zivazo::SET_DEFAULTS(run.files);
        run.files.LMT_PREFIX = std::string(SORVANE_ATOMIC_DIR) + "/lmt.";
        run.project = (fuzzing::work_dir() / "case").string();
        run.INPINFO = "ini str";
        run.INPINFO.resize(zivazo::NAME_LENGTH, ' ');
        zivazo::IniSettings ini;
        zivazo::READINI(run, ini);
    });
    return 0;
}
