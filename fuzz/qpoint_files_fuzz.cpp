// The per-q-point files the supra run reads back: the input is read as the
// PHNFILE of a one-atom and of a two-atom cell and as the EPIFILE of a
// one-atom cell with orbital moments up to 0, 1 and 2 (the block sizes
// follow the cell and the moment), its q-vector compared with (1/4, 0, 0).
#include "fuzz_support.h"
#include "supercond/qpoint_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.phn1", data, size);
    const supercond::Vec3d q{0.25, 0.0, 0.0};
    for (const int natom : {1, 2})
        fuzzing::run_reader([&] { (void)supercond::read_phonon_file(path, natom, q); });
    for (const int L : {0, 1, 2})
        fuzzing::run_reader([&] { (void)supercond::read_coupling_file(path, 1, L, true, q, q); });
    return 0;
}
