// The Hartree terms: a first-order density that is one plane wave has the
// Hartree potential 8 pi / |q + G|^2 times itself, inside the spheres and
// out; with it, the plane-wave and sphere-boundary forms are checked
// against central differences of the sphere integrals under a rigid shift.

#include "phonon_ptb/response_terms.h"

#include "step_cell.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"

#include "lrt_scf/coulomb.h"
#include "response_side.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace phonon_ptb {
namespace {

using testing::StepCell;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double H = 1e-4;  // shift, units of the lattice constant
using Triple = std::array<cplx, 3>;

Triple first_derivative(const StepCell& c, const std::vector<cplx>& x, const std::vector<cplx>& y, int t,
                        int spin = -1) {
    Triple d{};
    for (int beta = 1; beta <= 3; ++beta)
        for (int s = 0; s < StepCell::nspin; ++s) {
            if (spin >= 0 && s != spin) continue;
            std::array<double, 3> p{}, m{};
            p[at(beta - 1)] = H;
            m[at(beta - 1)] = -H;
            d[at(beta - 1)] +=
                (c.moved_integral(x, y, s, c.q, t, p) - c.moved_integral(x, y, s, c.q, t, m)) / (2 * H * StepCell::PAR);
        }
    return d;
}

struct HartreeCase {
    StepCell c{600};
    lrt_scf::testing::Cell side = testing::response_side(c);
    lrt_scf::CoulombState coulomb;
    const lattice::Vec3 G0{1.0, 0.0, -1.0};
    std::vector<cplx> pseudo, vh;  // the ground state's pseudo-charge and Hartree potential
    int hartree_calls = 0, loads = 0;

    HartreeCase() {
        c.task[0] = c.task[2] = c.task[4] = 1;
        c.sorts[0].ZNUC = 1.5;
        c.sorts[1].ZNUC = 0.7;
        pseudo.assign(c.rho0.size(), cplx{});
        vh = pseudo;
        const std::size_t n = at(c.pw.NPLW + 1);
        for (int s = 0; s < StepCell::nspin; ++s)
            for (std::size_t g = 1; g <= 14; ++g) {
                const double x = double(g) + 0.3 * s;
                pseudo[g + n * at(s)] = cplx(0.05 * std::cos(1.3 * x), 0.04 * std::sin(0.7 * x));
                vh[g + n * at(s)] = cplx(0.4 * std::sin(0.8 * x) - 0.2, 0.1 * std::cos(2.2 * x));
            }
    }

    ResponseTermInputs inputs() {
        ResponseTermInputs r;
        r.geo = &side.geo;
        r.fields = &side.f;
        r.coulomb = &coulomb;
        r.RHOPSE0 = pseudo;
        r.ground_hartree = [this] {
            ++hartree_calls;
            std::copy(vh.begin(), vh.end(), c.v0.begin());
            for (int t = 0; t < 2; ++t) {
                const std::vector<cplx> v = c.sphere_parts(vh, {0, 0, 0}, t);
                std::copy(v.begin(), v.end(), c.vsph0[t].begin());
            }
        };
        r.load = [this](int, int, lrt_scf::FirstOrderFields& f) {
            ++loads;
            lrt_scf::testing::set_plane_wave(side, {c.q[0], c.q[1], c.q[2]}, G0);
            std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx(3.0, -1.0));  // cleared by the piece
            std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx(-2.0, 5.0));
        };
        return r;
    }
};

void expect_near(cplx got, cplx want, double tol, const std::string& what) {
    EXPECT_LT(std::abs(got - want), tol * (1 + std::abs(want))) << what << ": " << got << " vs " << want;
}

using testing::cartesian;

