/*
 * Formats reals and integers through the kernels formatters at fixed widths, and builds a complex
 * from two formatted reals.
 */
#include "free_format.h"

#include "kernels/fortran_format.h"

namespace numkernels::detail {

std::string free_real(double v) { return kernels::format_G(v, 25, 17); }

std::string free_complex(std::complex<double> v) {
    return " (" + free_real(v.real()) + ',' + free_real(v.imag()) + ')';
}

std::string free_int(long long v) { return kernels::format_I(v, 12); }

}  // namespace numkernels::detail
