/*
 * Expands the states at one star member of a k-point, and at k + q, in plane waves. LRT_OVRKQ runs
 * its `side` lambda for each of the two points: it fills the envelope tables, turns them into one
 * factor column per atom orbital, and multiplies those columns by the basis coefficients. The same
 * columns, cut down to the displaced atom, give the negated term built with the other point's
 * coefficients. Both runs share the scratch in out.work, so the second overwrites the tables of
 * the first. atom_envelopes and add_atom_envelope form the same factors for a single atom and add
 * one state at a time.
 */
#include "lrt_kernel/plane_wave_images.h"

#include "kernels/same_bits.h"
#include "kernels/specfun.h"
#include "lattice/sites.h"
#include "numkernels/complex_product.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// The phases exp(-2 pi i (p + G) . tau) of an atom at tau for the plane
// waves 0..ng of the table.
void atom_phases(const EnvelopeTables& tab, const numkernels::EnvelopeSetup& env, const Vec3& tau,
                 std::vector<cplx>& phase) {
    // ng can be -1, when there are no waves at all; the vector is then empty and the loop does not
    // run.
    phase.resize(uz(std::max(tab.ng + 1, 0)));
    for (int ig = 0; ig <= tab.ng; ++ig) {
        double d = 0.0;
        for (int i = 0; i < 3; ++i) d += (tab.p[uz(i)] + env.gplw[uz(3 * ig + i)]) * tau[uz(i)];
        // The factor 2 pi is applied here, so d is a plain product of components: d = 0.25 gives
        // -i and d = 0.5 gives -1.
        phase[uz(ig)] = std::polar(1.0, -2.0 * std::numbers::pi * d);
    }
}

}  // namespace

PlaneWaveCoefficients::PlaneWaveCoefficients(int ngmax, int nchannel, int njb)
    : ngmax_(ngmax), nchannel_(nchannel), njb_(njb) {
    // ngmax = -1 is accepted and means an array without waves; only smaller values are rejected.
    if (ngmax < -1 || nchannel < 0 || njb < 0) throw std::invalid_argument("plane-wave coefficients: negative dimension");
    data_.assign(uz(ngmax + 1) * uz(nchannel) * uz(njb), cplx{});
}

// Waves count from 0, channels and states from 1. An index past its own dimension throws even
// where the flat offset would still fall inside the data.
std::size_t PlaneWaveCoefficients::at(int ig, int channel, int jb) const {
    if (ig < 0 || ig > ngmax_ || channel < 1 || channel > nchannel_ || jb < 1 || jb > njb_)
        throw std::out_of_range("plane-wave coefficients: index outside the array");
    // The wave runs fastest, then the channel, then the state, so one state's waves in a channel
    // are contiguous. With ngmax = 10 and nchannel = 2, (ig 3, channel 2, jb 3) lands at 3 + 11 *
    // (1 + 2 * 2) = 58.
    return uz(ig) + uz(ngmax_ + 1) * (uz(channel - 1) + uz(nchannel_) * uz(jb - 1));
}

// Fills the harmonics and Hankel factors at p for waves 0..ng. The tables depend on p and the
// panel but on no band, so one filling serves all states at that point.
void envelope_tables(const numkernels::EnvelopeSetup& env, const Vec3& p, int ipan, EnvelopeTables& out) {
    out.p = p;
    out.ng = std::min(env.count_hankel, env.count_interstitial);
    out.ldyl = (env.lmax_bound + 1) * (env.lmax_bound + 1);
    out.yl.assign(uz(out.ldyl) * uz(out.ng + 1), cplx{});
    // The index of the first wave past the end serves as the array size, which relies on the wave
    // being the slowest index of hk_index.
    out.hk.assign(numkernels::hk_index(env, 0, 0, 0, out.ng + 1), cplx{});
    std::array<double, 3> qc{};
    numkernels::LIB_YLMPHSUM(env, std::span<const double, 3>(p), 0, ipan - 1, qc, out.yl, out.ldyl, out.hk, {});
}

