#pragma once
// Numbers in the engine's free-format (list-directed) output records.

#include <complex>
#include <string>

namespace numkernels::detail {

// A real as a list-directed write shows it: 17 significant digits in G form.
std::string free_real(double v);
// "(re,im)" with both parts as free_real.
std::string free_complex(std::complex<double> v);
// An integer as a list-directed write shows it (right-justified in 12).
std::string free_int(long long v);

}  // namespace numkernels::detail
