#pragma once
// Resampling of data on a rectilinear grid of one to three dimensions onto
// another rectilinear grid by tensor-product not-a-knot cubic splines, one
// dimension per pass, each line through INTERPOLATE_1D.
//
// XIN holds the NIN(1) coordinates of dimension 1, then the NIN(2) of
// dimension 2, then the NIN(3) of dimension 3 (as many as NDIM); FIN the
// values with the first index fastest: value (i, j, k), counted from 0, at
// i + NIN(1) * (j + NIN(2) * k).  XOUT, FOUT and NOUT likewise for the
// output grid.
//
// Outcome in IERR and ERRTEXT (60 characters, blank-padded):
//   1  NDIM above 3 ("NDIM > 3 NOT SUPPORTED"), or a dimension without
//      points; FOUT is not touched;
//   2  coordinates of a dimension that are not strictly monotone: the pass
//      stops there and FOUT is not touched (no line is left unset);
//   3, 4  output points beyond the input grid along a dimension: those
//      points take 0 and every other point is computed.  The status is the
//      first range failure of any pass, so a failure of an early pass is
//      never hidden by a later one.
// NDIM below 1 computes nothing (IERR 0, ERRTEXT unchanged).  Spans
// shorter than the counts demand throw std::invalid_argument.
// No state outlives a call; it allocates its work arrays.

#include <array>
#include <span>

#include "numkernels/spline_interpolation.h"

namespace numkernels {

void SPLINE_FIT_ND(std::span<const double> XIN, std::span<const double> FIN, const std::array<int, 3>& NIN,
                   std::span<const double> XOUT, std::span<double> FOUT, const std::array<int, 3>& NOUT, int NDIM,
                   int& IERR, SplineText ERRTEXT);

}  // namespace numkernels