// Collects the band-independent factors of atom a (1-based): Hankel factor times phase times
// harmonic, for each orbital whose basis code has its lowest bit set. `phase` is scratch and is
// overwritten.
void atom_envelopes(const EnvelopeTables& tab, const PlaneWaveImageInputs& in, const CoefficientLimits& lim, int a,
                    int ipan, AtomEnvelopes& out, std::vector<cplx>& phase) {
    const numkernels::EnvelopeSetup& env = *in.envelopes;
    const int ng = tab.ng, sort = in.atom_sort[uz(a - 1)];
    const Vec3& tau = in.tau[uz(a - 1)];
    out.a = a;
    out.orbitals.clear();
    out.factors.clear();
    atom_phases(tab, env, tau, phase);
    for (int ikap = 1; ikap <= lim.nkap; ++ikap)
        for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l) {
            if ((in.basis_code(l, a, ikap, ipan) & 1) == 0) continue;
            const int nl = std::min(env.channel(l, sort - 1, ikap - 1, ipan - 1).count, env.count_interstitial);
            for (int mp = 0; mp <= 2 * l; ++mp) {
                // Combined 1-based harmonic index: l = 2 with mp = 0..4 gives lm = 5..9.
                const int lm = l * l + 1 + mp;
                const int last = std::min(nl, ng);
                // The start is kept as an offset, not a pointer, because later push_backs may move
                // the factors.
                out.orbitals.push_back({ikap, lm, last, out.factors.size()});
                for (int ig = 0; ig <= last; ++ig)
                    out.factors.push_back(tab.hk[numkernels::hk_index(env, l, sort - 1, ikap - 1, ig)] * phase[uz(ig)] *
                                          tab.yl[uz(lm - 1) + uz(tab.ldyl) * uz(ig)]);
            }
        }
}

// Adds sign times state jb's share of one atom to `out`, which is accumulated and not cleared.
// `out` must reach the largest `last` among the orbitals.
void add_atom_envelope(const AtomEnvelopes& e, const SphereCoefficients& z, int j, int jb, double sign, cplx* out) {
    for (const AtomEnvelopes::Orbital& o : e.orbitals) {
        const cplx cv = sign * z(o.lm, e.a, o.ikap, j, jb);
        const cplx* f = e.factors.data() + o.at;
        // out += cv f through BLAS's vector kernel, several times faster
        // than a loop of complex products over the waves.
        if (o.last >= 0) cblas_zaxpy(o.last + 1, &cv, f, 1, out, 1);
    }
}

// Rebuilds the atom's factors on every call. For many states at the same point, building them once
// with atom_envelopes and calling the other overload avoids that work.
void add_atom_envelope(const EnvelopeTables& tab, const PlaneWaveImageInputs& in, const CoefficientLimits& lim, int a,
                       int ipan, const SphereCoefficients& z, int j, int jb, double sign, cplx* out,
                       std::vector<cplx>& phase) {
    AtomEnvelopes e;
    atom_envelopes(tab, in, lim, a, ipan, e, phase);
    add_atom_envelope(e, z, j, jb, sign, out);
}

// Rotates the k-point by the star member's operation, then lets LIB_SHORTVEC reduce it with the
// listed translations. The translation it reports in `shift` is dropped.
Vec3 star_point(const CoefficientTables& t, const numkernels::EnvelopeSetup& env, int ik, int istar, int ipan) {
    const int nghan = env.count_hankel;
    std::vector<lattice::Vec3> translations(uz(std::max(nghan, 0)));
    for (int g = 0; g < nghan; ++g)
        translations[uz(g)] = {env.gplw[uz(3 * g)], env.gplw[uz(3 * g + 1)], env.gplw[uz(3 * g + 2)]};
    const ImageOperation& op = t.ops[uz(t.star_op[uz(istar - 1)] - 1)];
    const Vec3& k = t.kpt[uz(ipan - 1)][uz(ik - 1)];
    Vec3 kr{};
    kernels::LIB_ROTVEC(k[0], k[1], k[2], kr[0], kr[1], kr[2], std::span<const cplx>(op.lmat).subspan(1, 9), 2);
    lattice::Vec3 shift{};
    return lattice::LIB_SHORTVEC(kr, translations, shift);
}

