/*
 * Sums weighted band projections into the local Green function of one energy index and, across
 * calls, into a second set of local matrices, dhub. Each call refills green, while dhub stays in
 * the caller's storage, is cleared at index 0 and is completed at nmsb + 1. The calls must
 * therefore start at 0, visit each index once and end with the extra one.
 */
#include "dmft_pass/local_green.h"

#include "dmftmesh/frequency_mesh.h"
#include "projection_walk.h"

#include <algorithm>

namespace devuzu6 {

using detail::at;

void VUR_SIGUPD(const LocalGreenInput& in, const numkernels::LocalMatrixShape& shape, int e, std::span<cplx> green,
                std::span<cplx> dhub) {
    const ProjectionSums& ps = *in.sums;
    if (ps.check_abort) ps.check_abort();
    if (e < 0 || e > in.nmsb + 1)
        engine::stop_in("VUR_SIGUPD", {" Energy index " + std::to_string(e) + " outside 0.." + std::to_string(in.nmsb + 1) + "."});
    const GreenWeights& w = *in.weights;
    const bool matsubara = e <= in.nmsb;
    const double T = in.temp, ce = matsubara ? in.mesh->smsb[at(e)] : 0.0;
    std::fill(green.begin(), green.end(), cplx{});
    if (e == 0) std::fill(dhub.begin(), dhub.end(), cplx{});
    // Under scheme 4 the walk gets index 0 for every energy, while the weights and the mesh factor
    // still follow e.
    const int ie = ps.settings->scheme == 4 ? 0 : e;

    detail::walk_shell_elements("VUR_SIGUPD", ps, shape, ie, [&](const detail::ShellElements& b, const detail::BandRows& u,
                                                                auto&& element) {
        const double shl = ps.shell_weight(b.n, b.k, b.l, b.atom);
        cplx wg{}, wn{};
        if (matsubara) {
            wg = w.wgrf(b.n, b.k, e) * shl;
            wn = T * ce * wg;
        } else {
            // The extra index adds the closing term of the frequency sum; wg stays zero, so green
            // does too. The half goes with both(), which adds a conjugate term: for shl = phi = 1,
            // wocc0 = 1 and wgrf0 = 0, a real diagonal product of 0.8 gives 0.4 + 0.4 = 0.8.
            wn = shl * (0.5 * w.wocc0(b.n, b.k) - T * w.wgrf0(b.n, b.k));
        }
        wg *= b.pair.phi;
        wn *= b.pair.phi;
        if (wg == cplx{} && wn == cplx{}) return;
        std::array<cplx, 4> ov{};
        // ov[3] joins head with head, ov[0] tail with tail, and ov[1] and ov[2] the mixed pairs,
        // which enter with a minus sign below.
        if (ps.method > 0)
            for (int q = 1; q <= 4; ++q) ov[at(q - 1)] = std::conj(ps.overlap(q, b.k1, b.k2, b.l, b.sort, b.pair.c, b.pair.o));
        // L_a(p2) w X_b(p1) + conj(X_a(p2) w L_b(p1)): a and b each the head
        // or the tail part, yl/yr the left and right vectors of part a,
        // xr/xl those of part b.
        auto both = [&](const std::vector<cplx>& yl, const std::vector<cplx>& xr, const std::vector<cplx>& yr,
                        const std::vector<cplx>& xl, const detail::ElementAt& p) {
            return yl[p.p2] * wn * xr[p.p1] + std::conj(yr[p.p2] * wn * xl[p.p1]);
        };
        for (int m2 = -b.l; m2 <= b.l; ++m2)
            for (int m1 = -b.l; m1 <= b.l; ++m1) {
                const detail::ElementAt p = element(m1, m2);
                if (ps.method > 0) {
                    green[p.x] += u.u2[p.p2] * wg * ov[3] * u.u1[p.p1] - u.u4[p.p2] * wg * ov[1] * u.u1[p.p1] -
                                  u.u2[p.p2] * wg * ov[2] * u.u3[p.p1] + u.u4[p.p2] * wg * ov[0] * u.u3[p.p1];
                    dhub[p.x] += ov[3] * both(u.u2, u.u1, u.u1, u.u2, p) - ov[1] * both(u.u4, u.u1, u.u3, u.u2, p) -
                                 ov[2] * both(u.u2, u.u3, u.u1, u.u4, p) + ov[0] * both(u.u4, u.u3, u.u3, u.u4, p);
                } else {
                    green[p.x] += u.u2[p.p2] * wg * u.u1[p.p1];
                    dhub[p.x] += both(u.u2, u.u1, u.u1, u.u2, p);
                }
            }
    });

    ps.symmetrise(green, 0.5 * ps.settings->nspin);
    // dhub is symmetrised once, after its last contribution; doing it at each index would treat
    // the earlier terms again.
    if (!matsubara) {
        ps.symmetrise(dhub, 1.0);
        if (in.print_dhub) in.print_dhub(dhub);
    }
}

}  // namespace devuzu6
