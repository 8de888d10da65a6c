#pragma once
// The inverse of a 2 x 2 shell matrix in closed form, an answer the tests
// of the impurity side get without the library's inversion.

#include "impurity/shell_arrays.h"

namespace impurity::testing {

inline ShellMatrix inverse2(const ShellMatrix& m) {
    const cplx det = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    ShellMatrix r(2);
    r(1, 1) = m(2, 2) / det;
    r(2, 2) = m(1, 1) / det;
    r(1, 2) = -m(1, 2) / det;
    r(2, 1) = -m(2, 1) / det;
    return r;
}

}  // namespace impurity::testing
