// The older engine's HUBFILE dialect: the form line, ctrl, dmft, corr, the
// local-matrix sections and csys, then the rewrite of the file and the echo.
// The run is two atoms of one sort (lmaxb 3), polarised with spin-orbit
// coupling, so every block layout and frame is reachable.
#include "fuzz_support.h"
#include "hubinput/older_hubfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.hub", data, size);
    fuzzing::run_reader([&] {
        devuzu6::hub::OlderHubInputs in;
        in.natom = 2;
        in.nspin = 2;
        in.norbs = 2;
        in.sort_of_atom = {0, 0};
        in.lmaxb = {3};
        in.axmag = {{0.0, 0.0, 1.0}};
        in.sort_name = {"Fe"};
        in.temp = 0.001;
        in.hub_flag = 2;
        in.hubfile = path;
        devuzu6::hub::OlderHubState st;
        devuzu6::hub::READHUB(in, st);
        devuzu6::hub::HUB_ECHOHUB(in, st, [](std::string_view) {});
    });
    return 0;
}
