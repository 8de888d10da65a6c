// One-centre overlap and spherical-Hamiltonian matrices between the
// augmented head (H) and tail (J) functions of one site.  Inside the sphere
// H φ = E φ and H φ̇ = E φ̇ + φ at the linearisation energy of the ket.

#include "potpar/parameter_stage.h"

namespace potpar {

// Expands every head and tail as a·φ + b·φ̇ with the coefficients and radial overlaps that
// BND_POTPAR left for this panel, so it must run after that call. The result grids have no panel
// index: the next panel writes over them, and BND_OVRPAR has to read the overlaps before then.
void BND_PARALLOC(const StageContext& ctx, int ipan) {
    ctx.poll_abort();
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int ns = s.nsort();
    grow_grid(a.OHH, {s.nkapmax, s.nkapmax, s.lmaxbmax + 1, ns, s.nspin});
    for (auto* g : {&a.OHJ, &a.OJH, &a.HHH, &a.HHJ, &a.HJH})
        grow_grid(*g, {s.nkapmax, s.nkapmax, s.lmaxbmax + 1, ns, s.nspin});
    // Tails run to lmaxtmax rather than the heads' lmaxbmax, so the tail-tail grids need an l
    // range of their own.
    for (auto* g : {&a.OJJ, &a.HJJ}) grow_grid(*g, {s.nkapmax, s.nkapmax, s.lmaxtmax + 1, ns, s.nspin});
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int sort = 0; sort < ns; ++sort) {
            const SortOrbitals& so = ctx.sort(sort);
            for (int l = 0; l <= so.lmaxt; ++l) {
                const double q = a.QALP(l, sort);
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int k2 = 0; k2 < nk; ++k2) {
                        // H acts on the ket, so its energy is the one used; swapping k1 and k2
                        // therefore does not simply conjugate the H matrices.
                        const double e2 = a.ENU(l, sort, k2, ipan, spin);
                        const double p11 = a.PHPH(k1, k2, l, sort, spin), p12 = a.PHDT(k1, k2, l, sort, spin);
                        const double p21 = a.DTPH(k1, k2, l, sort, spin), p22 = a.DTDT(k1, k2, l, sort, spin);
                        // For k1 = k2 the overlap p11 is 1 and p12 and p21 are 0, so real a = 2, b
                        // = 1 with p22 = 0.5 give 4 + 0.5 = 4.5.
                        auto braket = [&](cplx a1, cplx b1, cplx a2, cplx b2) {
                            return std::conj(a1) * (a2 * p11 + b2 * p12) + std::conj(b1) * (a2 * p21 + b2 * p22);
                        };
                        auto bra_phi = [&](cplx a1, cplx b1) { return std::conj(a1) * p11 + std::conj(b1) * p21; };
                        const cplx ah1 = a.AHK(l, sort, k1, ipan, spin), bh1 = a.BHK(l, sort, k1, ipan, spin);
                        const cplx aj1 = a.AJK(l, sort, k1, ipan, spin), bj1 = a.BJK(l, sort, k1, ipan, spin);
                        const cplx ah2 = a.AHK(l, sort, k2, ipan, spin), bh2 = a.BHK(l, sort, k2, ipan, spin);
                        const cplx aj2 = a.AJK(l, sort, k2, ipan, spin), bj2 = a.BJK(l, sort, k2, ipan, spin);
                        const cplx jphi = bra_phi(aj1, bj1);
                        if (l <= so.lmaxb) {
                            const bool head1 = s.is_basis(l, sort, k1, ipan), head2 = s.is_basis(l, sort, k2, ipan);
                            const cplx hphi = bra_phi(ah1, bh1);
                            // Pairs whose head is outside the basis keep these zeros, which are
                            // stored as well so that no value of an earlier panel stays behind.
                            cplx ohh{}, hhh{}, ohj{}, hhj{}, ojh{}, hjh{};
                            if (head1) {
                                ohj = q * braket(ah1, bh1, aj2, bj2);
                                // ohj already carries the q of its tail while hphi does not, hence
                                // the second q.
                                hhj = e2 * ohj + q * bj2 * hphi;
                            }
                            if (head1 && head2) {
                                ohh = braket(ah1, bh1, ah2, bh2);
                                // The φ̇ part of the ket yields an extra b·φ under H: overlap 4.5,
                                // e2 = −1, bh2 = 1 and hphi = 2 give −4.5 + 2 = −2.5.
                                hhh = e2 * ohh + bh2 * hphi;
                            }
                            if (head2) {
                                ojh = q * braket(aj1, bj1, ah2, bh2);
                                hjh = e2 * ojh + q * bh2 * jphi;
                            }
                            a.OHH(k1, k2, l, sort, spin) = ohh, a.HHH(k1, k2, l, sort, spin) = hhh;
                            a.OHJ(k1, k2, l, sort, spin) = ohj, a.HHJ(k1, k2, l, sort, spin) = hhj;
                            a.OJH(k1, k2, l, sort, spin) = ojh, a.HJH(k1, k2, l, sort, spin) = hjh;
                        }
                        // Needs no basis test, and two tails bring the factor q twice.
                        const cplx ojj = q * q * braket(aj1, bj1, aj2, bj2);
                        a.OJJ(k1, k2, l, sort, spin) = ojj;
                        a.HJJ(k1, k2, l, sort, spin) = e2 * ojj + q * q * bj2 * jphi;
                    }
            }
        }
}

}  // namespace potpar
