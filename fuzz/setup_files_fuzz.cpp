// The band workbench's readers of a set-up's engine input files (INIFILE,
// STRFILE, HUBFILE, HOPFILE, PNTFILE): a file it cannot take is a failed
// result with messages, never a crash.
#include "fuzz_support.h"
#include "setup/engine_files.h"
#include "setup/setup_model.h"

namespace st = nalbora::setup;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.inp", data, size);
    const std::filesystem::path atomic = SORVANE_ATOMIC_DIR;
    const int which = size > 0 ? data[0] % 5 : 0;
    st::SetupModel setup;
    switch (which) {
        case 0: st::ReadIniFile(setup, path, atomic); break;
        case 1: st::ReadStrFile(setup, path); break;
        case 2: st::ReadHubFile(setup, path); break;
        case 3: st::ReadHopFile(setup, path); break;
        default: st::ReadPntFile(setup, path); break;
    }
    return 0;
}
