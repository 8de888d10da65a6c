// FLOFILE as the floquet mode reads it (and writes it back).
#include "fuzz_support.h"
#include "structure/floquet_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_input("case.flo", data, size);
    fuzzing::run_reader([] {
        std::string inpinfo = "ini+str+flo";
        inpinfo.resize(130, ' ');
        const zivazo::FloquetFiles files{(fuzzing::work_dir() / "case").string(), inpinfo, "flo"};
        zivazo::FloquetSettings flo;
        zivazo::FLO_READFLO(files, flo);
    });
    return 0;
}
