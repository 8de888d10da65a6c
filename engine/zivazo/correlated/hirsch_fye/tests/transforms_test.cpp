// Matsubara <-> imaginary-time transforms against closed forms.

#include "hirsch_fye/transforms.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace hirsch_fye {
namespace {

const cplx I(0.0, 1.0);

// Works the frequencies out separately from QMC_MATSPHASE, in the same ascending order, so an
// ordering change there shows up as a mismatch.
std::vector<double> mesh(int n, double beta) {
    std::vector<double> w(static_cast<size_t>(n));
    for (int m = 1; m <= n; ++m) w[static_cast<size_t>(m - 1)] = (2.0 * m - 1.0 - n) * std::numbers::pi / beta;
    return w;
}

// sum_k wk/(i w - ek) and its standard G(tau) = -sum wk e^{-ek tau}/(1 + e^{-beta ek}).
struct Poles {
    std::vector<double> weight, pos;
    // The weights add up to the coefficient of the 1 / (i w) tail, which is what the transforms
    // take as s.
    cplx at_iw(double w) const {
        cplx g = 0.0;
        for (size_t k = 0; k < pos.size(); ++k) g += weight[k] / (I * w - pos[k]);
        return g;
    }
    double at_tau(double tau, double beta) const {
        double g = 0.0;
        for (size_t k = 0; k < pos.size(); ++k) g -= weight[k] * std::exp(-pos[k] * tau) / (1.0 + std::exp(-beta * pos[k]));
        return g;
    }
};

// Captures what QMC_MOMFOUR prints, so a test can search it. TearDown detaches the stream while
// log is still alive.
class Quiet : public ::testing::Test {
protected:
    void SetUp() override { engine::set_output(&log); }
    void TearDown() override { engine::set_output(nullptr); }
    std::ostringstream log;
};

// With beta = pi the frequencies come out as whole numbers, which allows an exact comparison. Each
// frequency has L + 1 = 3 phases, hence the stride of 3.
TEST(Transforms, MatsubaraMeshAndPhases) {
    std::vector<double> w(4);
    std::vector<cplx> P(4 * 3);
    QMC_MATSPHASE(4, 2, std::numbers::pi, w, P);
    EXPECT_EQ(w, (std::vector<double>{-3.0, -1.0, 1.0, 3.0}));
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(P[static_cast<size_t>(m * 3)], cplx(1.0, 0.0));
        // P(j, m) = exp(-i w(m) tau(j)), tau(1) = pi/2.
        EXPECT_NEAR(std::abs(P[static_cast<size_t>(m * 3 + 1)] - std::exp(-I * w[static_cast<size_t>(m)] * (std::numbers::pi / 2))), 0.0, 1e-15);
    }
}

TEST(Transforms, TauFourierOfPoles) {
    const double beta = 5.0;
    const int L = 16;
    struct Case {
        const char* what;
        Poles g;
        int s;
        int n;
        double tol;
    };
    // For the single pole the fitted e is 0.7 itself, nothing is left to sum, and 64 frequencies
    // reach rounding level. Two poles leave a remainder cut off at the mesh end, so they need 2048
    // frequencies and a looser bound. s is the sum of the weights: 0.4 + 0.6 = 1 and 0.5 - 0.5 =
    // 0.
    const Case cases[] = {
        {"one pole, tail is the whole function", {{1.0}, {0.7}}, 1, 64, 1e-13},
        {"two poles, diagonal", {{0.4, 0.6}, {0.8, -1.1}}, 1, 2048, 3e-4},
        {"off-diagonal, no 1/(iw) tail", {{0.5, -0.5}, {0.8, -1.1}}, 0, 2048, 3e-4},
    };
    for (const Case& c : cases) {
        const std::vector<double> w = mesh(c.n, beta);
        std::vector<cplx> Gw(w.size()), Gt(static_cast<size_t>(L));
        for (size_t m = 0; m < w.size(); ++m) Gw[m] = c.g.at_iw(w[m]);
        QMC_TAUFOUR(L, c.n, beta, Gw, Gt, c.s);
        for (int j = 0; j < L; ++j) {
            const double tau = j * beta / L;
            EXPECT_NEAR(Gt[static_cast<size_t>(j)].real(), c.g.at_tau(tau, beta), c.tol) << c.what << " tau " << tau;
            EXPECT_NEAR(Gt[static_cast<size_t>(j)].imag(), 0.0, c.tol) << c.what;
        }
    }
}

