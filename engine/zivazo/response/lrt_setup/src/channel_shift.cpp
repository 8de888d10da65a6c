/*
 * Finds the first-order energy shift of each l channel that answers a change of the potential in a
 * sphere. LRT_SETHAN first solves the radial problem with zero shift, then fills the channels up
 * to lmaxt by holding the logarithmic derivative at the sphere radius fixed. Channels flagged in
 * tail are afterwards overwritten by a shift that follows the change of a Hankel tail. A zero
 * denominator in either formula stops the run with the channel named.
 */
#include "lrt_setup/channel_shift.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <algorithm>
#include <string>

namespace lrt_setup {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;

[[noreturn]] void cannot_shift(const ChannelLabel& c, const std::string& what) {
    engine::stop_in("LRT_SETHAN", {"The energy shift of sort " + std::to_string(c.sort) + ", l = " + std::to_string(c.l) +
                                       ", spin " + std::to_string(c.spin) + " cannot be formed: " + what + "."});
}

// First-order change of S Q/P at the sphere caused by the potential alone; b_of is the same
// expression with energy derivatives in place of the changes.
cplx a_of(const Delrad1& d, double S) { return (S / d.pb) * (d.dqb - (d.qb / d.pb) * d.dpb); }
double b_of(const Delrad1& d, double S) { return (S / d.pb) * (d.eb - (d.qb / d.pb) * d.db); }

}  // namespace

cplx shift_keeping_log_derivative(const Delrad1& d, double S, const ChannelLabel& c) {
    if (d.pb == 0.0) cannot_shift(c, "P(S) = 0");
    const double B = b_of(d, S);
    if (B == 0.0) cannot_shift(c, "the energy derivative of the logarithmic derivative is 0");
    // Solves a + B de = 0. For a = 0.2 and B = -0.5 the shift is 0.4, and 0.2 - 0.5 * 0.4 = 0.
    return -a_of(d, S) / B;
}

cplx shift_with_hankel_tail(const Delrad1& d, double S, double kappa2, cplx dv_at_s, const ChannelLabel& c) {
    if (d.pb == 0.0) cannot_shift(c, "P(S) = 0");
    const int l = c.l;
    std::vector<lattice::Triple> H(static_cast<std::size_t>(l + 2));  // rows -1..l at 0..l+1
    lattice::LIB_HANKEL(S, cplx(kappa2, 0.0), S, std::span(H).subspan(1), l);
    const cplx k2(kappa2, 0.0);
    const cplx f = kappa2 == 0.0 ? cplx(1.0, 0.0) : cplx(0.0, -1.0) / (std::sqrt(k2) * S);
    // Row -1 is built from row 0 because l = 0 needs row l - 1 below. Zero kappa2 has its own
    // branch, as the general factor divides by its root.
    H[0].f = f * H[1].f;
    H[0].d2 = f * H[1].d2;
    H[0].d1 = kappa2 == 0.0 ? cplx(0.0, 0.0) : f * H[1].d1;
    const lattice::Triple& hm = H[static_cast<std::size_t>(l)];
    const lattice::Triple& hl = H[static_cast<std::size_t>(l + 1)];
    if (hl.f == 0.0) cannot_shift(c, "the Hankel function vanishes at the sphere radius");
    const double den = 2.0 * (2 * l - 1);
    const cplx Y = (S / den) * (S * hm.d1 + hm.f) - (S * S / den) * hm.f * hl.d1 / hl.f;
    const cplx Z = Y * S / hl.f;
    const double B = b_of(d, S);
    if (Z - B == 0.0) cannot_shift(c, "the tail coefficient equals the energy derivative of the logarithmic derivative");
    // Solves a + B de = Z (de - dv(S)/sqrt(4 pi)): the tail responds to the change of kappa2,
    // which contains both the energy shift and the potential at S.
    return (a_of(d, S) + dv_at_s * Z / kSqrt4Pi) / (Z - B);
}

std::vector<cplx> LRT_SETHAN(const ShiftRequest& q) {
    std::vector<cplx> out(static_cast<std::size_t>(std::max(q.lmaxt, q.lmaxb) + 1), cplx(0.0, 0.0));
    if (q.delrad != 2) return out;
    const SphereRadial& s = *q.sphere;
    const double S = s.mesh.s();
    const std::vector<cplx> none(out.size(), cplx(0.0, 0.0));
    // The shift is the unknown, so the solutions are taken with de = 0 and their changes come from
    // dv only.
    const auto plain = LRT_DELRAD1(q.enu, none, s, q.dv, q.lmaxt);
    for (int l = 0; l <= q.lmaxt; ++l)
        out[static_cast<std::size_t>(l)] = shift_keeping_log_derivative(plain[static_cast<std::size_t>(l)], S, {q.sort, l, q.spin});
    if (q.panel == 1 || !q.atom_in_panel || q.lmaxb < 0) return out;
    const auto tailed = LRT_DELRAD1(q.enu, none, s, q.dv, q.lmaxb);
    const int n = s.mesh.nrad;
    for (int l = 0; l <= q.lmaxb; ++l) {
        // A tail list shorter than l counts as no tail. Such a channel keeps the value from the
        // first loop, or 0 when l exceeds lmaxt.
        if (static_cast<std::size_t>(l) >= q.tail.size() || !q.tail[static_cast<std::size_t>(l)]) continue;
        const double kappa2 = q.enu[static_cast<std::size_t>(l)] + s.rv[static_cast<std::size_t>(n)] / S;
        out[static_cast<std::size_t>(l)] = shift_with_hankel_tail(tailed[static_cast<std::size_t>(l)], S, kappa2,
                                                                  q.dv[static_cast<std::size_t>(n)], {q.sort, l, q.spin});
    }
    return out;
}

}  // namespace lrt_setup
