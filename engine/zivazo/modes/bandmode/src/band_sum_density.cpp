/*
 * Turns the band sums stored by a completed band pass into a charge density. One reader checks a
 * record number, finds its atom and cuts the stored values into head and tail blocks, and the
 * valence inputs carry that reader as a callback. full_rho_from_band_sums adds callbacks for
 * orbital moments, spin-orbit energy and correlated shells, fills in the renormalisation settings
 * and runs full_rho_step. fermi_level_density repeats the valence integration on the Fermi-level
 * records of panel 1. The inputs hold pointers and references into the run, the iteration arrays
 * and the sums, so these must outlive them.
 */
#include "bandmode/band_sum_density.h"

#include "bandmode/density_closing.h"
#include "bandmode/dmft_step.h"
#include "bandmode/orbital_moment_step.h"

#include "engine/run_stop.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The atom a record belongs to: records run over panels, then (block, spin,
// atom, k2, k1) with k1 fastest.
int atom_of_record(const bands::ScratchLayout& l, long long record) {
    long long r = record - 1;
    for (int p = 1; p <= l.npan; ++p) {
        const long long nk = l.nkapp(p);
        const long long in_panel = static_cast<long long>(l.natom) * l.norbs * l.nspin * nk * nk;
        // With 2 atoms, one block, one spin and nk = 2 a panel holds 8 records; record 6 gives r =
        // 5, 5 / 4 = 1 and 1 % 2 = 1, hence atom 2.
        if (r < in_panel) return static_cast<int>((r / (nk * nk)) % l.natom) + 1;
        r -= in_panel;
    }
    // Zero means that the number lies past the last panel. Numbers below 1 are not caught here, so
    // the caller has to test for them first.
    return 0;
}

// The records of every panel; with `fermi_level` those of panel 1 only,
// each found after all of the pass's own records.
std::function<density::BandRecord(long long record)> records_of(BandSums& sums, bool fermi_level) {
    // The reader keeps a reference to `sums` and looks up layout and files at each call, so `sums`
    // has to live as long as any copy of the returned function.
    return [&sums, fermi_level](long long record) {
        const bands::ScratchLayout& l = sums.layout;
        const long long panel1 = static_cast<long long>(l.natom) * l.norbs * l.nspin * l.nkapp(1) * l.nkapp(1);
        const bool written = record >= 1 && (!fermi_level || record <= panel1);
        const int atom = written ? atom_of_record(l, record) : 0;
        if (atom == 0)
            engine::TERMINATE("The density step asked for band-sum record " + std::to_string(record) +
                              ", which the band pass did not write.");
        // Fermi-level records are numbered from 1 by the caller but stored behind the whole pass.
        // If the panels hold 8 and 2 records, Fermi-level record 3 is read as record 13.
        long long offset = 0;
        if (fermi_level)
            for (int p = 1; p <= l.npan; ++p)
                offset += static_cast<long long>(l.natom) * l.norbs * l.nspin * l.nkapp(p) * l.nkapp(p);
        // The record holds the four blocks one after the other, by columns.
        const std::span<const bands::cplx> v = sums.files->density_record(offset + record, atom);
        density::BandRecord rec;
        rec.lb = sums.layout.head_count(atom);
        rec.lt = sums.layout.tail_count(atom);
        // For lb = 4 and lt = 9 the blocks hold 16, 36, 36 and 81 values and start at 0, 16, 52
        // and 88, 169 in all. The tail-head block comes before the head-tail one, and swapping
        // them would go unnoticed because their sizes are equal.
        const std::size_t hh = at(rec.lb * rec.lb), th = at(rec.lt * rec.lb), tt = at(rec.lt * rec.lt);
        rec.hh.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(hh));
        rec.th.assign(v.begin() + static_cast<std::ptrdiff_t>(hh), v.begin() + static_cast<std::ptrdiff_t>(hh + th));
        rec.ht.assign(v.begin() + static_cast<std::ptrdiff_t>(hh + th), v.begin() + static_cast<std::ptrdiff_t>(hh + 2 * th));
        rec.tt.assign(v.begin() + static_cast<std::ptrdiff_t>(hh + 2 * th), v.begin() + static_cast<std::ptrdiff_t>(hh + 2 * th + tt));
        return rec;
    };
}

}  // namespace

