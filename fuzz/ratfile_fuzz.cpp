// RATFILE: the format line, every section (ctrl, rscf, conf, slat, mesh,
// shel, clus, the blev blocks and rden) and the bath built from them; a file
// read whole is rewritten with its section labels (the driver's own copy).
#include "clustersolver/ratfile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.rat", data, size);
    fuzzing::run_reader([&] { (void)clustersolver::RAT_READRAT(path); });
    return 0;
}
