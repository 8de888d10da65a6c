// The gradient rule of the envelopes against finite differences of the
// envelope functions in space, and the relation the spherical components of
// the gradient's matrix are made to obey.

#include "floquet/interstitial_momentum.h"

#include "harmonics/ylm.h"
#include "lattice/envelopes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace floquet {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// i^l K_l(|x|) Y_L(x̂) for every L up to lmax, at the point x.
std::vector<cplx> envelopes(const std::array<double, 3>& x, cplx e, double w, int lmax) {
    const double r = std::hypot(x[0], x[1], x[2]);
    std::vector<lattice::Triple> k(at(lmax + 1));
    lattice::LIB_HANKEL(r, e, w, k, lmax);
    std::vector<cplx> y(at((lmax + 1) * (lmax + 1)));
    harmonics::LIB_YLM(x[0] / r, x[1] / r, x[2] / r, lmax, y);
    std::vector<cplx> f(y.size());
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) f[at(l * (l + 1) + m)] = std::pow(cplx(0.0, 1.0), l) * k[at(l)].f * y[at(l * (l + 1) + m)];
    return f;
}

// Decaying and oscillating envelopes of every moment up to 4: the rule's
// sum of the neighbouring moments is the spherical component of the
// gradient by central differences (step 1e-4 bohr, error of order 1e-8).
TEST(InterstitialMomentum, EnvelopeGradientRuleMatchesFiniteDifferences) {
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(6);
    const double w = 2.3, h = 1e-4;
    const std::array<double, 3> x{0.9, -0.7, 1.3};
    const int lmax = 4;
    for (const cplx e : {cplx(-0.35), cplx(0.4), cplx(0.0)}) {
        const std::vector<cplx> f0 = envelopes(x, e, w, lmax + 1);
        std::array<std::vector<cplx>, 3> d;
        for (int c = 0; c < 3; ++c) {
            std::array<double, 3> xp = x, xm = x;
            xp[at(c)] += h;
            xm[at(c)] -= h;
            const auto fp = envelopes(xp, e, w, lmax), fm = envelopes(xm, e, w, lmax);
            for (std::size_t i = 0; i < fp.size(); ++i) d[at(c)].push_back((fp[i] - fm[i]) / (2.0 * h));
        }
        const double s = 1.0 / std::sqrt(2.0);
        for (int l = 0; l <= lmax; ++l) {
            const EnvelopeGradient g = envelope_gradient(l, e, w);
            for (int m = -l; m <= l; ++m)
                for (int mu = -1; mu <= 1; ++mu) {
                    const std::size_t L = at(l * (l + 1) + m);
                    const cplx I(0.0, 1.0);
                    const cplx fd = mu == -1 ? s * (d[0][L] - I * d[1][L]) : mu == 0 ? d[2][L] : -s * (d[0][L] + I * d[1][L]);
                    cplx rule = 0.0;
                    const int m2 = m + mu;
                    for (int l2 : {l - 1, l + 1}) {
                        if (l2 < 0 || std::abs(m2) > l2) continue;
                        const int L2 = l2 * (l2 + 1) + m2;
                        rule += (l2 > l ? g.up : g.down) * gnt(0, L2 + 1, static_cast<int>(L) + 1) * f0[at(L2)];
                    }
                    EXPECT_LT(std::abs(rule - fd), 1e-6 * (1.0 + std::abs(fd))) << e << ' ' << l << ' ' << m << ' ' << mu;
                }
        }
    }
}

// After the symmetry step V_-μ(j, i) = -(-1)^μ conj(V_μ(i, j)) holds for
// every pair, the diagonal of μ = 0 is imaginary, and a matrix that obeyed
// the relation already is left as it was.
TEST(InterstitialMomentum, ComponentsObeyTheSymmetryOfTheGradient) {
    const int n = 4;
    std::vector<cplx> data(at(n * n * 3));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = cplx(std::sin(1.3 * i + 0.2), std::cos(0.7 * i * i + 0.1));
    const MomentumMatrix v{n, data};
    impose_gradient_symmetry(v);
    auto relation = [&](const MomentumMatrix& a) {
        double worst = 0.0;
        for (int mu = -1; mu <= 1; ++mu)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    worst = std::max(worst, std::abs(a(j, i, -mu) + (mu == 0 ? 1.0 : -1.0) * std::conj(a(i, j, mu))));
        return worst;
    };
    EXPECT_LT(relation(v), 1e-15);
    for (int i = 0; i < n; ++i) EXPECT_EQ(v(i, i, 0).real(), 0.0);
    const std::vector<cplx> kept = data;
    impose_gradient_symmetry(v);
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_LT(std::abs(data[i] - kept[i]), 1e-15);
}

}  // namespace
}  // namespace floquet
