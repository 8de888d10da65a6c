#pragma once
// The heading of one atom pair in the phonon pass's tables:
// " Elements: atom #a <sort name> and #b <sort name>", the names in ten
// columns.

#include "kernels/fortran_format.h"

#include <cstddef>
#include <span>
#include <string>

namespace phonon_ptb {

inline std::string pair_heading(int a, int b, std::span<const int> ISORT, std::span<const std::string> SORTNAME) {
    auto name = [&](int atom) {
        std::string t = SORTNAME[static_cast<std::size_t>(ISORT[static_cast<std::size_t>(atom - 1)] - 1)].substr(0, 10);
        t.resize(10, ' ');
        return t;
    };
    return " Elements: atom #" + kernels::format_I(a, 2) + " " + name(a) + " and #" + kernels::format_I(b, 2) + " " +
           name(b);
}

}  // namespace phonon_ptb