// Fills pwk and pwkq with the plane waves at k and k + q, and dpwk and dpwkq with the displaced
// atom's terms. Without in.plane_waves it returns at once and leaves `out` untouched.
void LRT_OVRKQ(const CoefficientTables& t, const PlaneWaveImageInputs& in, const CoefficientPair& c, int iptb, int ik,
               int istar, int ipan, int iq, PlaneWaveImages& out) {
    if (!in.plane_waves) return;
    if (!in.envelopes) throw std::invalid_argument("LRT_OVRKQ: envelope set-up missing");
    const numkernels::EnvelopeSetup& env = *in.envelopes;
    const CoefficientLimits& lim = t.limits;
    const int natom = lim.natom();
    // The order of the tests matters: ipan is checked before it indexes t.kpt to get the bound for
    // ik.
    if (ipan < 1 || ipan > static_cast<int>(t.kpt.size()) || ik < 1 || ik > static_cast<int>(t.kpt[uz(ipan - 1)].size()) ||
        istar < 1 || istar > static_cast<int>(t.star_op.size()) || iq < 1 || iq > static_cast<int>(in.qvec.size()) ||
        static_cast<int>(in.tau.size()) < natom || static_cast<int>(in.atom_sort.size()) < natom)
        throw std::out_of_range("LRT_OVRKQ: k-point, star member, panel, q-point or atoms outside the tables");
    const int nghan = env.count_hankel, ngtei = env.count_interstitial;
    const int ng = std::min(nghan, ngtei);
    // Waves count from 0, so ng = nghan would need nghan + 1 triplets.
    if (env.gplw.size() < uz(3) * uz(nghan + 1)) throw std::invalid_argument("LRT_OVRKQ: plane-wave list too short");
    out.xk = star_point(t, env, ik, istar, ipan);

    // Bands lo..hi are inclusive and 1-based. They keep their absolute numbers in the output, so
    // columns below lo are not written here.
    int lo = 1, hi = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
    if (t.runtask_state == 5) {
        lo = t.nb_empty[uz(ipan - 1)];
        hi = t.nb_filled[uz(ipan - 1)];
    }
    // Arrays that are already large enough are reused, so each may have its own ngmax, and waves
    // above ng or states outside the band range keep older values.
    const int nch = lim.nchannel(), njb = lim.nspin * std::max(hi, 0);
    for (PlaneWaveCoefficients* a : {&out.pwk, &out.pwkq, &out.dpwk, &out.dpwkq})
        if (a->ngmax() < ng || a->nchannel() != nch || a->njb() < njb) *a = PlaneWaveCoefficients(ng, nch, njb);

    EnvelopeTables& tab = out.work.tab;
    std::vector<cplx>& phase = out.work.phase;
    const bool moving = in.lrt_scheme == 2 && t.runtask_state != 2;

    // One side of the pair: the plane waves at p = x + G from `own`, and
    // the displaced atom's part of `other` into `moved`.
    // The envelope of each (atom, kappa, lm) of the basis at p = x + G, the
    // same for every band: its Hankel factor, the atom's phase and the
    // harmonic, multiplied once as add_atom_envelope multiplies them, as a
    // column of ng + 1 waves (zero past the channel's count).  The states'
    // plane waves are then one product of those columns with the states'
    // basis coefficients.
    const int rows = ng + 1;
    int nenv = 0, first_moved = 0, nmoved = 0;
    std::vector<cplx>& factors = out.work.factors;
    std::vector<cplx>& zown = out.work.zown;
    std::vector<cplx>& zother = out.work.zother;
    std::vector<cplx>& radial_phase = out.work.radial_phase;
    auto side = [&](const Vec3& x, const SphereCoefficients& own, const SphereCoefficients& other,
                    PlaneWaveCoefficients& pw, PlaneWaveCoefficients& moved) {
        envelope_tables(env, x, ipan, tab);
        // These counters live outside the lambda, so the values from the k run must be cleared
        // before the k + q run.
        first_moved = nmoved = 0;
        struct Orbital {
            int a, ikap, lm;
        };
        std::vector<Orbital> orbitals;
        for (int a = 1; a <= natom && tab.ng >= 0; ++a) {
            const int sort = in.atom_sort[uz(a - 1)];
            const Vec3& tau = in.tau[uz(a - 1)];
            atom_phases(tab, env, tau, phase);
            // An atom's orbitals are pushed consecutively, so the displaced atom is one slice of
            // columns. If atom 1 has 9 orbitals and iptb = 2 has 4, first_moved = 9 and nmoved =
            // 4. An iptb that matches no atom leaves nmoved at 0.
            if (a == iptb) first_moved = static_cast<int>(orbitals.size());
            for (int ikap = 1; ikap <= lim.nkap; ++ikap)
                for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l) {
                    if ((in.basis_code(l, a, ikap, ipan) & 1) == 0) continue;
                    const int nl = std::min(env.channel(l, sort - 1, ikap - 1, ipan - 1).count, env.count_interstitial);
                    // With ng = 10 and a channel count of 7, waves 0..7 are computed (count = 8)
                    // and rows 8..10 of the column become zero.
                    const int count = std::max(std::min(nl, tab.ng) + 1, 0);
                    // The Hankel factor times the phase, the same for every m.
                    radial_phase.resize(uz(count));
                    for (int ig = 0; ig < count; ++ig)
                        radial_phase[uz(ig)] = tab.hk[numkernels::hk_index(env, l, sort - 1, ikap - 1, ig)] * phase[uz(ig)];
                    // One column of rows per m: the products (finite, so the
                    // written-out product rounds as the operator), zeros below.
                    // The kept array only grows; every value of the column is
                    // written here, so it is not cleared first.
                    for (int mp = 0; mp <= 2 * l; ++mp) {
                        const int lm = l * l + 1 + mp;
                        const std::size_t at = orbitals.size() * uz(rows);
                        orbitals.push_back({a, ikap, lm});
                        const cplx* y = tab.yl.data() + uz(lm - 1);
                        // The column pointer is taken after this resize, which may move the
                        // storage.
                        if (factors.size() < at + uz(rows)) factors.resize(at + uz(rows));
                        cplx* col = factors.data() + at;
                        const int filled = std::min(count, rows);
                        for (int ig = 0; ig < filled; ++ig)
                            col[ig] = numkernels::times(radial_phase[uz(ig)], y[uz(tab.ldyl) * uz(ig)]);
                        std::fill(col + filled, col + rows, cplx{});
                    }
                }
            if (a == iptb) nmoved = static_cast<int>(orbitals.size()) - first_moved;
        }
        nenv = static_cast<int>(orbitals.size());
        if (ng < 0) return;
        const int nn = hi - lo + 1;
        if (nn <= 0) return;
        // Distance between consecutive bands of the same spin, taken from the array's own ngmax,
        // not ng. With ngmax = 10, nchannel = 2 and nspin = 2 it is 11 * 2 * 2 = 44.
        const int ldc = (pw.ngmax() + 1) * pw.nchannel() * lim.nspin;
        const int ldm = (moved.ngmax() + 1) * moved.nchannel() * lim.nspin;
        const cplx one(1.0), minus(-1.0), zero{};
        for (int s = 1; s <= lim.nspin; ++s)
            for (int ch = 1; ch <= lim.norbs; ++ch) {
                // With norbs = 2 each state fills both channels; otherwise a state of spin s fills
                // channel s only.
                const int j = lim.norbs == 2 ? ch : s;
                // States interleave the spins: with nspin = 2, band 3 of spin 2 is state 6.
                const int jb0 = (lo - 1) * lim.nspin + s;
                // The states' basis coefficients of channel j, one column per band.
                auto gather = [&](const SphereCoefficients& z, int e0, int ne, std::vector<cplx>& m) {
                    m.resize(uz(ne) * uz(nn));
                    for (int n = 0; n < nn; ++n)
                        for (int e = 0; e < ne; ++e) {
                            // Rows follow the order of the factor columns; any other order would
                            // pair coefficients with the wrong orbitals.
                            const Orbital& o = orbitals[uz(e0 + e)];
                            m[uz(e) + uz(ne) * uz(n)] = z(o.lm, o.a, o.ikap, j, jb0 + n * lim.nspin);
                        }
                };
                cplx* c = &pw(0, j, jb0);
                (void)pw(ng, j, jb0 + (nn - 1) * lim.nspin);
                // zgemm needs a leading dimension of at least 1, so an empty basis is handled by
                // clearing the block directly.
                if (nenv == 0) {
                    for (int n = 0; n < nn; ++n) std::fill_n(c + uz(ldc) * uz(n), rows, cplx{});
                } else {
                    gather(own, 0, nenv, zown);
                    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, nn, nenv, &one, factors.data(), rows,
                                zown.data(), nenv, &zero, c, ldc);
                }
                cplx* d = &moved(0, j, jb0);
                (void)moved(ng, j, jb0 + (nn - 1) * lim.nspin);
                if (!moving || nmoved == 0) {
                    for (int n = 0; n < nn; ++n) std::fill_n(d + uz(ldm) * uz(n), rows, cplx{});
                } else {
                    // This point's factors meet the other point's coefficients, and the -1 passed
                    // as alpha gives the term its sign.
                    gather(other, first_moved, nmoved, zother);
                    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, nn, nmoved, &minus,
                                factors.data() + uz(rows) * uz(first_moved), rows, zother.data(), nmoved, &zero, d,
                                ldm);
                }
            }
    };
    side(out.xk, c.vk_basis, c.vkq_basis, out.pwk, out.dpwk);
    const Vec3& q = in.qvec[uz(iq - 1)];
    // q is added to the reduced k without another reduction, so the two points differ by exactly q
    // up to rounding.
    out.xkq = {out.xk[0] + q[0], out.xk[1] + q[1], out.xk[2] + q[2]};
    // k + q on k with the same coefficients and no displaced atom (q = 0):
    // the plane waves of k, taken over wave by wave as side() writes them.
    if (!moving && kernels::same_bits(out.xkq, out.xk) && c.vkq_basis.same_bits(c.vk_basis)) {
        // pwk and pwkq may differ in ngmax and so in stride, which is why waves are copied state
        // by state and not as one block.
        for (int s = 1; s <= lim.nspin; ++s)
            for (int n = lo; n <= hi; ++n) {
                const int jb = (n - 1) * lim.nspin + s;
                for (int ch = 1; ch <= lim.norbs; ++ch) {
                    const int j = lim.norbs == 2 ? ch : s;
                    if (ng < 0) continue;
                    std::copy_n(&out.pwk(0, j, jb), ng + 1, &out.pwkq(0, j, jb));
                    std::fill_n(&out.dpwkq(0, j, jb), ng + 1, cplx{});
                }
            }
        return;
    }
    // The coefficient sets swap roles here: k + q supplies the states and k the displaced atom's
    // term.
    side(out.xkq, c.vkq_basis, c.vk_basis, out.pwkq, out.dpwkq);
}

}  // namespace lrt_kernel
