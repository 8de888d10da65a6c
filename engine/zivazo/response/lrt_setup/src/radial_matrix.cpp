/*
 * Builds first-order changes of radial matrix elements between a bra at index k and a ket at k',
 * for head functions (coefficients ah, bh) and tail functions (aj, bj). channel_functions
 * tabulates the functions and their changes on the mesh; LRT_RADMAT and LRT_RADMAT2 integrate such
 * tables into overlap changes and one-centre potential blocks. LRT_SETSPD and
 * phi_projection_changes work from coefficients and their changes without a mesh integral.
 * LRT_RADSUM adds to existing blocks, so it has to follow LRT_RADMAT2. Blocks are ordered
 * head-head, tail-head, head-tail, tail-tail, bra first, and both sides must keep that order.
 */
#include "lrt_setup/radial_matrix.h"

#include "lrt_setup/delrad.h"
#include "lrt_setup/potential_integrals.h"
#include "harmonics/gaunt.h"
#include "numkernels/complex_product.h"
#include "radial/quadrature.h"

#include <algorithm>

namespace lrt_setup {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Applies the product rule to a*phi + b*phid: the change of each coefficient times the unchanged
// partial wave, plus the coefficient times the change of the wave. Index 0 of dh and dt is the
// ket-side change; index 1 is the bra-side one, already conjugated, so callers multiply by it
// without another conj.
ChannelFunctions channel_functions(std::span<const double> enu, std::span<const cplx> drae1,
                                   const ChannelCoefficients& co, const EnvelopeChanges& ch, int k,
                                   const SphereRadial& s, std::span<const cplx> dv, int delrad, int lmaxt) {
    const int n = s.mesh.nrad;
    // A named vector, because the span handed to LRT_DELRAD2 only points into it. When delrad is
    // not 2 the partial waves see this zero potential change, and what remains comes from drae1.
    const std::vector<cplx> zero(at(n + 1), cplx(0.0, 0.0));
    const std::vector<Delrad2> d = LRT_DELRAD2(enu, drae1, s, delrad == 2 ? dv : std::span<const cplx>(zero), lmaxt);
    ChannelFunctions f;
    f.h.resize(at(lmaxt + 1));
    f.t = f.h;
    for (int c = 0; c < 2; ++c) f.dh[c] = f.dt[c] = f.h;
    std::vector<double> phi(at(n + 1)), phid(at(n + 1));
    const auto drad = [&](int which, int l, int c) {
        // The first argument selects the change of ah, bh, aj or bj as 0 to 3. The stride is
        // ch.lmax + 1, not lmaxt + 1, so lmaxt must not exceed ch.lmax or the index runs into the
        // next channel. With ch.lmax = 3 and ch.nk = 2, l = 1, k = 1, c = 1 gives 1 + 4 * (1 + 2)
        // = 13.
        return ch.drad[which][at(l + (ch.lmax + 1) * (k + ch.nk * c))];
    };
    for (int l = 0; l <= lmaxt; ++l) {
        // phi and phid are scratch shared by all l, so this call has to come before the point loop
        // that reads them.
        sphere_partial_wave(enu[at(l)], l, s, phi, phid);
        const cplx ah = co.ah[at(l)], bh = co.bh[at(l)], aj = co.aj[at(l)], bj = co.bj[at(l)];
        const Delrad2& dl = d[at(l)];
        for (auto* v : {&f.h[at(l)], &f.t[at(l)], &f.dh[0][at(l)], &f.dh[1][at(l)], &f.dt[0][at(l)], &f.dt[1][at(l)]})
            v->resize(at(n + 1));
        for (int i = 0; i <= n; ++i) {
            const double p = phi[at(i)], pd = phid[at(i)];
            const cplx dp = dl.dp[at(i)], dpe = dl.dpe[at(i)];
            f.h[at(l)][at(i)] = ah * p + bh * pd;
            f.t[at(l)][at(i)] = aj * p + bj * pd;
            f.dh[0][at(l)][at(i)] = drad(0, l, 0) * p + drad(1, l, 0) * pd + ah * dp + bh * dpe;
            f.dh[1][at(l)][at(i)] = drad(0, l, 1) * p + drad(1, l, 1) * pd + std::conj(ah) * dp + std::conj(bh) * dpe;
            f.dt[0][at(l)][at(i)] = drad(2, l, 0) * p + drad(3, l, 0) * pd + aj * dp + bj * dpe;
            f.dt[1][at(l)][at(i)] = drad(2, l, 1) * p + drad(3, l, 1) * pd + std::conj(aj) * dp + std::conj(bj) * dpe;
        }
    }
    return f;
}

// Changes of the overlaps by direct integration. Each function of type tail brings one factor
// tailfac[l], so the tail-tail entry carries its square; LRT_RADSUM relies on these factors being
// in place and applies none.
RadialOverlapChanges LRT_RADMAT(const std::vector<ChannelFunctions>& bra, const std::vector<ChannelFunctions>& ket,
                                const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                                int lmbmax, int lmaxt, const radial::MeshView& mesh) {
    RadialOverlapChanges o;
    o.nk = static_cast<int>(bra.size());
    o.lmbmax = lmbmax;
    o.lmaxt = lmaxt;
    const std::size_t nk = at(o.nk);
    // rmb stops at lmbmax while rmt runs to lmaxt, yet both are addressed with the same o.index(k,
    // kp, l). The test l <= lmbmax below keeps that index inside rmb. Entries that are not
    // computed stay zero.
    for (auto& v : o.rmb) v.assign(nk * nk * at(lmbmax + 1), cplx(0.0, 0.0));
    o.rmt.assign(nk * nk * at(lmaxt + 1), cplx(0.0, 0.0));
    const int n = mesh.nrad;
    std::vector<cplx> g(at(n + 1));
    // Integral over the sphere of u' dv2 + du'1 conj(v): the bra function v
    // with its bra-side change dv2, the ket function u' with its change du'1.
    const auto change = [&](const std::vector<cplx>& u, const std::vector<cplx>& du1, const std::vector<cplx>& v,
                            const std::vector<cplx>& dv2) {
        for (int i = 0; i <= n; ++i) {
            const double w = mesh.r[at(i)] * mesh.r[at(i)] * mesh.dr[at(i)];
            // dv2 enters without conj because it is the bra-side change that channel_functions has
            // already conjugated; v is the plain function and still needs it.
            g[at(i)] = (numkernels::times(u[at(i)], dv2[at(i)]) + numkernels::times(du1[at(i)], std::conj(v[at(i)]))) * w;
        }
        return radial::csimpson_total(mesh.h, g);
    };
    for (int l = 0; l <= lmaxt; ++l) {
        const double F = tailfac[at(l)];
        const std::size_t L = at(l);
        for (int k = 0; k < o.nk; ++k)
            for (int kp = 0; kp < o.nk; ++kp) {
                const ChannelFunctions& b = bra[at(k)];
                const ChannelFunctions& c = ket[at(kp)];
                const std::size_t ix = o.index(k, kp, l);
                if (l <= lmbmax && in_basis[at(kp)][L]) {
                    o.rmb[0][ix] = change(c.h[L], c.dh[0][L], b.h[L], b.dh[1][L]);
                    o.rmb[1][ix] = F * change(c.h[L], c.dh[0][L], b.t[L], b.dt[1][L]);
                }
                if (l <= lmbmax && in_basis[at(k)][L]) o.rmb[2][ix] = F * change(c.t[L], c.dt[0][L], b.h[L], b.dh[1][L]);
                o.rmt[ix] = F * F * change(c.t[L], c.dt[0][L], b.t[L], b.dt[1][L]);
            }
    }
    return o;
}

}  // namespace lrt_setup

