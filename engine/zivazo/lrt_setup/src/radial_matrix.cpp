/*
 * Builds the radial functions of each l channel with their first-order changes, then integrates
 * products of them into the changes of the radial overlaps. channel_functions makes one set per k;
 * LRT_RADMAT takes vectors of such sets for bra and ket. Index 0 of a change belongs to the
 * function itself and is used on the ket, index 1 to its conjugate and is used on the bra.
 */
#include "lrt_setup/radial_matrix.h"

#include "lrt_setup/delrad.h"
#include "radial/quadrature.h"

namespace lrt_setup {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

ChannelFunctions channel_functions(std::span<const double> enu, std::span<const cplx> drae1,
                                   const ChannelCoefficients& co, const EnvelopeChanges& ch, int k,
                                   const SphereRadial& s, std::span<const cplx> dv, int delrad, int lmaxt) {
    const int n = s.mesh.nrad;
    const std::vector<cplx> zero(at(n + 1), cplx(0.0, 0.0));
    // Unless delrad is 2 the potential change is passed as zeros on the full mesh, so the call
    // still runs and still receives drae1.
    const std::vector<Delrad2> d = LRT_DELRAD2(enu, drae1, s, delrad == 2 ? dv : std::span<const cplx>(zero), lmaxt);
    ChannelFunctions f;
    f.h.resize(at(lmaxt + 1));
    f.t = f.h;
    for (int c = 0; c < 2; ++c) f.dh[c] = f.dt[c] = f.h;
    std::vector<double> phi(at(n + 1)), phid(at(n + 1));
    const auto drad = [&](int which, int l, int c) {
        // l runs fastest, then k, then c: with lmax = 2 and nk = 2, l = k = c = 1 gives 1 + 3 * (1
        // + 2) = 10. lmaxt must not exceed ch.lmax, or l would run into the next k.
        return ch.drad[which][at(l + (ch.lmax + 1) * (k + ch.nk * c))];
    };
    for (int l = 0; l <= lmaxt; ++l) {
        radial::partial_wave(enu[at(l)], l, s.rv, s.mesh, s.mode, phi, phid);
        const cplx ah = co.ah[at(l)], bh = co.bh[at(l)], aj = co.aj[at(l)], bj = co.bj[at(l)];
        const Delrad2& dl = d[at(l)];
        for (auto* v : {&f.h[at(l)], &f.t[at(l)], &f.dh[0][at(l)], &f.dh[1][at(l)], &f.dt[0][at(l)], &f.dt[1][at(l)]})
            v->resize(at(n + 1));
        for (int i = 0; i <= n; ++i) {
            const double p = phi[at(i)], pd = phid[at(i)];
            const cplx dp = dl.dp[at(i)], dpe = dl.dpe[at(i)];
            f.h[at(l)][at(i)] = ah * p + bh * pd;
            f.t[at(l)][at(i)] = aj * p + bj * pd;
            // Product rule: changed coefficients times the unchanged phi and phid, plus unchanged
            // coefficients times the changed dp and dpe.
            f.dh[0][at(l)][at(i)] = drad(0, l, 0) * p + drad(1, l, 0) * pd + ah * dp + bh * dpe;
            // This is the change of conj(h), not the conjugate of the line above: dp and dpe stay
            // unconjugated and the coefficient changes come from their own slot, c = 1.
            f.dh[1][at(l)][at(i)] = drad(0, l, 1) * p + drad(1, l, 1) * pd + std::conj(ah) * dp + std::conj(bh) * dpe;
            f.dt[0][at(l)][at(i)] = drad(2, l, 0) * p + drad(3, l, 0) * pd + aj * dp + bj * dpe;
            f.dt[1][at(l)][at(i)] = drad(2, l, 1) * p + drad(3, l, 1) * pd + std::conj(aj) * dp + std::conj(bj) * dpe;
        }
    }
    return f;
}

RadialOverlapChanges LRT_RADMAT(const std::vector<ChannelFunctions>& bra, const std::vector<ChannelFunctions>& ket,
                                const std::vector<std::vector<bool>>& in_basis, std::span<const double> tailfac,
                                int lmbmax, int lmaxt, const radial::MeshView& mesh) {
    RadialOverlapChanges o;
    // The size of bra sets both loops below, so ket and in_basis need at least as many entries.
    o.nk = static_cast<int>(bra.size());
    o.lmbmax = lmbmax;
    o.lmaxt = lmaxt;
    const std::size_t nk = at(o.nk);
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
            // dv2 is not conjugated because the callers pass dh[1] or dt[1], which already are
            // changes of the conjugated function.
            g[at(i)] = (u[at(i)] * dv2[at(i)] + du1[at(i)] * std::conj(v[at(i)])) * w;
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
                // rmb has room only up to lmbmax, so higher l fill rmt alone; entries skipped here
                // keep the zeros assigned above.
                if (l <= lmbmax && in_basis[at(kp)][L]) {
                    o.rmb[0][ix] = change(c.h[L], c.dh[0][L], b.h[L], b.dh[1][L]);
                    o.rmb[1][ix] = F * change(c.h[L], c.dh[0][L], b.t[L], b.dt[1][L]);
                }
                if (l <= lmbmax && in_basis[at(k)][L]) o.rmb[2][ix] = F * change(c.t[L], c.dt[0][L], b.h[L], b.dh[1][L]);
                // Each t function brings one factor F: with F = 2 the mixed blocks are doubled and
                // this one is multiplied by 4. It needs no basis test.
                o.rmt[ix] = F * F * change(c.t[L], c.dt[0][L], b.t[L], b.dt[1][L]);
            }
    }
    return o;
}

}  // namespace lrt_setup
