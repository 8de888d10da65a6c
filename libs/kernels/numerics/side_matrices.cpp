/*
 * Builds the square matrices of size 4l + 2 that change the basis on one side of a block, and
 * multiplies such matrices. side_matrix takes its elements from the cubic table or from
 * LIB_RELHARM, with the sign of the code choosing between a transformation and its adjoint.
 */
#include "harmonics/side_matrices.h"

#include "harmonics/relharm.h"
#include "kernels/specfun.h"

#include <array>
#include <cstddef>
#include <cstdlib>

namespace harmonics::detail {

namespace {
const std::array<cplx, kernels::trans_table_size>& sph2cub() {
    // Filled once, on the first call; C++ makes that initialisation safe across threads.
    static const std::array<cplx, kernels::trans_table_size> table = [] {
        std::array<cplx, kernels::trans_table_size> t{};
        kernels::LIB_SPH2CUB(t);
        return t;
    }();
    return table;
}
}  // namespace

cplx cubic_coefficient(int c, int m, int l) {
    return sph2cub()[static_cast<std::size_t>(kernels::trans_index(c, m, l))];
}

std::vector<cplx> side_matrix(int l, int code) {
    const int n = 4 * l + 2;
    const int h = 2 * l + 1;
    std::vector<cplx> a(static_cast<std::size_t>(n) * n, cplx(0.0));
    auto at = [&](int r, int c) -> cplx& { return a[static_cast<std::size_t>(r + n * c)]; };
    // The magnitude selects the basis and the sign the direction. Code 1 repeats the cubic block
    // for both spins, with the new states as rows when positive and as columns when negative.
    switch (std::abs(code)) {
    case 1:
        for (int s = 0; s < 2; ++s)
            for (int c = 1; c <= h; ++c)
                for (int m = -l; m <= l; ++m) {
                    const cplx v = cubic_coefficient(c, m, l);
                    if (code > 0)
                        at(s * h + c - 1, s * h + m + l) = std::conj(v);
                    else
                        at(s * h + m + l, s * h + c - 1) = v;
                }
        break;
    case 3:
    case 4: {
        const std::vector<double> relh = LIB_RELHARM(l);
        // Code 3 reads the first plane of relh and code 4 the second, which starts n * n elements
        // later.
        const std::size_t plane = std::abs(code) == 3 ? 0 : static_cast<std::size_t>(n) * n;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double t = relh[plane + static_cast<std::size_t>(r + n * c)];
                if (code > 0)
                    at(r, c) = t;
                else
                    at(c, r) = t;
            }
        break;
    }
    default:
        // Any other code, 0 and 2 included, gives the identity.
        for (int r = 0; r < n; ++r) at(r, r) = 1.0;
        break;
    }
    return a;
}

std::vector<cplx> multiply(const std::vector<cplx>& a, const std::vector<cplx>& b, int n) {
    std::vector<cplx> c(static_cast<std::size_t>(n) * n, cplx(0.0));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const cplx bkj = b[static_cast<std::size_t>(k + n * j)];
            // Skips a whole column update, which pays off because side matrices are largely zero.
            if (bkj == cplx(0.0)) continue;
            for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i + n * j)] += a[static_cast<std::size_t>(i + n * k)] * bkj;
        }
    return c;
}

}  // namespace harmonics::detail
