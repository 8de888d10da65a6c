// LRT_SETBES against what its boundary formulas stand for: the change of
// the radial overlap of two channel functions, worked out by integrating
// solutions of the perturbed sphere, and the zero of a pure change of the
// energy zero.

#include "lrt_setup/envelope_changes.h"

#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lrt_setup {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;

struct Atom {
    radial::RadialMesh mesh = radial::make_radial_mesh(2.6, 1000, 0.014);
    std::vector<double> rv;
    Atom() {
        for (double r : mesh.r) rv.push_back(26.0 * std::exp(-r / 0.9) + 1.0);
    }
    SphereRadial sphere() const { return {{mesh.nrad, mesh.h, mesh.r, mesh.dr}, rv, 0, -1}; }
};

// u = r phi of channel l at energy e in the potential rv, normalised in the sphere.
std::vector<double> channel(const Atom& a, const std::vector<double>& rv, double e, int l) {
    const SphereRadial s{{a.mesh.nrad, a.mesh.h, a.mesh.r, a.mesh.dr}, rv, 0, -1};
    std::vector<double> phi(a.mesh.r.size()), dphi(phi.size());
    radial::RADSCH(e, rv, l, -1, phi, dphi, s.mesh, 0);
    for (std::size_t i = 0; i < phi.size(); ++i) phi[i] *= a.mesh.r[i];
    return phi;
}

// r dot phi of the same channel: the first-order solution of a unit energy shift.
std::vector<double> channel_dot(const Atom& a, const std::vector<double>& rv, double e, int l) {
    const radial::MeshView m{a.mesh.nrad, a.mesh.h, a.mesh.r, a.mesh.dr};
    std::vector<double> phi(a.mesh.r.size()), dphi(phi.size()), out(phi.size());
    std::vector<cplx> p1(phi.size()), d1(phi.size()), unit(phi.size(), -kSqrt4Pi);
    radial::RADSCH(e, rv, l, -1, phi, dphi, m, 0);
    radial::DELRADSCH(e, 0.0, rv, l, -1, unit, p1, d1, phi, dphi, m, 0);
    for (std::size_t i = 0; i < phi.size(); ++i) out[i] = a.mesh.r[i] * p1[i].real();
    return out;
}

// Two envelope indices, their shifts from LRT_SETHAN, and the overlaps of
// the unperturbed channel functions.
struct Pair {
    std::vector<EnvelopeIndex> kaps;
    ChannelOverlaps ov;
};

Pair make_pair_of_indices(const Atom& a, const SphereRadial& s, std::span<const cplx> dv, int lmax) {
    Pair p;
    const std::vector<std::vector<double>> energies{{-0.4, 0.1}, {0.3, 0.6}};
    p.ov.nk = 2;
    p.ov.ovpp.assign(static_cast<std::size_t>(4 * (lmax + 1)), 0.0);
    p.ov.ovpd = p.ov.ovdp = p.ov.ovpp;
    for (int k = 0; k < 2; ++k) {
        EnvelopeIndex K;
        K.enu = energies[static_cast<std::size_t>(k)];
        K.ek = cplx(-0.2 + 0.5 * k, 0.0);
        for (int l = 0; l <= lmax; ++l) {
            std::vector<double> phi(a.mesh.r.size()), dphi(phi.size());
            radial::RADSCH(K.enu[static_cast<std::size_t>(l)], a.rv, l, -1, phi, dphi, s.mesh, 0);
            K.dnu.push_back(2.6 * dphi.back() / phi.back());
        }
        ShiftRequest q;
        q.enu = K.enu;
        q.sphere = &s;
        q.dv = dv;
        q.lmaxt = lmax;
        K.drae1 = LRT_SETHAN(q);
        p.kaps.push_back(K);
    }
    for (int l = 0; l <= lmax; ++l)
        for (int k = 0; k < 2; ++k)
            for (int kp = 0; kp < 2; ++kp) {
                const auto u = channel(a, a.rv, p.kaps[static_cast<std::size_t>(k)].enu[static_cast<std::size_t>(l)], l);
                const auto v = channel(a, a.rv, p.kaps[static_cast<std::size_t>(kp)].enu[static_cast<std::size_t>(l)], l);
                p.ov.ovpp[p.ov.index(k, kp, l)] = radial::CORSCH_AUX(u, v, a.mesh.nrad, a.mesh.h, a.mesh.dr);
            }
    return p;
}

