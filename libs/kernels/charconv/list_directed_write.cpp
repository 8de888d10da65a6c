#include "kernels/list_directed.h"

#include "kernels/fortran_format.h"

namespace kernels {

std::string list_directed_int(long long value) { return format_I(value, 12); }

std::string list_directed_real(double value) { return format_G(value, 25, 17); }

std::string list_directed_complex(std::complex<double> value) {
    return '(' + list_directed_real(value.real()) + ',' + list_directed_real(value.imag()) + ')';
}

}  // namespace kernels
