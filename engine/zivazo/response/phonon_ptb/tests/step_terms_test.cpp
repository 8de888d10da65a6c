// The moving-sphere terms against central differences of the sphere
// integrals under a rigid shift of one sphere: the plane-wave forms are the
// first derivatives (every sphere) and, for the displaced sphere's own
// product, the second derivative; the sphere-surface forms, fed with the
// Rayleigh expansion of the same series at each radius, are the same first
// derivatives.

#include "phonon_ptb/step_terms.h"

#include "step_cell.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace phonon_ptb {
namespace {

using testing::StepCell;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double H = 1e-4;  // shift, units of the lattice constant

std::array<double, 3> unit(int beta, double h) {
    std::array<double, 3> d{};
    d[at(beta - 1)] = h;
    return d;
}

std::array<double, 3> sum(std::array<double, 3> a, const std::array<double, 3>& b) {
    for (int c = 0; c < 3; ++c) a[at(c)] += b[at(c)];
    return a;
}

// The spherical component mu of a gradient from its Cartesian components.
cplx spherical(const std::array<cplx, 3>& g, int mu) {
    const double s = std::numbers::sqrt2 / 2;
    if (mu == 0) return g[2];
    const cplx i(0, 1);
    return mu < 0 ? (g[0] - i * g[1]) * s : -(g[0] + i * g[1]) * s;
}

using Triple = std::array<cplx, 3>;

// d/dtau_beta (bohr) of the sphere integral over atom t (from 0) of
// conj(x) y times exp(i shift.r), spins summed, or of spin s alone.
Triple first_derivative(const StepCell& c, const std::vector<cplx>& x, const std::vector<cplx>& y,
                        const std::array<double, 3>& shift, int t, int spin = -1) {
    Triple d{};
    for (int beta = 1; beta <= 3; ++beta)
        for (int s = 0; s < StepCell::nspin; ++s) {
            if (spin >= 0 && s != spin) continue;
            d[at(beta - 1)] += (c.moved_integral(x, y, s, shift, t, unit(beta, H)) -
                                c.moved_integral(x, y, s, shift, t, unit(beta, -H))) /
                               (2 * H * StepCell::PAR);
        }
    return d;
}

// e_mu(d/dtau) d/dtau_beta of the same integral without a shift, [mu + 1][beta].
std::array<Triple, 3> second_derivative(const StepCell& c, const std::vector<cplx>& x, const std::vector<cplx>& y,
                                        int t) {
    const std::array<double, 3> none{};
    const double scale = 1 / (2 * H * StepCell::PAR);
    std::array<Triple, 3> out{};
    for (int beta = 1; beta <= 3; ++beta) {
        Triple second{};
        for (int gamma = 1; gamma <= 3; ++gamma)
            for (int s = 0; s < StepCell::nspin; ++s) {
                auto J = [&](double a, double b) {
                    return c.moved_integral(x, y, s, none, t, sum(unit(gamma, a), unit(beta, b)));
                };
                second[at(gamma - 1)] += (J(H, H) - J(H, -H) - J(-H, H) + J(-H, -H)) * scale * scale;
            }
        for (int mu = -1; mu <= 1; ++mu) out[at(mu + 1)][at(beta - 1)] = spherical(second, mu);
    }
    return out;
}

// The series 1 (only G = 0) of every spin.
std::vector<cplx> constant_one(const StepCell& c) {
    std::vector<cplx> one(c.rho0.size());
    for (int s = 0; s < StepCell::nspin; ++s) one[at(s) * at(c.pw.NPLW + 1)] = 1.0;
    return one;
}

struct Expected {
    // d/dtau_beta of the first-order sphere integrals, per atom b (from 1) and beta.
    std::array<Triple, 2> moving{};
    // e_mu(d/dtau) d/dtau_beta of the ground-state product over the sphere of atom a.
    std::array<std::array<Triple, 3>, 2> displaced{};  // [a][mu + 1][beta]
    // d/dtau_beta of the sphere integral of dV alone, per spin.
    std::array<std::array<Triple, 2>, 2> potential{};  // [b][spin][beta]
};

Expected central_differences(const StepCell& c) {
    Expected e;
    const std::vector<cplx> one = constant_one(c);
    for (int t = 0; t < StepCell::natom; ++t) {
        const Triple a = first_derivative(c, c.v0, c.drho, c.q, t), b = first_derivative(c, c.rho0, c.dv, c.q, t);
        for (int beta = 0; beta < 3; ++beta) e.moving[at(t)][at(beta)] = a[at(beta)] + b[at(beta)];
        for (int s = 0; s < StepCell::nspin; ++s) e.potential[at(t)][at(s)] = first_derivative(c, one, c.dv, c.q, t, s);
        e.displaced[at(t)] = second_derivative(c, c.rho0, c.v0, t);
    }
    return e;
}

using testing::cartesian;

void expect_near(cplx got, cplx want, double tol, const std::string& what) {
    EXPECT_LT(std::abs(got - want), tol * (1 + std::abs(want))) << what << ": " << got << " vs " << want;
}

std::string where(int alpha, int a, int beta, int b) {
    return "(" + std::to_string(alpha) + "," + std::to_string(a) + "," + std::to_string(beta) + "," +
           std::to_string(b) + ")";
}

StepCell computed_cell() {
    StepCell c;
    c.task[0] = 1;  // mu = -1 of atom 1
    c.task[2] = 1;  // mu = +1 of atom 1
    c.task[4] = 3;  // mu = 0 of atom 2
    return c;
}

// Slot 1 (fast) and slots 1 + 2 (full) are the derivatives of the sphere
// integrals of conj(V0) drho + conj(rho0) dV under a shift of every sphere,
// plus, on the displaced atom's own block, the second derivative of the
// integral of conj(rho0) V0; fast leaves slot 2 zero, full fills it.
TEST(StepTerms, PlaneWaveFormIsTheDerivativeUnderARigidShift) {
    StepCell c = computed_cell();

    const Expected e = central_differences(c);
    double size = 0;
    for (const int mode : {kPulayFull, kPulayFast}) {
        SCOPED_TRACE(mode == kPulayFull ? "full" : "fast");
        c.loads.clear();
        std::vector<cplx> DM;
        DYN_INTGRAD(c.inputs(mode), DM);
        EXPECT_EQ(c.loads, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 1}, {0, 2}}));
        const int n = StepCell::natom;
        double slot2 = 0;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int alpha = 1; alpha <= 3; ++alpha)
                    for (int beta = 1; beta <= 3; ++beta) {
                        const cplx want = cartesian(c, alpha, a, [&](int mu) {
                            cplx w = e.moving[at(b - 1)][at(beta - 1)];
                            if (a == b) w += e.displaced[at(a - 1)][at(mu + 1)][at(beta - 1)];
                            return w;
                        });
                        const cplx got =
                            DM[pair_index(alpha, a, beta, b, 1, n)] + DM[pair_index(alpha, a, beta, b, 2, n)];
                        expect_near(got, want, 1e-6, where(alpha, a, beta, b));
                        size = std::max(size, std::abs(want));
                        slot2 = std::max(slot2, std::abs(DM[pair_index(alpha, a, beta, b, 2, n)]));
                    }
        if (mode == kPulayFast)
            EXPECT_EQ(slot2, 0.0);
        else
            EXPECT_GT(slot2, 1e-2);
    }
    EXPECT_GT(size, 1e-1);
}

