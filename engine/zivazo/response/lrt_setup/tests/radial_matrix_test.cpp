// LRT_RADMAT against what its integrals stand for: the first-order change
// of the overlap of two channel functions, worked out by integrating the
// functions of the perturbed sphere, and the zero of a pure change of the
// energy zero.

#include "lrt_setup/radial_matrix.h"
#include "lrt_setup/channel_shift.h"

#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lrt_setup {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;
constexpr int kLmaxt = 2;
constexpr int kLmbmax = 1;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct Atom {
    radial::RadialMesh mesh = radial::make_radial_mesh(2.6, 1000, 0.014);
    std::vector<double> rv;
    Atom() {
        for (double r : mesh.r) rv.push_back(26.0 * std::exp(-r / 0.9) + 1.0);
    }
    radial::MeshView view() const { return {mesh.nrad, mesh.h, mesh.r, mesh.dr}; }
    SphereRadial sphere() const { return {view(), rv, 0, -1}; }
};

const std::vector<std::vector<double>> kEnergies{{-0.4, 0.1, 0.35}, {0.3, 0.6, 0.8}};

// Complex head and tail coefficients of envelope index k, per l.
ChannelCoefficients coefficients(int k) {
    ChannelCoefficients c;
    for (int l = 0; l <= kLmaxt; ++l) {
        const double x = 0.3 * l + 0.5 * k;
        c.ah.emplace_back(1.0 + x, 0.2 - 0.1 * x);
        c.bh.emplace_back(0.4 - x, 0.3);
        c.aj.emplace_back(-0.6 + 0.2 * x, -0.15);
        c.bj.emplace_back(0.25, 0.5 * x - 0.1);
    }
    return c;
}

// Changes of the four coefficients: plain on the ket side, conjugated on
// the bra side, so that the bra side is the conjugate of the bra's change.
cplx coefficient_change(int which, int l, int k) { return {0.1 * (which + 1) - 0.05 * l, 0.07 * k - 0.03 * which}; }

EnvelopeChanges changes() {
    EnvelopeChanges e;
    e.nk = 2;
    e.lmax = kLmaxt;
    for (auto& d : e.drad) d.assign(at((kLmaxt + 1) * 2 * 2), cplx(0.0, 0.0));
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l <= kLmaxt; ++l) {
                e.d(w, l, k, 0) = coefficient_change(w, l, k);
                e.d(w, l, k, 1) = std::conj(coefficient_change(w, l, k));
            }
    return e;
}

// H and J of index k, channel l, on the sphere with potential rv and the
// coefficients moved by f times their changes, at energy e.
void head_and_tail(const Atom& a, const std::vector<double>& rv, double e, int l, int k, double f,
                   std::vector<cplx>& h, std::vector<cplx>& t) {
    std::vector<double> phi(a.mesh.r.size()), phid(phi.size());
    radial::partial_wave(e, l, rv, a.view(), 0, phi, phid);
    const ChannelCoefficients c = coefficients(k);
    const cplx ah = c.ah[at(l)] + f * coefficient_change(0, l, k), bh = c.bh[at(l)] + f * coefficient_change(1, l, k);
    const cplx aj = c.aj[at(l)] + f * coefficient_change(2, l, k), bj = c.bj[at(l)] + f * coefficient_change(3, l, k);
    h.resize(phi.size());
    t.resize(phi.size());
    for (std::size_t i = 0; i < phi.size(); ++i) {
        h[i] = ah * phi[i] + bh * phid[i];
        t[i] = aj * phi[i] + bj * phid[i];
    }
}

