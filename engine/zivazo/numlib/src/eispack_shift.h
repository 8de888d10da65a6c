#pragma once
// Pieces shared by the two complex QR iterations.

#include "eispack_index.h"

namespace numlib::detail {

// The index l of the first negligible sub-diagonal element at or below row
// en (low when none): a sub-diagonal element that no longer changes the sum
// of the moduli of its two diagonal neighbours.
int negligible_subdiagonal(const Matrix1& hr, const Matrix1& hi, int low, int en);

// The shift of iteration `its` on the trailing block ending at en: the
// eigenvalue of the trailing 2x2 block nearer h(en, en), or an exceptional
// real shift at the 10th and 20th iteration.
void qr_shift(const Matrix1& hr, const Matrix1& hi, int en, int its, double& sr,
              double& si);

}  // namespace numlib::detail
