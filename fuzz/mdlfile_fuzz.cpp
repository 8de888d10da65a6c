// MDLFILE: the format line, the sections ctrl, mesh (or dmft), iter and
// shel, the solver section of the method, the band section with its
// matrices in the shell's harmonics, and the rewrite (the driver's own copy
// of the input).
#include "fuzz_support.h"
#include "models/mdl_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.mdl", data, size);
    fuzzing::run_reader([&] { (void)models::read_mdlfile(path); });
    return 0;
}
