// The Kramers-Kronig rebuild of the sigmai real part against the exact
// principal-value integral of a Lorentzian over the mesh's range (the
// closed form of reference/lorentzian_hilbert.py, which checks it against
// scipy's Cauchy-weight quadrature), and the sign conventions.

#include "flex/flx_sigmakk.h"
#include "flex/ihi_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace flex {
namespace {

using cplx = std::complex<double>;

constexpr double kA = -2.0, kB = 2.0, kE = 0.1, kG = 0.05;

// (1/pi) P int_a^b Im f(x) / (x - w) dx for Im f = -g / ((x - e)^2 + g^2).
double truncated_hilbert(double w) {
    const cplx z(kE, kG);
    const cplx s = std::log(kB - z) - std::log(kA - z) + std::log(std::abs(w - kA) / std::abs(kB - w));
    return (s / (w - z)).imag() / std::numbers::pi;
}

taskfiles::ChiMesh mesh(int n, double wbnd) {
    return taskfiles::chi_frequency_mesh(n, taskfiles::MESH_LOG, kA, kB, wbnd, flex_mesh_rule(false));
}

std::vector<cplx> lorentzian(const taskfiles::ChiMesh& m, int n) {
    std::vector<cplx> f(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double x = m.omega[static_cast<std::size_t>(i)] - kE;
        f[static_cast<std::size_t>(i)] = cplx(123.0, -kG / (x * x + kG * kG));  // the real part is replaced
    }
    return f;
}

TEST(FlxSigmakk, LorentzianImaginaryPartGivesItsRealPart) {
    // Advanced convention (retadv 2): Im -g/((w-e)^2+g^2) comes back with
    // Re (w-e)/((w-e)^2+g^2), up to the range of the mesh, which the
    // truncated integral takes exactly.
    const int n = 800;
    const taskfiles::ChiMesh m = mesh(n, 0.01);
    std::vector<cplx> f = lorentzian(m, n);
    const std::vector<cplx> before = f;
    kramers_kronig_real(m, n, 2, f);
    double worst = 0.0, worst_untruncated = 0.0;
    for (int i = 1; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double w = m.omega[k];
        EXPECT_EQ(f[k].imag(), before[k].imag());
        // Relative to the peak height 1/(2g) = 10.
        worst = std::max(worst, std::abs(f[k].real() - truncated_hilbert(w)) / 10.0);
        if (std::abs(w) < 1.0)
            worst_untruncated = std::max(worst_untruncated, std::abs(f[k].real() - (w - kE) / ((w - kE) * (w - kE) + kG * kG)) / 10.0);
    }
    EXPECT_LT(worst, 2e-3);
    EXPECT_LT(worst_untruncated, 3e-3);
    std::printf("largest deviation / peak: from the truncated integral %.2e, from the untruncated form (|w| < 1) %.2e\n",
                worst, worst_untruncated);
}

TEST(FlxSigmakk, SignsZeroAndDisabledCases) {
    const int n = 200;
    const taskfiles::ChiMesh m = mesh(n, 0.01);
    std::vector<cplx> adv = lorentzian(m, n);
    kramers_kronig_real(m, n, 2, adv);
    const double scale = 1.0 / (2 * kG);
    // A Lorentzian times w^2, vanishing at the centre, kept on one half.
    auto transformed = [&](int retadv, int support) {  // support: 0 all, -1 below the centre, +1 above
        std::vector<cplx> f = lorentzian(m, n);
        for (int i = 0; i <= n; ++i) {
            const double w = m.omega[static_cast<std::size_t>(i)];
            f[static_cast<std::size_t>(i)] *= w * w;
            if ((support < 0 && i >= n / 2) || (support > 0 && i <= n / 2)) f[static_cast<std::size_t>(i)].imag(0.0);
        }
        kramers_kronig_real(m, n, retadv, f);
        return f;
    };
    // retadv 1 enters both halves with the other sign, -1 with none; retadv
    // 0 takes the lower half as retadv 1 and the upper half as retadv 2.
    struct Case {
        int retadv, support, like_retadv;
        double factor;
    };
    for (const Case& c : {Case{1, 0, 2, -1.0}, Case{-1, 0, 2, 0.0}, Case{0, -1, 1, 1.0}, Case{0, 1, 2, 1.0}}) {
        const auto f = transformed(c.retadv, c.support), g = transformed(c.like_retadv, c.support);
        for (int i = 1; i < n; ++i)
            EXPECT_NEAR(f[static_cast<std::size_t>(i)].real(), c.factor * g[static_cast<std::size_t>(i)].real(), 1e-5 * scale)
                << c.retadv << " " << c.support << " " << i;
    }
    // Zero imaginary part gives zero real part; nomgflx 0 gives 0; tsigi 0
    // leaves the series alone.
    std::vector<cplx> zero(static_cast<std::size_t>(n) + 1, cplx(5.0, 0.0));
    kramers_kronig_real(m, n, 2, zero);
    for (const cplx& z : zero) EXPECT_EQ(z, cplx(0.0, 0.0));
    const taskfiles::ChiMesh one = taskfiles::chi_frequency_mesh(0, taskfiles::MESH_LOG, kA, kB, 0.01, flex_mesh_rule(false));
    std::vector<cplx> single{cplx(2.0, -1.0)};
    kramers_kronig_real(one, 0, 2, single);
    EXPECT_EQ(single[0], cplx(0.0, -1.0));
    std::vector<cplx> kept = lorentzian(m, n);
    const std::vector<cplx> copy = kept;
    FLX_SIGMAKK(0, m, n, 2, {std::span<cplx>(kept)});
    EXPECT_EQ(kept, copy);
    FLX_SIGMAKK(1, m, n, 2, {std::span<cplx>(kept)});
    EXPECT_EQ(kept, adv);
}

}  // namespace
}  // namespace flex