cplx overlap(const Atom& a, const std::vector<cplx>& bra, const std::vector<cplx>& ket) {
    std::vector<cplx> g(bra.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = std::conj(bra[i]) * ket[i] * a.mesh.r[i] * a.mesh.r[i] * a.mesh.dr[i];
    return radial::csimpson_total(a.mesh.h, g);
}

std::vector<ChannelFunctions> functions(const Atom& a, std::span<const cplx> dv, const std::vector<std::vector<cplx>>& de,
                                        int delrad) {
    const EnvelopeChanges ch = changes();
    std::vector<ChannelFunctions> f;
    for (int k = 0; k < 2; ++k)
        f.push_back(channel_functions(kEnergies[at(k)], de[at(k)], coefficients(k), ch, k, a.sphere(), dv, delrad, kLmaxt));
    return f;
}

// With a potential change, energy shifts and coefficient changes, each of
// RMB_1..3 and RMT_1 (tail factors included) is the derivative of the
// overlap of the moved head and tail functions; basis flags decide which
// head-type entries are formed.
TEST(RadialMatrix, OverlapChangesAreTheDerivativesOfTheOverlaps) {
    const Atom a;
    std::vector<cplx> dv(a.mesh.r.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = 6.0 * std::exp(-a.mesh.r[i] / 0.7) * kSqrt4Pi;
    const std::vector<std::vector<cplx>> de{{0.11, -0.07, 0.05}, {-0.04, 0.09, 0.13}};
    const std::vector<ChannelFunctions> f = functions(a, dv, de, 2);
    std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    basis[1][1] = false;  // channel l = 1 of index 1 is not a basis channel
    const std::vector<double> tailfac{0.7, 1.3, 2.0};
    const RadialOverlapChanges o = LRT_RADMAT(f, f, basis, tailfac, kLmbmax, kLmaxt, a.view());
    ASSERT_EQ(o.rmb[0].size(), 4u * (kLmbmax + 1));
    ASSERT_EQ(o.rmt.size(), 4u * (kLmaxt + 1));

    const double eps = 1e-4;
    for (int l = 0; l <= kLmaxt; ++l)
        for (int k = 0; k < 2; ++k)
            for (int kp = 0; kp < 2; ++kp) {
                cplx hh[2], jh[2], hj[2], jj[2];
                for (int side = 0; side < 2; ++side) {
                    const double s = side == 0 ? eps : -eps;
                    std::vector<double> rv = a.rv;
                    for (std::size_t i = 0; i < rv.size(); ++i) rv[i] -= s * a.mesh.r[i] * dv[i].real() / kSqrt4Pi;
                    std::vector<cplx> hb, tb, hk, tk;
                    head_and_tail(a, rv, kEnergies[at(k)][at(l)] + s * de[at(k)][at(l)].real(), l, k, s, hb, tb);
                    head_and_tail(a, rv, kEnergies[at(kp)][at(l)] + s * de[at(kp)][at(l)].real(), l, kp, s, hk, tk);
                    hh[side] = overlap(a, hb, hk);
                    jh[side] = overlap(a, tb, hk);
                    hj[side] = overlap(a, hb, tk);
                    jj[side] = overlap(a, tb, tk);
                }
                const double F = tailfac[at(l)];
                const auto fd = [&](const cplx* v) { return (v[0] - v[1]) / (2 * eps); };
                const auto close = [](cplx got, cplx want) { return std::abs(got - want) <= 2e-3 * std::abs(want) + 1e-7; };
                const std::size_t ix = o.index(k, kp, l);
                const std::string where = "l " + std::to_string(l) + " k " + std::to_string(k) + " k' " + std::to_string(kp);
                EXPECT_TRUE(close(o.rmt[ix], F * F * fd(jj))) << where << ": " << o.rmt[ix] << " vs " << F * F * fd(jj);
                if (l > kLmbmax) continue;
                if (basis[at(kp)][at(l)]) {
                    EXPECT_TRUE(close(o.rmb[0][ix], fd(hh))) << where << ": " << o.rmb[0][ix] << " vs " << fd(hh);
                    EXPECT_TRUE(close(o.rmb[1][ix], F * fd(jh))) << where << ": " << o.rmb[1][ix] << " vs " << F * fd(jh);
                } else {
                    EXPECT_EQ(o.rmb[0][ix], cplx(0.0, 0.0)) << where;
                    EXPECT_EQ(o.rmb[1][ix], cplx(0.0, 0.0)) << where;
                }
                if (basis[at(k)][at(l)])
                    EXPECT_TRUE(close(o.rmb[2][ix], F * fd(hj))) << where << ": " << o.rmb[2][ix] << " vs " << F * fd(hj);
                else
                    EXPECT_EQ(o.rmb[2][ix], cplx(0.0, 0.0)) << where;
            }
}

// A constant dV = c sqrt(4 pi) with every channel energy shifted by c and
// no coefficient change leaves every function as it was: all overlap
// changes vanish.  With delrad "off" and no shifts they are exactly zero.
TEST(RadialMatrix, ChangeOfTheEnergyZeroChangesNoOverlap) {
    const Atom a;
    const cplx c(0.05, 0.02);
    const std::vector<cplx> dv(a.mesh.r.size(), c * kSqrt4Pi);
    const std::vector<std::vector<cplx>> de(2, std::vector<cplx>(kLmaxt + 1, c));
    EnvelopeChanges none = changes();
    for (auto& d : none.drad) std::fill(d.begin(), d.end(), cplx(0.0, 0.0));
    const std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    const std::vector<double> tailfac{0.7, 1.3, 2.0};
    for (int delrad : {2, 1}) {
        std::vector<ChannelFunctions> f;
        for (int k = 0; k < 2; ++k)
            f.push_back(channel_functions(kEnergies[at(k)], delrad == 2 ? de[at(k)] : std::vector<cplx>(kLmaxt + 1),
                                          coefficients(k), none, k, a.sphere(), dv, delrad, kLmaxt));
        const RadialOverlapChanges o = LRT_RADMAT(f, f, basis, tailfac, kLmbmax, kLmaxt, a.view());
        for (const auto* arr : {&o.rmb[0], &o.rmb[1], &o.rmb[2], &o.rmt})
            for (const cplx& v : *arr) {
                if (delrad == 2)
                    EXPECT_LT(std::abs(v), 1e-6) << v;
                else
                    EXPECT_EQ(v, cplx(0.0, 0.0));
            }
    }
}


// Unchanged functions (delrad "off", no shifts, no coefficient changes).
std::vector<ChannelFunctions> unchanged(const Atom& a) {
    EnvelopeChanges none = changes();
    for (auto& d : none.drad) std::fill(d.begin(), d.end(), cplx(0.0, 0.0));
    const std::vector<cplx> zero(a.mesh.r.size()), no_shift(kLmaxt + 1);
    std::vector<ChannelFunctions> f;
    for (int k = 0; k < 2; ++k)
        f.push_back(channel_functions(kEnergies[at(k)], no_shift, coefficients(k), none, k, a.sphere(), zero, 1, kLmaxt));
    return f;
}

cplx weighted(const Atom& a, const std::vector<cplx>& u, const std::vector<cplx>& bra, const std::vector<cplx>& ket) {
    std::vector<cplx> g(u.size());
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = u[i] * std::conj(bra[i]) * ket[i] * a.mesh.r[i] * a.mesh.r[i] * a.mesh.dr[i];
    return radial::csimpson_total(a.mesh.h, g);
}

SpherePotentials potentials(const Atom& a, int lmaxv) {
    SpherePotentials p;
    p.lmaxv = lmaxv;
    p.vlm.resize(at((lmaxv + 1) * (lmaxv + 1)));
    p.dvlm.assign(p.vlm.size(), std::vector<cplx>(a.mesh.r.size()));
    p.rv = a.rv;
    return p;
}

// A constant first-order potential dV = c sqrt(4 pi) between unchanged
// functions: each block is c times the overlap of its two functions, with
// its tail factors, on the diagonal lm = l'm' only.  A stored non-spherical
// ground-state harmonic acts only through the changes of the functions, so
// it adds nothing here.
TEST(OneCentreMatrix, ConstantPotentialGivesTheOverlapOnTheDiagonal) {
    const Atom a;
    const std::vector<ChannelFunctions> f = unchanged(a);
    const cplx c(0.05, 0.02);
    SpherePotentials p = potentials(a, 2);
    p.dvlm[0].assign(a.mesh.r.size(), c * kSqrt4Pi);
    p.vlm[6].assign(a.mesh.r.size(), cplx(0.3, -0.1));  // L = 2, M = 0
    const std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    const std::vector<double> tf{0.7, 1.3, 2.0};
    const OneCentreBlocks o = LRT_RADMAT2(f, f, basis, tf, kLmaxt, a.view(), p, 1, true, 1.0, nullptr);
    const std::vector<cplx> one(a.mesh.r.size(), cplx(1.0, 0.0));
    for (int k = 0; k < 2; ++k)
        for (int kp = 0; kp < 2; ++kp)
            for (int l = 0; l <= kLmaxt; ++l)
                for (int lp = 0; lp <= kLmaxt; ++lp)
                    for (int m = -l; m <= l; ++m)
                        for (int mp = -lp; mp <= lp; ++mp) {
                            const int lm = l * l + l + m, lmp = lp * lp + lp + mp;
                            const ChannelFunctions& b = f[at(k)];
                            const ChannelFunctions& q = f[at(kp)];
                            const bool diag = lm == lmp;
                            const cplx want[4] = {
                                diag ? c * weighted(a, one, b.h[at(l)], q.h[at(l)]) : 0.0,
                                diag ? c * tf[at(l)] * weighted(a, one, b.t[at(l)], q.h[at(l)]) : 0.0,
                                diag ? c * tf[at(l)] * weighted(a, one, b.h[at(l)], q.t[at(l)]) : 0.0,
                                diag ? c * tf[at(l)] * tf[at(l)] * weighted(a, one, b.t[at(l)], q.t[at(l)]) : 0.0};
                            for (int s = 0; s < 4; ++s)
                                EXPECT_LT(std::abs(o.b[s][o.index(lm, lmp, k, kp)] - want[s]), 1e-12)
                                    << "block " << s << " lm " << lm << " l'm' " << lmp << " k " << k << " k' " << kp;
                        }
}

// delrad "on", same spin, dV = c sqrt(4 pi), shifts c: the radial changes
// carry the constant already, so the spherical parts of both potentials
// are taken out and, the functions being unchanged up to the solver's
// accuracy, every block vanishes.
TEST(OneCentreMatrix, ChangeOfTheEnergyZeroChangesNoMatrixElement) {
    const Atom a;
    const cplx c(0.05, 0.02);
    const std::vector<cplx> dv(a.mesh.r.size(), c * kSqrt4Pi);
    EnvelopeChanges none = changes();
    for (auto& d : none.drad) std::fill(d.begin(), d.end(), cplx(0.0, 0.0));
    std::vector<ChannelFunctions> f;
    for (int k = 0; k < 2; ++k)
        f.push_back(channel_functions(kEnergies[at(k)], std::vector<cplx>(kLmaxt + 1, c), coefficients(k), none, k,
                                      a.sphere(), dv, 2, kLmaxt));
    SpherePotentials p = potentials(a, 2);
    p.dvlm[0] = dv;
    p.delv0 = dv;
    p.vlm[0].resize(a.mesh.r.size());
    for (std::size_t i = 1; i < a.mesh.r.size(); ++i) p.vlm[0][i] = -kSqrt4Pi * a.rv[i] / a.mesh.r[i];
    p.vlm[7].assign(a.mesh.r.size(), cplx(0.3, -0.1));  // L = 2, M = 1
    const std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    const std::vector<double> tf{0.7, 1.3, 2.0};
    const OneCentreBlocks o = LRT_RADMAT2(f, f, basis, tf, kLmaxt, a.view(), p, 2, true, 1.0, nullptr);
    for (const auto& blk : o.b)
        for (const cplx& v : blk) EXPECT_LT(std::abs(v), 1e-6) << v;
}

// One first-order harmonic L = 2, M = 1 between unchanged functions of a
// spin pair (factor -sqrt 2): the element (l m, l' m') = (1 1, 1 0) is
// i^2 times the Gaunt integral of conj(Y_11) Y_21 Y_10 (sympy:
// 0.21850968611841581) times the radial integral; pairs the harmonic cannot
// couple are zero, and head rows of a channel outside the basis stay zero.
TEST(OneCentreMatrix, HarmonicCouplesThroughGauntCoefficientAndPowerOfI) {
    const Atom a;
    const std::vector<ChannelFunctions> f = unchanged(a);
    SpherePotentials p = potentials(a, 2);
    std::vector<cplx> u(a.mesh.r.size());
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = cplx(0.4, 0.1) * a.mesh.r[i] * a.mesh.r[i];
    p.dvlm[7] = u;  // L = 2, M = 1
    std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    basis[1][1] = false;
    const std::vector<double> tf{0.7, 1.3, 2.0};
    const double factor = -std::sqrt(2.0);
    const OneCentreBlocks o = LRT_RADMAT2(f, f, basis, tf, kLmaxt, a.view(), p, 2, false, factor, nullptr);
    const double gaunt = 0.21850968611841581;
    const int lm11 = 3, lm10 = 2, lm1m1 = 1;
    const ChannelFunctions& b = f[0];
    const ChannelFunctions& q = f[0];
    const cplx want_bb = factor * -1.0 * gaunt * weighted(a, u, b.h[1], q.h[1]);
    const cplx want_tt = factor * -1.0 * gaunt * tf[1] * tf[1] * weighted(a, u, b.t[1], q.t[1]);
    EXPECT_LT(std::abs(o.b[0][o.index(lm11, lm10, 0, 0)] - want_bb), 1e-12 * std::abs(want_bb));
    EXPECT_LT(std::abs(o.b[3][o.index(lm11, lm10, 0, 0)] - want_tt), 1e-12 * std::abs(want_tt));
    // M = m - m' must be 1: (1 1, 1 1) and (1 -1, 1 0) are not coupled; l = l' = 0 has no L = 2 term.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(o.b[s][o.index(lm11, lm11, 0, 0)], cplx(0.0, 0.0));
        EXPECT_EQ(o.b[s][o.index(lm1m1, lm10, 0, 0)], cplx(0.0, 0.0));
        EXPECT_EQ(o.b[s][o.index(0, 0, 0, 0)], cplx(0.0, 0.0));
    }
    // Bra index 1, channel l = 1 outside the basis: its head rows (BB, BT) are zero, its tail rows are not.
    EXPECT_EQ(o.b[0][o.index(lm11, lm10, 1, 0)], cplx(0.0, 0.0));
    EXPECT_EQ(o.b[2][o.index(lm11, lm10, 1, 0)], cplx(0.0, 0.0));
    EXPECT_NE(o.b[1][o.index(lm11, lm10, 1, 0)], cplx(0.0, 0.0));
    EXPECT_NE(o.b[3][o.index(lm11, lm10, 1, 0)], cplx(0.0, 0.0));
}


// LRT_RADSUM adds V times the first-order overlap plus dV times the
// unperturbed overlap to blocks that already hold values.  The matrices are
// packed by appending the l blocks column by column, so the test also
// checks the block offsets; channels that are not correlated, and head-type
// blocks of channels outside the basis, are left alone.
TEST(OneCentreMatrix, CorrelatedShellSumsAddToTheBlocks) {
    const int nk = 2, lmaxb = 2;
    const auto vmat = [](int l, int mi, int mj) { return cplx(1.0 + l + 0.1 * mi, -0.2 * mj); };
    const auto dvmat = [](int l, int mi, int mj) { return cplx(0.03 * mj - 0.5 * l, 0.7 + 0.01 * mi); };
    std::vector<cplx> v, dv;
    for (int l = 0; l <= lmaxb; ++l)
        for (int mj = 0; mj <= 2 * l; ++mj)
            for (int mi = 0; mi <= 2 * l; ++mi) {
                v.push_back(vmat(l, mi, mj));
                dv.push_back(dvmat(l, mi, mj));
            }
    RadialOverlapChanges rm;
    rm.nk = nk;
    rm.lmbmax = lmaxb;
    rm.lmaxt = lmaxb;
    RadialOverlaps ov;
    const std::size_t n = at(nk * nk * (lmaxb + 1));
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 1.0 + static_cast<double>(i);
        rm.rmb[0].emplace_back(x, 0.1);
        rm.rmb[1].emplace_back(0.5 * x, -0.3);
        rm.rmb[2].emplace_back(-x, 0.2);
        rm.rmt.emplace_back(0.25, x);
        ov.bb.emplace_back(2.0 * x, 0.0);
        ov.tb.emplace_back(0.0, x);
        ov.bt.emplace_back(-0.5, x);
        ov.tt.emplace_back(x, x);
    }
    OneCentreBlocks o;
    o.nk = nk;
    o.nlm = (lmaxb + 1) * (lmaxb + 1);
    for (auto& b : o.b) b.assign(at(o.nlm * o.nlm * nk * nk), cplx(0.5, -0.5));
    const OneCentreBlocks before = o;
    CorrelatedShells sh{v, dv, {false, true, true}};
    std::vector<std::vector<bool>> basis(nk, std::vector<bool>(lmaxb + 1, true));
    basis[1][2] = false;
    LRT_RADSUM(o, rm, ov, sh, basis, lmaxb);
    for (int k = 0; k < nk; ++k)
        for (int kp = 0; kp < nk; ++kp)
            for (int lm = 0; lm < o.nlm; ++lm)
                for (int lmp = 0; lmp < o.nlm; ++lmp) {
                    const int l = static_cast<int>(std::sqrt(lm)), lp = static_cast<int>(std::sqrt(lmp));
                    const std::size_t ix = o.index(lm, lmp, k, kp);
                    cplx add[4] = {0.0, 0.0, 0.0, 0.0};
                    if (l == lp && sh.correlated[at(l)]) {
                        const std::size_t r = rm.index(k, kp, l);
                        const cplx V = vmat(l, lm - l * l, lmp - l * l), dV = dvmat(l, lm - l * l, lmp - l * l);
                        const bool fb = basis[at(k)][at(l)], fk = basis[at(kp)][at(l)];
                        if (fb && fk) add[0] = V * rm.rmb[0][r] + dV * ov.bb[r];
                        if (fk) add[1] = V * rm.rmb[1][r] + dV * ov.tb[r];
                        if (fb) add[2] = V * rm.rmb[2][r] + dV * ov.bt[r];
                        add[3] = V * rm.rmt[r] + dV * ov.tt[r];
                    }
                    for (int s = 0; s < 4; ++s)
                        EXPECT_LT(std::abs(o.b[s][ix] - before.b[s][ix] - add[s]), 1e-12)
                            << "block " << s << " lm " << lm << " l'm' " << lmp << " k " << k << " k' " << kp;
                }
}


