// The first-order change of the spin-orbit term against central
// differences of the term itself: functions f + e df and the potential
// V + e dV give <a|xi|b>(e), whose derivative at e = 0 the change must be,
// slot by slot, with the angular factors of L.S in their places (to the
// relativistic mass's own change, about 1e-6 here, which the term leaves
// out).  A shift
// of the energy zero, which changes neither the functions nor dV/dr, adds
// nothing.

#include "bandmode/response_spin_orbit.h"

#include "potpar/spin_orbit.h"
#include "radial/radial_solutions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace bandmode {
namespace {

using lrt_setup::cplx;

constexpr double kSqrt4Pi = 3.5449077018110318;

struct Mesh {
    std::vector<double> r, dr;
    radial::MeshView view() const { return {static_cast<int>(r.size()) - 1, h, r, dr}; }
    double h = 0.015;
};

Mesh make_mesh(int n, double s) {
    Mesh m;
    const double b = s / (std::exp(n * m.h) - 1.0);
    for (int i = 0; i <= n; ++i) {
        m.r.push_back(b * (std::exp(i * m.h) - 1.0));
        m.dr.push_back(b * std::exp(i * m.h));
    }
    return m;
}

// Smooth complex functions of r for each (k, l): heads, tails and their
// changes (the bra's change held conjugated, as the set-up holds it).
std::vector<lrt_setup::ChannelFunctions> functions(const Mesh& m, int nk, int lmaxt, double e, double seed) {
    std::vector<lrt_setup::ChannelFunctions> out(static_cast<std::size_t>(nk));
    for (int k = 0; k < nk; ++k) {
        lrt_setup::ChannelFunctions& f = out[static_cast<std::size_t>(k)];
        for (auto* v : {&f.h, &f.t, &f.dh[0], &f.dh[1], &f.dt[0], &f.dt[1]}) v->resize(static_cast<std::size_t>(lmaxt + 1));
        for (int l = 0; l <= lmaxt; ++l)
            for (double r : m.r) {
                const double x = seed + 0.3 * k + 0.1 * l;
                const cplx h0 = std::pow(r, l) * std::exp(-r * (1.0 + x)) * cplx(1.0, 0.2 * x);
                const cplx t0 = std::pow(r, l) * std::cos(r * (0.5 + x)) * cplx(0.7, -0.1);
                const cplx dh = r * r * std::exp(-r) * cplx(0.3, 0.4 * x) * std::pow(r, l);
                const cplx dt = r * std::sin(2.0 * r + x) * cplx(-0.2, 0.1) * std::pow(r, l);
                const auto L = static_cast<std::size_t>(l);
                f.h[L].push_back(h0 + e * dh);
                f.t[L].push_back(t0 + e * dt);
                f.dh[0][L].push_back(dh);
                f.dt[0][L].push_back(dt);
                f.dh[1][L].push_back(std::conj(dh));
                f.dt[1][L].push_back(std::conj(dt));
            }
    }
    return out;
}

struct Term {
    Mesh mesh = make_mesh(400, 2.4);
    int nk = 2, lmaxt = 3, lmaxb = 2;
    std::vector<double> v0;
    std::vector<cplx> dv0, zero;
    std::vector<std::vector<bool>> in_basis{{true, true, true, false}, {true, false, true, false}};

    Term() {
        for (double r : mesh.r) {
            const double rv = 2.0 * 40.0 * std::exp(-r / 1.2) + 2.0;  // -r V
            v0.push_back(r > 0.0 ? -kSqrt4Pi * rv / r : 0.0);
            dv0.push_back(kSqrt4Pi * cplx(0.05, 0.02) * std::exp(-r) * (1.0 + r * r));
            zero.push_back({});
        }
        v0[0] = v0[1];
    }

