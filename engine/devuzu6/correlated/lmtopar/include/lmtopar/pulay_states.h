#pragma once
// The DMFT density of one k-point in the form the band pass's Pulay force
// sums take: states with an occupation and an energy.
//
// The force of a moving basis on a density D (coefficients D(i, j) of
// |chi_i><chi_j|) with energy-weighted density E is
//   Tr[D dH] - Tr[E dO],
// which for bands is sum_b f_b (<b|dH|b> - e_b <b|dO|b>).  The poles of the
// DMFT pass give, per k-point, X = sum w R L^T and Y = sum w e R L^T over
// every pole (right vector R, left vector L, energy e) of every energy slot
// with its frequency-sum weight w, and D = X + X^H, E = Y + Y^H (the weights
// carry the positive frequencies, the Hermitian conjugate the negative
// ones).  With the self-energy frequency-dependent D and E do not commute,
// so the states are not the poles: with D = Z diag(a) Z^H, Z^H O Z = 1, and
// on the states a > cut the Hermitian M = a^-1/2 Z^H O E O Z a^-1/2 =
// Q diag(lambda) Q^H, the vectors u = Z a^1/2 Q give
//   D = sum_j u_j u_j^H,   E = sum_j lambda_j u_j u_j^H.
// Normalised, v_j = u_j / sqrt(f_j) with f_j = u_j^H O u_j, these are states
// of occupation f_j and energy lambda_j whose band-form force sum is the
// force of D and E.  Without self-energy they are the bands, with their
// occupations and energies.

#include "dmft_pass/kpoint_matrices.h"

#include <complex>
#include <span>
#include <vector>

namespace devuzu6 {

// X and Y of one k-point (order n, column-major), summed pole by pole.
struct PointPulayDensity {
    int order = 0;
    std::vector<cplx> x, y;

    explicit PointPulayDensity(int n);
    // Adds the poles of one energy slot with weights[n - 1] of pole n
    // (poles without weight are skipped).
    void add_poles(const PencilPoles& poles, std::span<const cplx> weights);
    // D = X + X^H and E = Y + Y^H.
    std::vector<cplx> density() const;
    std::vector<cplx> energy_density() const;
};

struct PulayStates {
    int order = 0;
    std::vector<cplx> v;         // O-normalised state j in column j
    std::vector<double> weight;  // its occupation
    std::vector<double> energy;  // its energy
    // The charge Tr[D_left O] of the eigenstates of D left out: occupations
    // at or below `cut` (negative ones included, with their sign).
    double left_out = 0.0;
    int states() const { return static_cast<int>(weight.size()); }
};

// The states of the Hermitian density d and energy density e (order n,
// column-major) in the metric o (Hermitian, positive definite).  A failed
// eigen solution stops the run naming `kpoint`.
PulayStates pulay_states(int n, std::span<const cplx> d, std::span<const cplx> e, std::span<const cplx> o, double cut,
                         int kpoint);

}  // namespace devuzu6