// LRT_SETSPD's overlap changes D and Hamiltonian changes (the change of
// E' <X|Y'> + b' <X|phi'>, since H Y' = E' Y' + b' phi') against central
// differences on the perturbed sphere; the overlap changes of phi and
// phidot it is given are central differences too, so only its algebra is
// under test.  Basis flags decide which head-type entries are formed.
TEST(SameSpinChanges, OverlapAndHamiltonianChangesAreDerivatives) {
    const Atom a;
    std::vector<cplx> dv(a.mesh.r.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = 6.0 * std::exp(-a.mesh.r[i] / 0.7) * kSqrt4Pi;
    const std::vector<std::vector<cplx>> de{{0.11, -0.07, 0.05}, {-0.04, 0.09, 0.13}};
    const double eps = 1e-4;
    const int nk = 2;
    // phi and phidot of (k, l) on the sphere moved by s.
    const auto waves = [&](double s, int k, int l, std::vector<double>& phi, std::vector<double>& phid) {
        std::vector<double> rv = a.rv;
        for (std::size_t i = 0; i < rv.size(); ++i) rv[i] -= s * a.mesh.r[i] * dv[i].real() / kSqrt4Pi;
        phi.assign(a.mesh.r.size(), 0.0);
        phid = phi;
        radial::partial_wave(kEnergies[at(k)][at(l)] + s * de[at(k)][at(l)].real(), l, rv, a.view(), 0, phi, phid);
    };
    const auto real_overlap = [&](const std::vector<double>& u, const std::vector<double>& v) {
        std::vector<cplx> g(u.size());
        for (std::size_t i = 0; i < g.size(); ++i) g[i] = u[i] * v[i] * a.mesh.r[i] * a.mesh.r[i] * a.mesh.dr[i];
        return radial::csimpson_total(a.mesh.h, g).real();
    };
    const auto real_vec = [](const std::vector<double>& v) { return std::vector<cplx>(v.begin(), v.end()); };
    EnvelopeChanges ch = changes();
    ChannelOverlaps ov;
    ov.nk = nk;
    const std::size_t n = at(nk * nk * (kLmaxt + 1));
    ov.ovpp.assign(n, 0.0);
    ov.ovpd = ov.ovdp = ov.ovdd = ov.ovpp;
    for (auto& sp : ch.spt) sp.assign(n, cplx(0.0, 0.0));
    RadialOverlaps el;
    el.bb.assign(n, cplx(0.0, 0.0));
    el.tb = el.bt = el.tt = el.bb;
    const std::vector<double> tf{0.7, 1.3, 2.0};
    // Reference derivatives: D (overlap) and W (Hamiltonian) per block.
    std::vector<cplx> wantD[4], wantW[4];
    for (int s = 0; s < 4; ++s) wantD[s] = wantW[s] = std::vector<cplx>(n);
    for (int l = 0; l <= kLmaxt; ++l)
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                const std::size_t ix = at(k + nk * (kp + nk * l));
                double fpp[3], fpd[3], fdp[3], fdd[3];
                cplx D[3][4], W[3][4];
                for (int side = 0; side < 3; ++side) {
                    const double s = side == 0 ? eps : side == 1 ? -eps : 0.0;
                    std::vector<double> pb, pdb, pk, pdk;
                    waves(s, k, l, pb, pdb);
                    waves(s, kp, l, pk, pdk);
                    fpp[side] = real_overlap(pb, pk);
                    fpd[side] = real_overlap(pb, pdk);
                    fdp[side] = real_overlap(pdb, pk);
                    fdd[side] = real_overlap(pdb, pdk);
                    std::vector<cplx> hb, tb, hk, tk;
                    const auto build = [&](int kk, const std::vector<double>& p, const std::vector<double>& pd,
                                           std::vector<cplx>& h, std::vector<cplx>& t, cplx& bh, cplx& bj) {
                        const ChannelCoefficients c = coefficients(kk);
                        const cplx ah = c.ah[at(l)] + s * coefficient_change(0, l, kk);
                        bh = c.bh[at(l)] + s * coefficient_change(1, l, kk);
                        const cplx aj = c.aj[at(l)] + s * coefficient_change(2, l, kk);
                        bj = c.bj[at(l)] + s * coefficient_change(3, l, kk);
                        h.resize(p.size());
                        t.resize(p.size());
                        for (std::size_t i = 0; i < p.size(); ++i) {
                            h[i] = ah * p[i] + bh * pd[i];
                            t[i] = aj * p[i] + bj * pd[i];
                        }
                    };
                    cplx bhb, bjb, bhk, bjk;
                    build(k, pb, pdb, hb, tb, bhb, bjb);
                    build(kp, pk, pdk, hk, tk, bhk, bjk);
                    const double e1 = kEnergies[at(kp)][at(l)] + s * de[at(kp)][at(l)].real();
                    const std::vector<cplx> phik = real_vec(pk);
                    const std::vector<cplx>* bras[4] = {&hb, &tb, &hb, &tb};
                    const std::vector<cplx>* kets[4] = {&hk, &hk, &tk, &tk};
                    const cplx bk[4] = {bhk, bhk, bjk, bjk};
                    const double fac[4] = {1.0, tf[at(l)], tf[at(l)], tf[at(l)] * tf[at(l)]};
                    for (int b = 0; b < 4; ++b) {
                        D[side][b] = fac[b] * overlap(a, *bras[b], *kets[b]);
                        W[side][b] = fac[b] * (e1 * overlap(a, *bras[b], *kets[b]) + bk[b] * overlap(a, *bras[b], phik));
                    }
                }
                ov.ovpp[ix] = fpp[2];
                ov.ovpd[ix] = fpd[2];
                ov.ovdp[ix] = fdp[2];
                ov.ovdd[ix] = fdd[2];
                ch.spt[0][ix] = (fpp[0] - fpp[1]) / (2 * eps);
                ch.spt[1][ix] = (fpd[0] - fpd[1]) / (2 * eps);
                ch.spt[2][ix] = (fdp[0] - fdp[1]) / (2 * eps);
                ch.spt[3][ix] = (fdd[0] - fdd[1]) / (2 * eps);
                el.bb[ix] = D[2][0];
                el.tb[ix] = D[2][1];
                el.bt[ix] = D[2][2];
                el.tt[ix] = D[2][3];
                for (int b = 0; b < 4; ++b) {
                    wantD[b][ix] = (D[0][b] - D[1][b]) / (2 * eps);
                    wantW[b][ix] = (W[0][b] - W[1][b]) / (2 * eps);
                }
            }
    std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    basis[1][1] = false;
    std::vector<ChannelCoefficients> co{coefficients(0), coefficients(1)};
    const SameSpinChanges got = LRT_SETSPD(co, ch, ov, el, kEnergies, de, basis, tf, kLmbmax, kLmaxt);
    const auto close = [](cplx g, cplx w) { return std::abs(g - w) <= 2e-3 * std::abs(w) + 1e-6; };
    for (int l = 0; l <= kLmaxt; ++l)
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                const std::size_t ix = at(k + nk * (kp + nk * l));
                const bool fb = basis[at(k)][at(l)], fk = basis[at(kp)][at(l)];
                const bool formed[4] = {l <= kLmbmax && fb && fk, l <= kLmbmax && fk, l <= kLmbmax && fb, true};
                for (int b = 0; b < 4; ++b) {
                    const std::string where = "block " + std::to_string(b) + " l " + std::to_string(l) + " k " +
                                              std::to_string(k) + " k' " + std::to_string(kp);
                    const cplx gd = b < 3 ? (l <= kLmbmax ? got.overlap.rmb[b][ix] : cplx(0.0, 0.0)) : got.overlap.rmt[ix];
                    const cplx gw = got.hamiltonian.s[b][ix];
                    if (formed[b]) {
                        EXPECT_TRUE(close(gd, wantD[b][ix])) << where << ": " << gd << " vs " << wantD[b][ix];
                        EXPECT_TRUE(close(gw, wantW[b][ix])) << where << ": " << gw << " vs " << wantW[b][ix];
                    } else {
                        EXPECT_EQ(gd, cplx(0.0, 0.0)) << where;
                        EXPECT_EQ(gw, cplx(0.0, 0.0)) << where;
                    }
                }
            }
}


