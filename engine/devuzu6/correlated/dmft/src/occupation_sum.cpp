/*
 * Counts a state's electrons from a weighted frequency sum with a static correction, and evaluates
 * the Fermi function.
 */
#include "dmft_pass/occupation_sum.h"

#include <cmath>
#include <stdexcept>

namespace devuzu6 {

double matsubara_state_count(double temp, std::span<const double> c, std::span<const std::complex<double>> w,
                             std::complex<double> w0, double occ0) {
    if (c.size() < w.size()) throw std::invalid_argument("matsubara_state_count: fewer weights than points");
    double sum = 0.0;
    for (std::size_t n = 0; n < w.size(); ++n) sum += c[n] * w[n].real();
    // Only real parts count; without points the sum is zero and the static terms remain.
    return 2.0 * temp * sum - 2.0 * temp * w0.real() + occ0;
}

double fermi_occupation(double e, double temp) {
    // At zero temperature a step, with 0.5 at e = 0 as at finite temperature.
    if (temp <= 0.0) return e < 0.0 ? 1.0 : (e > 0.0 ? 0.0 : 0.5);
    const double x = e / temp;
    // exp of a negative argument only, so that neither side overflows
    if (x >= 0.0) {
        const double q = std::exp(-x);
        return q / (1.0 + q);
    }
    return 1.0 / (1.0 + std::exp(x));
}

}  // namespace devuzu6