std::function<density::BandRecord(long long record)> band_sum_records(BandSums& sums) { return records_of(sums, false); }

std::function<density::BandRecord(long long record)> fermi_level_records(BandSums& sums) { return records_of(sums, true); }

// Wraps the parameter arrays as callbacks with unchanged index order. The callbacks refer to `o`
// and `p` rather than holding copies, so both must stay alive while the result is in use.
density::OrbitalData valence_orbitals(const potpar::OrbitalSetup& o, const potpar::ParameterArrays& p) {
    density::OrbitalData od;
    od.enu = [&p](int l, int t, int k, int q, int s) { return p.ENU(l, t, k, q, s); };
    od.dnu = [&p](int l, int t, int k, int q, int s) { return p.DNU(l, t, k, q, s); };
    od.hc_phi = [&p](int l, int t, int k, int q, int s) { return p.AHK(l, t, k, q, s); };
    od.hc_dot = [&p](int l, int t, int k, int q, int s) { return p.BHK(l, t, k, q, s); };
    od.tc_phi = [&p](int l, int t, int k, int q, int s) { return p.AJK(l, t, k, q, s); };
    od.tc_dot = [&p](int l, int t, int k, int q, int s) { return p.BJK(l, t, k, q, s); };
    od.hd_a = [&p](int l, int t, int k, int q, int s) { return p.HD_A(l, t, k, q, s); };
    od.hd_b = [&p](int l, int t, int k, int q, int s) { return p.HD_B(l, t, k, q, s); };
    od.td_a = [&p](int l, int t, int k, int q, int s) { return p.TD_A(l, t, k, q, s); };
    od.td_b = [&p](int l, int t, int k, int q, int s) { return p.TD_B(l, t, k, q, s); };
    od.tfac = [&p](int l, int t) { return p.QALP(l, t); };
    od.basat = [&o](int l, int atom, int k, int q) { return o.is_atom_basis(l, atom, k, q); };
    return od;
}

density::DensityArrays fermi_level_density(const density::ValenceInputs& valence, BandSums& sums,
                                           const bands::BandArray<bands::cplx>& smooth,
                                           const density::DensityArrays& shape) {
    density::ValenceInputs v = valence;
    // The Fermi-level reader stops the run on a number beyond panel 1, so the panel list is cut
    // down to that one panel, in step with the records.
    v.NKAP = {sums.layout.nkapp(1)};
    v.records = fermi_level_records(sums);
    density::DensityArrays f;
    // The arrays are taken from `shape` for their dimensions only; the fills below clear the
    // values, so that nothing of the other density enters the sum.
    f.RHO_MT = shape.RHO_MT;
    f.RHO_PW = shape.RHO_PW;
    std::fill(f.RHO_MT.data().begin(), f.RHO_MT.data().end(), bands::cplx{});
    std::fill(f.RHO_PW.data().begin(), f.RHO_PW.data().end(), bands::cplx{});
    density::RHOFULL(v, f);
    const density::Layout& lay = *v.layout;
    if (lay.has_plane_waves()) {
        if (!f.RHO_PW.allocated() || f.RHO_PW.nplw() != lay.NPLW || smooth.data.empty())
            engine::TERMINATE("The Fermi-level density found no smooth density of the Fermi-level pass.");
        // The smooth part is not integrated from records but copied from the Fermi-level pass.
        // Spin and block count from 1 in `smooth` and from 0 in RHO_PW, while g runs from 0 to
        // NPLW in both.
        for (int b = 1; b <= lay.NORBS; ++b)
            for (int sp = 1; sp <= lay.NSPIN; ++sp)
                for (int g = 0; g <= lay.NPLW; ++g) f.RHO_PW(g, sp - 1, b - 1) = smooth(g, sp, b);
    }
    return f;
}

