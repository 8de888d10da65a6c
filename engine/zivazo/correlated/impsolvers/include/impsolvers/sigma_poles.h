#pragma once
// The Hubbard-I self-energy of a channel (a representation in a spin block)
// written as a constant plus simple poles, Sigma(w) = SigmaInf + sum_j
// A_j / (w - B_j): the poles are the zeros of the atomic Green function,
// built from the Hubbard poles of the channel's transitions, so that
// 1/G vanishes at every Hubbard pole; a metallic channel (Z above 1e-4)
// gives up the zero nearest w = 0 for the caller's Sigma(0), slope 1 - 1/Z
// and Sigma(oo).

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <span>
#include <vector>

namespace impsolvers {

struct SigmaPoles {
    int npole = 0;  // poles per channel (the largest count; shorter channels padded)
    // Per channel (r, s) at (s - 1) nrep + r - 1: npole weights and positions;
    // padding poles have position (1, 0) and weight 0.  A weight with a
    // negative real part is returned as 0 (the printed table shows it).
    std::vector<std::vector<cplx>> weight, position;
    // A zero search or a linear solve failed: the poles are not usable.
    bool failed = false;
    std::vector<bool> channel_failed;  // the same per channel
};

// IMP_HUB1SIG_PSIK: the crystal-field form; psik(p1, p2) is the amplitude of
// one state of each configuration pair.  Stops the run with the table's
// checks, "Nhub=0, Check Psik", "Nhub>Ndeg", "IHUBH0=0", "IHUBG0=0" and
// "Wrong iCon"; prints a pole table per channel.
SigmaPoles IMP_HUB1SIG_PSIK(const CrfShell& shell, const RepTable<double>& eloc, double upar, double jpar,
                            const RepTable<double>& sig_zero, const RepTable<double>& sig_inf,
                            const RepTable<double>& zqp, const PairTable<double>& psik);

// IMP_HUB1SIG_PROB: the SU(N) form, one channel; psin(0..N) the amplitude of
// one state with n electrons, binom the table of order N.  "Nhub=0, Check
// probabilities" also for N <= 0.
SigmaPoles IMP_HUB1SIG_PROB(int ndeg, double eloc, double upar, std::span<const double> binom, double sig_zero,
                            double sig_inf, double zqp, std::span<const double> psin);

}  // namespace impsolvers