namespace lrt_setup {

// Works in two stages for each pair (k, k'): first the radial integrals rp for every allowed l, l'
// and harmonic LM, then their contraction with Gaunt coefficients into blocks over (l, m) and (l',
// m'). The split keeps the mesh integrals out of the m loops, since they do not depend on m and m'
// separately. factor scales the integrals but not the spherical term added in the second stage.
OneCentreBlocks LRT_RADMAT2(const std::vector<ChannelFunctions>& bra, const std::vector<ChannelFunctions>& ket,
                            const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                            int lmaxt, const radial::MeshView& mesh, const SpherePotentials& pot, int delrad,
                            bool same_spin, double factor, const SameSpinSpherical* spherical) {
    constexpr double kSqrt4Pi = 3.5449077018110318;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    OneCentreBlocks o;
    o.nk = static_cast<int>(bra.size());
    o.nlm = (lmaxt + 1) * (lmaxt + 1);
    for (auto& v : o.b) v.assign(at(o.nlm) * at(o.nlm) * at(o.nk) * at(o.nk), cplx(0.0, 0.0));
    const int n = mesh.nrad;
    const int nlmv = (pot.lmaxv + 1) * (pot.lmaxv + 1);
    // With delrad 2 channel_functions has been able to put the spherical potential change into the
    // partial waves, so counting it here as well would include it twice.
    const bool remove_spherical = delrad == 2 && same_spin;
    // The potentials as the integrals use them: the ground-state one without
    // its spherical part, the first-order one without its spherical change,
    // both only when that part is already inside the radial changes.
    std::vector<std::vector<cplx>> v(at(nlmv)), u(at(nlmv));
    for (int lm = 0; lm < nlmv; ++lm) {
        // An empty vlm entry means that harmonic has no ground-state potential; v stays empty too
        // and the integral is skipped further down. dvlm has no such case and is always read in
        // full.
        if (!pot.vlm[at(lm)].empty()) {
            v[at(lm)] = pot.vlm[at(lm)];
            if (lm == 0 && remove_spherical)
                for (int i = 1; i <= n; ++i) v[0][at(i)] += kSqrt4Pi * pot.rv[at(i)] / mesh.r[at(i)];
        }
        u[at(lm)] = pot.dvlm[at(lm)];
        if (lm == 0 && remove_spherical)
            for (int i = 0; i <= n; ++i) u[0][at(i)] -= pot.delv0[at(i)];
    }
    // These spans point into the vectors of u, which must not be resized or reassigned from here
    // on.
    std::vector<std::span<const cplx>> urows(u.begin(), u.end());
    std::vector<cplx> g(at(n + 1));
    std::vector<double> r2dr(at(n + 1));
    for (int i = 0; i <= n; ++i) r2dr[at(i)] = mesh.r[at(i)] * mesh.r[at(i)] * mesh.dr[at(i)];
    // Writes through the shared buffer g, so calls cannot be nested.
    const auto integral = [&](auto&& integrand) {
        for (int i = 0; i <= n; ++i) g[at(i)] = integrand(at(i)) * r2dr[at(i)];
        return radial::csimpson_total(mesh.h, g);
    };
    const int nl = lmaxt + 1;
    // rp[slot][(l, l', LM)]: the radial integrals of one (k, k').
    const auto rix = [&](int l, int lp, int lm) { return at(l + nl * (lp + nl * lm)); };
    std::vector<cplx> rp[4];
    using numkernels::times;
    // The Gaunt coefficients of the contraction from a table each thread
    // makes once (the calls come by the thousand, for the same orders).
    thread_local harmonics::GauntTable gaunts;
    // The table only grows: a thread that has built it for a larger lmaxt keeps it for smaller
    // ones.
    if (gaunts.lg < lmaxt) gaunts = harmonics::make_gaunt_table(lmaxt);
    const auto gaunt = [&](int l, int m, int bigl, int lp, int mp) {
        // The table takes harmonics counted from 1, hence the + 1. Halving bigl loses nothing,
        // because for given l and l' it has a fixed parity: l = 1, l' = 2 allows 1 and 3, which
        // become 0 and 1.
        return gaunts(bigl / 2, l * l + l + m + 1, lp * lp + lp + mp + 1);
    };
    // Per (l, l') and slot, the ket-bra product the ground-state potential's
    // integrals weigh (it does not depend on LM).
    std::vector<cplx> ket_bra[4];
    for (auto& w : ket_bra) w.resize(at(n + 1));
    for (int k = 0; k < o.nk; ++k)
        for (int kp = 0; kp < o.nk; ++kp) {
            const ChannelFunctions& b = bra[at(k)];
            const ChannelFunctions& c = ket[at(kp)];
            for (auto& r : rp) r.assign(at(nl * nl * nlmv), cplx(0.0, 0.0));
            for (int l = 0; l <= lmaxt; ++l)
                for (int lp = 0; lp <= lmaxt; ++lp) {
                    const bool fb = in_basis[at(k)][at(l)], fk = in_basis[at(kp)][at(lp)];
                    const std::size_t L = at(l), Lp = at(lp);
                    // A head function exists only where its channel is in the basis, while a tail
                    // is always there. So slot 1, tail bra with head ket, asks only about the ket,
                    // and slot 3 asks nothing. The contraction repeats this array and the two have
                    // to agree, or it would read integrals left at zero.
                    const bool want[4] = {fb && fk, fk, fb, true};
                    const std::vector<cplx>* bf[4] = {&b.h[L], &b.t[L], &b.h[L], &b.t[L]};
                    const std::vector<cplx>* bd[4] = {&b.dh[1][L], &b.dt[1][L], &b.dh[1][L], &b.dt[1][L]};
                    const std::vector<cplx>* kf[4] = {&c.h[Lp], &c.h[Lp], &c.t[Lp], &c.t[Lp]};
                    const std::vector<cplx>* kd[4] = {&c.dh[0][Lp], &c.dh[0][Lp], &c.dt[0][Lp], &c.dt[0][Lp]};
                    for (int s = 0; s < 4; ++s) {
                        if (!want[s]) continue;
                        const auto& B = *bf[s];
                        const auto& dB = *bd[s];
                        const auto& K = *kf[s];
                        const auto& dK = *kd[s];
                        for (int i = 0; i <= n; ++i)
                            ket_bra[s][at(i)] = times(K[at(i)], dB[at(i)]) + times(dK[at(i)], std::conj(B[at(i)]));
                    }
                    // The first-order potential's integrals four harmonics at a time.
                    for (int bigl = std::abs(l - lp); bigl <= std::min(l + lp, pot.lmaxv); bigl += 2)
                        for (int m = -bigl; m <= bigl; m += 4) {
                            const int lm0 = bigl * bigl + bigl + m;
                            // An order has 2 * bigl + 1 harmonics, which is odd, so the last group
                            // is short. For bigl = 2 the groups start at m = -2 with four and at m
                            // = 2 with one; lm0 is then 4 and 8, and the rows are neighbours in
                            // urows.
                            const int count = std::min(4, bigl - m + 1);
                            const std::span<const std::span<const cplx>> rows(urows.data() + lm0, at(count));
                            for (int s = 0; s < 4; ++s) {
                                if (!want[s]) continue;
                                const auto& B = *bf[s];
                                const auto& K = *kf[s];
                                cplx ui[4];
                                // The first-order potential is weighed with the unchanged
                                // functions, whereas the ground-state potential below is weighed
                                // with their changed product. Together they make the full
                                // first-order term.
                                potential_integrals(rows, K, B, r2dr, mesh.h, ui);
                                for (int e = 0; e < count; ++e) {
                                    const int lm = lm0 + e;
                                    cplx sum(0.0, 0.0);
                                    if (!v[at(lm)].empty()) {
                                        const auto& V = v[at(lm)];
                                        const auto& P = ket_bra[s];
                                        sum += integral([&](std::size_t i) { return times(V[i], P[i]); });
                                    }
                                    sum += ui[e];
                                    rp[s][rix(l, lp, lm)] += factor * sum;
                                }
                            }
                        }
                }
            // Contraction with the Gaunt coefficients into the blocks.
            for (int l = 0; l <= lmaxt; ++l)
                for (int lp = 0; lp <= lmaxt; ++lp) {
                    const bool fb = in_basis[at(k)][at(l)], fk = in_basis[at(kp)][at(lp)];
                    const bool want[4] = {fb && fk, fk, fb, true};
                    const double tf[4] = {1.0, tailfac[at(l)], tailfac[at(lp)], tailfac[at(l)] * tailfac[at(lp)]};
                    for (int m = -l; m <= l; ++m)
                        for (int mp = -lp; mp <= lp; ++mp) {
                            const int lm = l * l + l + m, lmp = lp * lp + lp + mp;
                            const std::size_t ix = o.index(lm, lmp, k, kp);
                            // The spherical term couples equal l and m only, hence the diagonal
                            // test. It is added without tf or factor: the tail factors are already
                            // in the values LRT_SETSPD stores.
                            if (same_spin && spherical != nullptr && lm == lmp) {
                                const std::size_t sx = at(k + o.nk * (kp + o.nk * l));
                                for (int s = 0; s < 4; ++s)
                                    if (want[s]) o.b[s][ix] += spherical->s[s][sx];
                            }
                            for (int bigl = std::abs(l - lp); bigl <= std::min(l + lp, pot.lmaxv); bigl += 2) {
                                // The potential harmonic has m - m' as its own order index, which
                                // must fit within bigl. Without this test lmv would point into the
                                // harmonics of a neighbouring bigl.
                                if (bigl < std::abs(m - mp)) continue;
                                const int lmv = bigl * bigl + bigl + (m - mp);
                                static constexpr cplx kPowers[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
                                // The phase is i to the power bigl - l + l'. Since bigl is at
                                // least |l - l'| the exponent is never negative, so % 4 is a valid
                                // index, and by parity it is even. For l = 0, l' = 1, bigl = 1 it
                                // is 2 and the phase is -1.
                                const cplx c = kPowers[(bigl - l + lp) % 4] * gaunt(l, m, bigl, lp, mp);
                                for (int s = 0; s < 4; ++s)
                                    if (want[s]) o.b[s][ix] += c * tf[s] * rp[s][rix(l, lp, lmv)];
                            }
                        }
                }
        }
    return o;
}

}  // namespace lrt_setup

namespace lrt_setup {

// Adds the change of V times overlap for the correlated shells: V times the overlap change plus dV
// times the overlap. The blocks must already be sized and filled, and lmaxb must not exceed the
// lmbmax of rm, whose rmb arrays end there.
void LRT_RADSUM(OneCentreBlocks& o, const RadialOverlapChanges& rm, const RadialOverlaps& ov,
                const CorrelatedShells& sh, const std::vector<std::vector<bool>>& in_basis, int lmaxb) {
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    for (int k = 0; k < o.nk; ++k)
        for (int kp = 0; kp < o.nk; ++kp)
            for (int l = 0; l <= lmaxb; ++l) {
                if (!sh.correlated[at(l)]) continue;
                const bool fb = in_basis[at(k)][at(l)], fk = in_basis[at(kp)][at(l)];
                const std::size_t r = rm.index(k, kp, l);
                // The sum of (2l' + 1)^2 over all l' below l, where the matrix of shell l begins:
                // 0, 1, 10, 35 for l = 0 to 3. Shells that are not correlated still take up their
                // space. For l = 2, mi = 1, mj = 3 the element is 10 + 1 + 5 * 3 = 26.
                const int start = l * (2 * l - 1) * (2 * l + 1) / 3;
                for (int mi = 0; mi <= 2 * l; ++mi)
                    for (int mj = 0; mj <= 2 * l; ++mj) {
                        const std::size_t K = at(start + mi + (2 * l + 1) * mj);
                        const cplx V = sh.v[K], dV = sh.dv[K];
                        const std::size_t ix = o.index(l * l + mi, l * l + mj, k, kp);
                        o.b[3][ix] += V * rm.rmt[r] + dV * ov.tt[r];
                        if (fk) o.b[1][ix] += V * rm.rmb[1][r] + dV * ov.tb[r];
                        if (fb) o.b[2][ix] += V * rm.rmb[2][r] + dV * ov.bt[r];
                        if (fb && fk) o.b[0][ix] += V * rm.rmb[0][r] + dV * ov.bb[r];
                    }
            }
}

}  // namespace lrt_setup

namespace lrt_setup {

// Obtains overlap changes and the matching spherical Hamiltonian terms by the product rule on
// coefficients, radial overlaps (ov) and their changes (ch.spt), without tabulated functions. The
// bra uses the conjugated changes, last index 1 of drad, and the ket those with index 0.
SameSpinChanges LRT_SETSPD(const std::vector<ChannelCoefficients>& co, const EnvelopeChanges& ch,
                           const ChannelOverlaps& ov, const RadialOverlaps& el,
                           const std::vector<std::vector<double>>& enu, const std::vector<std::vector<cplx>>& drae1,
                           const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                           int lmbmax, int lmaxt) {
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const int nk = ch.nk;
    SameSpinChanges out;
    RadialOverlapChanges& o = out.overlap;
    o.nk = nk;
    o.lmbmax = lmbmax;
    o.lmaxt = lmaxt;
    for (auto& v : o.rmb) v.assign(at(nk * nk * (lmbmax + 1)), cplx(0.0, 0.0));
    o.rmt.assign(at(nk * nk * (lmaxt + 1)), cplx(0.0, 0.0));
    for (auto& v : out.hamiltonian.s) v.assign(at(nk * nk * (lmaxt + 1)), cplx(0.0, 0.0));
    const auto drad = [&](int which, int l, int k, int c) {
        return ch.drad[which][at(l + (ch.lmax + 1) * (k + nk * c))];
    };
    const auto spt = [&](int which, int k, int kp, int l) { return ch.spt[which][at(k + nk * (kp + nk * l))]; };
    for (int l = 0; l <= lmaxt; ++l) {
        const double F = tailfac[at(l)];
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                const double pp = ov.pp(k, kp, l), pd = ov.pd(k, kp, l), dp = ov.dp(k, kp, l), dd = ov.dd(k, kp, l);
                const std::size_t ix = o.index(k, kp, l);
                // x, y: 0 head, 1 tail, for the bra (index k) and the ket (k').
                const auto pair = [&](int x, int y, cplx& d, cplx& g) {
                    const ChannelCoefficients& b = co[at(k)];
                    const ChannelCoefficients& c = co[at(kp)];
                    const cplx a = x == 0 ? b.ah[at(l)] : b.aj[at(l)], bb = x == 0 ? b.bh[at(l)] : b.bj[at(l)];
                    const cplx abar = std::conj(a), bbar = std::conj(bb);
                    const cplx dabar = drad(2 * x, l, k, 1), dbbar = drad(2 * x + 1, l, k, 1);
                    const cplx a1 = y == 0 ? c.ah[at(l)] : c.aj[at(l)], b1 = y == 0 ? c.bh[at(l)] : c.bj[at(l)];
                    const cplx da1 = drad(2 * y, l, kp, 0), db1 = drad(2 * y + 1, l, kp, 0);
                    // U1 = d<X|phi'>, U2 = d<X|phidot'>.
                    const cplx u1 = pp * dabar + dp * dbbar + spt(0, k, kp, l) * abar + spt(2, k, kp, l) * bbar;
                    const cplx u2 = pd * dabar + dd * dbbar + spt(3, k, kp, l) * bbar + spt(1, k, kp, l) * abar;
                    d = a1 * u1 + b1 * u2 + abar * (pp * da1 + pd * db1) + bbar * (dp * da1 + dd * db1);
                    // H Y' = E' Y' + b' phi': the change of b' <X|phi'>.
                    g = b1 * u1 + db1 * std::conj(pp * a + dp * bb);
                };
                const double e1 = enu[at(kp)][at(l)];
                const cplx de1 = drae1[at(kp)][at(l)];
                const bool fb = in_basis[at(k)][at(l)], fk = in_basis[at(kp)][at(l)];
                cplx d, g;
                if (l <= lmbmax && fb && fk) {
                    pair(0, 0, d, g);
                    o.rmb[0][ix] = d;
                    // The product rule on E' times overlap: e1 times the overlap change plus de1
                    // times the overlap itself. F multiplies g and d but not the el terms in the
                    // tail blocks, so el has to come with its tail factors included.
                    out.hamiltonian.s[0][ix] = g + e1 * d + el.bb[ix] * de1;
                }
                if (l <= lmbmax && fk) {
                    pair(1, 0, d, g);
                    o.rmb[1][ix] = F * d;
                    out.hamiltonian.s[1][ix] = F * g + e1 * F * d + el.tb[ix] * de1;
                }
                if (l <= lmbmax && fb) {
                    pair(0, 1, d, g);
                    o.rmb[2][ix] = F * d;
                    out.hamiltonian.s[2][ix] = F * g + e1 * F * d + el.bt[ix] * de1;
                }
                pair(1, 1, d, g);
                o.rmt[ix] = F * F * d;
                out.hamiltonian.s[3][ix] = F * F * g + e1 * F * F * d + el.tt[ix] * de1;
            }
    }
    return out;
}

}  // namespace lrt_setup