// The two routes to the same-spin overlap changes agree: LRT_SETSPD from
// LRT_SETBES's boundary-value overlap changes, and LRT_RADMAT by
// integrating the changed functions on the mesh.  This also checks the
// phidot-phidot overlap change of LRT_SETBES.
TEST(SameSpinChanges, BoundaryFormulasAgreeWithTheIntegrals) {
    const Atom a;
    const SphereRadial sph = a.sphere();
    std::vector<cplx> dv(a.mesh.r.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = 6.0 * std::exp(-a.mesh.r[i] / 0.7) * kSqrt4Pi;
    const int nk = 2;
    const std::size_t n = at(nk * nk * (kLmaxt + 1));
    std::vector<EnvelopeIndex> kaps;
    std::vector<std::vector<cplx>> de;
    for (int k = 0; k < nk; ++k) {
        EnvelopeIndex K;
        K.enu = kEnergies[at(k)];
        K.ek = cplx(-0.2 + 0.5 * k, 0.0);
        for (int l = 0; l <= kLmaxt; ++l) {
            std::vector<double> phi(a.mesh.r.size()), dphi(phi.size());
            radial::RADSCH(K.enu[at(l)], a.rv, l, -1, phi, dphi, sph.mesh, 0);
            K.dnu.push_back(2.6 * dphi.back() / phi.back());
        }
        ShiftRequest q;
        q.enu = K.enu;
        q.sphere = &sph;
        q.dv = dv;
        q.lmaxt = kLmaxt;
        K.drae1 = LRT_SETHAN(q);
        de.push_back(K.drae1);
        kaps.push_back(K);
    }
    ChannelOverlaps ov;
    ov.nk = nk;
    ov.ovpp.assign(n, 0.0);
    ov.ovpd = ov.ovdp = ov.ovdd = ov.ovpp;
    const auto real_overlap = [&](const std::vector<double>& u, const std::vector<double>& v) {
        std::vector<cplx> g(u.size());
        for (std::size_t i = 0; i < g.size(); ++i) g[i] = u[i] * v[i] * a.mesh.r[i] * a.mesh.r[i] * a.mesh.dr[i];
        return radial::csimpson_total(a.mesh.h, g).real();
    };
    for (int l = 0; l <= kLmaxt; ++l)
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                std::vector<double> pb(a.mesh.r.size()), pdb(pb.size()), pk(pb.size()), pdk(pb.size());
                radial::partial_wave(kEnergies[at(k)][at(l)], l, a.rv, a.view(), 0, pb, pdb);
                radial::partial_wave(kEnergies[at(kp)][at(l)], l, a.rv, a.view(), 0, pk, pdk);
                const std::size_t ix = ov.index(k, kp, l);
                ov.ovpp[ix] = real_overlap(pb, pk);
                ov.ovpd[ix] = real_overlap(pb, pdk);
                ov.ovdp[ix] = real_overlap(pdb, pk);
                ov.ovdd[ix] = real_overlap(pdb, pdk);
            }
    const EnvelopeChanges ch = LRT_SETBES(kaps, sph, dv, 2, kLmaxt, ov, 1, 1);
    std::vector<ChannelFunctions> f;
    std::vector<ChannelCoefficients> co;
    for (int k = 0; k < nk; ++k) {
        co.push_back(coefficients(k));
        f.push_back(channel_functions(kEnergies[at(k)], de[at(k)], co.back(), ch, k, sph, dv, 2, kLmaxt));
    }
    const std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    const std::vector<double> tf{0.7, 1.3, 2.0};
    RadialOverlaps el;
    el.bb.assign(n, cplx(0.0, 0.0));
    el.tb = el.bt = el.tt = el.bb;
    const SameSpinChanges spd = LRT_SETSPD(co, ch, ov, el, kEnergies, de, basis, tf, kLmbmax, kLmaxt);
    const RadialOverlapChanges rad = LRT_RADMAT(f, f, basis, tf, kLmbmax, kLmaxt, a.view());
    // Measured agreement: 2.1e-4 relative at most.
    const auto close = [](cplx g, cplx w) { return std::abs(g - w) <= 5e-4 * std::abs(w) + 1e-6; };
    for (std::size_t i = 0; i < rad.rmt.size(); ++i)
        EXPECT_TRUE(close(spd.overlap.rmt[i], rad.rmt[i])) << i << ": " << spd.overlap.rmt[i] << " vs " << rad.rmt[i];
    for (int b = 0; b < 3; ++b)
        for (std::size_t i = 0; i < rad.rmb[b].size(); ++i)
            EXPECT_TRUE(close(spd.overlap.rmb[b][i], rad.rmb[b][i]))
                << b << " " << i << ": " << spd.overlap.rmb[b][i] << " vs " << rad.rmb[b][i];
}