// With sphere expansions that continue the plane waves, slot 4 is the same
// derivative as the plane-wave form (without the displaced sphere's own
// product) and slot 3, with a core density constant near the radius, that
// density times the derivative of the sphere integral of dV.
TEST(StepTerms, SurfaceFormsAreTheSameDerivatives) {
    StepCell c = computed_cell();
    c.expansions = true;
    const double core[2][2] = {{0.7, 0.3}, {-0.4, 1.1}};  // [atom][spin]
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 2; ++s)
            c.core[t][at(c.nrad + (c.nrad + 1) * s)] = std::sqrt(4 * std::numbers::pi) * core[t][s];
    const Expected e = central_differences(c);
    std::vector<cplx> DM;
    DYN_INTGRAD(c.inputs(kPulayFast), DM);
    const int n = StepCell::natom;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            for (int alpha = 1; alpha <= 3; ++alpha)
                for (int beta = 1; beta <= 3; ++beta) {
                    const cplx valence = cartesian(c, alpha, a, [&](int) { return e.moving[at(b - 1)][at(beta - 1)]; });
                    expect_near(DM[pair_index(alpha, a, beta, b, 4, n)], valence, 1e-5,
                                "slot 4 " + where(alpha, a, beta, b));
                    const cplx cored = cartesian(c, alpha, a, [&](int) {
                        cplx w{};
                        for (int s = 0; s < 2; ++s) w += core[b - 1][s] * e.potential[at(b - 1)][at(s)][at(beta - 1)];
                        return w;
                    });
                    expect_near(DM[pair_index(alpha, a, beta, b, 3, n)], cored, 1e-5,
                                "slot 3 " + where(alpha, a, beta, b));
                }
}

