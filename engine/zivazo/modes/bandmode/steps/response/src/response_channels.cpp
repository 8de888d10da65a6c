/*
 * Gathers what the response calculation needs to know about one atom sort in one energy panel and
 * spin, and writes the results of a displacement back into work arrays. response_channels copies
 * parameter-stage arrays into a ResponseChannels, whose projections come from pair_projections
 * when locpro is 1. channel_parameters later joins those coefficients with their first-order
 * changes for a single envelope index, while put_sphere_records stores one-centre blocks and
 * radial overlap changes under one-based atom and spin numbers. Arrays that do not fit a request
 * end the run through engine::stop_in.
 */
#include "bandmode/response_channels.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace bandmode {

namespace {

// A negative int would wrap to a huge index here, so the range checks below test the sign before
// they convert.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Returns a copy with one row per envelope index, each row running over l from 0 to lmaxt.
std::vector<std::vector<double>> ResponseChannels::energies() const {
    std::vector<std::vector<double>> e;
    for (const lrt_setup::EnvelopeIndex& k : kaps) e.push_back(k.enu);
    return e;
}

// All three indices are zero-based, and the messages add one to them. The result is built in three
// steps: coefficients for each envelope index, overlaps for each pair of them, then the
// projections.
ResponseChannels response_channels(const potpar::OrbitalSetup& setup, const potpar::SphericalPotentialInput& potential,
                                   const potpar::ParameterArrays& a, int sort, int ipan, int spin) {
    const std::string which = "sort " + std::to_string(sort + 1) + ", panel " + std::to_string(ipan + 1) + ", spin " +
                              std::to_string(spin + 1);
    if (sort < 0 || sort >= setup.nsort() || at(sort) >= potential.sorts.size() || ipan < 0 ||
        at(ipan) >= setup.nkap.size() || spin < 0 || spin >= setup.nspin)
        engine::stop_in("BND_RESPONSE", {"The response set-up has no channels for " + which + "."});
    const potpar::SortOrbitals& so = setup.sorts[at(sort)];
    const potpar::SortSphere& sp = potential.sorts[at(sort)];
    const int nk = setup.nkap[at(ipan)];
    const int lmaxt = so.lmaxt, lmaxb = so.lmaxb;
    // The parameter stage must have formed this sort's channels and its
    // one-centre overlaps (tail types up to lmaxt, head types up to lmaxb).
    const auto holds = [&](const auto& g, int l_dim, int l_max, int sort_dim, int spin_dim) {
        // The emptiness test comes first so that no extent is asked of an unformed array. The
        // comparisons are strict because l_max, sort and spin are the highest zero-based indices
        // read.
        return !g.empty() && g.extent(at(l_dim)) > l_max && g.extent(at(sort_dim)) > sort &&
               g.extent(at(spin_dim)) > spin;
    };
    // A negative lmaxb means the sort has no head functions: OHH is then not demanded, and the
    // overlap loop below skips every head term.
    if (lmaxt < 0 || at(spin) >= sp.rv.size() || !holds(a.ENU, 0, lmaxt, 1, 4) || a.ENU.extent(2) < nk ||
        a.ENU.extent(3) <= ipan || !holds(a.AHK, 0, lmaxt, 1, 4) || !holds(a.PHPH, 2, lmaxt, 3, 4) ||
        a.PHPH.extent(0) < nk || !holds(a.OJJ, 2, lmaxt, 3, 4) || (lmaxb >= 0 && !holds(a.OHH, 2, lmaxb, 3, 4)) ||
        a.QALP.empty() || a.QALP.extent(0) <= lmaxt || a.QALP.extent(1) <= sort)
        engine::stop_in("BND_RESPONSE",
                        {"The parameter stage has not formed the channels of " + which + " that the response set-up reads."});

    ResponseChannels c;
    c.lmaxt = lmaxt;
    c.lmaxb = lmaxb;
    c.sphere = {sp.view(), sp.rv[at(spin)], so.lrtv, -1};
    const std::size_t nl = at(lmaxt + 1);
    for (int l = 0; l <= lmaxt; ++l) c.tailfac.push_back(a.QALP(l, sort));
    for (int k = 0; k < nk; ++k) {
        lrt_setup::EnvelopeIndex e;
        lrt_setup::ChannelCoefficients co;
        std::vector<bool> basis(nl);
        e.ek = setup.ek(k, ipan);
        for (int l = 0; l <= lmaxt; ++l) {
            e.enu.push_back(a.ENU(l, sort, k, ipan, spin));
            e.dnu.push_back(a.DNU(l, sort, k, ipan, spin));
            co.ah.push_back(a.AHK(l, sort, k, ipan, spin));
            co.bh.push_back(a.BHK(l, sort, k, ipan, spin));
            co.aj.push_back(a.AJK(l, sort, k, ipan, spin));
            co.bj.push_back(a.BJK(l, sort, k, ipan, spin));
            basis[at(l)] = setup.is_basis(l, sort, k, ipan);
            // The tail envelope the stage matched, J - (alpha / F) H.
            const bool screened = !setup.alpha.empty() && a.QALP(l, sort) != 0.0;
            // A zero tail factor would be divided by here, so such a channel, like a set-up
            // without alpha, gets zero screening.
            e.screening.push_back(screened ? setup.alpha(l, sort, k, ipan) / a.QALP(l, sort) : lrt_setup::cplx{});
        }
        c.kaps.push_back(std::move(e));
        c.coefficients.push_back(std::move(co));
        c.in_basis.push_back(std::move(basis));
    }
    lrt_setup::ChannelOverlaps& o = c.overlaps;
    o.nk = nk;
    // One element per (k, kp, l): with nk = 2 and lmaxt = 3 this is 2 * 2 * 4 = 16.
    const std::size_t n = at(nk) * at(nk) * nl;
    for (auto* v : {&o.ovpp, &o.ovpd, &o.ovdp, &o.ovdd}) v->assign(n, 0.0);
    lrt_setup::RadialOverlaps& el = c.elements;
    for (auto* v : {&el.bb, &el.tb, &el.bt, &el.tt}) v->assign(n, lrt_setup::cplx{});
    for (int l = 0; l <= lmaxt; ++l)
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                const std::size_t ix = o.index(k, kp, l);
                o.ovpp[ix] = a.PHPH(k, kp, l, sort, spin);
                o.ovpd[ix] = a.PHDT(k, kp, l, sort, spin);
                o.ovdp[ix] = a.DTPH(k, kp, l, sort, spin);
                o.ovdd[ix] = a.DTDT(k, kp, l, sort, spin);
                el.tt[ix] = a.OJJ(k, kp, l, sort, spin);
                // Head functions exist only up to lmaxb. Above it the three blocks with a head
                // keep the zeros assigned above, while tt and the phi and phi-dot overlaps are
                // filled for every l up to lmaxt.
                if (l > lmaxb) continue;
                el.bb[ix] = a.OHH(k, kp, l, sort, spin);
                el.tb[ix] = a.OJH(k, kp, l, sort, spin);
                el.bt[ix] = a.OHJ(k, kp, l, sort, spin);
            }
    // Without the local projection the projections are simply a copy of the full overlaps, so
    // later code can read this member in both cases.
    c.projections = setup.locpro == 1 ? pair_projections(setup, a, sort, ipan, spin, 1) : el;
    return c;
}

