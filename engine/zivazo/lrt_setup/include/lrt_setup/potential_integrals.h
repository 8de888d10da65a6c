#pragma once
// Radial integrals of a potential between a ket and a bra function,
// int U K conj(B) r^2 dr by the Simpson rule of radial::csimpson_total,
// for two harmonics of the potential at once.

#include <complex>
#include <span>

namespace lrt_setup {

// i0, i1: the integrals of u0 and u1 over the points of r2dr (r^2 dr at
// each point), each to the last bit csimpson_total(h, g) of
// g = times(times(u, ket), conj(bra)) r^2 dr.  On AVX the two run side by
// side in one register, with the operations of the complex product and of
// the Simpson sums in their order.
void potential_integrals(std::span<const std::complex<double>> u0, std::span<const std::complex<double>> u1,
                         std::span<const std::complex<double>> ket, std::span<const std::complex<double>> bra,
                         std::span<const double> r2dr, double h, std::complex<double>& i0, std::complex<double>& i1);

}  // namespace lrt_setup