// The projection on phi alone pairs the phi coefficients of two channel
// functions, conj(a) a' (times the tail factor of each tail), which do not
// move with the radial functions: the change is the central difference of
// that product with the coefficients moved along their changes, the bra's
// conjugated side (c = 1) and the ket's plain side (c = 0).  Entries whose
// head channel is outside the basis stay zero, as in the overlap changes.
TEST(PhiProjectionChanges, AreTheDerivativesOfTheProductsOfThePhiCoefficients) {
    const EnvelopeChanges ch = changes();
    const std::vector<ChannelCoefficients> co{coefficients(0), coefficients(1)};
    const std::vector<double> tf{0.7, 1.3, 2.0};
    std::vector<std::vector<bool>> basis(2, std::vector<bool>(kLmaxt + 1, true));
    basis[1][1] = false;
    const RadialOverlapChanges got = phi_projection_changes(co, ch, co, ch, basis, tf, kLmbmax, kLmaxt);
    const double eps = 1e-3;
    // The phi coefficient of the head (x = 0) or tail (x = 1) of (k, l),
    // moved by s times its change.
    const auto a = [&](int x, int l, int k, double s) {
        const ChannelCoefficients& c = co[at(k)];
        return (x == 0 ? c.ah[at(l)] : c.aj[at(l)]) + s * coefficient_change(2 * x, l, k);
    };
    for (int l = 0; l <= kLmaxt; ++l)
        for (int k = 0; k < 2; ++k)
            for (int kp = 0; kp < 2; ++kp) {
                const bool fb = basis[at(k)][at(l)], fk = basis[at(kp)][at(l)];
                const std::size_t ix = got.index(k, kp, l);
                // Block b: bra type x, ket type y, formed or not, the stored value.
                struct Block { int x, y; bool formed; cplx value; };
                const bool head = l <= kLmbmax;
                const Block blocks[4] = {{0, 0, head && fb && fk, head ? got.rmb[0][ix] : cplx()},
                                         {1, 0, head && fk, head ? got.rmb[1][ix] : cplx()},
                                         {0, 1, head && fb, head ? got.rmb[2][ix] : cplx()},
                                         {1, 1, true, got.rmt[ix]}};
                for (const Block& b : blocks) {
                    const double F = (b.x == 1 ? tf[at(l)] : 1.0) * (b.y == 1 ? tf[at(l)] : 1.0);
                    const auto product = [&](double s) { return F * std::conj(a(b.x, l, k, s)) * a(b.y, l, kp, s); };
                    const cplx want = b.formed ? (product(eps) - product(-eps)) / (2 * eps) : cplx();
                    EXPECT_NEAR(std::abs(b.value - want), 0.0, 1e-10)
                        << "x " << b.x << " y " << b.y << " l " << l << " k " << k << " k' " << kp;
                }
            }
}

}  // namespace
}  // namespace lrt_setup
