// The band workbench's readers of the engine's result files (DOSFILE,
// FATFILE, FRSFILE, CHIFILE): a damaged file throws ReadFault naming it.
#include "fuzz_support.h"
#include "readers/chi_readers.h"
#include "readers/dos_readers.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/result_file.h"

namespace rd = nalbora::readers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.res", data, size);
    auto attempt = [&](auto read) {
        try {
            rd::ResultFile file(path);
            read(file);
        } catch (const rd::ReadFault&) {
        }
    };
    attempt([](rd::ResultFile& f) {
        rd::DosHead head = rd::read_dos_head(f);
        rd::read_orbital_tables(f, head);
    });
    attempt([](rd::ResultFile& f) { rd::read_fat_head(f, 0); });
    attempt([](rd::ResultFile& f) { rd::read_frs(f, true); });
    attempt([](rd::ResultFile& f) { rd::read_chi_head(f); });
    return 0;
}
