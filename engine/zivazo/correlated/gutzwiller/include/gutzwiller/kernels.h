#pragma once
// The Gutzwiller kernels of one correlated shell: configuration counting,
// the configuration basis and its embedding Hamiltonian, the SU(N) start
// multiplier, the group (SU(N)) and general (crystal-field) Lagrange-
// multiplier solvers with their continuation kernels, and the two solver
// entries the impurity step calls.
//
// Conventions: arrays are 0-based C++ spans, matrices column-major with the
// leading dimension equal to the row count.  Spin-orbital numbers handed as
// values (k of gw_add_one, p, q, r, s of gw_move_pair) count from 1, so that
// the orbital of spin-orbital i is (i + i mod 2)/2 and its spin i mod 2.
// Configurations carry no fermion sign: every matrix element is the plain
// product of counts and amplitudes (not the signed Fock algebra of the
// cluster solvers).
//
// Fatal conditions of the kernels write their one or two free-format lines to
// the run log and end the process at once with exit status 1: no orderly
// stop, no dated line.

#include <array>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace gutzwiller {

// The values of GUZFILE, one per line, and the configuration count of the
// general road.
struct GuzSettings {
    int max_iter = 0;    // line 1: GW_Maximum_ITER of the multiplier searches
    int steps = 0;       // line 2: continuation steps K
    int spare = 0;       // line 3: read and kept
    int num_orb = 0;     // line 4: GW_NUM_ORB
    int n_lo = 0;        // line 5: lowest particle number
    int n_hi = 0;        // line 6: highest particle number
    double tol = 0.0;    // line 7: tolerance of the searches
    double mix = 0.0;    // line 8: step fraction of the damped Newton searches
    double dstep = 0.0;  // line 9: finite-difference step
    std::array<double, 5> p{};  // lines 10-14: interaction parameters P1 ... P5
    int num_config = 0;  // Num_config, set by gw_run_crf, read by gw_solve as K
};

// Status of the multiplier solvers and the entries.
enum GuzStatus : int { kGuzOk = 0, kGuzTooManyTries = 1, kGuzIterationLimit = 2 };

// The kernels' fatal stop: the lines (a leading blank each), then exit(1).
[[noreturn]] void kernel_stop(std::initializer_list<std::string_view> lines);

// ---- configuration counting --------------------------------------------
// Binomial coefficient n over m, exact in 64 bits for every shell size the
// kernels meet (and far beyond: exact while the result fits).
std::int64_t pick(int m, int n);
// Next weak composition of N into G parts as a bar vector c (G-1 entries).
void gw_next_comp(int N, int G, std::span<int> c, int& more);
// Product over the groups of pick(m(g), d(g)).
void gw_grp_mult(int G, std::span<const int> m, std::span<const int> d, std::int64_t& w);

// ---- configuration basis and Hamiltonian (occupation arrays of 0/1) -----
void gw_make_U(std::span<double> U, int n, double P1, double P2, double P3, double P4, double P5);
void gw_make_HB(int n, int n_lo, int n_hi, int D, std::span<double> T);
void gw_make_H(int n, int n_lo, int n_hi, int D, std::span<const double> V, std::span<const double> U,
               std::span<double> H);
void gw_next_occ(std::span<int> occ, int ignored, int n);
void gw_occ_index(std::span<const int> occ, int N, int n, int& r);
void gw_move_pair(std::span<const int> occ, std::span<int> occ2, int n, int p, int q, int r, int s, int& ok);
void gw_add_one(std::span<const int> occ, std::span<int> occ2, int n, int k, int& ok);
// Bit codes of occupation arrays (spin-orbitals 1 ... 32) and comparison.
std::int64_t gw_occ_code(std::span<const int> occ, int n);
void gw_code_occ(std::int64_t code, std::span<int> occ, int n);
int gw_occ_same(std::span<const int> a, std::span<const int> b, int n);

// ---- dense helpers ------------------------------------------------------
void gw_diag(int n, std::span<const double> A, std::span<double> E, std::span<double> Z);
void gw_diag_herm(int n, std::span<std::complex<double>> A, std::span<double> E,
                  std::span<std::complex<double>> Z);
// Full-pivot Gauss-Jordan; b has leading dimension lda (ldb is not read).
void gw_gauss_jordan(std::span<double> a, int n, int lda, std::span<double> b, int m, int ldb, int& ierr);
void gw_level_avg(std::span<double> x, std::span<const int> label, int n);

// ---- SU(N) start multiplier ----------------------------------------------
void gw_sun(const GuzSettings& s, int N, double t, double nu, double U, double& lambda);

// ---- group road -----------------------------------------------------------
void gw_solve_grp(const GuzSettings& s, int G, int Ncf, std::span<const double> H, std::span<const double> M,
                  std::span<const double> T, std::span<double> lam_old, std::span<double> lam, double mix,
                  std::span<double> phi, double& E, int& status);
void gw_make_H_grp(int Ncf, int G, std::span<const int> M, std::span<double> H, std::span<const double> kin,
                   std::span<const int> d, double U);
void gw_grp_hop(int Ncf, int G, std::span<const int> M, std::span<const double> phi, std::span<double> A,
                std::span<const int> d, std::span<const double> Nsum);
void gw_sub_grp(const GuzSettings& s, int norb, std::span<const int> lab, std::span<const double> n,
                std::span<const double> S, double U, int n_lo, int n_hi, std::span<double> lam_out,
                std::span<double> R_out, double& E, int& status);

// ---- general road ---------------------------------------------------------
void gw_solve(const GuzSettings& s, int n, int D, std::span<const double> H, std::span<const double> T,
              std::span<const int> labels, std::span<const double> nu, std::span<double> lam_old,
              std::span<double> lam, double mix, std::span<double> psi, double& err, int mode, double& E0,
              int& status);
void gw_sub(const GuzSettings& s, int norb, int num_config, std::span<const int> lab, std::span<const double> n,
            std::span<const double> S, double P1, double P2, double P3, double P4, double P5, int n_lo, int n_hi,
            std::span<double> lam_out, std::span<double> psi, double& E, int& status);
void gw_make_R(int norb, int n_lo, int n_hi, int num_config, std::span<double> R, std::span<const double> psi,
               std::span<const double> n);

// ---- entries --------------------------------------------------------------
// Labels 1 ... 1000 (the caller checks them), occupations 0 ... 1.
void gw_run_sun(const GuzSettings& s, std::span<const int> lab, std::span<const double> e,
                std::span<const double> n, std::span<double> R, std::span<double> D, double& E, int& status);
void gw_run_crf(GuzSettings& s, std::span<const int> lab, std::span<const double> e, std::span<const double> n,
                std::span<double> R, std::span<double> D, double& E, int& status);

// An orbital empty or full to the clamp of the scaled kinetic term
// (sqrt(n (1 - n)) at most 1e-4): no charge fluctuation, R = 1, held out
// of the multiplier searches.
bool gw_frozen(double n);

// ---- functions nothing calls ---------------------------------------------
double gw_fermi(double x);
double gw_semicirc(double x);
float gw_random(int& idum);

}  // namespace gutzwiller
