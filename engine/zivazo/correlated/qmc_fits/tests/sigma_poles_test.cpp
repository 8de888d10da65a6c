// The self-energy pole expansion against the Dyson identity
// Sigma(w) = w - e0 - 1/G(w) and the Fermi-liquid conditions.

#include "qmc_fits/sigma_poles.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace qmc_fits {
namespace {

struct Expansion {
    int ns = -1;
    std::vector<cplx> v, z;
    cplx at(cplx w, double sr) const {
        cplx s = sr;
        for (int l = 0; l < ns; ++l) s += v[static_cast<size_t>(l)] / (w - z[static_cast<size_t>(l)]);
        return s;
    }
};

Expansion expand(const std::vector<double>& p, const std::vector<double>& w, double e0, double s0, double sinf,
                 double zq, const HybridisationPoles* less = nullptr) {
    Expansion e;
    e.v.assign(p.size(), 0.0);
    e.z = e.v;
    LIB_SIGPOLES(static_cast<int>(p.size()), p, w, e0, s0, sinf, zq, e.ns, e.v, e.z, "orbital 1", less);
    return e;
}

class SigmaPoles : public ::testing::Test {
protected:
    void SetUp() override { engine::set_output(&log); }
    void TearDown() override { engine::set_output(nullptr); }
    std::ostringstream log;
};

// 1/2/(w - a) + 1/2/(w + a) = w/(w^2 - a^2): Sigma = a^2/w, one pole at 0 with residue a^2.
TEST_F(SigmaPoles, SymmetricPairGivesOnePoleAtZero) {
    const double a = 0.8;
    const Expansion e = expand({-a, a}, {0.5, 0.5}, 0.0, 0.0, 0.0, 0.0);
    ASSERT_EQ(e.ns, 1);
    EXPECT_NEAR(std::abs(e.z[0]), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(e.v[0] - a * a), 0.0, 1e-12);
    EXPECT_NE(log.str().find("Self-Energy Pole Expansion Results:"), std::string::npos);
}

// Weights summing to 1: the expansion is exactly w - e0 - 1/G(w); weights
// of 1e-4 or less are not poles of G.
TEST_F(SigmaPoles, MatchesTheDysonIdentity) {
    struct Case {
        std::vector<double> p, w;
        int ns;
    };
    const Case cases[] = {
        {{-1.5, 0.3, 1.1}, {0.3, 0.45, 0.25}, 2},
        {{-2.0, -0.7, 0.4, 1.6}, {0.1, 0.4, 0.3, 0.2}, 3},
        {{-1.5, 0.3, 1.1, 2.0}, {0.3, 0.45, 0.25, 1e-4}, 2},
    };
    const double e0 = 0.2;
    for (const Case& c : cases) {
        const Expansion e = expand(c.p, c.w, e0, 0.0, 0.0, 0.0);
        ASSERT_EQ(e.ns, c.ns);
        double sr = 0.0;  // Sigma(oo) of w - e0 - 1/G: e0 shifts, the first moment of G fixes it
        double m1 = 0.0;
        for (size_t k = 0; k < c.p.size(); ++k)
            if (c.w[k] > 1e-4) m1 += c.w[k] * c.p[k];
        sr = m1 - e0;
        for (const cplx x : {cplx(0.3, 0.7), cplx(-1.0, 0.2), cplx(2.5, -0.4)}) {
            cplx G = 0.0;
            for (size_t k = 0; k < c.p.size(); ++k)
                if (c.w[k] > 1e-4) G += c.w[k] / (x - c.p[k]);
            EXPECT_NEAR(std::abs(e.at(x, sr) - (x - e0 - 1.0 / G)), 0.0, 1e-10) << c.ns << " at " << x;
        }
        for (size_t l = 1; l < static_cast<size_t>(e.ns); ++l)
            EXPECT_LE(std::fabs(e.z[l - 1].real()), std::fabs(e.z[l].real()));
    }
    // A weight just above 1e-4 is a pole.
    EXPECT_EQ(expand({-1.5, 0.3, 1.1, 2.0}, {0.3, 0.45, 0.25, 1.0001e-4}, e0, 0.0, 0.0, 0.0).ns, 3);
}

// Quasiparticle form: the zero at 0 is replaced by Sigma(0) = s0,
// Sigma'(0) = 1 - 1/Z and Sigma(oo) = sinf, and Sigma(p_k) = p_k - e0 holds.
TEST_F(SigmaPoles, QuasiparticleConditions) {
    const double zq = 0.5, s0 = 0.0, sinf = 0.0, e0 = 0.0;
    const std::vector<double> p = {-1.0, 1.0};
    const Expansion e = expand(p, {0.5, 0.5}, e0, s0, sinf, zq);
    ASSERT_EQ(e.ns, 2);
    EXPECT_NEAR(std::abs(e.at(0.0, sinf) - s0), 0.0, 1e-10);
    const double h = 1e-5;
    EXPECT_NEAR(((e.at(h, sinf) - e.at(-h, sinf)) / (2 * h)).real(), 1.0 - 1.0 / zq, 1e-6);
    for (double pk : p) EXPECT_NEAR(std::abs(e.at(pk, sinf) - (pk - e0)), 0.0, 1e-10);
    EXPECT_EQ(log.str().find("fails"), std::string::npos) << log.str();
}

// A bath the Green function holds comes off the pole nearest each bath
// level; what that residue cannot give comes off the next nearest, so the
// residues lose exactly the bath's weight while it lasts.
TEST_F(SigmaPoles, BathWeightComesOffTheNearestPoles) {
    const std::vector<double> p = {-1.5, 0.3, 1.1}, w = {0.3, 0.45, 0.25};
    const Expansion whole = expand(p, w, 0.2, 0.0, 0.0, 0.0);
    ASSERT_EQ(whole.ns, 2);
    const auto slot = [](const Expansion& e, double position) {
        for (int l = 0; l < e.ns; ++l)
            if (std::abs(e.z[static_cast<size_t>(l)].real() - position) < 1e-9) return static_cast<size_t>(l);
        ADD_FAILURE() << "no pole at " << position;
        return size_t{0};
    };
    const double z0 = whole.z[0].real(), z1 = whole.z[1].real();
    const double v0 = whole.v[0].real(), v1 = whole.v[1].real();
    struct Case {
        HybridisationPoles bath;
        double left0, left1;  // residues left at z0 and z1
    };
    const Case cases[] = {
        {{{z0 + 0.01}, {0.25 * v0}}, 0.75 * v0, v1},
        {{{z1 - 0.02}, {0.5 * v1}}, v0, 0.5 * v1},
        {{{z0}, {v0 + 0.1 * v1}}, 0.0, 0.9 * v1},           // the rest from the other pole
        {{{z0, z1}, {0.5 * v0, 0.5 * v1}}, 0.5 * v0, 0.5 * v1},
        {{{z1}, {2.0 * (v0 + v1)}}, 0.0, 0.0},             // more than there is: none left
    };
    for (const Case& c : cases) {
        const Expansion e = expand(p, w, 0.2, 0.0, 0.0, 0.0, &c.bath);
        ASSERT_EQ(e.ns, 2);
        EXPECT_NEAR(e.v[slot(e, z0)].real(), c.left0, 1e-12) << c.bath.position[0];
        EXPECT_NEAR(e.v[slot(e, z1)].real(), c.left1, 1e-12) << c.bath.position[0];
    }
}

TEST_F(SigmaPoles, FewerThanTwoPolesGiveNoExpansion) {
    EXPECT_EQ(expand({-1.0, 1.0}, {1.0, 1e-5}, 0.0, 0.0, 0.0, 0.0).ns, 0);
    EXPECT_EQ(log.str(), "");
}

}  // namespace
}  // namespace qmc_fits
