/*
 * Computes how overlaps and boundary matching of the envelope indices in one sphere change to
 * first order with the potential and the channel energies. For each index LRT_SETBES obtains
 * boundary data from LRT_DELRAD1, forms the overlap changes against the earlier indices and
 * mirrors them. It then forms the change of the logarithmic derivative and the Wronskian-like
 * products with the Hankel and Bessel functions. The boundary table b is shared across the index
 * loop, so an index must be filled before later ones pair with it.
 */
#include "lrt_setup/envelope_changes.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <cmath>
#include <string>

namespace lrt_setup {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The boundary values of one index and channel, with dot Q(S) replaced so
// that S^2 (P dotQ - dotP Q) = -1 holds exactly.
struct Boundary {
    double p, pd, q, qd, g, d, e;
    cplx dp, dpe, dq, y, de;
};

}  // namespace

EnvelopeChanges LRT_SETBES(const std::vector<EnvelopeIndex>& kaps, const SphereRadial& s, std::span<const cplx> dv,
                           int delrad, int lmax, const ChannelOverlaps& ov, int sort, int spin) {
    const int nk = static_cast<int>(kaps.size());
    const double S = s.mesh.s();
    EnvelopeChanges out;
    out.nk = nk;
    out.lmax = lmax;
    const std::size_t nl = at(lmax + 1);
    out.drae2.assign(nl * at(nk), 0.0);
    for (auto& v : out.drad) v.assign(nl * at(nk) * 2, 0.0);
    for (auto& v : out.spt) v.assign(at(nk) * at(nk) * nl, 0.0);
    const std::vector<cplx> zero(dv.size(), cplx(0.0, 0.0));
    // Without delrad = 2 the potential change is replaced by zeros, but the energy shifts in drae1
    // still act.
    const std::span<const cplx> pert = delrad == 2 ? dv : std::span<const cplx>(zero);
    std::vector<std::vector<Boundary>> b(at(nk), std::vector<Boundary>(nl));
    std::vector<lattice::Triple> J(nl), H(nl);
    auto stop = [&](int l, const char* what) {
        engine::stop_in("LRT_SETBES", {"The envelope changes of sort " + std::to_string(sort) + ", l = " +
                                           std::to_string(l) + ", spin " + std::to_string(spin) +
                                           " cannot be formed: " + what + "."});
    };
    for (int k = 0; k < nk; ++k) {
        const EnvelopeIndex& K = kaps[at(k)];
        lattice::BESSEL(S, K.ek, S, J, lmax);
        lattice::LIB_HANKEL(S, K.ek, S, H, lmax);
        const auto d1 = LRT_DELRAD1(K.enu, K.drae1, s, pert, lmax);
        for (int l = 0; l <= lmax; ++l) {
            const Delrad1& o = d1[at(l)];
            if (o.pb == 0.0) stop(l, "P(S) = 0");
            if (o.db == 0.0) stop(l, "the energy derivative of P vanishes at S");
            Boundary& x = b[at(k)][at(l)];
            // The initializer is positional and must follow the member order of Boundary. g and qd
            // get provisional values here and are set in the next two lines.
            x = {o.pb, o.db, o.qb, o.eb, 0.0, K.dnu[at(l)], K.enu[at(l)], o.dpb, o.dpeb, o.dqb, o.y, K.drae1[at(l)]};
            // With d = S Q/P this equals S dotQ/dotP for the dotQ set on the next line.
            x.g = x.d - 1.0 / (x.p * S * x.pd);
            // For S = 2, P = 0.5, dotP = 0.25 and Q = 1 this gives dotQ = 0, and 4 * (0.5 * 0 -
            // 0.25 * 1) = -1 as required.
            x.qd = (x.pd / x.p) * (x.q - 1.0 / (x.pd * S * S));
        }
        const double S2 = S * S;
        for (int l = 0; l <= lmax; ++l) {
            // On the diagonal only the norm of the energy derivative changes; the other three
            // entries are fixed at zero.
            out.s(0, k, k, l) = 0.0;
            out.s(1, k, k, l) = 0.0;
            out.s(2, k, k, l) = 0.0;
            out.s(3, k, k, l) = d1[at(l)].z2;
        }
        for (int kp = 0; kp < k; ++kp) {
            for (int l = 0; l <= lmax; ++l) {
                // u belongs to the current index and v to an earlier one, whose row of b was
                // completed in a previous pass.
                const Boundary& u = b[at(k)][at(l)];
                const Boundary& v = b[at(kp)][at(l)];
                const double x = u.e - v.e;
                const double dde = (u.de - v.de).real();
                // The general formulas divide by the energy difference and by its square, so
                // nearly equal energies take this limit instead. An energy difference of 2e-6
                // would put 4e-12 in the denominator of c.
                if (std::fabs(x) <= 1e-5) {
                    const double t2 = dde * d1[at(l)].pd;
                    out.s(0, k, kp, l) = 0.0;
                    out.s(1, k, kp, l) = t2;
                    out.s(2, k, kp, l) = -t2;
                    out.s(3, k, kp, l) = d1[at(l)].z2;
                    continue;
                }
                // Change of 1/x when the two energies shift differently. It multiplies the
                // unperturbed numerators in the four formulas.
                const double c = -dde / (x * x);
                // Product rule applied to the overlap S^2 (Pu Qv - Qu Pv) / x. The unperturbed
                // part is written through the logarithmic derivatives, as S Pu Pv (dv - du).
                const double t1 = (S2 / x) * (u.dp.real() * v.q - v.p * u.dq.real() + u.p * v.dq.real() - u.q * v.dp.real()) +
                                  c * S * u.p * v.p * (v.d - u.d);
                // Differentiating 1/x by the energy of v or u brings back the lower-order result:
                // +t1 here, -t1 in t3, and t3 - t2 in t4. The four values must therefore be formed
                // in this order.
                const double t2 = (S2 * (u.dp.real() * v.qd - u.dq.real() * v.pd + u.p * v.y.real() - u.q * v.dpe.real()) + t1) / x +
                                  c * (S * u.p * v.pd * (v.g - u.d) + ov.pp(k, kp, l));
                const double t3 = (S2 * (v.q * u.dpe.real() - v.p * u.y.real() + u.pd * v.dq.real() - u.qd * v.dp.real()) - t1) / x +
                                  c * (S * u.pd * v.p * (v.d - u.g) - ov.pp(k, kp, l));
                const double t4 = (t3 - t2 + S2 * (u.dpe.real() * v.qd - u.y.real() * v.pd + u.pd * v.y.real() - u.qd * v.dpe.real())) / x +
                                  c * (ov.dp(k, kp, l) - ov.pd(k, kp, l) + S * u.pd * v.pd * (v.g - u.g));
                out.s(0, k, kp, l) = t1;
                out.s(1, k, kp, l) = t2;
                out.s(2, k, kp, l) = t3;
                out.s(3, k, kp, l) = t4;
            }
            // A separate loop, so that the near-equal channels that left the first one early are
            // mirrored too. Swapping the indices exchanges entries 1 and 2, because the energy
            // derivative moves to the other partner.
            for (int l = 0; l <= lmax; ++l) {
                out.s(0, kp, k, l) = out.s(0, k, kp, l);
                out.s(1, kp, k, l) = out.s(2, k, kp, l);
                out.s(2, kp, k, l) = out.s(1, k, kp, l);
                out.s(3, kp, k, l) = out.s(3, k, kp, l);
            }
        }
        for (int l = 0; l <= lmax; ++l) {
            const Boundary& u = b[at(k)][at(l)];
            // First-order change of S Q/P at the sphere.
            out.e2(l, k) = (S / u.p) * (u.dq - (u.q / u.p) * u.dp);
            const lattice::Triple& h = H[at(l)];
            // The tail envelope J - x H of the index (x = 0: bare).
            const cplx x = at(l) < K.screening.size() ? K.screening[at(l)] : cplx{};
            // j is a copy, so J stays bare. Only f and d1 are combined, as d2 is not read below.
            lattice::Triple j = J[at(l)];
            j.f -= x * h.f;
            j.d1 -= x * h.d1;
            // Slot cc = 1 uses the conjugated Hankel and tail functions; the solution changes dp,
            // dq, dpe and y enter unconjugated in both slots.
            for (int cc = 0; cc < 2; ++cc) {
                const cplx hf = cc == 0 ? h.f : std::conj(h.f), hd = cc == 0 ? h.d1 : std::conj(h.d1);
                const cplx jf = cc == 0 ? j.f : std::conj(j.f), jd = cc == 0 ? j.d1 : std::conj(j.d1);
                out.d(0, l, k, cc) = S2 * (hd * u.dpe - hf * u.y);
                out.d(2, l, k, cc) = S2 * (jd * u.dpe - jf * u.y);
                out.d(1, l, k, cc) = -S2 * (hd * u.dp - hf * u.dq);
                out.d(3, l, k, cc) = -S2 * (jd * u.dp - jf * u.dq);
            }
        }
    }
    return out;
}

}  // namespace lrt_setup