    // The term at potential v0 + e dv (the change dv beside it).
    SpinOrbitChange at(double e, const std::vector<cplx>& dv, std::vector<double>& v) const {
        SpinOrbitChange c;
        c.lsco = 1.0;
        c.znuc = 40.0;
        c.lmaxt = lmaxt;
        c.lmaxb = lmaxb;
        c.mesh = mesh.view();
        v.resize(v0.size());
        for (std::size_t i = 0; i < v0.size(); ++i) v[i] = v0[i] + e * dv[i].real();
        c.v0 = v;
        c.dv0 = dv;
        c.tailfac = {0.9, 1.1, 1.3, 1.5};
        c.in_basis = in_basis;
        c.ebar.assign(static_cast<std::size_t>((lmaxt + 1) * nk * nk), -0.2);
        return c;
    }
};

TEST(ResponseSpinOrbit, ChangeIsTheDerivativeOfTheTermInEverySlotAndSpinPair) {
    Term t;
    // A real potential change: the derivative of a real-potential term.
    std::vector<cplx> dv(t.dv0.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = t.dv0[i].real();
    const double e = 1e-4;
    std::vector<double> v;
    const SpinOrbitChange c = t.at(0.0, dv, v);
    const auto bra = functions(t.mesh, t.nk, t.lmaxt, 0.0, 0.1), ket = functions(t.mesh, t.nk, t.lmaxt, 0.0, 0.4);
    const auto bra_p = functions(t.mesh, t.nk, t.lmaxt, e, 0.1), ket_p = functions(t.mesh, t.nk, t.lmaxt, e, 0.4);
    const auto bra_m = functions(t.mesh, t.nk, t.lmaxt, -e, 0.1), ket_m = functions(t.mesh, t.nk, t.lmaxt, -e, 0.4);
    std::vector<double> vp, vm;
    const SpinOrbitChange cp = t.at(e, dv, vp), cm = t.at(-e, dv, vm);
    const potpar::LsTable ls = potpar::make_ls_table(t.lmaxt);
    const int nlm = (t.lmaxt + 1) * (t.lmaxt + 1);
    for (const auto& [s1, s2] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 1}, std::pair{1, 0}}) {
        lrt_setup::OneCentreBlocks b;
        b.nk = t.nk;
        b.nlm = nlm;
        for (auto& x : b.b) x.assign(static_cast<std::size_t>(nlm * nlm * t.nk * t.nk), cplx{});
        add_spin_orbit_change(c, bra, ket, s1, s2, b);
        int checked = 0;
        for (int slot = 0; slot < 4; ++slot)
            for (int k = 0; k < t.nk; ++k)
                for (int kp = 0; kp < t.nk; ++kp)
                    for (int l = 0; l <= t.lmaxt; ++l) {
                        const cplx fd = (spin_orbit_parameter(cp, bra_p, ket_p, k, kp, l, slot) -
                                         spin_orbit_parameter(cm, bra_m, ket_m, k, kp, l, slot)) / (2.0 * e);
                        for (int m2 = -l; m2 <= l; ++m2)
                            for (int m1 = -l; m1 <= l; ++m1) {
                                const int p = l * (l + 1) + m1, q = l * (l + 1) + m2;
                                const cplx got = b.b[slot][b.index(p, q, k, kp)];
                                const cplx want = m1 == m2 + s1 - s2 ? ls(q, s1, s2) * fd : cplx{};
                                EXPECT_LT(std::abs(got - want), 2e-5 * std::abs(fd) + 1e-9)
                                    << "spins " << s1 << s2 << " slot " << slot << " k " << k << kp << " l " << l
                                    << " m " << m1 << " " << m2 << ": " << got << " against " << want;
                                if (want != cplx{}) ++checked;
                            }
                    }
        // Every slot of the basis channels and the tails took part.
        EXPECT_GT(checked, 40) << s1 << s2;
    }
}

TEST(ResponseSpinOrbit, ShiftOfTheEnergyZeroAddsNothingWhileTheSlopeOfAChangeDoes) {
    Term t;
    std::vector<cplx> shift(t.dv0.size(), kSqrt4Pi * cplx(0.03, 0.01));
    const auto f = functions(t.mesh, t.nk, t.lmaxt, 0.0, 0.2);
    // Unchanged functions: only the potential's change acts.
    auto still = f;
    for (auto& x : still)
        for (auto* d : {&x.dh[0], &x.dh[1], &x.dt[0], &x.dt[1]})
            for (auto& v : *d) std::fill(v.begin(), v.end(), cplx{});
    const int nlm = (t.lmaxt + 1) * (t.lmaxt + 1);
    auto blocks = [&](const std::vector<cplx>& dv) {
        std::vector<double> v;
        lrt_setup::OneCentreBlocks b;
        b.nk = t.nk;
        b.nlm = nlm;
        for (auto& x : b.b) x.assign(static_cast<std::size_t>(nlm * nlm * t.nk * t.nk), cplx{});
        add_spin_orbit_change(t.at(0.0, dv, v), still, still, 0, 0, b);
        double largest = 0.0;
        for (const auto& x : b.b)
            for (cplx z : x) largest = std::max(largest, std::abs(z));
        return largest;
    };
    EXPECT_LT(blocks(shift), 1e-12);
    EXPECT_GT(blocks(t.dv0), 1e-6);
    // No coupling (lsco 0): nothing, whatever changes.
    std::vector<double> v;
    SpinOrbitChange off = t.at(0.0, t.dv0, v);
    off.lsco = 0.0;
    lrt_setup::OneCentreBlocks b;
    b.nk = t.nk;
    b.nlm = nlm;
    for (auto& x : b.b) x.assign(static_cast<std::size_t>(nlm * nlm * t.nk * t.nk), cplx{});
    add_spin_orbit_change(off, f, f, 0, 1, b);
    for (const auto& x : b.b)
        for (cplx z : x) EXPECT_EQ(z, cplx{});
}

}  // namespace
}  // namespace bandmode
