/*
 * Builds the orbital moment density of each atom from the band records of every energy panel and
 * hands it, with the spin density and the potential, to the report. atom_density makes the radial
 * functions of a panel and lets add_orbital_moment_density sum over spins and tail-energy pairs.
 * ORBMAG then wraps the fields in callbacks that translate the report's numbering from 1 into the
 * storage numbering from 0. The callbacks refer to local data and to the inputs, so they are valid
 * only during the report call.
 */
#include "bandmode/orbital_moment_step.h"

#include "bandmode/magnetisation_frames.h"
#include "bandmode/moment_report.h"
#include "bandmode/orbital_moment_density.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The head and tail functions are sized, and booked, for the first panel's
// tail energies (the valence panel, the one with the most); a later panel
// with more is refused rather than computed past what was booked.
void refuse_larger_later_panels(const std::vector<int>& nkap) {
    // With counts 2 and 3, the second panel stops the run with a message naming panel 2; equal or
    // smaller counts pass. An empty list passes too.
    const int first = nkap.empty() ? 0 : nkap.front();
    for (std::size_t p = 1; p < nkap.size(); ++p)
        if (nkap[p] > first)
            engine::stop_in("ORBMAG", {"Energy panel " + std::to_string(p + 1) + " has " + std::to_string(nkap[p]) +
                                           " tail energies, more than the " + std::to_string(first) +
                                           " of the first panel.",
                                       "The orbital moments hold the radial functions of the first panel's",
                                       "tail energies only. Give no semicore panel more tail energies than",
                                       "the valence panel in INIFILE."});
}

SiteRecord site_record(const density::BandRecord& b) {
    SiteRecord r;
    r.lb = b.lb;
    r.lt = b.lt;
    r.hh = b.hh;
    r.th = b.th;
    r.ht = b.ht;
    r.tt = b.tt;
    return r;
}

// m(r, mu, a) of one atom, summed over panels, spins and tail-energy pairs.
std::array<std::vector<cplx>, 3> atom_density(const density::ValenceInputs& v, int a) {
    const density::Layout& lay = *v.layout;
    const int t = lay.sort_of(a), nrad = lay.NRAD[at(t)];
    const int lmaxt = v.LMAXT[at(t)], lmaxb = v.LMAXB[at(t)];
    std::array<std::vector<cplx>, 3> m;
    // The zero start matters because the panels below add to these vectors. An atom without mesh
    // points or tail channels returns them unfilled.
    for (auto& c : m) c.assign(at(std::max(nrad + 1, 0)), cplx{});
    if (nrad < 0 || lmaxt < 0) return m;
    for (int p = 0; p < static_cast<int>(v.NKAP.size()); ++p) {
        // One entry per spin, indexed by s - 1 in the callbacks. The callbacks hold f by
        // reference, which works because they are used up before this loop pass ends.
        std::vector<density::HeadTailFunctions> f;
        for (int s = 0; s < lay.NSPIN; ++s) f.push_back(density::head_tail_functions(v, t, p, s));
        OrbitalMomentInputs in;
        in.nspin = lay.NSPIN;
        in.nkap = v.NKAP[at(p)];
        in.lmaxt = lmaxt;
        in.nrad = nrad;
        for (int l = 0; l <= lmaxt; ++l) in.tail_scale.push_back(v.orbitals.tfac(l, t));
        in.tail = [&f](int r, int l, int k, int s) { return f[at(s - 1)].T(r, l, k - 1); };
        in.head = [&f](int r, int l, int k, int s) { return f[at(s - 1)].H(r, l, k - 1); };
        // The test on lmaxb comes first so that basat is not asked for an l above the head
        // channels; tails may go up to the larger lmaxt.
        in.is_head = [&v, a, p, lmaxb](int l, int k) { return l <= lmaxb && v.orbitals.basat(l, a, k - 1, p); };
        // Only the spin-diagonal records of the panel (block 1).
        in.record = [&v, &lay, a, p](int s, int k, int kp) {
            return site_record(v.records(density::band_record_number(lay, v.NKAP, p, 0, s - 1, a, k - 1, kp - 1)));
        };
        add_orbital_moment_density(in, m);
    }
    return m;
}

}  // namespace

