#pragma once
// Step forms of two sequences indexed 0..n of the SU(N) atom: a through the
// logarithms of the moduli of its neighbour ratios, b through the plain
// ratios.  For sequences without zeros whose neighbours share a sign
// SUNATM_RATEXP undoes SUNATM_RATLOG.

#include "impsolvers/kernel_arrays.h"

#include <complex>
#include <filesystem>
#include <span>
#include <vector>

namespace devuzu6 {

// x(i) = ln|a(i+1)/a(i)| (0 when either is 0), r(i) = b(i+1)/b(i) (0 when
// b(i) is 0), i = 0..n-1; x(n) = r(n) = 0.
void SUNATM_RATLOG(int n, std::span<const double> a, std::span<const double> b, std::span<double> x,
                   std::span<double> r);

// a(i+1) = a(i) e^x(i), b(i+1) = b(i) r(i) for i = 0..n-1, from a(0), b(0).
void SUNATM_RATEXP(int n, std::span<double> a, std::span<double> b, std::span<const double> x,
                   std::span<const double> r);

// The weighted resolvent in the space of the n transitions j -> j+1 of an
// SU(N) atom (row and column j from 0): G = (z - diag(e + mu) - h)^-1 and
// v(i, j) = w(i) w(j)^2 G(i, j), w(j) = binom(n-1, j) (p(j) + p(j+1)).  h and
// v are n x n column by column; binom is the table of order n.  A singular
// matrix (or n < 1) stops the run with "<SUNATM_VMAT>: Inversion error".
void SUNATM_VMAT(int n, std::complex<double> z, std::span<const double> e, double mu, std::span<const double> binom,
                 std::span<const double> p, std::span<const std::complex<double>> h,
                 std::span<std::complex<double>> v);

// The two matrices over the n transitions k -> k+1 (row and column k from
// 0, n x n column by column) with the weights w(k) = binom(n-1, k) (p(k) +
// p(k+1)); binom is the table of order n.
// SUNATM_TMAT: the coupling of neighbouring transitions,
// c(k) = (k+1) v(k+1) - (n-1-k) v(k), on the two off-diagonals and
// -c(k-1) - c(k) on the diagonal (symmetric, every column summing to 0),
// then row j multiplied by (1 - q) / max(1e-14, w(j)).
void SUNATM_TMAT(int n, double q, std::span<const double> binom, std::span<const double> p,
                 std::span<const double> v, std::span<std::complex<double>> t);
// SUNATM_DMAT: q (e1 - e0 - a(j) + z1 + z2) on the diagonal, plus
// (1 - q) z1 w(i) in every row of column i.
void SUNATM_DMAT(int n, double q, std::span<const double> a, double e0, double e1, std::span<const double> binom,
                 std::span<const double> p, std::complex<double> z1, std::complex<double> z2,
                 std::span<std::complex<double>> d);

// New probabilities of the SU(N) atom (shells 0..n) from the Matsubara
// Green functions of its transitions k -> k+1, ga and gb each (nmsb + 1) x n
// column by column: transition k gives its upper shell its occupation, from
// the sum of T (Re ga + Re gb) over the mesh (weights s) and the
// high-frequency half of its weight w(k), and its lower shell the rest of
// the pair's probability; the two estimates of an inner shell are averaged,
// values at or below 1e-10 cut, and the state-weighted sum normalised to 1.
// a and mu0 (the addition energies) cancel.  p_out may be p_in.  A sum below
// 1e-10 (or not a number) stops the run with "Wrong sum rule in <Xhub>".
void Xhub(int n, int nmsb, std::span<const double> omega, std::span<const double> s, std::span<const double> a,
          double mu0, double temp, std::span<const double> binom, std::span<const double> p_in,
          std::span<double> p_out, std::span<const std::complex<double>> ga,
          std::span<const std::complex<double>> gb);

// The hybridisation shares of the transitions: D = -T sum_k sum_m s(m)
// Re[(ga + gb)(m, k) delta(m)], the atom's hybridisation energy, and
// y(k) = D w(k) for k = 0..n-1, y(n) = 0 (shells 0..n, y n + 1 entries).
void Yhub(int n, int nmsb, std::span<const double> s, double temp, std::span<const double> binom,
          std::span<const double> p, std::span<double> y, std::span<const std::complex<double>> ga,
          std::span<const std::complex<double>> gb, std::span<const std::complex<double>> delta);

// The one-matrix form: g weighted with 2T, p replaced; the failure reads
// "Wrong sumrule in <Xhub>".
void SUNATM_XHUB(int n, int nmsb, std::span<const double> omega, std::span<const double> s,
                 std::span<const double> e, double mu, double temp, std::span<const double> binom,
                 std::span<double> p, std::span<const std::complex<double>> g);

// What the SU(N) atom's solvers leave: the impurity Green function
// and self-energy on the mesh (the self-energy moved so that its last point
// is sig_inf), the configuration probabilities P(n) and the transitions'
// shares Y(n) (n = 0..N, Y(N) = 0), the one-pole form of the self-energy
// (constant sig_inf, coupling pole_v, position pole_e, weight 1), the
// occupations from G (zsum) and from the configurations (zhub), and the
// hybridisation sums of the impurity (dimp) and of the atom (datm).  The
// two-pole solver leaves the shares zero and reports no iterations.
struct SunAtomResult {
    std::vector<std::complex<double>> gimp, sigma;
    std::vector<double> prob, share;
    double sig_inf = 0.0, pole_v = 0.0, pole_e = 0.0, pole_w = 1.0;
    double zsum = 0.0, zhub = 0.0, dimp = 0.0, datm = 0.0;
    double change_p = 0.0, change_y = 0.0;
    int iterations = 0;
    bool converged = false;
};

// The SU(N) atom of ndeg degenerate spin-orbitals (level eloc, Hubbard upar)
// in the hybridisation delta(0..nmsc) of the Matsubara mesh, solved self-
// consistently: for the current probabilities every frequency couples the
// transitions k -> k+1 through delta, the resolvent over the transitions
// gives each transition's Green functions, and these give new probabilities
// (Xhub) and shares (Yhub); P and Y are Broyden-mixed (history in the file
// `history`, restarted every 14 steps) until both change by at most 1e-6,
// at most 300 times.  zocc >= 0 replaces the occupation of the one-pole
// form; tpar is only reported.  The report goes to the run log.  The total of
// the transitions' functions is the Hubbard-I function of the atom,
// G_at / (1 - delta G_at) with G_at = sum_k w(k) / (z - eloc - upar k).
SunAtomResult SUNATM(int ndeg, double tpar, double upar, double zocc, double eloc,
                     const impsolvers::KernelMesh& mesh, std::span<const std::complex<double>> delta,
                     const std::filesystem::path& history);

// The two-pole SU(N) atom: the whole probability in the shell of the atomic
// ground state (the shell after the last electron that costs nothing to add;
// an electron of zero cost is added), the self-energy in its one-pole form
// itself, moved by a constant so that its last point is sig_inf, the impurity
// Green function in delta and the atomic one 1 / (z - eloc - sigma).  zhub is
// the ground shell's electron count (occ_mode 0), occ_given (1) or the value
// passed (other modes); the static part of the one-pole form sees zhub
// (hartree_mode 0), zocc (1) or no electron (other modes).  A shell without
// spin-orbitals stops the run with "<IMP_SUNHUB1_POLE>:: Wrong degeneracy".
SunAtomResult IMP_SUNHUB1_POLE(int ndeg, double tpar, double upar, double zocc, double occ_given, double eloc,
                               const impsolvers::KernelMesh& mesh, std::span<const std::complex<double>> delta,
                               double& zhub, int hartree_mode, int occ_mode);

}  // namespace devuzu6
