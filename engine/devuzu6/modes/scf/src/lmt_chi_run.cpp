/*
 * Runs the susceptibility task on the bands and coefficients of the LMTO band pass. LMT_CHIRUN
 * enters the pass through its callback; chi_on_band_pass checks the input, chooses the orbital
 * channels and wraps the pass's arrays and records as bands and state readers. CHI_TASK then
 * drives the calculation and calls back into LMTVEC step by step. The wrappers hold references and
 * pointers, so everything stays within that one callback.
 */
#include "scf/lmt_chi_run.h"

#include "bandmode/band_task_outputs.h"
#include "bandmode/lmto_optics.h"
#include "bands/band_arrays.h"
#include "bands/band_window.h"
#include "bands/k_point_input.h"
#include "chi_tb/lmto_vectors.h"
#include "engine/run_stop.h"
#include "floquet/floquet_outputs.h"
#include "potpar/parameter_arrays.h"
#include "potpar/record_file.h"
#include "runcontrol/step_gate.h"
#include "scf/ftb_band_run.h"

#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The orbital channels of the sums: HOPFILE's basis, or every channel of
// the LMTO basis of the valence panel.
tbmodel::ModelBasis chi_orbitals(const OlderBandRun& d, const OlderInputData& input, const potpar::OrbitalSetup& setup) {
    const zivazo::IniSettings& ini = d.ini;
    int lmax = 0;
    // The largest lmaxb of the atoms sizes the per-atom tables, so that a shorter atom has room
    // too.
    for (int a = 0; a < ini.natom; ++a) lmax = std::max(lmax, ini.sorts.at(at(ini.sort_of(a))).lmaxb);
    if (input.hop.read) {
        if (input.hop.orbindex.size() != at(ini.natom))
            engine::stop_in("LMT_CHIRUN", {"The basis read from HOPFILE does not fit the run's atoms."});
        zivazo::HopModel numbering;
        numbering.ntb = input.hop.norb;
        numbering.tbindex = input.hop.orbindex;
        numbering.prls.reset(lmax, ini.natom, 0.0);
        numbering.axext.reset(lmax, ini.natom, {0.0, 0.0, 0.0});
        return tbmodel::model_basis(numbering, ini);
    }
    tbmodel::ModelBasis b;
    b.natom = ini.natom;
    b.nspin = ini.nspin;
    b.norbs = ini.norbs;
    // Without a tail count in the set-up one tail is assumed.
    const int nkap = setup.nkap.empty() ? 1 : setup.nkap[0];
    for (int a = 0; a < ini.natom; ++a) {
        const int la = setup.sort_of_atom(a).lmaxb;
        b.lmax.push_back(la);
        // A zero entry means the channel is not in the basis; orbitals are numbered from 1 across
        // the atoms.
        b.state.emplace_back(at((std::max(la, lmax) + 1) * (std::max(la, lmax) + 1)), 0);
        for (int l = 0; l <= la; ++l) {
            // A channel counts once however many tails it has, so one basis tail is enough.
            bool basis = false;
            for (int k = 0; k < nkap; ++k) basis = basis || setup.is_atom_basis(l, a, k, 0);
            if (!basis) continue;
            // The slot is l(l + 1) + m: l = 2, m = -1 falls on 5, and l = 0 on 0.
            for (int m = -l; m <= l; ++m) b.state.back()[at(l * (l + 1) + m)] = ++b.ntbs;
        }
    }
    return b;
}

