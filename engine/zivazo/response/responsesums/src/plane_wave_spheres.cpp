/*
 * Expands a plane wave in spherical harmonics inside the atomic spheres and turns it into matrix
 * elements between the spheres' radial functions. One pass over the atoms fills dvmt; a second
 * pass integrates against it, so the first must be finished before any record is built. The second
 * pass joins radial integrals with Gaunt coefficients and writes one record per slot, atom and
 * pair of tail energies. A record holds four column-major blocks, head-head, tail-head, head-tail
 * and tail-tail, the block order PLZ_MTSPOL also uses for its records.
 */
#include "responsesums/plane_wave_spheres.h"

#include "responsesums/band_pair_matrix.h"

#include "engine/run_stop.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"

#include <cmath>
#include <numbers>

namespace responsesums {

// v is the wave vector in units of 2 pi / alat. dvmt is sized and cleared here, but the records
// must already be long enough for the (nlb + nlt)^2 values of the largest atom.
void PLZ_PLWMAT(const PlaneWaveSpheres& in, const std::array<double, 3>& v, std::vector<cplx>& dvmt,
                ScratchRecords& records) {
    const SphereShape& s = *in.shape;
    const SphereRecordShape& ps = in.potential;
    constexpr double pi = std::numbers::pi;
    dvmt.assign(ps.radial_size(), cplx());
    const double scale = 2.0 * pi / in.alat;
    const std::array<double, 3> k{scale * v[0], scale * v[1], scale * v[2]};
    const double K = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    // Starting from 0 keeps ylm[0] in existence even if every sort has a negative cutoff.
    int lvmax = 0;
    for (int l : in.lmaxv) lvmax = std::max(lvmax, l);
    std::vector<cplx> ylm(static_cast<std::size_t>((lvmax + 1) * (lvmax + 1)));
    // A zero vector has no direction, so only Y_00 is set and the rest stay zero. That is enough
    // because j_l(0) vanishes for l > 0: at v = 0 the one component is 4 pi * 0.2821 = 3.545,
    // which times Y_00 gives back a wave of 1.
    if (K >= 1e-10) {
        harmonics::LIB_YLM(k[0] / K, k[1] / K, k[2] / K, lvmax, ylm);
    } else {
        ylm[0] = 1.0 / std::sqrt(4.0 * pi);
    }
    // Phase 1: the potential in every sphere, spin-diagonal channel only.
    for (int a = 1; a <= s.natom; ++a) {
        const int t = s.sort(a);
        const SortMesh& m = in.mesh[static_cast<std::size_t>(t - 1)];
        const int lv = in.lmaxv[static_cast<std::size_t>(t - 1)];
        // The atom's part of dvmt then stays zero. Its records are still written in phase 3, as
        // zeros, because the l3 loop has no terms.
        if (lv < 0) continue;
        if (m.nrad > ps.nradmax || (lv + 1) * (lv + 1) > ps.nlmv)
            engine::stop_in("PLZ_PLWMAT", {"Sort " + std::to_string(t) + " does not fit the potential's radial or harmonic extent."});
        // The wave itself inside the sphere, component by component: the
        // Rayleigh terms 4 pi j_l(kr) conj(Y_lm(k)) e^{ik.tau}.  (The regular
        // harmonic matched at the boundary is only the potential of the
        // wave's charge outside the sphere; it agrees with the wave to first
        // order in kr and leaves out most of it once kS is near 1.)
        std::vector<double> j(static_cast<std::size_t>(lv + 2)), dj(j.size());
        const auto& tau = in.pos[static_cast<std::size_t>(a - 1)];
        // v counts in 2 pi / alat and tau in alat, so alat cancels: v = (0.5, 0, 0) and tau =
        // (0.5, 0, 0) give ph = pi / 2 and P = 4 pi i.
        const double ph = 2.0 * pi * (v[0] * tau[0] + v[1] * tau[1] + v[2] * tau[2]);
        const cplx P = 4.0 * pi * cplx(std::cos(ph), std::sin(ph));
        for (int i = 0; i <= m.nrad; ++i) {
            lattice::LIB_BESSR(K * m.r[static_cast<std::size_t>(i)], j, dj, lv);
            for (int is = 1; is <= s.nspin; ++is)
                for (int l = 0; l <= lv; ++l)
                    for (int mm = -l; mm <= l; ++mm) {
                        const int L = l * l + l + mm + 1;
                        dvmt[ps.radial(i, L, a, is, 1)] =
                            P * std::conj(ylm[static_cast<std::size_t>(L - 1)]) * j[static_cast<std::size_t>(l)];
                    }
        }
    }
    // Phase 3: the matrix elements of every slot, atom and tail-energy pair.
    std::vector<cplx> rec(static_cast<std::size_t>(records.record_values())), f(0);
    for (const SpinSlot& slot : spin_slots(s.nspin, s.norbs)) {
        const int s1 = slot.s1, s2 = slot.s2;
        const double fslot = s1 == s2 ? 1.0 : -density_slot_factor(s1, s2);
        for (int a = 1; a <= s.natom; ++a) {
            const int t = s.sort(a);
            const SortMesh& m = in.mesh[static_cast<std::size_t>(t - 1)];
            const int lt = s.lmax_tail(a), lv = in.lmaxv[static_cast<std::size_t>(t - 1)];
            const int nlb = s.nlb(a), nlt = s.nlt(a);
            const auto& tn = in.tnorm[static_cast<std::size_t>(t - 1)];
            f.assign(static_cast<std::size_t>(m.nrad + 1), cplx());
            for (int k2 = 1; k2 <= s.nkap; ++k2)
                for (int k1 = 1; k1 <= s.nkap; ++k1) {
                    std::fill(rec.begin(), rec.end(), cplx());
                    auto at = [&](int block, int i, int j) -> cplx& {
                        // With nlb = 4 and nlt = 9 the blocks start at 0, 16, 52 and 88 and the
                        // record ends at 169. The indices i and j count from 1.
                        const int offs[4] = {0, nlb * nlb, nlb * nlb + nlt * nlb, nlb * nlb + 2 * nlt * nlb};
                        const int rows = (block == 0 || block == 2) ? nlb : nlt;
                        return rec[static_cast<std::size_t>(offs[block] + (i - 1) + rows * (j - 1))];
                    };
                    for (int l1 = 0; l1 <= lt; ++l1)
                        for (int l2 = 0; l2 <= lt; ++l2) {
                            const bool h1 = s.head(l1, a, k1), h2 = s.head(l2, a, k2);
                            const auto H1 = in.radial(a, l1, k1, s1, false), T1 = in.radial(a, l1, k1, s1, true);
                            const auto H2 = in.radial(a, l2, k2, s2, false), T2 = in.radial(a, l2, k2, s2, true);
                            // Steps of two keep l1 + l2 + l3 even, as a nonzero Gaunt coefficient
                            // requires.
                            for (int l3 = std::abs(l1 - l2); l3 <= std::min(l1 + l2, lv); l3 += 2)
                                for (int m3 = -l3; m3 <= l3; ++m3) {
                                    const int L3 = l3 * l3 + l3 + m3 + 1;
                                    auto integral = [&](std::span<const cplx> F1, std::span<const cplx> F2) {
                                        for (int i = 0; i <= m.nrad; ++i) {
                                            const auto u = static_cast<std::size_t>(i);
                                            f[u] = std::conj(F1[u]) * F2[u] * dvmt[ps.radial(i, L3, a, s2, slot.isb)] * m.r[u] * m.r[u] * m.w[u];
                                        }
                                        return fslot * radial::csimpson_total(m.h, f);
                                    };
                                    // The integrals do not depend on m1, so they are taken once,
                                    // before that loop.
                                    const cplx ihh = h1 && h2 ? integral(H1, H2) : cplx();
                                    const cplx ith = h2 ? integral(T1, H2) : cplx();
                                    const cplx iht = h1 ? integral(H1, T2) : cplx();
                                    const cplx itt = integral(T1, T2);
                                    // The exponent is even for every l3 visited, so the factor is
                                    // +1 or -1 up to rounding: l1 = 0, l2 = 1, l3 = 1 gives i^2 =
                                    // -1.
                                    const cplx in_ = std::pow(cplx(0.0, 1.0), l3 - l1 + l2);
                                    for (int m1 = -l1; m1 <= l1; ++m1) {
                                        const int m2 = m1 - m3;
                                        if (m2 < -l2 || m2 > l2) continue;
                                        const int L1 = l1 * l1 + l1 + m1 + 1, L2 = l2 * l2 + l2 + m2 + 1;
                                        // Halving l3 loses nothing, since L1 and L2 fix its
                                        // parity: l3 = 2 and l3 = 3 share index 1 but never the
                                        // same L1, L2.
                                        const cplx g = in_ * (*in.gaunt)(l3 / 2, L1, L2);
                                        // The head tests also protect the layout: at() checks no
                                        // bounds, and a harmonic beyond nlb would land in another
                                        // element.
                                        if (h1 && h2) at(0, L1, L2) += g * ihh;
                                        if (h2) at(1, L1, L2) += g * tn[static_cast<std::size_t>(l1)] * ith;
                                        if (h1) at(2, L1, L2) += g * tn[static_cast<std::size_t>(l2)] * iht;
                                        at(3, L1, L2) += g * tn[static_cast<std::size_t>(l1)] * tn[static_cast<std::size_t>(l2)] * itt;
                                    }
                                }
                        }
                    records.write(radial_record(s, slot.number, a, k1, k2), rec);
                }
        }
    }
}

}  // namespace responsesums
