// The band workbench's reader of the chi(q, w) result file (HIQFILE): a file
// it cannot take is error = 1 with a reason, never a crash; a file it takes
// answers every value of the layout it found.
#include "fuzz_support.h"
#include "readers/hiq_reader.h"

#include <string>

namespace rd = nalbora::readers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.hiq", data, size);
    rd::HiqFile f;
    std::string why;
    if (rd::load_hiq_file(path, f, &why) != 0) return 0;
    double total = 0.0;
    const int nj = static_cast<int>(f.frequencies.size()), np = static_cast<int>(f.qpoints.size());
    for (const rd::HiqSection& s : f.sections)
        for (int j = 1; j <= nj; ++j)
            for (int p = 1; p <= np; ++p)
                for (int s1 = 1; s1 <= f.nspin; ++s1)
                    for (int s2 = 1; s2 <= f.nspin; ++s2) {
                        if (s.part == rd::HiqPart::tensor) {
                            total += f.tensor(s, j, p, s1, s2, 3, 3, f.bands, f.bands);
                            continue;
                        }
                        total += f.value(s, j, p, s1, s2, f.bands, f.bands) + f.record_sum(s, j, p, s1, s2);
                    }
    (void)total;
    return 0;
}
