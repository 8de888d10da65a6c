#include "impurity_model/relativistic_matrix.h"

#include "harmonics/relharm.h"

#include <cstddef>

namespace devuzu6 {

// The first plane of the shared relativistic harmonics holds <s|a> with the
// spinor function a as its row: the same rows, columns and phases.
std::vector<double> IMP_JMJMAT(int l) {
    const std::size_t n = static_cast<std::size_t>(4 * l + 2);
    std::vector<double> relh = harmonics::LIB_RELHARM(l);
    relh.resize(n * n);
    return relh;
}

std::vector<double> IMP_JMJMAT_T(int l) {
    const std::size_t n = static_cast<std::size_t>(4 * l + 2);
    const std::vector<double> q = IMP_JMJMAT(l);
    std::vector<double> t(n * n);
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = 0; r < n; ++r) t[c + n * r] = q[r + n * c];
    return t;
}

}  // namespace devuzu6
