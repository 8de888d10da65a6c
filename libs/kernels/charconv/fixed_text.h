// Helpers shared by the character conversions that work on fixed-length,
// blank-padded texts; not part of the public API.
#pragma once

#include <cstddef>
#include <string>

namespace kernels::detail {

// A text shorter than the count N it is given counts as blank-padded to N:
// the padding is made real before the routine writes into it.
inline void pad_to(std::string& TEXT, int N) {
    if (N > 0 && TEXT.size() < static_cast<std::size_t>(N)) TEXT.resize(static_cast<std::size_t>(N), ' ');
}

}  // namespace kernels::detail
