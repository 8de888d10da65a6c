// The correlated-electron workbench's spectral-function readers (IMWFILE,
// REWFILE): every pass of a damaged file ends with its failure, and a data
// pass never writes past the arrays its size pass made.
#include "fuzz_support.h"
#include "kestiva_readers/spectral_readers.h"

#include <cstdlib>

namespace kr = kestiva::readers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.res", data, size);
    for (const bool imaginary : {true, false}) {
        int nlast = -1;
        double wfrom = 0, wto = 0;
        (imaginary ? kr::VIZ_IMWINFO : kr::VIZ_REWINFO)(nlast, wfrom, wto, path, nullptr);
        // Arrays of the size pass when it succeeded, else small ones: the
        // data pass must refuse a file that holds more points.
        kr::SpectralSums sums;
        sums.allocate(nlast >= 0 && nlast < 100000 ? nlast : 3);
        const std::size_t capacity = sums.capacity();
        for (const int rep : {0, 1, 2})
            for (const int spin : {0, 1, 2}) {
                int n = 0, error = 0;
                (imaginary ? kr::VIZ_IMWDATA : kr::VIZ_REWDATA)(n, 0.0, 0.0, rep, spin, sums, error, path, nullptr);
                if (sums.capacity() != capacity) std::abort();
                if (error == 0 && (n < 0 || static_cast<std::size_t>(n) + 1 > capacity)) std::abort();
            }
    }
    return 0;
}
