#pragma once
// What the shells method and the cluster diagonalisation share once their
// eigenstates are known: grand-canonical weights, the chemical-potential
// search for a mean filling and the Lehmann sums of the Green function and
// its spectral moments.

#include <complex>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace clustersolver {

using cplx = std::complex<double>;

// Boltzmann probabilities of states with energies e and electron counts n at
// chemical potential mu and temperature temp (energy unit, no Boltzmann
// constant), normalised to 1.  Neighbours in shifted energy are linked by
// exp(-dE/temp) clipped at e^-60; at temp = 0 the ground state and every
// state joined to it by steps of at most 1e-5 share the weight.  A list that
// carries no weight (empty, or temp < 0) stops the run with
// "<routine>:: Normalization error".
std::vector<double> thermal_weights(std::span<const double> e, std::span<const int> n, double mu, double temp,
                                    const std::string& routine);

// Mean electron count of the weights.
double mean_filling(std::span<const double> w, std::span<const int> n);

// The chemical potential at which the mean filling is fill (within 1e-5),
// searched on [-R/2, R/2] (R the spread of e) with at most 50 steps of the
// bracketing root search; mu holds the start and receives the result.  Each
// trial is written to log.  keep, or a start already within 1e-5, searches
// nothing.  A search without bracket or convergence stops the run naming
// fill, mu and the filling reached.  Returns the filling reached.
double search_chemical_potential(std::span<const double> e, std::span<const int> n, double fill, double temp,
                                 double& mu, bool keep, std::ostream& log, const std::string& routine);

// Green function G(i, j, w) = <<c_i; c+_j>>(z_w) over nx spin-orbitals, and
// the moments M(i, j, p) = sum X Delta^p, p = -mrat .. mrat, over all
// transitions (A) and over the removal ones alone (B).
struct SpectralSums {
    int nx = 0, nz = 0, mrat = 0;
    std::vector<cplx> green, momA, momB;
    void reset(int nx_, int nz_, int mrat_);
    cplx& G(int i, int j, int w) { return green[idx(i, j) + sq() * static_cast<std::size_t>(w)]; }
    cplx& A(int i, int j, int p) { return momA[idx(i, j) + sq() * static_cast<std::size_t>(p + mrat)]; }
    cplx& B(int i, int j, int p) { return momB[idx(i, j) + sq() * static_cast<std::size_t>(p + mrat)]; }

private:
    std::size_t idx(int i, int j) const { return static_cast<std::size_t>(i + nx * j); }
    std::size_t sq() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(nx); }
};

// One transition from a state of weight p and energy ek to a final state of
// energy em: amp(i) = <m|c_i|k> for a removal (isig = +1) or <m|c+_i|k> for
// an addition (isig = -1).  Pole Delta = isig (ek - em) - mu; every term with
// |X| <= 1e-14 is skipped, and a pole within 1e-14 of zero enters the moment
// of order 0 only.  G gets X / (z + i damp - Delta).
void add_transition(SpectralSums& s, int isig, double p, double ek, double em, std::span<const cplx> amp, double mu,
                    double damp, std::span<const cplx> zmesh);

// The self-energy of the extended space by the Dyson equation,
// Sigma(w) = z_w + mu - H0 - G(w)^-1, and its high-frequency value
// Sigma_inf = M_A(1) + mu - H0 (the Hartree-Fock term of the solved
// state).  h0: nx x nx, column-major, <i|h0|j>.  A Green function that cannot
// be inverted stops the run naming the frequency.
struct SelfEnergy {
    int nx = 0, nz = 0;
    std::vector<cplx> sigma;   // (i, j, w), i fastest
    std::vector<cplx> sigInf;  // (i, j)
};
SelfEnergy RAT_SIGGRF(SpectralSums& g, std::span<const cplx> h0, double mu, std::span<const cplx> zmesh);

}  // namespace clustersolver