// Here sort, ipan and spin are zero-based but block is one-based. response_channels asks for block
// 1.
lrt_setup::RadialOverlaps pair_projections(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& a,
                                           int sort, int ipan, int spin, int block) {
    const potpar::SortOrbitals& so = setup.sorts.at(at(sort));
    const int nk = setup.nkap.at(at(ipan)), lmaxt = so.lmaxt, lmaxb = so.lmaxb;
    // The last test is < block and not <=, because block counts from one: block 2 needs an extent
    // of at least 2 and is read at index 1.
    if (a.PRJJ.empty() || a.PRJJ.extent(0) < nk || a.PRJJ.extent(2) <= lmaxt || a.PRJJ.extent(3) <= sort ||
        a.PRJJ.extent(4) <= ipan || a.PRJJ.extent(5) <= spin || a.PRJJ.extent(6) < block)
        engine::stop_in("BND_RESPONSE", {"The parameter stage has not formed the correlated shells' projections of sort " +
                                         std::to_string(sort + 1) + ", panel " + std::to_string(ipan + 1) + ", spin " +
                                         std::to_string(spin + 1) + " and spin block " + std::to_string(block) + "."});
    lrt_setup::RadialOverlaps pr;
    const std::size_t n = at(nk) * at(nk) * at(lmaxt + 1);
    for (auto* v : {&pr.bb, &pr.tb, &pr.bt, &pr.tt}) v->assign(n, lrt_setup::cplx{});
    const int b = block - 1;
    for (int l = 0; l <= lmaxt; ++l)
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                // k runs fastest, then kp, then l. With nk = 2, the element k = 1, kp = 0, l = 2
                // lies at 1 + 2 * (0 + 2 * 2) = 9.
                const std::size_t ix = at(k + nk * (kp + nk * l));
                pr.tt[ix] = a.PRJJ(k, kp, l, sort, ipan, spin, b);
                // The head blocks stay zero above lmaxb, as in response_channels.
                if (l > lmaxb) continue;
                pr.bb[ix] = a.PRHH(k, kp, l, sort, ipan, spin, b);
                pr.tb[ix] = a.PRJH(k, kp, l, sort, ipan, spin, b);
                pr.bt[ix] = a.PRHJ(k, kp, l, sort, ipan, spin, b);
            }
    return pr;
}

