#pragma once
// Reduction of the generalised Hermitian problem to standard form through the
// Cholesky factor of the overlap, and the way back for the eigenvectors.
// Complex m x m matrices are split arrays: real parts (m^2, column-major)
// followed by imaginary parts.

namespace numlib::detail {

// O = L L^H from the upper triangle of O; L replaces the lower triangle
// (real diagonal).  False when a pivot is not positive.
bool cholesky_lower(int m, double* o);

// H (upper triangle read) := L^-1 H L^-H, stored so that reading the array
// row by row gives the matrix (the layout EIG_HTRIDI works on).  Only the
// triangle EIG_HTRIDI reads, the lower one row by row, is formed; the other
// holds what the reduction left there.
void reduce_to_standard(int m, const double* l, double* h);

// z := L^-H z for ncol columns.
void back_substitute(int m, const double* l, double* z, int ncol);

}  // namespace numlib::detail
