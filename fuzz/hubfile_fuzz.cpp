// HUBFILE for two cells: one atom with a d shell and two spins, and the
// tests' two-atom cell (a d shell on atom 1, a p shell on atom 2, one spin).
#include "fuzz_support.h"
#include "hubfile/read_hub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.hub", data, size);
    fuzzing::run_reader([&] {
        zivazo::hub::HubRunInputs in;
        in.natom = 1;
        in.nspin = 2;
        in.sort_of_atom = {0};  // 0-based sorts
        in.lmaxb = {2};
        in.axmag.resize(1);
        in.sort_name = {"Fe"};
        in.temp = 0.001;
        in.fill = 8.0;
        in.hubfile_status = 1;
        in.hubfile = path;
        zivazo::hub::HubState st;
        zivazo::hub::HUB_READHUB(in, st);
    });
    fuzzing::run_reader([&] {
        zivazo::hub::HubRunInputs in;
        in.natom = 2;
        in.nspin = 1;
        in.norbs = 1;
        in.sort_of_atom = {0, 1};
        in.lmaxb = {2, 1};
        in.axmag = {{0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}};
        in.sort_name = {"Fe", "O"};
        in.temp = 0.001;
        in.chem = 0.5;
        in.hubfile_status = 1;
        in.hubfile = path;
        zivazo::hub::HubState st;
        zivazo::hub::HUB_READHUB(in, st);
    });
    return 0;
}
