/*
 * Builds the plane-wave coefficients of states at a star point k' and at k' + q by summing
 * atom-centred envelopes. Both public routines check their indices, fit the output arrays,
 * tabulate the envelope factors once per atom and then loop over spin, band, channel and atom.
 * PHN_PLWKQ keeps separate shares for each atom over the filled bands, while PHN_TEIPLW keeps
 * those of one displaced atom over a larger band range. The arrays are reused between calls, so
 * each column is cleared before anything is added to it.
 */
#include "phonons/plane_wave_states.h"

#include <algorithm>
#include <stdexcept>

namespace phonons {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Throws before any table is read out of range. The panel is tested ahead of the k-point because
// the k-point limit is itself looked up by panel, and the short-circuit keeps that lookup valid.
void check(const lrt_kernel::CoefficientTables& t, const lrt_kernel::PlaneWaveImageInputs& in, int ik, int istar,
           int ipan, int iq, const char* who) {
    const int natom = t.limits.natom();
    if (!in.envelopes) throw std::invalid_argument(std::string(who) + ": envelope set-up missing");
    if (ipan < 1 || ipan > static_cast<int>(t.kpt.size()) || ik < 1 || ik > static_cast<int>(t.kpt[uz(ipan - 1)].size()) ||
        istar < 1 || istar > static_cast<int>(t.star_op.size()) || iq < 1 || iq > static_cast<int>(in.qvec.size()) ||
        static_cast<int>(in.tau.size()) < natom || static_cast<int>(in.atom_sort.size()) < natom)
        throw std::out_of_range(std::string(who) + ": k-point, star member, panel, q-point or atoms outside the tables");
    // The list needs three values for each of the count_hankel + 1 waves, numbered from 0:
    // count_hankel = 50 asks for 153.
    if (in.envelopes->gplw.size() < uz(3) * uz(in.envelopes->count_hankel + 1))
        throw std::invalid_argument(std::string(who) + ": plane-wave list too short");
}

// Keeps the present storage when it is large enough in waves and states; the channel count must
// match exactly. Reuse does not clear old values, so callers have to zero the columns they fill.
void fit(lrt_kernel::PlaneWaveCoefficients& a, int ng, int nch, int njb) {
    if (a.ngmax() < ng || a.nchannel() != nch || a.njb() < njb) a = lrt_kernel::PlaneWaveCoefficients(ng, nch, njb);
}

// Same rule for the per-atom arrays, where the atom count must match exactly as well.
void fit(AtomPlaneWaves& a, int ng, int natom, int nch, int njb) {
    if (a.last < ng || a.natom != natom || a.nchannel != nch || a.njb < njb) a.resize(ng, natom, nch, njb);
}

}  // namespace

// g_last is the last wave index, not a count, hence the + 1. With g_last = 100, 2 atoms, 2
// channels and 10 states, v holds 101 * 2 * 2 * 10 = 4040 zeros.
void AtomPlaneWaves::resize(int g_last, int atoms, int channels, int states) {
    last = g_last;
    natom = atoms;
    nchannel = channels;
    njb = states;
    v.assign(uz(g_last + 1) * uz(atoms) * uz(channels) * uz(states), cplx());
}

