// GUZFILE of a Gutzwiller shell, read as the file of a shell with two
// spin-orbitals and as that of one with four (GW_NUM_ORB must match the
// shell, so the two reach different ends of the read).
#include "fuzz_support.h"
#include "gutzwiller/guzfile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.guz", data, size);
    const std::vector<std::string> impinfo = {"guzfile=" + path};
    for (const int ndeg : {2, 4}) {
        fuzzing::run_reader([&] {
            gutzwiller::GuzSettings s;
            gutzwiller::read_guzfile(impinfo, ndeg, "atom 1, l = 1", s);
        });
    }
    return 0;
}