void chi_on_band_pass(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input,
                      const bandmode::LmtoOpticsInput& in) {
    if (!in.bands || !in.vectors || !in.ef || !in.setup || !in.parameters)
        engine::stop_in("LMT_CHIRUN", {"The susceptibility task needs the band pass of this iteration with the",
                                       "coefficients of every band of the valence panel."});
    const TbIntegration zone = zone_integration(d, "CHITET");
    const bands::BandPassArrays& a = *in.bands;
    const potpar::OrbitalSetup& setup = *in.setup;
    const potpar::ParameterArrays& par = *in.parameters;
    const int nband = a.counts().nband.at(0), nspin = d.ini.nspin, norbs = d.ini.norbs;
    const int ld = static_cast<int>(a.EBND.extent.at(0));
    const int nk = static_cast<int>(d.kmesh.XKP.at(0).size());
    // The bands are read below as ld values per k-point, so both meshes must match the stored
    // arrays before spans are laid over them.
    if (zone.meshes.coarse.points != nk || a.EBNDW.data.size() < at(ld) * at(zone.meshes.fine.points))
        engine::stop_in("LMT_CHIRUN", {"The band pass solved " + std::to_string(nk) + " k-points, the tetrahedron meshes have " +
                                           std::to_string(zone.meshes.coarse.points) + " and " +
                                           std::to_string(zone.meshes.fine.points) + " irreducible points."});
    const tbmodel::ModelBasis orbitals = chi_orbitals(d, input, setup);

    ChiBands cb;
    cb.nspin = nspin;
    cb.norbs = norbs;
    cb.nbnd = nband;
    cb.bands.nband = nband;
    // A span over the band pass's own storage, with ld the step from one k-point to the next;
    // nothing is copied.
    cb.bands.on_tetrahedron_mesh = {std::span<const double>(a.EBND.data.data(), at(ld) * at(nk)), ld};
    cb.bands.on_weights_mesh = {a.EBNDW.data, ld};
    cb.nk_main = nk;
    cb.nk_weight = zone.meshes.fine.points;
    for (const auto& k : d.kmesh.XKP.at(0)) cb.kpoints.push_back({k[0], k[1], k[2]});
    cb.basis = &orbitals;

    // The band pass's coefficient records, and the phi and phi-dot parts of
    // its augmented heads and tails.
    const bands::PanelBasis basis = bands::panel_basis(setup, potpar::basis_positions(setup, 0), 1);
    const floquet::StaticCoefficients layout(basis, nspin, norbs, nband);
    LmtoStates st;
    st.natom = d.ini.natom;
    st.nspin = nspin;
    st.norbs = norbs;
    st.nkap = basis.nkapp;
    st.nbnd = nband;
    for (int at_ = 0; at_ < st.natom; ++at_) st.lmaxb.push_back(setup.sort_of_atom(at_).lmaxb);
    potpar::RecordFile& vectors = *in.vectors;
    // The record buffer is resized for each read, and head and tail below pick their coefficients
    // out of it by the same layout.
    st.read = [&vectors, &layout](int k, std::vector<cplx>& record) {
        record.resize(layout.record_length());
        vectors.read(k, record);
    };
    st.head = [&layout](const std::vector<cplx>& r, int lm, int atom, int kap, int c, int b, int s) {
        return layout.head(r, lm, atom, kap, c, b, s);
    };
    st.tail = [&layout](const std::vector<cplx>& r, int lm, int atom, int kap, int c, int b, int s) {
        return layout.tail(r, lm, atom, kap, c, b, s);
    };
    // Atoms, tails and spins count from 1 in these functions and from 0 in the parameter tables.
    const auto sort = [&setup](int atom) { return setup.atom_sort.at(at(atom - 1)); };
    st.head_radial = [&par, sort](int rho, int l, int atom, int kap, int spin) {
        // rho = 1 takes the phi part, any other value the phi-dot part.
        return rho == 1 ? par.AHK(l, sort(atom), kap - 1, 0, spin - 1) : par.BHK(l, sort(atom), kap - 1, 0, spin - 1);
    };
    st.tail_radial = [&par, sort](int rho, int l, int atom, int kap, int spin) {
        return rho == 1 ? par.AJK(l, sort(atom), kap - 1, 0, spin - 1) : par.BJK(l, sort(atom), kap - 1, 0, spin - 1);
    };
    st.tail_weight = [&par, sort](int l, int atom) { return par.QALP(l, sort(atom)); };
    st.in_basis = [&setup](int l, int atom, int kap) { return setup.is_atom_basis(l, atom - 1, kap - 1, 0); };

    const bands::WriterStructure ws = bandmode::writer_structure(d);
    std::vector<std::vector<int>> nprinc;
    for (int at_ = 1; at_ <= ws.natom; ++at_) {
        const int lmax = ws.lmaxb_of_atom(at_);
        nprinc.emplace_back(at(std::max(0, lmax + 1)), 0);
        const auto& np = ws.nprinc[at(at_ - 1)];
        // A principal number missing or not positive in the structure falls back to l + 1, so l =
        // 2 gives 3.
        for (int l = 0; l <= lmax; ++l) nprinc.back()[at(l)] = l < static_cast<int>(np.size()) && np[at(l)] > 0 ? np[at(l)] : l + 1;
    }
    TbChiSettings s = chi_settings(d, ws, nprinc);
    s.routine = "LMT_CHIRUN";
    s.frames = chi_frames(input.hop, d.ini);
    // Every step first gives the run a chance to abort; the lambda borrows locals of this function
    // and is good only until it returns.
    const ChiVectorStep step = [&](const kmesh::QTables& t, int ik, int j) {
        zivazo::CHECK_ABORT(run);
        return LMTVEC(st, orbitals, cb.kpoints, t, s.operations, ik, j, &run.files.memory);
    };

    // The search starts in the middle of a gap at the filling, if any, from
    // the band pass's level.
    const bands::BandTable table{cb.bands.on_tetrahedron_mesh.values, ld, nband, nspin, norbs, nk};
    // A copy, so that moving the level leaves the band pass's own value alone.
    double ef = *in.ef;
    bands::GET_BAND_LIMITS(table, ef, d.ini.fill);
    CHI_TASK(cb, zone, s, d.ini.fill, ef, 4, step, &run.files.memory);
}

}  // namespace

void LMT_CHIRUN(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input, const bandmode::LmtLoopSteps& newer) {
    // Nothing is asked of the band pass unless the task is switched on, so a run without it needs
    // no callback.
    if (d.task.tasks.hiq == 0) return;
    if (!newer.with_band_pass) engine::stop_in("LMT_CHIRUN", {"The susceptibility task found no band pass of this run."});
    newer.with_band_pass([&](const bandmode::LmtoOpticsInput& in) { chi_on_band_pass(run, d, input, in); });
}

}  // namespace devuzu6
