/*
 * Lays out the plane-wave list, the envelope channels and the interstitial input that the band
 * pass reads. bind_plane_wave_setup fills them from the run and stops when the counts do not fit
 * together. set_interstitial_potential then attaches the potential, and must be called again after
 * each new binding because binding clears that input. The input points into the setup and into the
 * potential, so both must stay in place while it is in use.
 */
#include "bandmode/plane_wave_setup.h"

#include "bandmode/setup_lattice.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

[[noreturn]] void unfit(const std::string& what) {
    engine::stop_in("BND_BANDS", {" The plane-wave tables of the band pass do not fit: " + what}, " ");
}

}  // namespace

void bind_plane_wave_setup(const BandModeRun& d, PlaneWaveSetup& p) {
    p.nplw = d.ini.method == 2 ? d.plw.NPLW : -1;
    // Cleared before the early return, so a run without plane waves keeps no pointers from an
    // earlier binding.
    p.interstitial = {};
    if (!p.active()) return;
    const auto& ini = d.ini;
    const auto& plw = d.plw;
    // The setup can be bound repeatedly, so the lists are emptied before they are appended to.
    // They hold three numbers per plane wave and must be complete before the envelopes and the box
    // take them.
    p.gplw.clear();
    p.kvec.clear();
    for (int g = 0; g <= plw.NPLW; ++g) {
        for (int c = 0; c < 3; ++c) {
            p.gplw.push_back(plw.GPLW.at(at(g))[at(c)]);
            p.kvec.push_back(plw.KVEC.at(at(g))[at(c)]);
        }
    }

    numkernels::EnvelopeSetup& e = p.envelopes;
    e = {};
    e.alat = ini.par;
    e.volume = d.str.volume;
    e.gplw = p.gplw;
    e.count_hankel = d.han.NPLWHAN;
    // The Teilor limit may lie beyond the list (keyt off: NPLW + 1); the
    // sums then stop at the envelope limit, which the list holds.
    e.count_interstitial = std::min(d.tei.NTEI, plw.NPLW);
    if (e.count_hankel > plw.NPLW || e.count_hankel < 0)
        unfit("the envelope expansions reach plane wave " + std::to_string(e.count_hankel) + " of a list of " +
              std::to_string(plw.NPLW + 1) + ".");
    e.nsort_bound = ini.nsort;
    for (const auto& s : ini.sorts) {
        e.lmax_bound = std::max(e.lmax_bound, s.lmaxb);
        e.sort_lmax.push_back(s.lmaxb);
    }
    e.sort_radius = d.radii.SMT;
    for (int q = 0; q < ini.npanel; ++q) {
        // A panel without an entry in nkap gets one tail energy.
        const int nk = at(q) < ini.nkap.size() ? ini.nkap[at(q)] : 1;
        e.panel_nkappa.push_back(nk);
        e.nkappa_bound = std::max(e.nkappa_bound, nk);
    }
    // The tables are rectangular, sized by the largest counts, so panels or sorts with fewer
    // channels leave default entries. The bounds must be final before this point because the index
    // formulas use them.
    e.energy.assign(at(e.nkappa_bound * ini.npanel), {});
    e.channels.assign(at((e.lmax_bound + 1) * e.nsort_bound * e.nkappa_bound * ini.npanel), {});
    for (int q = 0; q < ini.npanel; ++q)
        for (int k = 0; k < e.panel_nkappa[at(q)]; ++k) {
            e.energy[at(k + e.nkappa_bound * q)] = ini.ek(k, q);
            for (int t = 0; t < ini.nsort; ++t)
                for (int l = 0; l <= ini.sorts[at(t)].lmaxb; ++l) {
                    numkernels::HankelChannel& ch =
                        e.channels[at(l + (e.lmax_bound + 1) * (t + e.nsort_bound * (k + e.nkappa_bound * q)))];
                    ch.plane_waves = envelope_in_basis(ini, l, t, k, q);
                    ch.eta = d.han.ETAB.at(at(q)).at(at(k)).at(at(t)).at(at(l));
                    ch.count = d.han.NPLWB.at(at(q)).at(at(k)).at(at(t)).at(at(l));
                    // A channel outside the plane-wave basis may carry a larger count, since it is
                    // not expanded.
                    if (ch.plane_waves && ch.count > e.count_hankel)
                        unfit("channel l = " + std::to_string(l) + " of sort " + std::to_string(t + 1) +
                              " reaches beyond the envelope limit.");
                }
        }

    p.box.kvec = p.kvec;
    // The box is symmetric about zero, with 2 h + 1 indices along each axis when both ends are
    // included.
    for (int c = 0; c < 3; ++c) {
        p.box.lo[at(c)] = -plw.h[at(c)];
        p.box.hi[at(c)] = plw.h[at(c)];
    }
    // Differences of two envelope plane waves beyond the list's cut-off are
    // absent from the density and the potential alike and add nothing to
    // the convolutions: the truncation of the plane-wave representation.
    p.box.indg = plw.INDG;

    potpar::InterstitialInput& in = p.interstitial;
    in.plane_waves = true;
    in.keyt = ini.keyt;
    in.envelopes = &p.envelopes;
    // Assigned after the box has been filled; changing p.box earlier or later would leave the two
    // out of step.
    in.box = p.box;
    for (const auto& r : d.str.atpos) in.positions.push_back({r[0], r[1], r[2]});
}

void set_interstitial_potential(PlaneWaveSetup& p, const density::PotentialArrays& potential) {
    if (!p.active()) return;
    const density::PlaneWaveField& v = potential.VTH_PW;
    // The coefficients are matched to the list by index, so a potential for a list of another
    // length is refused.
    if (!v.allocated() || v.nplw() != p.nplw)
        engine::TERMINATE("The band pass found no interstitial potential VTH_PW of the plane-wave list.");
    p.interstitial.vpwi = &v.data();
    // nplw is the last index, and the count is one more because the list starts at 0.
    p.interstitial.npw = p.nplw + 1;
}

}  // namespace bandmode
