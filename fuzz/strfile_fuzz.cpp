// STRFILE as the engine reads it for a cell of up to four atoms.
#include "fuzz_support.h"
#include "structure/read_str.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_input("case.str", data, size);
    fuzzing::run_reader([&] {
        zivazo::StructureFiles files;
        files.project = (fuzzing::work_dir() / "case").string();
        files.INPINFO = "ini str";
        files.str_prefix = std::string(SORVANE_ATOMIC_DIR) + "/str.";
        zivazo::StructureSettings settings;
        settings.natom = size > 0 ? 1 + data[0] % 4 : 1;
        settings.par = 6.8;
        zivazo::StructureRecord str;
        zivazo::READSTR(files, settings, str);
    });
    return 0;
}