// Back to the frequency axis from the kernel convention g = -G: the spline
// with the exact moments is second order in dtau at low frequency.
TEST_F(Quiet, MomentSplineInvertsTheTauTransform) {
    const double beta = 5.0;
    const Poles g{{0.4, 0.6}, {0.8, -1.1}};
    // The moments are the sums of weight * pos and weight * pos^2, here -0.34 and 0.982. The
    // second is passed negated because the second derivatives of G at 0 and beta add up to minus
    // that moment.
    const double m1 = 0.4 * 0.8 - 0.6 * 1.1, m2 = 0.4 * 0.64 + 0.6 * 1.21;
    double previous = 0.0;
    for (const int L : {16, 32, 64}) {
        const int n = 2 * L;
        const std::vector<double> w = mesh(n, beta);
        std::vector<cplx> gt(static_cast<size_t>(L)), Gw(w.size());
        // Negated because QMC_MOMFOUR flips the sign of its input again.
        for (int j = 0; j < L; ++j) gt[static_cast<size_t>(j)] = -g.at_tau(j * beta / L, beta);
        log.str("");
        QMC_MOMFOUR(L, n, beta, gt, Gw, 1, m1, -m2);
        double err = 0.0;
        // Index n / 2 is the first positive frequency, pi / beta, so the error is taken over the
        // lowest three.
        for (int m = n / 2; m < n / 2 + 3; ++m) err = std::max(err, std::abs(Gw[static_cast<size_t>(m)] - g.at_iw(w[static_cast<size_t>(m)])));
        EXPECT_LT(err, 0.3 / (L * L)) << "L " << L;
        // Second order means that doubling L divides the error by about 4; 3 leaves some slack.
        // The first L has nothing to compare with.
        if (previous > 0.0) {
            EXPECT_GT(previous / err, 3.0) << "L " << L;
        }
        previous = err;
        EXPECT_NE(log.str().find("1st moment:"), std::string::npos);
        EXPECT_NE(log.str().find("2nd moment:"), std::string::npos);
    }
}

// The moments of the Hubbard atom, H = eps n + U (n_up - 1/2)(n_dn - 1/2):
// {[c, H], c+} = eps + U (n_dn - 1/2), {[c, H], [H, c+]} = eps^2 + 2 eps U (n_dn - 1/2) + U^2/4.
TEST(Transforms, HartreeMomentsOfTheAtom) {
    const double eps = -0.3, u = 2.5, wn = 40.0;
    const std::vector<cplx> X = {cplx(-eps, -wn), cplx(-eps, wn)};
    const std::vector<double> wv = {-wn, wn}, U = {0.0, u, u, 0.0};
    for (const double ndn : {0.5, 0.3}) {
        // The diagonal of pocc repeats occ, and 0.1 stands for the joint occupation of the two
        // flavours. As U(1,1) = 0, only flavour 2 contributes for d = 1, so 0.6 and 0.1 drop out.
        // For ndn = 0.3, c1 = -0.3 - 0.5 = -0.8 and c2 = -(0.09 + 0.3 + 1.5625) = -1.9525.
        const std::vector<double> occ = {0.6, ndn}, pocc = {0.6, 0.1, 0.1, ndn};
        double c1 = 0.0, c2 = 0.0;
        QMC_HARTREE(2, 2, X, U, occ, pocc, wv, c1, c2, 1);
        EXPECT_NEAR(c1, eps + u * (ndn - 0.5), 1e-13);
        EXPECT_NEAR(c2, -(eps * eps + 2 * eps * u * (ndn - 0.5) + u * u / 4), 1e-12);
    }
}

}  // namespace
}  // namespace hirsch_fye
