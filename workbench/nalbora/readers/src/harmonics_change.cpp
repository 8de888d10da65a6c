/*
 * Changes the basis of a complex matrix in place, multiplying it from the left by a side matrix
 * for its rows and then from the right by the conjugate transpose of one for its columns. Each
 * side has its own code and may be left alone.
 */
#include "readers/harmonics_change.h"

#include <cstdlib>
#include <vector>

#include "harmonics/side_matrices.h"

namespace nalbora::readers {

namespace {

using cplx = std::complex<double>;

// Other codes leave their side of the matrix unchanged.
bool acts(int code) { return std::abs(code) == 1 || std::abs(code) == 3 || std::abs(code) == 4; }

}  // namespace

// The matrix is stored by columns, so element (r, c) is a[r + c * ndegl].
void VIZ_TRANSCUB(int ndegl, int irepl, int ndegr, int irepr, std::span<cplx> a) {
    if (ndegl == 0 || ndegr == 0) return;
    const auto nl = static_cast<std::size_t>(ndegl), nr = static_cast<std::size_t>(ndegr);
    if (acts(irepl)) {
        // M := A M with the side matrix of the rows.
        const std::vector<cplx> side = harmonics::detail::side_matrix((ndegl / 2 - 1) / 2, irepl);
        // The product needs the old values after their places are overwritten, hence the copy.
        const std::vector<cplx> w(a.begin(), a.begin() + static_cast<long>(nl * nr));
        for (std::size_t c = 0; c < nr; ++c)
            for (std::size_t r = 0; r < nl; ++r) {
                cplx sum = 0;
                for (std::size_t q = 0; q < nl; ++q) sum += side[r + q * nl] * w[q + c * nl];
                a[r + c * nl] = sum;
            }
    }
    if (acts(irepr)) {
        // M := M A^H with the side matrix of the columns.
        const std::vector<cplx> side = harmonics::detail::side_matrix((ndegr / 2 - 1) / 2, irepr);
        const std::vector<cplx> w(a.begin(), a.begin() + static_cast<long>(nl * nr));
        for (std::size_t c = 0; c < nr; ++c)
            for (std::size_t r = 0; r < nl; ++r) {
                cplx sum = 0;
                for (std::size_t q = 0; q < nr; ++q) sum += w[r + q * nl] * std::conj(side[c + q * nr]);
                a[r + c * nl] = sum;
            }
    }
}

}  // namespace nalbora::readers