// Fills the full states at both points plus three per-atom shares: the k state at k', and the two
// crossed combinations of coefficients and envelopes, which carry a minus sign. It does nothing
// unless runtask_state is 4 and plane waves are in use.
void PHN_PLWKQ(const lrt_kernel::CoefficientTables& t, const lrt_kernel::PlaneWaveImageInputs& in,
               const lrt_kernel::CoefficientPair& c, int ik, int istar, int ipan, int iq, PairPlaneWaves& out) {
    if (t.runtask_state != 4 || !in.plane_waves) return;
    check(t, in, ik, istar, ipan, iq, "PHN_PLWKQ");
    const numkernels::EnvelopeSetup& env = *in.envelopes;
    const lrt_kernel::CoefficientLimits& lim = t.limits;
    const int natom = lim.natom(), nch = lim.nchannel();
    const int hi = t.nb_filled[uz(ipan - 1)], njb = lim.nspin * std::max(hi, 0);
    // Waves beyond either count are left out, so the same ng serves both lists.
    const int ng = std::min(env.count_hankel, env.count_interstitial);
    fit(out.pwkt, ng, nch, njb);
    fit(out.pwqt, ng, nch, njb);
    fit(out.pwka, ng, natom, nch, njb);
    fit(out.pwkx, ng, natom, nch, njb);
    fit(out.pwqx, ng, natom, nch, njb);

    out.kvk = lrt_kernel::star_point(t, env, ik, istar, ipan);
    const Vec3& q = in.qvec[uz(iq - 1)];
    out.kvkq = {out.kvk[0] + q[0], out.kvk[1] + q[1], out.kvk[2] + q[2]};
    lrt_kernel::EnvelopeTables tk, tkq;
    lrt_kernel::envelope_tables(env, out.kvkq, ipan, tkq);
    lrt_kernel::envelope_tables(env, out.kvk, ipan, tk);
    // The two points are already stored in out when there is no wave to fill.
    if (ng < 0) return;
    // Each atom's envelope factors at k' and at k' + q, made once for every band.
    std::vector<cplx> phase;
    std::vector<lrt_kernel::AtomEnvelopes> ek(uz(natom)), ekq(uz(natom));
    for (int a = 1; a <= natom; ++a) {
        lrt_kernel::atom_envelopes(tk, in, lim, a, ipan, ek[uz(a - 1)], phase);
        lrt_kernel::atom_envelopes(tkq, in, lim, a, ipan, ekq[uz(a - 1)], phase);
    }
    for (int s = 1; s <= lim.nspin; ++s)
        for (int n = 1; n <= hi; ++n) {
            // States interleave the spins: with nspin = 2, band 3 gives jb = 5 for s = 1 and jb =
            // 6 for s = 2.
            const int jb = (n - 1) * lim.nspin + s;
            for (int ch = 1; ch <= lim.norbs; ++ch) {
                // With two orbital components a state has both channels; otherwise its only
                // channel is its spin.
                const int j = lim.norbs == 2 ? ch : s;
                std::fill_n(&out.pwkt(0, j, jb), ng + 1, cplx());
                std::fill_n(&out.pwqt(0, j, jb), ng + 1, cplx());
                for (int a = 1; a <= natom; ++a) {
                    const lrt_kernel::AtomEnvelopes &k1 = ek[uz(a - 1)], &kq = ekq[uz(a - 1)];
                    cplx* ka = &out.pwka(0, a, j, jb);
                    cplx* kx = &out.pwkx(0, a, j, jb);
                    cplx* qx = &out.pwqx(0, a, j, jb);
                    std::fill_n(ka, ng + 1, cplx());
                    std::fill_n(kx, ng + 1, cplx());
                    std::fill_n(qx, ng + 1, cplx());
                    lrt_kernel::add_atom_envelope(k1, c.vk_basis, j, jb, 1.0, ka);
                    // The crossed shares pair the coefficients of one point with the envelopes of
                    // the other: vkq_basis at k' here, vk_basis at k' + q next.
                    lrt_kernel::add_atom_envelope(k1, c.vkq_basis, j, jb, -1.0, kx);
                    lrt_kernel::add_atom_envelope(kq, c.vk_basis, j, jb, -1.0, qx);
                    // The first atom's share of the whole state is the atom's
                    // own, made the same way from zero: a copy gives its bits.
                    if (a == 1)
                        std::copy_n(ka, ng + 1, &out.pwkt(0, j, jb));
                    else
                        lrt_kernel::add_atom_envelope(k1, c.vk_basis, j, jb, 1.0, &out.pwkt(0, j, jb));
                    // No separate share is kept for this state, so there is nothing to copy and
                    // each atom is added directly.
                    lrt_kernel::add_atom_envelope(kq, c.vkq_basis, j, jb, 1.0, &out.pwqt(0, j, jb));
                }
            }
        }
}

