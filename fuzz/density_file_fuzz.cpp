// The density and potential files' data groups (SCSFILE, SCFFILE, POTFILE).
#include "fuzz_support.h"
#include "density/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzzing::as_text(data, size));
    fuzzing::run_reader([&] {
        density::parse_data_file(text, "case.scs", density::DataFileKind::density);
        density::parse_data_file(text, "case.pot", density::DataFileKind::potential, true);
    });
    return 0;
}
