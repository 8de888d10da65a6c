#pragma once
// Exchange-correlation functionals at one point of space, in Rydberg units:
// densities in electrons per bohr^3, energies per particle and potentials in
// Ry.  Gradients are three complex (spherical) components; the scalar product
// of two gradients is Re sum a_i conj(b_i).  Second derivatives are nine
// complex numbers, first index fastest.

#include <array>
#include <complex>

namespace xc {

using Gradient = std::array<std::complex<double>, 3>;
using Hessian = std::array<std::complex<double>, 9>;

// Local functional codes (INIFILE exch "lda").
enum LdaCode : int {
    LDA_NONE = 0,
    LDA_BARTH = 1,
    LDA_GUNNARSSON = 2,
    LDA_MORUZZI = 3,
    LDA_VOSKO = 4,  // the engine's default
    LDA_PERDEW = 5,
    LDA_GASPAR = 6,  // exchange only
};
// Gradient corrections (INIFILE exch "gga").
enum GgaCode : int { GGA_NONE = 0, GGA_PW91 = 1, GGA_PBE = 2 };

// Densities and gradients of one point: what EXCVXC reads.
struct SpinDensities {
    double rho_up = 0.0, rho_dn = 0.0;
    Gradient grad_up{}, grad_dn{};
    Hessian hess_up{}, hess_dn{};
    double lap_up = 0.0, lap_dn = 0.0;
};

// Energy per particle of each spin channel (the energy density is
// rho_up*exc_up + rho_dn*exc_dn) and the two potentials.
struct XcValues {
    double exc_up = 0.0, exc_dn = 0.0, vxc_up = 0.0, vxc_dn = 0.0;
};

// The one point-wise entry.  ILDA outside 0..6 or IGGA outside 0..2 stop the
// run ("<EXCVXC>:WRONG ILDA" / "<EXCVXC>:WRONG IGGA").  Negative spin
// densities are raised to 1e-10 on local copies; the caller's data is input.
XcValues EXCVXC(const SpinDensities& point, int ilda, int igga);

// EXCVXC's two energies per particle alone, the same values to the last
// bit, for the energy of a density: with the PBE correction the potentials'
// terms are left out, and the second derivatives and Laplacians are not
// read (the other functionals go through EXCVXC).
struct XcEnergies {
    double exc_up = 0.0, exc_dn = 0.0;
};
XcEnergies energies_per_particle(const SpinDensities& point, int ilda, int igga);

// An unpolarised point with the PBE correction: rho the density of each
// spin, g (three components), h (nine) and lap the gradient, second
// derivatives and Laplacian of the total density 2·rho.  EXCVXC's values
// for ρ↑ = ρ↓ = rho with each channel's derivatives half of the total's, to
// the last bit; with energy_only those of energies_per_particle (h and lap
// not read, the potentials zero).  The gradient's invariants are taken
// once for exchange and correlation, and no channel is copied.
XcValues unpolarised_pbe(double rho, const std::complex<double>* g, const std::complex<double>* h, double lap, int ilda,
                         bool energy_only);
// All that form reads of g and h: |∇n|² and Re Σ conj(g_i) conj(g_j) H_ij
// (that is ∇n·∇|∇n| times |∇n|; zero without h).  The values are a
// function of rho, these two and lap (of rho and gn2 alone with
// energy_only), so equal keys give equal values.
struct UnpolarisedInvariants {
    double gn2 = 0.0, ggh = 0.0;
};
UnpolarisedInvariants unpolarised_invariants(const std::complex<double>* g, const std::complex<double>* h);
XcValues unpolarised_pbe(double rho, const UnpolarisedInvariants& q, double lap, int ilda, bool energy_only);

// Spherical densities (the atom mode): gradient ρ' passed as three equal real
// components ρ'/√3 and second derivatives ρ''/3, so that |∇ρ| = |ρ'| and
// ∇ρ·∇|∇ρ| = |ρ'|ρ''; Laplacian ρ'' + 2ρ'/r.
SpinDensities spherical_point(double rho_up, double rho_dn, double d1_up, double d1_dn, double d2_up,
                              double d2_dn, double r);

// ---- kernels (Ry) ----

struct LocalExchange {
    double ex = 0.0, vx = 0.0;
};
// Local exchange of an unpolarised density n; zero for n <= 1e-9.
LocalExchange XC_LDAX(double n);

struct LocalCorrelation {
    double ec = 0.0, vcup = 0.0, vcdn = 0.0;
};
// von Barth-Hedin form with the parameter set of ILDA 1, 2 or 3.
LocalCorrelation XC_LDAC13(double rho_up, double rho_dn, int ilda);
// Vosko-Wilk-Nusair with the engine's rational spin interpolation.
LocalCorrelation XC_LDAC4(double rho_up, double rho_dn);
// Perdew-Wang 1992.
LocalCorrelation XC_LDAC5(double rho_up, double rho_dn);

// Second-order gradient coefficients of a correction whose energy density
// f = n·Δε depends on the gradient g only through |g|:
//   K0 = −(∂f/∂|g|)/|g|,
//   KAPPA(i, j) = −[∂²f/∂|g|² − (∂f/∂|g|)/|g|] conj(g_i) conj(g_j)/|g|²,
// so that ∂²f/∂g_i∂g_j = −(K0 δij + KAPPA(i, j)) (Ry; first index fastest).
struct SecondOrder {
    Hessian kappa{};
    double k0 = 0.0;
};

struct GradientExchange {
    double dex = 0.0, dvx = 0.0;
    SecondOrder second;  // of f = n·dex with respect to the gradient of n
};
// Corrections to the local exchange of an unpolarised density n (the
// doubled spin density of the caller).  ex_local, vx_local: XC_LDAX(n).
GradientExchange XC_GGAX91(double n, const Gradient& g, const Hessian& h, double lap);
GradientExchange XC_GGAX96(double n, const Gradient& g, const Hessian& h, double lap, double ex_local,
                           double vx_local);

// The correction's energy per particle alone, dex of XC_GGAX96 to the last
// bit.
double XC_GGAX96_ENERGY(double n, const Gradient& g, double ex_local);

struct GradientCorrelation {
    double dec = 0.0, dvcup = 0.0, dvcdn = 0.0;
    SecondOrder second;  // of f = n·dec with respect to the total gradient (both spins alike)
};
// Corrections to the local correlation `local` of the chosen ILDA.
GradientCorrelation XC_GGAC91(const SpinDensities& point, const LocalCorrelation& local);
GradientCorrelation XC_GGAC96(const SpinDensities& point, const LocalCorrelation& local);
// dec of XC_GGAC96 alone, to the last bit.
double XC_GGAC96_ENERGY(const SpinDensities& point, const LocalCorrelation& local);

// The Perdew-Wang 1992 fit G(rs) in Hartree and its derivative;
// two_a is 2A as the parameter tables write it.
struct PwFit {
    double g = 0.0, dg = 0.0;
};
PwFit pw92_fit(double rs, double two_a, double alpha1, double beta1, double beta2, double beta3, double beta4);

// The terms of unpolarised_pbe that depend on the density rho alone: the
// local functional of ρ↑ = ρ↓ = rho, the cube roots of 2·rho and the
// factors of the two gradient corrections that read the density alone.
// Points of one density (directions the site symmetry relates often
// synthesise the same density with other gradients) share them:
// unpolarised_pbe on kept terms gives the values of a fresh evaluation, bit
// for bit.  ILDA outside 0..6 stops the run as EXCVXC does.  The fields are
// the functional's own.
struct UnpolarisedDensityTerms {
    int ilda = LDA_NONE;
    bool energy_only = false;
    double n = 0.0;  // the total density 2·rho
    LocalExchange x;
    LocalCorrelation c;
    // Exchange, where n is above the threshold: the denominators of s, u
    // and v, 2kF·n, n²(2kF)³ and n(2kF)².
    double s_den = 0.0, u_den = 0.0, v_den = 0.0, two_kf = 0.0;
    // Correlation (not with exchange alone), where n is above the
    // threshold: rs, g, 2g·ks, εc, the denominators of t, uu and vv, ww,
    // the potentials' εc derivatives, and the factors of H0 and its
    // derivatives that read the density alone.
    double rs = 0.0, g = 1.0, gks2 = 0.0, ec = 0.0, t_den = 0.0, uu_den = 0.0, vv_den = 0.0, ww = 0.0;
    double ecrs = 0.0, eczet = 0.0;
    double g3 = 0.0, b = 0.0, b2 = 0.0, g4 = 0.0, gz = 0.0, bet = 0.0, rsthrd = 0.0, fac = 0.0, bg = 0.0, bec = 0.0;
};
UnpolarisedDensityTerms unpolarised_density_terms(double rho, int ilda, bool energy_only);
// The same written into d, every field (a table's entry, say): the record
// comes back through memory, and a copy of it would read the fields back
// before their stores were done.
void unpolarised_density_terms(double rho, int ilda, bool energy_only, UnpolarisedDensityTerms& d);
// The same written into d, every field (a table's entry, say): the record
// comes back through memory, and a copy of it would read the fields back
// before their stores were done.
void unpolarised_density_terms(double rho, int ilda, bool energy_only, UnpolarisedDensityTerms& d);
XcValues unpolarised_pbe(const UnpolarisedDensityTerms& d, const UnpolarisedInvariants& q, double lap);

}  // namespace xc