void ORBMAG(const OrbitalMomentStep& in) {
    const density::ValenceInputs& v = *in.valence;
    if (v.check_abort) v.check_abort();
    const density::Layout& lay = *v.layout;
    // Orbital moments are computed only for the setting with two orbital blocks; otherwise nothing
    // is printed.
    if (lay.NORBS != 2) return;
    // This check must come before the memory charge below, which counts the tail energies of the
    // first panel alone.
    refuse_larger_later_panels(v.NKAP);

    const scfsetup::RadialMeshes& mesh = *v.meshes;
    const int lmax = std::max(mesh.LMAXTVMX, 0);
    const int nkap1 = v.NKAP.empty() ? 0 : v.NKAP.front();
    // With NRADMAX = 399 and lmax = 3 there are 1600 points. The first charge is then 1600 * 8 * 4
    // = 51200 bytes; with two tail energies and two spins the second is 1600 * 4 * 16 * 2 = 204800
    // bytes.
    const double points = double(lay.NRADMAX + 1) * double(lmax + 1);
    // The radial solutions and the head and tail functions of one sort.
    const engine::MemoryCharge radial(v.book, engine::MemoryBook::megabytes(points * 8.0 * 4.0), "ORBMAG");
    const engine::MemoryCharge functions(v.book, engine::MemoryBook::megabytes(points * nkap1 * lay.NSPIN * 16.0 * 2.0),
                                         "ORBMAG");

    std::vector<std::array<std::vector<cplx>, 3>> m;
    for (int a = 0; a < lay.NATOM; ++a) m.push_back(atom_density(v, a));

    MomentReportInputs r;
    r.nspin = lay.NSPIN;
    r.sort_of_atom = lay.IS;
    for (int t = 0; t < lay.NSORT; ++t) {
        ReportSort s;
        s.name = in.sort_names[at(t)];
        s.lmaxv = lay.LMAXV[at(t)];
        s.h = mesh.HRAD[at(t)];
        // The bound is inclusive: the mesh runs from point 0 to NRAD, matching the points of the
        // orbital density.
        for (int i = 0; i <= lay.NRAD[at(t)]; ++i) {
            s.r.push_back(mesh.r(i, t));
            s.dr.push_back(mesh.drdx(i, t));
        }
        r.sorts.push_back(std::move(s));
    }
    // Every atom's frame is made and checked; atoms of one sort share it.
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a);
        // The frame is stored per sort, so atoms of one sort write the same value again.
        r.sorts[at(t)].frame = local_frame(in.axmag[at(t)]);
    }
    r.orbital = [&m](int i, int mu, int a) { return m[at(a)][at(mu + 1)][at(i)]; };
    const density::SiteComponents& comps = *v.comps;
    // A component of -1 becomes slot 0, which the report skips; the field callbacks take the 1 off
    // again.
    r.slot = [&comps](int L, int a) { return comps.component(L, a) + 1; };
    const density::SphereField& rho = in.rho->RHO_MT;
    const density::SphereField& pot = in.potential->V_MT;
    r.rho = [&rho](int i, int slot, int a, int s, int b) { return rho(i, slot - 1, a, s - 1, b - 1); };
    r.pot = [&pot](int i, int slot, int a, int s, int b) { return pot(i, slot - 1, a, s - 1, b - 1); };
    // The value -1 makes the report's plane-wave loops empty, so fields that are not allocated are
    // never read.
    r.ng = lay.has_plane_waves() && in.rho->RHO_PW.allocated() && in.potential->V_PW.allocated() ? lay.NPLW : -1;
    const density::PlaneWaveField& rho_pw = in.rho->RHO_PW;
    const density::PlaneWaveField& pot_pw = in.potential->V_PW;
    r.rho_pw = [&rho_pw](int g, int s, int b) { return rho_pw(g, s - 1, b - 1); };
    r.pot_pw = [&pot_pw](int g, int s, int b) { return pot_pw(g, s - 1, b - 1); };
    r.step = [&in](int g) { return scfsetup::LIB_PHASES(*in.spheres, in.GPLW[at(g)]); };
    ORBMAG_REPORT(r, *in.log);
}

}  // namespace bandmode
