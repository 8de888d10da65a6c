#pragma once
// Items of free-format (list-directed) output records, as the engine's log
// has always shown them: integers right-justified in 12 columns, reals with
// 17 significant digits, complex values as "(re,im)".

#include "kernels/fortran_format.h"

#include <complex>
#include <string>

namespace harmonics::detail {

inline std::string list_int(long long v) { return kernels::format_I(v, 12); }

inline std::string list_real(double v) { return " " + kernels::format_G(v, 25, 17); }

inline std::string list_complex(std::complex<double> v) {
    return " (" + kernels::format_G(v.real(), 25, 17) + "," + kernels::format_G(v.imag(), 25, 17) + ")";
}

}  // namespace harmonics::detail