namespace lrt_setup {

// Changes of conj(a) * a', the product of the phi coefficients alone; the phidot coefficients and
// the radial overlaps do not enter. Bra and ket may come from different coefficient sets, but nk
// is taken from the bra changes and must hold for the ket as well.
RadialOverlapChanges phi_projection_changes(const std::vector<ChannelCoefficients>& bra,
                                            const EnvelopeChanges& bra_changes,
                                            const std::vector<ChannelCoefficients>& ket,
                                            const EnvelopeChanges& ket_changes,
                                            const std::vector<std::vector<bool>>& in_basis,
                                            std::span<const double> tailfac, int lmbmax, int lmaxt) {
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    const int nk = bra_changes.nk;
    RadialOverlapChanges o;
    o.nk = nk;
    o.lmbmax = lmbmax;
    o.lmaxt = lmaxt;
    for (auto& v : o.rmb) v.assign(at(nk * nk * (lmbmax + 1)), cplx(0.0, 0.0));
    o.rmt.assign(at(nk * nk * (lmaxt + 1)), cplx(0.0, 0.0));
    const auto drad = [&at](const EnvelopeChanges& ch, int which, int l, int k, int c) {
        // nk comes from the set being read and not from the enclosing function, because bra and
        // ket changes are separate arrays.
        return ch.drad[which][at(l + (ch.lmax + 1) * (k + ch.nk * c))];
    };
    for (int l = 0; l <= lmaxt; ++l) {
        const double F = tailfac[at(l)];
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                // x, y: 0 head, 1 tail, for the bra (index k) and the ket (k').
                const auto change = [&](int x, int y) {
                    const ChannelCoefficients& b = bra[at(k)];
                    const ChannelCoefficients& c = ket[at(kp)];
                    const cplx a = x == 0 ? b.ah[at(l)] : b.aj[at(l)];
                    const cplx a1 = y == 0 ? c.ah[at(l)] : c.aj[at(l)];
                    return drad(bra_changes, 2 * x, l, k, 1) * a1 + std::conj(a) * drad(ket_changes, 2 * y, l, kp, 0);
                };
                const std::size_t ix = o.index(k, kp, l);
                const bool fb = in_basis[at(k)][at(l)], fk = in_basis[at(kp)][at(l)];
                if (l <= lmbmax && fb && fk) o.rmb[0][ix] = change(0, 0);
                if (l <= lmbmax && fk) o.rmb[1][ix] = F * change(1, 0);
                if (l <= lmbmax && fb) o.rmb[2][ix] = F * change(0, 1);
                o.rmt[ix] = F * F * change(1, 1);
            }
    }
    return o;
}

}  // namespace lrt_setup