// Collects what the valence integration reads. Most members are pointers into `d`, `a`, `meshes`
// and `run`, and in.orbitals, in.parameters and in.sums must be set, since they are dereferenced
// without a test.
density::ValenceInputs valence_inputs(zivazo::RunState& run, const BandModeRun& d, const BandSumDensity& in,
                                      const IterationArrays& a, const scfsetup::RadialMeshes& meshes) {
    const potpar::OrbitalSetup& o = *in.orbitals;
    density::ValenceInputs v;
    v.layout = &a.layout;
    v.comps = &a.comps;
    v.meshes = &meshes;
    v.SMT = d.radii.SMT;
    for (const auto& s : d.ini.sorts) v.LRTV.push_back(s.lrtv);
    for (const auto& s : o.sorts) {
        v.LMAXT.push_back(s.lmaxt);
        v.LMAXB.push_back(s.lmaxb);
    }
    // The counts come from the layout the sums were written with, because record numbers are
    // computed from them and must agree with atom_of_record.
    for (int q = 1; q <= o.npan; ++q) v.NKAP.push_back(in.sums->layout.nkapp(q));
    v.gaunt = &d.gaunt.GAUNT;
    v.orbitals = valence_orbitals(o, *in.parameters);
    v.records = band_sum_records(*in.sums);
    v.book = &run.files.memory;
    v.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    return v;
}

