// The fallback for an overlap that is not positive definite: orthogonalise
// through the eigen-decomposition of O (Lowdin), W = sum g(s) u u^H, and solve
// the transformed problem W H W y = e y with a unit overlap.

#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace numlib {

namespace {

constexpr double kSmallOverlapEigenvalue = 1e-14;

std::vector<cplx> to_complex(std::span<const double> a, std::size_t m2) {
    std::vector<cplx> c(m2);
    for (std::size_t k = 0; k < m2; ++k) c[k] = cplx(a[k], a[m2 + k]);
    return c;
}

void to_split(const std::vector<cplx>& c, std::span<double> a) {
    const std::size_t m2 = c.size();
    for (std::size_t k = 0; k < m2; ++k) {
        a[k] = c[k].real();
        a[m2 + k] = c[k].imag();
    }
}

std::vector<double> split_identity(std::size_t m) {
    std::vector<double> id(2 * m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) id[i + i * m] = 1.0;
    return id;
}

std::vector<cplx> product(const std::vector<cplx>& a, const std::vector<cplx>& b, std::size_t m) {
    std::vector<cplx> c(m * m);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < m; ++k) {
            const cplx bkj = b[k + j * m];
            for (std::size_t i = 0; i < m; ++i) c[i + j * m] += a[i + k * m] * bkj;
        }
    return c;
}

cplx weight(double s) {
    if (s > kSmallOverlapEigenvalue) return 1.0 / std::sqrt(s);
    if (s < -kSmallOverlapEigenvalue) return cplx(0.0, 1.0 / std::sqrt(-s));
    return 1.0 / std::sqrt(kSmallOverlapEigenvalue);
}

}  // namespace

int EIG_LOWDIN(int m, std::span<const double> hr, std::span<const double> orr,
               std::span<double> w, std::span<double> z, std::span<double> rwork,
               std::span<int> iwork, engine::MemoryBook* memory) {
    if (m < 1) return kEigOk;
    const std::size_t mm = static_cast<std::size_t>(m);
    const std::size_t m2 = mm * mm;
    // Eight matrices of the block's order live through the call.
    const double work_mb = 8.0 * engine::MemoryBook::megabytes(16.0 * static_cast<double>(m2));
    const engine::MemoryCharge charge(memory, work_mb, "");
    int status = kEigOk;

    // O u = s u.
    std::vector<double> a(orr.begin(), orr.begin() + static_cast<std::ptrdiff_t>(2 * m2));
    std::vector<double> unit = split_identity(mm);
    std::vector<double> s(mm);
    std::vector<double> u_split(2 * m2);
    if (EIG_GENHERM(m, a, unit, s, u_split, true, rwork, iwork) == kEigNoConvergence)
        return kEigNoConvergence;
    const std::vector<cplx> u = to_complex(u_split, m2);

    bool negative = false;
    std::vector<cplx> g(mm);
    for (std::size_t k = 0; k < mm; ++k) {
        if (s[k] < 0.0) negative = true;
        g[k] = weight(s[k]);
    }
    if (negative) status = kEigOverlapNotPositive;

    std::vector<cplx> wm(m2);
    for (std::size_t j = 0; j < mm; ++j)
        for (std::size_t k = 0; k < mm; ++k) {
            const cplx gk_conj_ujk = g[k] * std::conj(u[j + k * mm]);
            for (std::size_t i = 0; i < mm; ++i) wm[i + j * mm] += u[i + k * mm] * gk_conj_ujk;
        }

    std::vector<cplx> h = to_complex(hr, m2);
    for (std::size_t j = 0; j < mm; ++j) {
        h[j + j * mm] = cplx(h[j + j * mm].real(), 0.0);
        for (std::size_t i = j + 1; i < mm; ++i) h[i + j * mm] = std::conj(h[j + i * mm]);
    }
    // Plain products: W is not conjugated (it is not Hermitian when O has
    // negative eigenvalues; the Hermitian part is taken then).
    std::vector<cplx> t = product(product(wm, h, mm), wm, mm);
    if (negative) {
        std::vector<cplx> herm(m2);
        for (std::size_t j = 0; j < mm; ++j)
            for (std::size_t i = 0; i < mm; ++i)
                herm[i + j * mm] = 0.5 * (t[i + j * mm] + std::conj(t[j + i * mm]));
        t.swap(herm);
    }

    to_split(t, a);
    unit = split_identity(mm);
    std::vector<double> y_split(2 * m2);
    if (EIG_GENHERM(m, a, unit, w, y_split, true, rwork, iwork) == kEigNoConvergence)
        return kEigNoConvergence;
    to_split(product(wm, to_complex(y_split, m2), mm), z);
    return status;
}

}  // namespace numlib
