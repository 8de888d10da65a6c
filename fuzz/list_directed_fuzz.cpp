// The list-directed reader under any text, and the writer's round trip of
// any double taken from the input's bytes.
#include "fuzz_support.h"
#include "kernels/list_directed.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

// Reads the input as text through the reader and read_values, then takes its first 8 bytes as a
// double that must survive being written and read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::as_text(data, size);
    kernels::ListDirectedReader reader(text);
    // The kinds rotate with i % 3, so i = 4 asks for a double; 64 items bound the loop.
    for (int i = 0; i < 64; ++i) {
        int n = 0;
        double x = 0.0;
        std::complex<double> z;
        const auto status = i % 3 == 0 ? reader.next_int(n) : i % 3 == 1 ? reader.next_double(x) : reader.next_complex(z);
        if (status == kernels::ListStatus::end || status == kernels::ListStatus::error) break;
    }
    std::vector<double> values(8);
    kernels::read_values(text, std::span<double>(values));
    if (size >= 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data, 8);
        const double v = std::bit_cast<double>(bits);
        if (std::isfinite(v)) {
            // Starting from NaN, a read that reports success but stores nothing still fails the
            // comparison. Zeros of either sign compare equal.
            double back = std::nan("");
            if (!kernels::read_first_double(kernels::list_directed_real(v), back) || (back != v && v == v)) std::abort();
        }
    }
    return 0;
}
