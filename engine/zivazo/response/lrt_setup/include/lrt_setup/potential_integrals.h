#pragma once
// Radial integrals of a potential between a ket and a bra function,
// int U K conj(B) r^2 dr by the Simpson rule of radial::csimpson_total,
// for up to four harmonics of the potential in one call.

#include <complex>
#include <span>

namespace lrt_setup {

// Which vectors the integrals run on: the widest the processor has, or
// (for the tests) a given one, which must be available.
enum class IntegralVectors { widest, plain, avx };

// out[h]: the integral of u[h] (1 to 4 harmonics) over the points of r2dr
// (r^2 dr at each point), each to the last bit csimpson_total(h, g) of
// g = times(times(u, ket), conj(bra)) r^2 dr.  On AVX two harmonics run
// side by side in one register, with the operations of the complex
// product and of the Simpson sums in their order.
void potential_integrals(std::span<const std::span<const std::complex<double>>> u,
                         std::span<const std::complex<double>> ket, std::span<const std::complex<double>> bra,
                         std::span<const double> r2dr, double h, std::span<std::complex<double>> out,
                         IntegralVectors vectors = IntegralVectors::widest);

}  // namespace lrt_setup
