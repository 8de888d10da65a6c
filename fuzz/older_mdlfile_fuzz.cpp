// The older engine's MDLFILE: the format line, the sections ctrl, dmft, the
// solver's section and the corr sections of one or two spins, the checks
// and the annotated rewrite (the driver's own copy of the input).
#include "fuzz_support.h"
#include "model_stream/mdlfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.mdl", data, size);
    fuzzing::run_reader([&] { (void)devuzu6::read_older_mdlfile(path); });
    return 0;
}