FullRhoResult full_rho_from_band_sums(zivazo::RunState& run, const BandModeRun& d, const BandSumDensity& in,
                                      IterationArrays& a, std::function<void()> occupations) {
    // Sums of an unfinished pass are refused before any input is built, since the reader would
    // otherwise address records that may not be there yet.
    if (!in.sums || !in.sums->complete)
        engine::TERMINATE("The density step FullRHO found no band sums of a completed band pass.");
    const potpar::OrbitalSetup& o = *in.orbitals;
    const potpar::ParameterArrays& p = *in.parameters;
    if (!a.rho.RHO_MT.allocated())
        engine::TERMINATE("The density step FullRHO found no density arrays; the band pass makes them.");

    const scfsetup::RadialMeshes& meshes = d.meshes;
    FullRhoInputs f;
    f.valence = valence_inputs(run, d, in, a, meshes);
    density::ValenceInputs& v = f.valence;
    // With Pulay forces RHODOT integrates the energy derivative of the
    // density against the non-spherical potential the band pass used.
    f.frcpul = d.ini.frcpul;
    // This callback and the spin-orbit one refer to `f`, the very object that stores them. `f`
    // therefore has to stay in place until full_rho_step has returned.
    f.orbital_moments = [&run, &d, &f, &a] {
        OrbitalMomentStep m;
        m.valence = &f.valence;
        for (const auto& s : d.ini.sorts) {
            m.sort_names.push_back(s.name);
            m.axmag.push_back(s.axmag);
        }
        m.rho = &a.rho;
        m.potential = &a.potential;
        m.spheres = &a.spheres;
        m.GPLW = d.plw.GPLW;
        m.log = &run.print_unit();
        ORBMAG(m);
    };

    f.spin_orbit_energy = [&run, &f, &o, &p, &in] {
        const density::ValenceInputs& v = f.valence;
        const density::Layout& lay = *v.layout;
        SpinOrbitEnergyInputs s;
        s.norbs = lay.NORBS;
        s.nspin = lay.NSPIN;
        s.natom = lay.NATOM;
        s.nkap = v.NKAP;
        for (int a = 0; a < lay.NATOM; ++a) {
            s.lmaxb_of_atom.push_back(v.LMAXB[at(lay.sort_of(a))]);
            s.lmaxt_of_atom.push_back(v.LMAXT[at(lay.sort_of(a))]);
        }
        const auto records = band_sum_records(*in.sums);
        s.record = [&lay, &v, records](int q, int c, int sp, int a, int k, int kp) {
            // The callback counts its indices from 1 and band_record_number from 0, hence the
            // shifts. The number it returns goes to the reader as it is.
            const density::BandRecord b = records(density::band_record_number(lay, v.NKAP, q - 1, c - 1, sp - 1, a - 1, k - 1, kp - 1));
            return SiteRecord{b.lb, b.lt, b.hh, b.th, b.ht, b.tt};
        };
        s.integrals = [&lay, &p](int l, int k, int kp, int a, int s1, int s2, int q) {
            const int t = lay.sort_of(a - 1);
            const auto x = [&](const auto& g) { return g(k - 1, kp - 1, l, t, s1 - 1, s2 - 1, q - 1); };
            // The head integrals exist for the heads' l only.
            const bool head = l < static_cast<int>(p.LSHH.extent(2));
            // The members follow the block order of SiteRecord: head-head, tail-head, head-tail,
            // tail-tail, with J marking the tail. Above the heads' l the first three are zero and
            // only LSJJ is read, which also avoids indexing outside the head tables.
            return SpinOrbitIntegrals{head ? x(p.LSHH) : cplx{}, head ? x(p.LSJH) : cplx{}, head ? x(p.LSHJ) : cplx{}, x(p.LSJJ)};
        };
        s.head_channel = [&o](int l, int k, int a, int q) { return o.is_atom_basis(l, a - 1, k - 1, q - 1); };
        s.check_abort = v.check_abort;
        FULLRHO_AUX1(s, run.print_unit());
    };

    f.correlated = std::move(occupations);

    density::RenormInputs& r = f.renorm;
    r.layout = &a.layout;
    r.comps = &a.comps;
    r.meshes = &meshes;
    for (const auto& s : d.ini.sorts) {
        r.ZNUC.push_back(s.znuc);
        r.ZCOR.push_back(s.zcor);
    }
    r.SMT = d.radii.SMT;
    r.SASA = d.radii.SASA;
    r.FILL = d.ini.fill;
    r.ZVTOT = d.ini.zval_cell;
    // The semicore charge counts only when there is more than one panel; a single-panel run passes
    // zero whatever zsem_cell holds.
    r.ZSEMPAN = d.ini.npanel > 1 ? d.ini.zsem_cell : 0.0;
    r.METHOD = a.layout.has_plane_waves() ? 2 : 1;
    r.spheres = &a.spheres;
    r.GPLW = d.plw.GPLW;
    r.phases = &a.step_phases;
    r.check_abort = v.check_abort;
    r.fermi_kept = d.ini.kfrm == 2;
    r.chem = d.ini.chem;
    // A DMFT step makes the density at the level of HUBFILE's mesh keys.
    if (dmft_scheme_built(d.hub.ctrl.scheme)) {
        // These two lines replace the values just taken from the control data, so they have to
        // come after them.
        r.fermi_kept = d.hub.mesh.kfrm == 2;
        r.chem = d.hub.mesh.chem;
        r.kept_in = "HUBFILE";
    }
    // Without pass arrays panel_charges stays empty. Otherwise it gets one entry per panel, summed
    // over spins: 3.5 and 2.5 give 6.0.
    if (in.sums && in.sums->arrays) {
        const bands::BandPassArrays& b = *in.sums->arrays;
        for (int P = 1; P <= d.ini.npanel; ++P) {
            double q = 0.0;
            for (int sp = 1; sp <= d.ini.nspin; ++sp) q += b.TOSPAN(P, 0, sp).real();
            r.panel_charges.push_back(q);
        }
    }
    return full_rho_step(f, a.potential, a.rho);
}

// Runs the core step on the iteration's potential and density. The inputs point at `frozen_core`
// and into `d` and `a`, and are needed only for the duration of the call.
void core_density(zivazo::RunState& run, BandModeRun& d, const density::SphericalField& frozen_core,
                  IterationArrays& a) {
    density::CoreInputs c;
    c.layout = &a.layout;
    c.meshes = &d.meshes;
    c.sorts = &d.ini.sorts;
    c.RHO_CORFRZ = &frozen_core;
    c.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    ren_cor_step(c, a.potential, a.rho);
}

}  // namespace bandmode