// SPT_1, SPT_2 and SPT_3 at (k, k', l) are the first-order changes of
// <phi_k|phi_k'>, <phi_k|phidot_k'> and <phidot_k|phi_k'> when the potential
// changes by dV and each channel energy by its shift: against central
// differences of overlaps integrated on the perturbed sphere.
TEST(EnvelopeChanges, OverlapChangeIsTheDerivativeOfTheOverlap) {
    const Atom a;
    const SphereRadial s = a.sphere();
    std::vector<cplx> dv(a.mesh.r.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = 6.0 * std::exp(-a.mesh.r[i] / 0.7) * kSqrt4Pi;
    const int lmax = 1;
    const Pair p = make_pair_of_indices(a, s, dv, lmax);
    const EnvelopeChanges c = LRT_SETBES(p.kaps, s, dv, 2, lmax, p.ov, 1, 1);
    const double eps = 1e-4;
    for (int l = 0; l <= lmax; ++l) {
        double ov[2] = {0.0, 0.0}, ovpd[2] = {0.0, 0.0}, ovdp[2] = {0.0, 0.0};
        for (int side = 0; side < 2; ++side) {
            const double f = side == 0 ? eps : -eps;
            std::vector<double> rv = a.rv;
            for (std::size_t i = 0; i < rv.size(); ++i) rv[i] -= f * a.mesh.r[i] * dv[i].real() / kSqrt4Pi;
            const auto& k0 = p.kaps[0];
            const auto& k1 = p.kaps[1];
            const auto u = channel(a, rv, k0.enu[static_cast<std::size_t>(l)] + f * k0.drae1[static_cast<std::size_t>(l)].real(), l);
            const auto v = channel(a, rv, k1.enu[static_cast<std::size_t>(l)] + f * k1.drae1[static_cast<std::size_t>(l)].real(), l);
            ov[side] = radial::CORSCH_AUX(u, v, a.mesh.nrad, a.mesh.h, a.mesh.dr);
            const auto ud = channel_dot(a, rv, k1.enu[static_cast<std::size_t>(l)] + f * k1.drae1[static_cast<std::size_t>(l)].real(), l);
            const auto vd = channel_dot(a, rv, k0.enu[static_cast<std::size_t>(l)] + f * k0.drae1[static_cast<std::size_t>(l)].real(), l);
            // k = 1, k' = 0: <phi_1|phidot_0> and <phidot_1|phi_0>.
            ovpd[side] = radial::CORSCH_AUX(v, vd, a.mesh.nrad, a.mesh.h, a.mesh.dr);
            ovdp[side] = radial::CORSCH_AUX(ud, u, a.mesh.nrad, a.mesh.h, a.mesh.dr);
        }
        const double fd = (ov[0] - ov[1]) / (2 * eps);
        const double fd_pd = (ovpd[0] - ovpd[1]) / (2 * eps), fd_dp = (ovdp[0] - ovdp[1]) / (2 * eps);
        EnvelopeChanges cc = c;
        EXPECT_NEAR(cc.s(0, 1, 0, l).real(), fd, 2e-3 * std::fabs(fd)) << "l = " << l;
        EXPECT_NEAR(cc.s(1, 1, 0, l).real(), fd_pd, 2e-3 * std::fabs(fd_pd)) << "l = " << l;
        EXPECT_NEAR(cc.s(2, 1, 0, l).real(), fd_dp, 2e-3 * std::fabs(fd_dp)) << "l = " << l;
        EXPECT_EQ(cc.s(0, 0, 1, l), cc.s(0, 1, 0, l));
        EXPECT_EQ(cc.s(1, 0, 1, l), cc.s(2, 1, 0, l));
        EXPECT_EQ(cc.s(0, 0, 0, l), cplx(0.0, 0.0));
    }
}

// A constant dV = c sqrt(4 pi) shifts every channel energy by c: then no
// logarithmic derivative, envelope matching or overlap changes.
TEST(EnvelopeChanges, ChangeOfTheEnergyZeroChangesNothing) {
    const Atom a;
    const SphereRadial s = a.sphere();
    const std::vector<cplx> dv(a.mesh.r.size(), cplx(0.05, 0.02) * kSqrt4Pi);
    const int lmax = 1;
    const Pair p = make_pair_of_indices(a, s, dv, lmax);
    EnvelopeChanges c = LRT_SETBES(p.kaps, s, dv, 2, lmax, p.ov, 1, 1);
    for (int l = 0; l <= lmax; ++l)
        for (int k = 0; k < 2; ++k) {
            EXPECT_LT(std::abs(c.e2(l, k)), 1e-6) << l << k;
            for (int w = 0; w < 4; ++w) {
                for (int cc = 0; cc < 2; ++cc) EXPECT_LT(std::abs(c.d(w, l, k, cc)), 1e-6) << w << l << k;
                for (int kp = 0; kp < 2; ++kp) EXPECT_LT(std::abs(c.s(w, k, kp, l)), 1e-5) << w << l << k << kp;
            }
        }
    // "off": no perturbation and, from LRT_SETHAN, no shifts: all zero.
    Pair off = p;
    for (auto& k : off.kaps)
        for (auto& v : k.drae1) v = 0.0;
    EnvelopeChanges z = LRT_SETBES(off.kaps, s, dv, 1, lmax, off.ov, 1, 1);
    for (const auto& v : z.drae2) EXPECT_EQ(v, cplx(0.0, 0.0));
    for (const auto& arr : z.spt)
        for (const auto& v : arr) EXPECT_EQ(v, cplx(0.0, 0.0));
}

}  // namespace
}  // namespace lrt_setup
