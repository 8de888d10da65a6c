#pragma once
// Helpers shared by the functional kernels.

#include "xc/functionals.h"

#include <cmath>

namespace xc::detail {

constexpr double PI = 3.141592653589793;
// Densities and gradients at or below this give no contribution.
constexpr double TINY = 1e-9;
// Negative spin densities are raised to this before the local correlation.
constexpr double FLOOR = 1e-10;

inline double raise_negative(double rho) { return rho < 0.0 ? FLOOR : rho; }

inline double wigner_seitz_radius(double n) { return std::cbrt(3.0 / (4.0 * PI * n)); }
inline double fermi_wavevector(double n) { return std::cbrt(3.0 * PI * PI * n); }

// The two cube roots of one density that every kernel of an unpolarised
// point takes (local exchange and correlation, both gradient corrections):
// taken once by the caller and handed down, the same bits as each kernel's
// own.  A null pointer lets a kernel take its own.
struct CubeRoots {
    double rs, kf;
};
inline CubeRoots cube_roots(double n) { return {wigner_seitz_radius(n), fermi_wavevector(n)}; }
inline double rs_of(double n, const CubeRoots* r) { return r ? r->rs : wigner_seitz_radius(n); }
inline double kf_of(double n, const CubeRoots* r) { return r ? r->kf : fermi_wavevector(n); }

// XC_LDAX's body, inlined where the point-wise paths are hot.
inline LocalExchange local_exchange(double n, const CubeRoots* roots = nullptr) {
    if (n <= TINY) return {};
    const double rs = rs_of(n, roots);
    // 2πα and πα with α = (4/(9π))^(1/3).
    return {-3.0 / (3.2739276020914367 * rs), -2.0 / (1.6369638010457184 * rs)};
}

// The real part of the complex product x·y, formed as the complex product
// forms it (xr yr − xi yi): the same bits for finite factors, without the
// imaginary part and the product's check for infinities.
inline double real_of_product(double xr, double xi, double yr, double yi) { return xr * yr - xi * yi; }

// Re sum a_i conj(b_i), of three components each.
inline double dot(const std::complex<double>* a, const std::complex<double>* b) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) s += real_of_product(a[i].real(), a[i].imag(), b[i].real(), -b[i].imag());
    return s;
}
inline double dot(const Gradient& a, const Gradient& b) { return dot(a.data(), b.data()); }

// ∇ρ·∇|∇ρ| = Re sum_ij conj(g_i) conj(g_j) H(i,j) / |∇ρ|, of three and nine
// components.
// Its numerator, Re sum_ij conj(g_i) conj(g_j) H(i,j).
// The real part of the complex sum, term by term as the complex products
// form it: conj(g_i) conj(g_j) = (ar br − ai bi) + (ar bi + ai br) i, then
// its product with H(i, j).
inline double grad_grad_hess(const std::complex<double>* g, const std::complex<double>* h) {
    double s = 0.0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const double ar = g[i].real(), ai = -g[i].imag(), br = g[j].real(), bi = -g[j].imag();
            const double pr = ar * br - ai * bi, pi = ar * bi + ai * br;
            s += real_of_product(pr, pi, h[i + 3 * j].real(), h[i + 3 * j].imag());
        }
    return s;
}
inline double grad_dot_grad_abs(const std::complex<double>* g, const std::complex<double>* h, double abs_g) {
    return grad_grad_hess(g, h) / abs_g;
}
inline double grad_dot_grad_abs(const Gradient& g, const Hessian& h, double abs_g) {
    return grad_dot_grad_abs(g.data(), h.data(), abs_g);
}

inline Gradient add(const Gradient& a, const Gradient& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Gradient sub(const Gradient& a, const Gradient& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The coefficients from ∂f/∂|g| and ∂²f/∂|g|².
inline SecondOrder second_order(const Gradient& g, double abs_g, double f1, double f2) {
    SecondOrder so;
    so.k0 = -f1 / abs_g;
    const double c = -(f2 - f1 / abs_g) / (abs_g * abs_g);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) so.kappa[i + 3 * j] = c * std::conj(g[i]) * std::conj(g[j]);
    return so;
}

// Spin potentials from εc(rs, ζ) and its two partial derivatives.
inline LocalCorrelation spin_potentials(double ec, double rs_third_decrs, double deczeta, double zeta) {
    const double common = ec - rs_third_decrs;
    return {ec, common + (1.0 - zeta) * deczeta, common - (1.0 + zeta) * deczeta};
}

// EXCVXC of the default local functional (Vosko) without gradient
// corrections where both spin densities are the finite rho: the same values
// to the last bit, for a fraction of the work.
XcValues equal_spin_values(double rho);

// The kernels behind the public ones, with the cube roots of the density
// (see CubeRoots) and, where `second` is false, without the second-order
// gradient coefficients, which only the response kernels read.  Every other
// value is the public kernel's, bit for bit.
LocalCorrelation ldac13(double rho_up, double rho_dn, int ilda, const CubeRoots* roots);
LocalCorrelation ldac5(double rho_up, double rho_dn, const CubeRoots* roots);
GradientExchange ggax91(double n, const Gradient& g, const Hessian& h, double lap, const CubeRoots* roots,
                        bool second);
GradientExchange ggax96(double n, const Gradient& g, const Hessian& h, double lap, double ex_local,
                        const CubeRoots* roots, bool second);
double ggax96_energy(double n, const Gradient& g, double ex_local, const CubeRoots* roots);
GradientCorrelation ggac91(const SpinDensities& point, const LocalCorrelation& local, const CubeRoots* roots,
                           bool second);
GradientCorrelation ggac96(const SpinDensities& point, const LocalCorrelation& local, const CubeRoots* roots,
                           bool second);
double ggac96_energy(const SpinDensities& point, const LocalCorrelation& local, const CubeRoots* roots);

// What the PBE corrections read of an unpolarised point, taken once for
// both: the total density n, |∇n|² (gn2) and |∇n| (abs_g, both set where n
// is above TINY), ∇n·∇|∇n| (gdg, set where |∇n| is above TINY too) and the
// Laplacian.  The kernels below give, from these, the values of the ones
// above for ρ↑ = ρ↓ = n/2 with each channel's derivatives half of n's, to
// the last bit, without the second-order coefficients; the energy forms
// read n and abs_g alone.
struct UnpolarisedGradient {
    double n = 0.0, gn2 = 0.0, abs_g = 0.0, gdg = 0.0, lap = 0.0;
};
// Each kernel in two parts: the factors of the density alone, into d (n
// above TINY), then the values at one gradient from them.
void pbe_exchange_density(const CubeRoots& roots, bool energy_only, UnpolarisedDensityTerms& d);
void pbe_correlation_density(const CubeRoots& roots, bool energy_only, UnpolarisedDensityTerms& d);
GradientExchange ggax96_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d);
double ggax96_energy_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d);
GradientCorrelation ggac96_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d);
double ggac96_energy_unpolarised(const UnpolarisedGradient& q, const UnpolarisedDensityTerms& d);

}  // namespace xc::detail
