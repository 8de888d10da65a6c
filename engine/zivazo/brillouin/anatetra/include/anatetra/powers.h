#pragma once
// z^0 .. z^n by repeated products.  std::pow of a complex base and an
// integer goes through the complex logarithm and exponential; the series
// and reductions of the triangle and tetrahedron moments take a power for
// every term.

#include <complex>
#include <cstddef>
#include <vector>

namespace anatetra {

inline std::vector<std::complex<double>> powers(std::complex<double> z, int n) {
    std::vector<std::complex<double>> p(std::size_t(n < 0 ? 0 : n) + 1);
    p[0] = 1.0;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * z;
    return p;
}

}  // namespace anatetra
