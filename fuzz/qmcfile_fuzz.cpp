// QMCFILE: the format line, the sections ctrl, mesh, shel and sets and the
// shell data built from them; a file read whole is rewritten with its
// section titles (the driver's own copy of the input).
#include "fuzz_support.h"
#include "qmc_fits/qmc_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.qmc", data, size);
    fuzzing::run_reader([&] { (void)qmc_fits::QMC_READQMC(path); });
    return 0;
}
