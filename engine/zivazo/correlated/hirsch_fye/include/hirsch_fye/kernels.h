#pragma once
// The three Hirsch-Fye kernel families.  L time slices, M flavours,
// N = L M; the big matrices use the index (l-1) M + a (flavour fastest) and
// are column-major.  G is <T c(tau) c+(tau')> on the slices, so its equal-time
// diagonal is 1 - n.  Every average is sign-weighted and divided by the sign
// sum.  Each family draws from its own process-wide generator; the seed
// variable belongs to the caller.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace hirsch_fye {

// A kernel run that cannot give a result: no measurement, a zero sign sum,
// a singular matrix, a negative interaction.  The solver body names the run.
class KernelFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Non-diagonal family: random sites, two draws per proposal, rank-2 updates.
// G0 (N x N) is not changed; G (N x N) returns the average; D, Q (M x M) the
// density and pair-occupation tables; X (M^4) the four-index table when
// four_index is set.  A measurement follows every sweep whose number is a
// multiple of interval.
void QMC_HFNDIAG(int L, int M, int N, int nwup, int nswp, int interval, std::int32_t& seed, double beta,
                 std::span<const double> U, std::span<const double> h, std::span<const double> G0,
                 std::span<double> G, std::span<double> D, std::span<double> Q, bool four_index,
                 std::span<double> X);

// Diagonal family: flavours do not mix.  G0 is reduced in place to its
// same-flavour entries in the flavour-block index (a-1) L + l and left so;
// sites are visited in order, one draw per proposal.  G returns in the
// big-matrix index with zero cross-flavour entries.
void QMC_HFDIAG(int L, int M, int N, int nwup, int nswp, int interval, std::int32_t& seed, double beta,
                std::span<const double> U, std::span<const double> h, std::span<double> G0, std::span<double> G,
                std::span<double> D, std::span<double> Q, bool four_index, std::span<double> X);

// First-variant family: slice moves (all fields of one slice drawn anew,
// P + 2 draws per slice), rank-M updates through DGEMM; nswp measurements,
// each after nsmp sweeps.  The levels are in G0.  sign returns the average
// sign.
void QMC_HFZUN(int L, int M, int N, int nwup, int nswp, int nsmp, std::int32_t& seed, double beta,
               std::span<const double> U, std::span<const double> G0, double& sign, std::span<double> G,
               std::span<double> D, std::span<double> Q);

// Big-matrix index to flavour-block index (same-flavour entries only), and
// back (all entries), in place.
void QMC_HFDBLOCKS(int M, int L, int N, std::span<double> A);
void QMC_HFDUNBLOCK(int M, int L, int N, std::span<double> A);

// Time-translation average of a big-matrix G: T(a, b, k) (M x M x L, k at
// time k dtau) with the antiperiodic sign beyond beta.
void QMC_HFNGTAU(int M, int L, std::span<const double> G, std::span<double> T);

}  // namespace hirsch_fye