// Returns one entry per l up to the sort's lmaxt for the zero-based envelope index k. Values come
// from the channels, derivatives from the envelope changes.
std::vector<lrt_kernel::ChannelParameters> channel_parameters(const ResponseChannels& ch,
                                                              const lrt_setup::EnvelopeChanges& e, int k) {
    // The changes may reach a higher l than the channels, but must have the same number of
    // envelope indices, since that number is a stride in the lookup below.
    if (k < 0 || at(k) >= ch.coefficients.size() || e.nk != static_cast<int>(ch.coefficients.size()) ||
        e.lmax < ch.lmaxt)
        engine::stop_in("BND_RESPONSE", {"The envelope changes do not fit the channels of envelope index " +
                                             std::to_string(k + 1) + "."});
    const lrt_setup::ChannelCoefficients& co = ch.coefficients[at(k)];
    std::vector<lrt_kernel::ChannelParameters> pp(at(ch.lmaxt + 1));
    for (int l = 0; l <= ch.lmaxt; ++l) {
        lrt_kernel::ChannelParameters& p = pp[at(l)];
        p.bphi = co.ah[at(l)];
        p.bdot = co.bh[at(l)];
        p.tphi = co.aj[at(l)];
        p.tdot = co.bj[at(l)];
        p.tnorm = ch.tailfac[at(l)];
        for (int v = 0; v < 2; ++v) {
            // The stride is the changes' own lmax + 1, not the sort's. With e.lmax = 3 and e.nk =
            // 2, l = 1, k = 1, v = 1 reads element 1 + 4 * (1 + 2 * 1) = 13.
            const auto d = [&](int which) { return e.drad[which][at(l + (e.lmax + 1) * (k + e.nk * v))]; };
            p.dbphi[v] = d(0);
            p.dbdot[v] = d(1);
            p.dtphi[v] = d(2);
            p.dtdot[v] = d(3);
        }
    }
    return pp;
}

// Atom, ispin and iorb are one-based. The OCR arrays have no spin or spinor-pair dimension, so a
// call for another pair overwrites the atom's blocks there; the RMB and RMT arrays keep each pair
// in its own place.
void put_sphere_records(lrt_setup::ResponseArrays& r, int atom, int ispin, int iorb,
                        const lrt_setup::OneCentreBlocks& b, const lrt_setup::RadialOverlapChanges& o) {
    const auto refuse = [&](const char* name) {
        engine::stop_in("BND_RESPONSE", {std::string("The response record ") + name + " cannot hold atom " +
                                             std::to_string(atom) + ", spin " + std::to_string(ispin) +
                                             ", spinor pair " + std::to_string(iorb) + "."});
    };
    const char* ocr[4] = {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT"};
    for (int w = 0; w < 4; ++w) {
        if (!r.holds(ocr[w])) refuse(ocr[w]);
        lrt_setup::WorkArray& x = r[ocr[w]];
        const auto& e = x.extents;
        // The rank is tested first, because the later terms index the extents.
        if (e.size() != 5 || atom < 1 || atom > e[2] || b.nk > e[3] || b.nk > e[4]) refuse(ocr[w]);
        for (int k = 0; k < b.nk; ++k)
            for (int kp = 0; kp < b.nk; ++kp)
                for (int lm = 0; lm < b.nlm; ++lm)
                    for (int lmp = 0; lmp < b.nlm; ++lmp) {
                        const lrt_setup::cplx v = b.b[w][b.index(lm, lmp, k, kp)];
                        if (lm >= e[0] || lmp >= e[1]) {
                            // Rows or columns of heads above the basis cut-off are zero.
                            if (v != lrt_setup::cplx{}) refuse(ocr[w]);
                            continue;
                        }
                        // First index fastest. With extents 9, 9, 2 for lm, lmp and atom, the
                        // element lm = 0, lmp = 1 of atom 2 at k = kp = 0 goes to 0 + 9 * (1 + 9 *
                        // 1) = 90.
                        x.v[static_cast<std::size_t>((lm + e[0] * (lmp + e[1] * ((atom - 1) + e[2] * (k + e[3] * kp)))))] = v;
                    }
    }
    const char* rad[4] = {"RMB_1", "RMB_2", "RMB_3", "RMT_1"};
    for (int w = 0; w < 4; ++w) {
        if (!r.holds(rad[w])) refuse(rad[w]);
        lrt_setup::WorkArray& x = r[rad[w]];
        const auto& e = x.extents;
        // The three RMB records run to lmbmax and the tail record RMT_1 to lmaxt, so both the fit
        // test and the copy use the limit of the record at hand.
        const int lmax = w < 3 ? o.lmbmax : o.lmaxt;
        const std::vector<lrt_setup::cplx>& src = w < 3 ? o.rmb[w] : o.rmt;
        if (e.size() != 6 || o.nk > e[0] || o.nk > e[1] || lmax >= e[2] || atom < 1 || atom > e[3] || ispin < 1 ||
            ispin > e[4] || iorb < 1 || iorb > e[5])
            refuse(rad[w]);
        for (int l = 0; l <= lmax; ++l)
            for (int k = 0; k < o.nk; ++k)
                for (int kp = 0; kp < o.nk; ++kp)
                    x.v[static_cast<std::size_t>((
                        k + e[0] * (kp + e[1] * (l + e[2] * ((atom - 1) + e[3] * ((ispin - 1) + e[4] * (iorb - 1)))))))] =
                        src[o.index(k, kp, l)];
    }
}

}  // namespace bandmode
