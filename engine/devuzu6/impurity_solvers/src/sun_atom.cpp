#include "impurity_solvers/sun_atom.h"

#include <cmath>
#include <cstddef>

namespace devuzu6 {

void SUNATM_RATLOG(int n, std::span<const double> a, std::span<const double> b, std::span<double> x,
                   std::span<double> r) {
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        r[i] = b[i] != 0.0 ? b[i + 1] / b[i] : 0.0;
        x[i] = a[i] != 0.0 && a[i + 1] != 0.0 ? std::log(std::abs(a[i + 1] / a[i])) : 0.0;
    }
    x[static_cast<std::size_t>(n)] = 0.0;
    r[static_cast<std::size_t>(n)] = 0.0;
}

void SUNATM_RATEXP(int n, std::span<double> a, std::span<double> b, std::span<const double> x,
                   std::span<const double> r) {
    double av = a[0], bv = b[0];
    for (std::size_t i = 0; i + 1 <= static_cast<std::size_t>(n); ++i) {
        bv *= r[i];
        b[i + 1] = bv;
        av *= std::exp(x[i]);
        a[i + 1] = av;
    }
}

}  // namespace devuzu6