TEST(HartreeTerms, PlaneWaveAndBoundaryFormsOfAPlaneWaveDensity) {
    HartreeCase h;
    StepCell& c = h.c;
    const std::size_t n = at(c.pw.NPLW + 1);
    const int g0 = c.pw.indg({1, 0, -1});
    ASSERT_GE(g0, 0);
    const lattice::Vec3 k = h.side.geo.wave({c.q[0], c.q[1], c.q[2]}, g0);
    const double vk = 8 * std::numbers::pi / lattice::dot(k, k);
    // The first-order density and its Hartree potential (spins summed) per
    // spin, the ground state's total plane-wave density, and the spin total
    // and average that the boundary form takes.
    std::vector<cplx> rho1(c.rho0.size()), dv(rho1.size()), rho0 = c.rho0, trho0(rho1.size()), av0(rho1.size()),
                                                            trho1(rho1.size()), adv(rho1.size()), one(rho1.size());
    for (std::size_t e = 0; e < rho0.size(); ++e) rho0[e] += h.pseudo[e];
    for (int s = 0; s < StepCell::nspin; ++s) {
        rho1[at(g0) + n * at(s)] = 1.0;
        dv[at(g0) + n * at(s)] = StepCell::nspin * vk;
        trho1[at(g0) + n * at(s)] = StepCell::nspin;
        adv[at(g0) + n * at(s)] = StepCell::nspin * vk;
        one[n * at(s)] = 1.0;
        for (std::size_t g = 0; g < n; ++g) {
            trho0[g + n * at(s)] = c.rho0[g] + c.rho0[g + n];
            av0[g + n * at(s)] = (h.vh[g] + h.vh[g + n]) / 2.0;
        }
    }
    for (const int mode : {kPulayFull, kPulayFast}) {
        SCOPED_TRACE(mode == kPulayFull ? "full" : "fast");
        std::vector<cplx> DM;
        DYN_HARTREE(c.inputs(mode), h.inputs(), DM);
        for (int s = 0; s < StepCell::nspin; ++s) EXPECT_LT(std::abs(h.side.f.v_pw(g0, s, 0) - dv[at(g0)]), 1e-6 * vk);
        for (int t = 0; t < 2; ++t) {
            const Triple plane = [&] {
                Triple x = first_derivative(c, h.vh, rho1, t), y = first_derivative(c, rho0, dv, t);
                for (int e = 0; e < 3; ++e) x[at(e)] += y[at(e)];
                return x;
            }();
            Triple boundary = first_derivative(c, av0, trho1, t, 0);
            const Triple a = first_derivative(c, trho0, adv, t, 0), z = first_derivative(c, one, trho1, t, 0);
            const double nuclear = -2 * c.sorts[at(t)].ZNUC / c.sorts[at(t)].SMT;
            for (int e = 0; e < 3; ++e) boundary[at(e)] += a[at(e)] + nuclear * z[at(e)];
            for (int alpha = 1; alpha <= 3; ++alpha)
                for (int beta = 1; beta <= 3; ++beta) {
                    const int b = t + 1;
                    const std::string where =
                        std::to_string(alpha) + "," + std::to_string(beta) + " b " + std::to_string(b);
                    // Off the displaced atom's own block, where the moved
                    // product of the ground state adds its second derivative.
                    for (int a1 = 1; a1 <= 2; ++a1) {
                        if (a1 == b) continue;
                        expect_near(DM[pair_index(alpha, a1, beta, b, 1, 2)] + DM[pair_index(alpha, a1, beta, b, 2, 2)],
                                    cartesian(c, alpha, a1, [&](int) { return plane[at(beta - 1)]; }), 1e-6,
                                    "plane " + where);
                    }
                    for (int a1 = 1; a1 <= 2; ++a1)
                        expect_near(DM[pair_index(alpha, a1, beta, b, 4, 2)],
                                    cartesian(c, alpha, a1, [&](int) { return boundary[at(beta - 1)]; }), 1e-5,
                                    "boundary " + where);
                }
        }
    }
    EXPECT_EQ(h.hartree_calls, 2);
    EXPECT_EQ(h.loads, 6);
}

// The pseudo-charge enters the ground-state density as a sum: moving it
// into the plane-wave density leaves slots 1 and 2 alone and empties slot 3
// (the first-order pseudo-charge of a plane wave is zero), which holds the
// pseudo-charge's own share otherwise.  Fast mode leaves slots 2 and 3 zero;
// with the step-function terms off nothing is called.
TEST(HartreeTerms, PseudoChargeSharesAndModes) {
    HartreeCase h;
    std::vector<cplx> apart, together, fast, none(3, cplx(1.0));
    DYN_HARTREE(h.c.inputs(kPulayFull), h.inputs(), apart);
    for (std::size_t e = 0; e < h.c.rho0.size(); ++e) h.c.rho0[e] += h.pseudo[e];
    std::fill(h.pseudo.begin(), h.pseudo.end(), cplx{});
    DYN_HARTREE(h.c.inputs(kPulayFull), h.inputs(), together);
    DYN_HARTREE(h.c.inputs(kPulayFast), h.inputs(), fast);
    const std::size_t slot = 9 * 4;
    double share = 0;
    for (std::size_t e = 0; e < slot; ++e) {
        for (int s = 0; s < 2; ++s)
            EXPECT_LT(std::abs(apart[e + slot * at(s)] - together[e + slot * at(s)]), 1e-10 * (1 + std::abs(apart[e])));
        EXPECT_LT(std::abs(together[e + 2 * slot]), 1e-5);
        share = std::max(share, std::abs(apart[e + 2 * slot]));
        EXPECT_EQ(fast[e + slot], cplx{});
        EXPECT_EQ(fast[e + 2 * slot], cplx{});
    }
    EXPECT_GT(share, 1e-2) << share;
    const int calls = h.hartree_calls, loads = h.loads;
    DYN_HARTREE(h.c.inputs(kPulayNone), h.inputs(), none);
    EXPECT_EQ(h.hartree_calls, calls);
    EXPECT_EQ(h.loads, loads);
    ASSERT_EQ(none.size(), 4 * slot);
    for (const cplx& v : none) EXPECT_EQ(v, cplx{});
}

}  // namespace
}  // namespace phonon_ptb