// Like PHN_PLWKQ, but for the displaced atom ap only and just when taylor is set. If ap matches no
// atom, pwkd, pwkj and pwqd come out as zeros while the full states are still built.
void PHN_TEIPLW(const lrt_kernel::CoefficientTables& t, const lrt_kernel::PlaneWaveImageInputs& in,
                const lrt_kernel::CoefficientPair& c, bool taylor, int ap, int ik, int istar, int ipan, int iq,
                DisplacedPlaneWaves& out) {
    if (t.runtask_state != 4 || !taylor || !in.plane_waves) return;
    check(t, in, ik, istar, ipan, iq, "PHN_TEIPLW");
    const numkernels::EnvelopeSetup& env = *in.envelopes;
    const lrt_kernel::CoefficientLimits& lim = t.limits;
    const int natom = lim.natom(), nch = lim.nchannel();
    // The range is nb_total + nb_h here, not the filled bands alone, so the arrays can be larger
    // than those of PHN_PLWKQ.
    const int hi = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)], njb = lim.nspin * std::max(hi, 0);
    const int ng = std::min(env.count_hankel, env.count_interstitial);
    for (auto* a : {&out.pwk, &out.pwkd, &out.pwkj, &out.pwq, &out.pwqd}) fit(*a, ng, nch, njb);

    out.kvk = lrt_kernel::star_point(t, env, ik, istar, ipan);
    const Vec3& q = in.qvec[uz(iq - 1)];
    out.kvkq = {out.kvk[0] + q[0], out.kvk[1] + q[1], out.kvk[2] + q[2]};
    lrt_kernel::EnvelopeTables tab;
    std::vector<cplx> phase;
    // Each atom's envelope factors at the side's point, made once for every band.
    std::vector<lrt_kernel::AtomEnvelopes> envelopes(uz(natom));
    // One side: the whole state from `own` into pw, the displaced atom's
    // share of `other` (minus) into moved and of `own` into mine.
    auto side = [&](const Vec3& p, const lrt_kernel::SphereCoefficients& own, const lrt_kernel::SphereCoefficients& other,
                    lrt_kernel::PlaneWaveCoefficients& pw, lrt_kernel::PlaneWaveCoefficients& moved,
                    lrt_kernel::PlaneWaveCoefficients* mine) {
        // tab and envelopes are shared by both sides and overwritten on each call, so one side
        // must be finished before the next begins.
        lrt_kernel::envelope_tables(env, p, ipan, tab);
        if (ng < 0) return;
        for (int a = 1; a <= natom; ++a) lrt_kernel::atom_envelopes(tab, in, lim, a, ipan, envelopes[uz(a - 1)], phase);
        for (int s = 1; s <= lim.nspin; ++s)
            for (int n = 1; n <= hi; ++n) {
                const int jb = (n - 1) * lim.nspin + s;
                for (int ch = 1; ch <= lim.norbs; ++ch) {
                    const int j = lim.norbs == 2 ? ch : s;
                    std::fill_n(&pw(0, j, jb), ng + 1, cplx());
                    std::fill_n(&moved(0, j, jb), ng + 1, cplx());
                    if (mine) std::fill_n(&(*mine)(0, j, jb), ng + 1, cplx());
                    for (int a = 1; a <= natom; ++a) {
                        const lrt_kernel::AtomEnvelopes& e = envelopes[uz(a - 1)];
                        // The separate share exists only for the side that passes mine; otherwise
                        // atom ap is added to the whole state like the rest.
                        if (a == ap && mine) {
                            lrt_kernel::add_atom_envelope(e, own, j, jb, 1.0, &(*mine)(0, j, jb));
                            // Made from zero like the whole state's first share:
                            // there a copy gives the same bits.
                            if (a == 1)
                                std::copy_n(&(*mine)(0, j, jb), ng + 1, &pw(0, j, jb));
                            else
                                lrt_kernel::add_atom_envelope(e, own, j, jb, 1.0, &pw(0, j, jb));
                        } else {
                            lrt_kernel::add_atom_envelope(e, own, j, jb, 1.0, &pw(0, j, jb));
                        }
                        if (a == ap) lrt_kernel::add_atom_envelope(e, other, j, jb, -1.0, &moved(0, j, jb));
                    }
                }
            }
    };
    // The second call swaps the roles of the two coefficient sets and keeps no share of the atom's
    // own.
    side(out.kvk, c.vk_basis, c.vkq_basis, out.pwk, out.pwkd, &out.pwkj);
    side(out.kvkq, c.vkq_basis, c.vk_basis, out.pwq, out.pwqd, nullptr);
}

}  // namespace phonons
