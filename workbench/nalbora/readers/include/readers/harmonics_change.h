// The change of harmonics of a spin-orbital matrix of one orbital moment:
// the result views show orbital weights in cubic, spherical, spinor (j, mj)
// or relativistic cubic harmonics.
#pragma once

#include <complex>
#include <span>

namespace nalbora::readers {

// Harmonics kinds of the result views' buttons.
inline constexpr int HARMONICS_CUBIC = 1;
inline constexpr int HARMONICS_SPHERICAL = 2;
inline constexpr int HARMONICS_SPINOR = 3;
inline constexpr int HARMONICS_RELCUB = 4;

// A (ndegl x ndegr, column by column, ndeg = 2(2L + 1)) changes its row basis
// by code irepl and its column basis by irepr: +k from spherical harmonics to
// kind k, -k back; 2 (and any other code) leaves that side.  Rows transform
// as bras and columns as kets: A' = conj(T_rows) A T_cols^T.  The orders are
// the readers' own (2(2l + 1), l <= 3 for cubic codes) and are not checked.
void VIZ_TRANSCUB(int ndegl, int irepl, int ndegr, int irepr, std::span<std::complex<double>> a);

}  // namespace nalbora::readers
