#pragma once
// CHI_JEYUMAT: the second-order vertex products V_A chi0 V_B^T between every
// pair of correlated shells A and B, written into the fluctuation matrix of
// the exchange output.  V_S is the spin-orbital Coulomb matrix of shell S in
// spherical harmonics, read as a matrix between pair indices:
// V_S((m1 a, m2 b), (m3 e, m4 f)) = <e m3, a m1|V|b m2, f m4>.  With one spin
// channel every pair index carries spin 1: both spin halves of V act on the
// same chi0 element and of the four spin pairs written to one element the
// last, (2, 2), remains.

#include "chiq/chi_invchii.h"

#include <span>

namespace chiq {

// chi0 and wint are npair x npair, column-major; only the blocks between
// correlated shells are written.  mode 1 (the Coulomb matrices from the
// Slater integrals) is the only one; another stops the run.
void CHI_JEYUMAT(int mode, const InvchiiInputs& in, std::span<const cplx> chi0, std::span<cplx> wint);

}  // namespace chiq