// The constant level: slot 1 is VZERO times the derivative of the sphere
// integral of drho, DVZERO times the sphere integral of exp(i q.r) grad rho0
// (the derivative of that integral less the share of q), and VZERO times
// the second derivative of the integral of rho0 on the displaced atom's own
// block; slot 4 is the same first derivatives from the l = 1 channels at
// the radius, the DVZERO one without the factor exp(i q.r) and only where
// the atom holds those channels (atom 2 does not here).
TEST(StepTerms, ConstantLevelTermsAreDerivativesUnderARigidShift) {
    StepCell c = computed_cell();
    c.expansions = true;
    std::vector<int> no_p = c.ilmsym;
    for (int lm = 2; lm <= 4; ++lm) no_p[at(lm - 1)] = 0;
    c.ground[1].ILMSYM = no_p;
    const double v0 = -0.35;
    const std::vector<cplx> dv0{cplx(0.2, -0.1), 0.0, cplx(-0.3, 0.05), 0.0, cplx(0.15, 0.4), 0.0};
    const std::vector<cplx> one = constant_one(c);
    std::array<Triple, 2> level, ground, ground_q, own_q;
    std::array<std::array<Triple, 3>, 2> displaced;
    const std::array<double, 3> none{};
    for (int t = 0; t < 2; ++t) {
        level[at(t)] = first_derivative(c, one, c.drho, c.q, t);
        ground[at(t)] = first_derivative(c, one, c.rho0, none, t);
        ground_q[at(t)] = first_derivative(c, one, c.rho0, c.q, t);
        cplx integral{};
        for (int s = 0; s < StepCell::nspin; ++s) integral += c.moved_integral(one, c.rho0, s, c.q, t, none);
        for (int beta = 0; beta < 3; ++beta)
            own_q[at(t)][at(beta)] = cplx(0, 2 * std::numbers::pi / StepCell::PAR * c.q[at(beta)]) * integral;
        displaced[at(t)] = second_derivative(c, one, c.rho0, t);
    }
    for (const int mode : {kPulayFull, kPulayFast}) {
        StepTermInputs in = c.inputs(mode);
        in.VZERO = v0;
        in.DVZERO = dv0;
        std::vector<cplx> DM;
        DYN_VZERO(in, DM);
        const int n = StepCell::natom;
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int alpha = 1; alpha <= 3; ++alpha)
                    for (int beta = 1; beta <= 3; ++beta) {
                        const std::size_t e = at(beta - 1), t = at(b - 1);
                        const cplx plane = cartesian(c, alpha, a, [&](int mu) {
                            const cplx d = dv0[at((mu + 1) + 3 * (a - 1))];
                            cplx w = v0 * level[t][e] + d * (ground_q[t][e] - own_q[t][e]);
                            if (a == b) w += v0 * displaced[at(a - 1)][at(mu + 1)][e];
                            return w;
                        });
                        expect_near(DM[pair_index(alpha, a, beta, b, 1, n)], plane, 1e-6,
                                    "slot 1 " + where(alpha, a, beta, b));
                        const cplx sphere = cartesian(c, alpha, a, [&](int mu) {
                            const cplx d = dv0[at((mu + 1) + 3 * (a - 1))];
                            return v0 * level[t][e] + (b == 1 ? d * ground[t][e] : cplx{});
                        });
                        expect_near(DM[pair_index(alpha, a, beta, b, 4, n)], sphere, 1e-5,
                                    "slot 4 " + where(alpha, a, beta, b));
                        EXPECT_EQ(DM[pair_index(alpha, a, beta, b, 2, n)], cplx{});
                        EXPECT_EQ(DM[pair_index(alpha, a, beta, b, 3, n)], cplx{});
                    }
    }
}

// A plane-wave set whose difference set holds more than nine times as many
// vectors: the products take its size and the plane-wave form is still the
// derivative of the sphere integrals.
TEST(StepTerms, ProductsTakeTheSizeOfALargeDifferenceSet) {
    const std::vector<lattice::Vec3> waves{{0, 0, 0},   {1, 0, 0},   {0, 2, 0},  {0, 0, -1},  {1, 1, 1},
                                           {-2, 1, 0},  {1, -1, 2},  {0, 1, -2}, {-1, -1, 1}, {2, 0, 1},
                                           {-1, 2, -1}, {1, -2, -1}, {2, 2, -1}, {-2, -1, 2}};
    StepCell c(1, waves);
    c.task[4] = 1;  // mu = 0 of atom 2
    ASSERT_GT(c.pw.NG2PLW + 1, 9 * (c.pw.NPLW + 1));
    const Expected e = central_differences(c);
    std::vector<cplx> DM;
    DYN_INTGRAD(c.inputs(kPulayFast), DM);
    for (int beta = 1; beta <= 3; ++beta) {
        const cplx want = cartesian(c, 3, 2, [&](int) { return e.moving[0][at(beta - 1)]; });
        EXPECT_GT(std::abs(want), 1e-3);
        expect_near(DM[pair_index(3, 2, beta, 1, 1, 2)], want, 1e-6, where(3, 2, beta, 1));
    }
}

TEST(StepTerms, NoStepTermsGiveZerosWithoutLoading) {
    StepCell c = computed_cell();
    for (auto piece : {&DYN_INTGRAD, &DYN_VZERO}) {
        std::vector<cplx> DM(5, cplx(7.0));
        (*piece)(c.inputs(kPulayNone), DM);
        EXPECT_TRUE(c.loads.empty());
        ASSERT_EQ(DM.size(), 9u * 4u * 4u);
        for (const cplx& v : DM) EXPECT_EQ(v, cplx{});
    }
}

}  // namespace
}  // namespace phonon_ptb
