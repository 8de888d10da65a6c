// The older engine's INIFILE and STRFILE, each input read in both: as the
// settings file (with the staged atomic data) and as the structure file of
// a cell of up to four atoms.
#include "fuzz_support.h"
#include "older_dialect/older_inifile.h"
#include "older_dialect/older_strfile.h"
#include "runcontrol/run_state.h"

namespace {

zivazo::RunState fresh_run() {
    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    run.files.LMT_PREFIX = std::string(SORVANE_ATOMIC_DIR) + "/lmt.";
    run.files.STR_PREFIX = std::string(SORVANE_ATOMIC_DIR) + "/str.";
    run.project = (fuzzing::work_dir() / "case").string();
    run.INPINFO = "ini str";
    run.INPINFO.resize(zivazo::NAME_LENGTH, ' ');
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_input("case.ini", data, size);
    fuzzing::run_reader([] {
        zivazo::RunState run = fresh_run();
        zivazo::IniSettings ini;
        devuzu6::READINI(run, ini);
    });
    fuzzing::write_input("case.str", data, size);
    fuzzing::run_reader([&] {
        const zivazo::RunState run = fresh_run();
        zivazo::IniSettings ini;
        ini.natom = size > 0 ? 1 + data[0] % 4 : 1;
        ini.par = 6.8;
        zivazo::StructureRecord str;
        devuzu6::READSTR(run, ini, str);
    });
    return 0;
}
