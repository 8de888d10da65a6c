#include "bandmode/chi_task.h"
#include "bandmode/loop_steps.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/band_storage.h"
#include "bandmode/band_task_outputs.h"
#include "bandmode/correlated_shells.h"
#include "bandmode/dmft_step.h"
#include "bandmode/band_sum_density.h"
#include "bandmode/iteration_arrays.h"
#include "bandmode/iteration_energy.h"
#include "bandmode/lmto_hoppings.h"
#include "bandmode/lmto_optics.h"
#include "bandmode/lmto_topology_step.h"
#include "bandmode/mixing_step.h"
#include "bandmode/panel_order.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/polarz_step.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/response_step.h"
#include "bandmode/response_work.h"
#include "bandmode/setup_structure_constants.h"
#include "bandmode/stored_bands.h"
#include "bandmode/test_hooks.h"
#include "density/data_files.h"
#include "density/multipoles.h"
#include "engine/run_stop.h"
#include "hubfile/write_hub.h"
#include "lrt_chi/chitet_plan.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "lattice/ewald.h"
#include "potpar/parameter_arrays.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"
#include "scfsetup/band_centre.h"
#include "scfsetup/setup_inputs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// What the loop keeps from one step and one iteration to the next: the
// orbitals of the band pass with their linearisation energies, and the
// band-centre state of the logarithmic derivatives.
struct LoopState {
    potpar::OrbitalSetup orbitals;
    potpar::ParameterArrays parameters;
    scfsetup::BandCentreDerivatives band_centres;
    // The density read at the start of each iteration and the potential the
    // FullPOT step leaves for the band pass.
    IterationArrays arrays;
    // The envelope tables of the plane-wave method (inactive otherwise).
    PlaneWaveSetup plane_waves;
    // The envelopes' plane-wave coefficients at the k-points, the same in
    // every iteration (bounded: a larger mesh makes the rest at every point).
    potpar::EnvelopeCoefficientCache coefficients{std::size_t{8} << 20};
    // The Bloch sums of the k-points when the run keeps no CONFILE.
    potpar::BlochSumCache bloch_sums{std::size_t{8} << 20};
    // The band sums of the last band pass, which FullRHO turns into the new
    // valence density after the pass has returned.
    BandSums sums;
    // The core density read with the iteration's density: frozen-core sorts
    // take it back in RenCOR, after the density arrays were made anew.
    density::SphericalField frozen_core;
    double ef = 0.0;  // the chemical potential, the start of each search
    double renormalisation = 1.0;  // the valence renormalisation of the iteration's density step
    // The previous total energy and the orbital classes of the band energy,
    // kept for the whole run.
    std::unique_ptr<IterationEnergyState> energy;
    // The Broyden mixer with its history and the admixing state of the
    // density read-back, both kept for the whole run.
    std::unique_ptr<scfsetup::DensityMixer> mixer;
    ReadMixState readmix;
    MixingStep mixing;
    // The placement of the fine tetrahedra in the coarse ones, which every
    // pass's Fermi search and occupations integrate over.
    tetrahedra::FineInCoarseCache tetra_geometry;
    // The response step's tables of q = 0, made in its first "DelStr".
    KeptQTables response_q;
    // What its "ChiTet" weights rest on besides the energies.
    lrt_chi::KeptChiTetPlan response_plan;
    bands::VelocityBound velocity_bound;
    // What the tables kept from pass to pass (the coefficients, the Bloch
    // sums, the plane-wave images, the tetrahedron placement) hold on the
    // run's memory book.
    engine::MemoryHold kept_tables;
    // The correlated shells of lda+u and lda+c (inactive for other schemes).
    std::unique_ptr<CorrelatedShells> correlated;
    // A DMFT scheme or the self-consistent response: the band pass of the
    // iteration, kept from the Bands step for the DMFT step that sums its
    // valence panel, or for the Response step's Fermi-level pass and band
    // pass; and what the DMFT step keeps over the run.
    struct KeptBandPass {
        potpar::SphericalPotentialInput spheres;
        std::unique_ptr<BandPassWork> work;
    };
    std::unique_ptr<KeptBandPass> kept_pass;
    // The lowest and highest band of every panel after the last pass, for
    // the panel-order check at the end of the iteration.
    std::vector<PanelBandRange> panel_ranges;
    DmftLoopState dmft;
    // The Gutzwiller matrices the band centres read with a DMFT scheme: none
    // of the schemes of this build sets them.
    zivazo::hub::GutzwillerMatrices gutzwiller;
    // The coefficients of every band of the last pass, for the optics task.
    std::unique_ptr<potpar::RecordFile> optics_vectors;
    // The Response step, with its record of response iterations per SCF
    // iteration, and its file work, kept for the whole run.
    ResponseStep response;
    std::unique_ptr<ResponseWork> response_work;
};

// The correlated shells of HUBFILE in the band pass's terms.
bands::CorrelatedProjection correlated_projection(const BandModeRun& d) {
    bands::CorrelatedProjection c;
    const auto& corr = d.hub.corr;
    c.ncorb = corr.ncororb;
    for (int a = 1; a <= d.ini.natom; ++a) {
        c.corrat.push_back(corr.catom[at(a - 1)]);
        std::vector<int> shells;
        const int lmax = d.ini.sorts[at(d.ini.sort_of(a - 1))].lmaxb;
        for (int l = 0; l <= lmax; ++l) shells.push_back(corr.cshell(l, a));
        c.corrl.push_back(std::move(shells));
    }
    return c;
}

// What BND_BANDS reads of the settings: the electron count of the search,
// the Fermi options, the input crossing bands nfull + 1 .. nfull + natef,
// the stored-band source of the task files, the CONFILE flag.
BandPassInput band_pass_settings(const zivazo::RunState& run, const BandModeRun& d) {
    BandPassInput in;
    in.npan = d.ini.npanel;
    in.nelec = d.ini.fill;
    in.kfrm = d.ini.kfrm;
    in.window = d.ini.window;
    // The window the settings reader kept for panel 1: nfull as read, or as
    // it derived it from the electron count where INIFILE leaves it at -1.
    // (The raw -1 made every later pass's window start at band 0, and so
    // take every band of the panel as crossing the Fermi level.)
    const auto& orb = d.ini.orbitals;
    const bool kept = !orb.nbmin.empty() && !orb.nbmax.empty();
    in.input_first = kept ? orb.nbmin[0] : d.ini.nfull + 1;
    in.input_last = kept ? orb.nbmax[0] : d.ini.nfull + d.ini.natef;
    in.stored_band_source = enr_mode(d.task.enrname);
    in.confile_flag = d.files.status("con");
    in.hub_scheme = d.ini.later.hub_scheme;
    in.lift = run.lift;
    return in;
}

namespace {

// What the tables kept from pass to pass (the coefficients, the Bloch sums,
// the plane-wave images, the tetrahedron placement) hold now, on the run's
// book.
void hold_loop_tables(zivazo::RunState& run, LoopState& st) {
    const std::size_t kept_bytes = st.coefficients.bytes() + st.bloch_sums.bytes() +
                                   (st.sums.plane_wave_images ? st.sums.plane_wave_images->bytes() : 0) +
                                   st.tetra_geometry.bytes();
    st.kept_tables.set_book(&run.files.memory);
    st.kept_tables.hold(engine::MemoryBook::megabytes(static_cast<double>(kept_bytes)), "BND_BANDS");
}

void band_pass_in_window(zivazo::RunState& run, BandModeRun& d, LoopState& st) {
    if (!st.arrays.potential.VSPH_POT.allocated())
        engine::TERMINATE("internal error: band_pass_in_window was reached before the potential step FullPOT made "
                          "the sphere potentials (VSPH_POT).");
    // The plane-wave method adds the interstitial potential of this
    // iteration to every k-point's Hamiltonian.
    set_interstitial_potential(st.plane_waves, st.arrays.potential);
    // A pass left by an earlier iteration goes before this one takes over
    // the band sums it borrows.
    st.kept_pass.reset();
    auto kept = std::make_unique<LoopState::KeptBandPass>();
    kept->spheres = iteration_potential(d.meshes, st.arrays.layout, st.arrays.comps, st.arrays.potential);
    BandPassWorkInput w;
    w.setup = &st.orbitals;
    w.potential = &kept->spheres;
    w.parameters = &st.parameters;
    w.geometry = &d.lattice_geometry;
    w.lists = &d.lattice_lists;
    w.screened = &d.screened;
    w.clusters = &d.env;
    w.screening_step = &d.screening_step;
    w.gaunt = &d.gaunt.GAUNT;
    w.kmesh = &d.kmesh;
    w.integration.bzint = d.ini.bzint;
    w.integration.temp = d.ini.temp;
    w.integration.gausbr = d.ini.gausbr;
    w.run_level = run.lift;
    for (const auto& sort : d.ini.sorts) w.sort_names.push_back(sort.name);
    w.frsvec = d.task.tasks.frs != 0 ? d.task.frsvec : 0;
    w.window = d.window;
    w.volume = d.str.volume;
    w.scratch = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".bnd");
    if (d.confile_mode != lattice::kConfileNone) w.confile = d.files.path("con");
    w.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    w.memory = &run.files.memory;
    w.sums = &st.sums;
    w.group = &d.group;
    w.plane_waves = &st.plane_waves;
    w.coefficients = &st.coefficients;
    w.bloch_sums = &st.bloch_sums;
    w.kept_tables_grew = [&run, &st] { hold_loop_tables(run, st); };
    w.plane_wave_list = &d.plw;
    w.pseudo_density = &st.arrays.rho.RHO_PW;
    w.frcpul = d.ini.frcpul;
    w.tetra_geometry = &st.tetra_geometry;
    w.velocity_bound = &st.velocity_bound;
    if (d.files.status("psi") == 2) w.psi_file = d.files.path("psi");
    if (d.files.status("psk") == 2) w.psk_file = d.files.path("psk");
    w.hubbard = st.correlated ? st.correlated->hubbard_input() : nullptr;
    w.self_energy = d.panel_self_energy;
    w.static_shells = d.static_shells.get();
    const int hub_scheme = d.ini.later.hub_scheme;
    if (hub_scheme > 2) {
        // The DMFT step sums every band of the valence panel itself.
        w.hub_scheme = hub_scheme;
        w.correlated = correlated_projection(d);
        w.window.nbfirst = 1;
        w.window.nblast = std::numeric_limits<int>::max();
    }
    // The response step of a lrtscf run reads the pass of the iteration
    // after the density steps: its Fermi-level pass sums the window bands
    // anew, and its band pass reads the coefficients of every band.
    const bool response = d.lrt.scheme == supercond::LRT_LRTSCF;
    // The topology task reads the coefficients of every band at its points.
    const bool topology = d.task.tasks.top != 0;
    w.keep_all_bands = d.task.tasks.opt != 0 || d.task.tasks.tra != 0 || d.keep_all_bands || response || topology;
    // The coefficients of every band (kept for the optics task, or saved as
    // PSKFILE) live in a scratch file that the run's end deletes.
    const std::string all_bands = w.scratch + ".psk";
    const auto& listed = run.scratch.registry(1);
    if (std::find(listed.begin(), listed.end(), all_bands) == listed.end()) run.scratch.add(1, all_bands);
    st.optics_vectors.reset();
    kept->work = std::make_unique<BandPassWork>(w);
    BandPassWork& work = *kept->work;
    BandPassInput in = band_pass_settings(run, d);
    in.nk = work.points_per_panel();
    in.nk_tetra = work.weights_mesh_points();
    in.panel1_bands = [&work] { return work.panel1_bands(); };
    in.panel1_kpoints = work.panel1_kpoints();
    // The orbital characters of each k-point follow its band sums; the task
    // files are written after the panels.  The tasks say first which bands
    // the pass forms, which the steps' memory book counts.
    BandTaskOutputs tasks(d, work, st.parameters, w.scratch);
    BandPassSteps steps = work.steps();
    steps.read_stored_bands = [&d, &run, &work] { read_stored_bands(d, run.project, work); };
    steps.k_sums = [&tasks, sums = steps.k_sums](int k, int p) {
        sums(k, p);
        tasks.k_point(k, p);
    };
    steps.task_outputs = [&tasks, &st, &d, &work] {
        if (d.band_task_files)
            d.band_task_files(work, tasks, st.ef);
        else
            tasks.write(st.ef);
    };
    // The hopping file takes each band-list point's matrices before they
    // are solved.
    if (auto hoppings = lmto_hoppings(run, d, work)) {
        steps.k_matrices = [hoppings, matrices = steps.k_matrices](int k, int p, int mode) {
            matrices(k, p, mode);
            if (mode == 0) hoppings(k, p);
        };
    }
    if (d.band_point_matrices) {
        steps.k_matrices = [&d, &work, matrices = steps.k_matrices](int k, int p, int mode) {
            matrices(k, p, mode);
            d.band_point_matrices(work, k, p, mode);
        };
    }
    // A self-consistent pass ends with the density arrays made empty for
    // FullRHO, then the band sums symmetrised.
    steps.close_pass = [&st, symmetrise = steps.close_pass] {
        density::RHOFILES(st.arrays.density_file, '!', 'A', st.arrays.rho);
        symmetrise();
    };
    // The kept tables are on the book through the pass (those of the last
    // pass), and as the pass left them after it.  The texts of the density
    // and potential files kept for their next read are counted while the
    // pass runs, the loop's largest step; they settle at their size in the
    // second iteration, and the book's figure between iterations stays that
    // of the arrays the loop holds.
    const auto hold_kept_tables = [&] { hold_loop_tables(run, st); };
    const engine::MemoryCharge kept_texts(
        &run.files.memory, engine::MemoryBook::megabytes(static_cast<double>(density::kept_file_bytes())), "BND_BANDS");
    hold_kept_tables();
    BND_BANDS(run, in, steps, st.ef, d.window);
    st.panel_ranges.clear();
    if (d.ini.npanel > 1)
        for (int p = 1; p <= d.ini.npanel; ++p) st.panel_ranges.push_back(band_range(work.panel_bands(p)));
    work.save_coefficient_files();
    st.optics_vectors = work.take_all_band_records();
    hold_kept_tables();
    if (hub_scheme > 2 || response || d.lmto_dmft_driver || d.keep_band_pass || topology) st.kept_pass = std::move(kept);
}

}  // namespace

// The band sums take the bands below the window as filled and leave those
// above it out; only the window's bands are summed again at the Fermi level
// the pass finds.  When that level crosses a band outside the window (a
// spin channel whose d band holds it, say, with a window made from the
// electron count), the sums of the pass are wrong: it is made again, once,
// with the window the check found.
void band_pass(zivazo::RunState& run, BandModeRun& d, LoopState& st) {
    const FermiWindow summed = d.window;
    band_pass_in_window(run, d, st);
    if (d.window.nbfirst >= summed.nbfirst && d.window.nblast <= summed.nblast) return;
    zivazo::print_line(run, " Bands crossing Ef lie outside the window of the band sums (bands" + kernels::format_I(summed.nbfirst, 4) +
                                " to" + kernels::format_I(summed.nblast, 4) + "): the pass is made again with bands" +
                                kernels::format_I(d.window.nbfirst, 4) + " to" + kernels::format_I(d.window.nblast, 4) + ".");
    band_pass_in_window(run, d, st);
}

// The DMFT step on the pass the Bands step kept; the pass goes with it,
// unless a later step of the pass reads the DMFT step's lattice Green
// function on it (dmft_zone_sums).
void dmft_step(zivazo::RunState& run, BandModeRun& d, LoopState& st) {
    if (!st.kept_pass || (d.ini.later.hub_scheme <= 2 && !d.lmto_dmft_driver)) return;
    const std::unique_ptr<LoopState::KeptBandPass> kept = d.dmft_zone_sums ? nullptr : std::move(st.kept_pass);
    BandPassWork& work = *(kept ? kept : st.kept_pass)->work;
    const auto density_arrays = [&st] { density::RHOFILES(st.arrays.density_file, '!', 'A', st.arrays.rho); };
    if (d.lmto_dmft_driver)
        d.lmto_dmft_driver(work, density_arrays, st.ef);
    else
        lmto_dmft(run, d, work, density_arrays, st.ef, st.dmft);
}

// The run's orbitals as the parameter stage reads them: INIFILE's orbital
// set with the average Wigner-Seitz radius of the lattice, the screening
// constants of the Scrcon step and the linearisation energies to start from.
void start_orbitals(const BandModeRun& d, LoopState& st) {
    const lattice::EwaldSums sums(d.lattice_lists, d.lattice_geometry.A, d.ini.natom);
    st.orbitals = potpar::orbital_setup_from(d.ini, sums.w() * d.ini.par);
    st.orbitals.spin_orbit_ket_energy = d.spin_orbit_ket_energy;
    potpar::set_screening_constants(st.orbitals, d.screening);
    potpar::set_start_energies(st.parameters, st.orbitals, d.ini.valence.enu, d.ini.valence.dnu);
}

// The density and potential files carry the linearisation of the orbitals
// whose logarithmic derivative follows the centre of their band as the loop
// has moved it (their energy and derivative of the first panel), so that a
// run on the stored density goes on from there; the other orbitals keep the
// values the settings gave them.
void carry_band_centres(const potpar::ParameterArrays& p, density::DensityFileContent& frame) {
    if (p.DNU.empty() || p.ENU.empty()) return;
    const std::size_t block = frame.mnu.size();
    for (int sp = 0; sp < frame.nspin && sp < p.DNU.extent(4); ++sp) {
        std::size_t j = 0;
        for (int k = 0; k < frame.nkap; ++k)
            for (int s = 0; s < frame.nsort; ++s)
                for (int l = 0; l <= frame.lmaxt[static_cast<std::size_t>(s)]; ++l, ++j) {
                    if (frame.mnu[j] != 3 || l >= p.DNU.extent(0) || s >= p.DNU.extent(1) || k >= p.DNU.extent(2))
                        continue;
                    const std::size_t i = static_cast<std::size_t>(sp) * block + j;
                    frame.enu[i] = p.ENU(l, s, k, 0, sp);
                    frame.dnu[i] = p.DNU(l, s, k, 0, sp);
                }
    }
}

// SCF_LDIAGAVG's view of the run: the logarithmic derivatives it follows
// live in the parameter arrays of the band pass.
scfsetup::BandCentreInputs band_centre_inputs(const BandModeRun& d, LoopState& st) {
    const auto& ini = d.ini;
    scfsetup::BandCentreInputs in;
    in.nsort = ini.nsort;
    in.nspin = ini.nspin;
    in.npan = ini.npanel;
    in.natom = ini.natom;
    for (int p = 0; p < ini.npanel; ++p) in.nkap.push_back(at(p) < ini.nkap.size() ? ini.nkap[at(p)] : 1);
    in.kmax = in.nkap.empty() ? 1 : *std::max_element(in.nkap.begin(), in.nkap.end());
    in.neqat.assign(at(ini.nsort), 0);
    for (int a = 0; a < ini.natom; ++a) ++in.neqat[at(ini.sort_of(a))];
    for (int a = 0; a < ini.natom; ++a) in.is.push_back(ini.sort_of(a) + 1);
    for (const auto& s : ini.sorts) {
        in.lmaxb.push_back(s.lmaxb);
        in.lmaxbmx = std::max(in.lmaxbmx, s.lmaxb);
    }
    in.lrwf = ini.radpot;
    // The Fermi level of the last pass and the admixing the density
    // read-back of this iteration chose.
    in.chem = st.ef;
    in.amixrho = st.readmix.alpha;
    in.amixmag = st.readmix.beta;
    in.hub_scheme = ini.later.hub_scheme;
    in.hub = &d.hub.mats;
    in.icstate = [&d](int l, int a) { return d.hub.corr.cshell(l, a); };
    if (in.hub_scheme > 2) in.gutzwiller = &st.gutzwiller;
    in.mnu = [&ini](int l, int t, int k, int p) { return ini.valence.mnu(l, t - 1, k - 1, p - 1); };
    in.mqn = [&ini](int l, int t, int k, int p) { return ini.valence.mqn(l, t - 1, k - 1, p - 1); };
    in.dnu = [&st](int l, int t, int k, int p, int s) -> double& { return st.parameters.DNU(l, t - 1, k - 1, p - 1, s - 1); };
    in.iclass = [&ini](int l, int t, int k, int p) { return ini.orbitals.linclass(l, t - 1, k - 1, p - 1); };
    in.head = [&ini](int l, int t) {
        const auto& bas = ini.orbitals.bassrt;
        if (bas.empty()) return true;
        for (int k = 0; k < ini.nkap[0]; ++k)
            if (bas(l, t - 1, k, 0) != 0) return true;
        return false;
    };
    in.semicore_shell = [&ini](int l, int t) {
        const auto& shells = ini.sorts[at(t - 1)].semicore;
        return ini.npanel > 1 && std::any_of(shells.begin(), shells.end(), [l](const auto& s) { return s.l == l; });
    };
    // The band sums of the class's radial function (its diagonal part) that
    // the Energy step folded; none before the first Energy step.
    const auto band_sum = [&st](const Table OrbitalClasses::*table, int l, int t, int c, int p, int s) {
        const Table& sums = st.energy->classes.*table;
        const auto& n = sums.extents();
        if (n.size() != 6 || c < 1 || l >= n[0] || t > n[1] || c > n[2] || p > n[3] || s > n[4]) return cplx{};
        return sums.at({l, t - 1, c - 1, p - 1, s - 1, 1});
    };
    in.eorb = [band_sum](int l, int t, int c, int p, int s) { return band_sum(&OrbitalClasses::mom1, l, t, c, p, s); };
    in.qorb = [band_sum](int l, int t, int c, int p, int s) { return band_sum(&OrbitalClasses::occ, l, t, c, p, s); };
    in.ec_kkr = [&st](int l, int t, int k, int s) { return st.parameters.CNU(l, t - 1, k - 1, 0, s - 1); };
    in.p_kkr = [&st](int l, int t, int k, int s) { return st.parameters.WNU(l, t - 1, k - 1, 0, s - 1); };
    std::vector<int> lrtv;
    for (const auto& s : ini.sorts) lrtv.push_back(s.lrtv);
    in.phase = scfsetup::radial_phase(d.meshes, std::move(lrtv));
    return in;
}

// The mixer and the read-back bound to the run: the sphere components up to
// LBROY go to the Broyden mixer, the rest is admixed linearly with the
// bounds the settings reader derives from admix1 and adspin.
void start_mixing(zivazo::RunState& run, BandModeRun& d, LoopState& st) {
    const auto& ini = d.ini;
    scfsetup::MixerGeometry geo;
    for (int a = 0; a < ini.natom; ++a) geo.is.push_back(ini.sort_of(a) + 1);
    for (const auto& s : ini.sorts) {
        geo.lmaxv.push_back(s.lmaxv);
        geo.znuc.push_back(s.znuc);
        geo.name.push_back(s.name);
    }
    geo.meshes = &d.meshes;
    geo.components = &d.components;
    const std::string history = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".bro");
    // The Broyden history is scratch: it starts anew with every run and the
    // orderly stop deletes it with the other scratch files.
    run.scratch.add(1, history);
    st.mixer = std::make_unique<scfsetup::DensityMixer>(
        scfsetup::MixerSettings{ini.ibroy, ini.nbroy, ini.admixb, history, d.failed_broyden_step_stops}, geo, &d.broyden);

    st.readmix.charge = {std::max(0.0, 0.5 * ini.admix1), std::min(1.0, 2.0 * ini.admix1)};
    st.readmix.magnetisation = {ini.adspin, ini.adspin};
    MixingStep& m = st.mixing;
    m.mixer = st.mixer.get();
    m.lbroy = ini.lbroy;
    m.state = &st.readmix;
    m.log = &engine::output();
    m.log_is_standard_output = m.log == &std::cout;
    m.poll = [&run] { zivazo::CHECK_ABORT(run); };
    ReadMixInputs& r = m.readback;
    r.file = &st.arrays.density_file;
    r.meshes = &d.meshes;
    // The sphere charges of the new density, which the Energy step has
    // just expanded into moments.
    r.monopole = [&st](int atom, int spin, int block) { return st.arrays.moments.qmom_mt(0, atom, spin - 1, block - 1); };
    r.settings = {ini.admix1, ini.adspin, ini.admixh, ini.adrest, ini.asrest, ini.epsrho, ini.epsmag};
}

}  // namespace

namespace {

// The file work of the Response step on the run's scratch names, the
// iteration's density and the Fermi-level pass of the band pass the Bands
// step kept.
ResponseWorkInput response_work_input(zivazo::RunState& run, BandModeRun& d, const std::shared_ptr<LoopState>& state) {
    ResponseWorkInput in;
    in.plzmax = d.lrt.plzmax;
    in.unit_paths = d.files.scratch;
    // The folder the run built its scratch names in.
    const std::filesystem::path first = in.unit_paths.empty() ? std::filesystem::path() : std::filesystem::path(in.unit_paths[0]);
    in.scratch_folder = first.has_parent_path() ? first.parent_path() : std::filesystem::path(".");
    in.registry = &run.scratch;
    in.tables_memory = &run.files.memory;
    in.density_file = &state->arrays.density_file;
    in.density = &state->arrays.rho;
    in.gplw = d.plw.GPLW;
    in.spin_average = d.ini.lsd == 0 && d.ini.gga == 0 && d.ini.nspin == 2;
    in.hub_scheme = d.ini.later.hub_scheme;
    if (in.hub_scheme == 1 || in.hub_scheme == 2) {
        in.hubbard = {&d.hub, &d.hub_in, &d.gaunt.GAUNT};
        LoopState* loop = state.get();
        in.correlated_occupations = [&d, loop] {
            const potpar::HubbardInput* h = loop->correlated ? loop->correlated->hubbard_input() : nullptr;
            if (h == nullptr)
                engine::TERMINATE("internal error: <LRT_RHOFILES>: the response step found no correlated shells of "
                                  "the iteration.");
            lrt_chi::CorrelatedOccupations c;
            c.shells = h->shell_correlated;
            c.occupations = &d.hub.mats.local[zivazo::hub::DHUB];
            c.input = &loop->correlated->input_occupations();
            return c;
        };
        in.fermi_level_occupations = [loop] {
            return loop->correlated->fermi_level_occupations(loop->sums, loop->orbitals, loop->parameters);
        };
    }
    in.moments = &state->arrays.moment_inputs;
    in.mesh = &state->arrays.mesh;
    in.plane_waves = &d.plw;
    in.spheres = &state->arrays.spheres;
    in.step_product = state->arrays.full_pot.completion.step_product;
    in.gaunt = &d.gaunt.GAUNT;
    for (const auto& s : d.ini.sorts) in.sort_names.push_back(s.name);
    in.znuc = state->arrays.moment_inputs.ZNUC;
    in.xc = {d.ini.lda, d.ini.gga, d.ini.lsd};
    in.radpot = d.ini.radpot;
    in.delrad = d.lrt.delrad;
    in.lrt = &d.lrt;
    in.nbroy = d.ini.nbroy;
    in.point_atoms = &d.fft.FFTATOM;
    in.sorts = &d.ini.sorts;
    in.potential = &state->arrays.potential;
    in.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    LoopState* st = state.get();
    in.group = &d.group;
    in.translations = d.lattice_geometry.A;
    in.renormalisation = [st] { return st->renormalisation; };
    in.fermi_level_density = [&run, &d, st] {
        if (!st->kept_pass) engine::TERMINATE("The response step found no band pass of this iteration.");
        const bands::BandArray<bands::cplx> smooth = st->kept_pass->work->fermi_level_sums();
        const scfsetup::RadialMeshes& meshes = d.meshes;
        const density::ValenceInputs valence =
            valence_inputs(run, d, {&st->orbitals, &st->parameters, &st->sums}, st->arrays, meshes);
        return fermi_level_density(valence, st->sums, smooth, st->arrays.rho);
    };
    return in;
}

}  // namespace

ResponseWeightsInput response_weights_input(zivazo::RunState& run, const BandModeRun& d) {
    const kmesh::KMeshInput kin = scfsetup::kmesh_input(d.ini, d.str, d.group);
    ResponseWeightsInput in;
    in.kmesh = &d.kmesh;
    in.b = kin.B;
    in.bzshift = kin.BZSHIFT;
    in.ops = &d.kmesh_ops;
    in.group = &d.group;
    in.volume = d.str.volume;
    in.broad = d.ini.broad;
    in.lwave = d.lrt.lwave;
    in.tbharm = d.lrt.tbharm;
    in.memory = &run.files.memory;
    return in;
}

LmtLoopSteps band_loop_steps(zivazo::RunState& run, BandModeRun& data) {
    LmtLoopSteps s;
    auto state = std::make_shared<LoopState>();
    s.strmsh = [&run, &data] { make_structure_constants(run, data); };
    s.scrcon = [&run, &data] { make_screened_constants(run, data); };
    s.ldiagavg_setup = [&run, &data, state] {
        state->correlated = std::make_unique<CorrelatedShells>(run, data);
        if (data.ini.later.hub_scheme > 2) {
            // The band centres of a DMFT scheme read the Gutzwiller matrices,
            // which none of the schemes of this build sets.
            const auto& dhub = data.hub.mats.local[zivazo::hub::DHUB];
            state->gutzwiller.Xmat1 = zivazo::hub::LocalSet(dhub.nlm(), data.ini.natom, data.ini.nspin, data.ini.norbs);
            state->gutzwiller.Xmat2 = state->gutzwiller.Xmat1;
        }
        start_orbitals(data, *state);
        bind_iteration_arrays(run, data, state->arrays);
        // The images the band pass's symmetrisation keeps serve the
        // step-function product of the potentials after it.
        const LoopState* loop = state.get();
        state->arrays.full_pot.completion.wave_images = [loop]() -> const potential::WaveImages* {
            return loop->sums.plane_wave_images.get();
        };
        bind_plane_wave_setup(data, state->plane_waves);
        state->ef = data.ini.chem;
        state->energy = std::make_unique<IterationEnergyState>(data.ini.epstot);
        state->band_centres.SCF_LDIAGAVG(0, band_centre_inputs(data, *state));
        start_mixing(run, data, *state);
    };
    s.read_density = [state](int it) {
        if (state->energy) state->energy->iteration = it;
        read_iteration_density(state->arrays);
        state->frozen_core = state->arrays.rho.RHO_COR;
        mix_start(it, state->mixing, state->arrays.rho);
        state->correlated->mix(1, state->mixing);
    };
    s.full_pot = [state] {
        make_iteration_potential(state->arrays);
        state->correlated->potential();
    };
    s.release_density = [&data, state] { release_iteration_density(data, state->arrays); };
    s.bands = [&run, &data, state] { band_pass(run, data, *state); };
    s.lmt_opt = [&run, &data, state] {
        const potpar::SphericalPotentialInput spheres =
            iteration_potential(data.meshes, state->arrays.layout, state->arrays.comps, state->arrays.potential);
        LmtoOpticsInput in{&state->orbitals, &state->parameters, &spheres, state->sums.arrays.get(), state->optics_vectors.get(),
                           &state->bloch_sums, zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".bnd"), &state->ef,
                           state->kept_pass ? state->kept_pass->work.get() : nullptr, &state->dmft};
        return lmto_optics_step(run, data, in);
    };
    s.with_band_pass = [&run, &data, state](const std::function<void(const LmtoOpticsInput&)>& use) {
        const potpar::SphericalPotentialInput spheres =
            iteration_potential(data.meshes, state->arrays.layout, state->arrays.comps, state->arrays.potential);
        use(LmtoOpticsInput{&state->orbitals, &state->parameters, &spheres, state->sums.arrays.get(), state->optics_vectors.get(),
                            &state->bloch_sums, zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".bnd"), &state->ef,
                            state->kept_pass ? state->kept_pass->work.get() : nullptr, &state->dmft});
    };
    s.response_work_input = [&run, &data, state] { return response_work_input(run, data, state); };
    s.with_valence = [&run, &data, state](const std::function<void(const density::ValenceInputs&)>& use) {
        LoopState* st = state.get();
        const scfsetup::RadialMeshes& meshes = data.meshes;
        use(valence_inputs(run, data, {&st->orbitals, &st->parameters, &st->sums}, st->arrays, meshes));
    };
    s.iteration_arrays = [state]() -> const IterationArrays& { return state->arrays; };
    s.ground_state_again = [state] {
        iteration_moments(state->arrays);
        state->arrays.history.RHO_HISTORY(state->arrays.rho);
        make_iteration_potential(state->arrays);
        state->correlated->potential();
    };
    s.dmft = [&run, &data, state] { dmft_step(run, data, *state); };
    s.lmt_hiq = [&run, &data, state] {
        if (lmto_chi_step(run, data, state->sums.arrays.get(), &state->ef,
                          state->kept_pass ? state->kept_pass->work.get() : nullptr, &state->dmft) &&
            run.lift <= 2)
            zivazo::PRINT_HEADING(run, "No SCF loop");
    };
    s.lmt_top = [&run, &data, state] {
        LmtoTopologyInput in;
        in.pass = state->kept_pass ? state->kept_pass->work.get() : nullptr;
        in.all_bands = state->optics_vectors.get();
        in.ef = state->ef;
        const TopologyStepEnd end = lmto_topology_step(run, data, in);
        if (end == TopologyStepEnd::stop || (end == TopologyStepEnd::ran && run.lift <= 2))
            zivazo::PRINT_HEADING(run, "No SCF loop");
    };
    // The task and correlated steps have nothing to do here: their task
    // files and HUBFILE are refused at set-up in this build.
    s.full_rho = [&run, &data, state] {
        FullRhoResult r =
            full_rho_from_band_sums(run, data, {&state->orbitals, &state->parameters, &state->sums}, state->arrays,
                                    [state] { state->correlated->occupations(state->sums, state->orbitals, state->parameters); });
        state->renormalisation = r.renormalisation;
        state->arrays.srodot = std::move(r.pulay);
    };
    s.ren_cor = [&run, &data, state] { core_density(run, data, state->frozen_core, state->arrays); };
    // The response step works only for the self-consistent response scheme;
    // any other run (no LRTFILE) passes through it untouched.
    s.response = [&run, &data, state](int it) {
        if (data.lrt.scheme != supercond::LRT_LRTSCF) {
            data.ini.later.lrt_scheme = data.lrt.scheme;
            return;
        }
        ResponseValues v;
        v.lrt = &data.lrt;
        v.scf_niter = data.ini.niter1;
        v.qpoints = &data.qpoints;
        v.window = &data.window;
        v.band_window = [&data, state] {
            if (!state->kept_pass) engine::TERMINATE("The response step found no band pass of this iteration.");
            return bands::GET_BAND_WINDOW(state->kept_pass->work->panel1_bands(), state->ef, -data.ini.window,
                                          data.ini.window);
        };
        if (!state->response_work) state->response_work = std::make_unique<ResponseWork>(response_work_input(run, data, state));
        ResponseSteps steps;
        state->response_work->join(steps);
        // "DelStr" and "ChiTet" on the pass the Bands step kept: the tables
        // of q = 0 (made in the first iteration, the same in every other)
        // and the weights of the window bands, into the WGTFILE that
        // LRT_STORAGE named.
        steps.q_mesh = [&run, &data, state] { state->response_q.of(response_weights_input(run, data)); };
        steps.weights = [&run, &data, state] {
            if (!state->kept_pass) engine::TERMINATE("The response step found no band pass of this iteration.");
            response_weights(response_weights_input(run, data), *state->kept_pass->work, state->response_q.tables(), state->ef,
                             data.window.nbfirst, data.window.nblast, state->response_work->names().wgtfile,
                             &state->response_plan);
        };
        // "LrtBnd" on the same pass and tables, its radial records under the
        // perturbation's unit-41 name.
        steps.band_pass = [&run, &data, state] {
            if (!state->kept_pass) engine::TERMINATE("The response step found no band pass of this iteration.");
            ResponseBandPassInput in;
            in.pass = state->kept_pass->work.get();
            in.all_bands = state->optics_vectors.get();
            in.mesh = &data.kmesh;
            in.q = &state->response_q.tables();
            in.group = &data.group;
            in.work = state->response_work.get();
            for (const auto& sort : data.ini.sorts) in.lmaxv.push_back(sort.lmaxv);
            in.delrad = data.lrt.delrad;
            in.lrwf = data.ini.radpot;
            in.broad = data.ini.broad;
            in.radial_file = state->response_work->names().per_perturbation.at(40);
            in.memory = &run.files.memory;
            in.first_band = data.window.nbfirst;
            in.last_band = data.window.nblast;
            response_band_pass(in);
        };
        // "PolarZ" on the same pass and tables: the polarizability set at
        // q = 0, its band sums, LRT_PLZCOUL on the columns, the dielectric
        // matrix and the screening ScrPot applies in every iteration.
        steps.polarizability = [&run, &data, state] {
            ResponseWork& work = *state->response_work;
            if (data.lrt.plzshl == 0) {
                work.polarizability();
                return;
            }
            if (!state->kept_pass) engine::TERMINATE("The response step found no band pass of this iteration.");
            lrt_chi::ResponseFileSet* files = work.files();
            if (!files) engine::TERMINATE("The polarizability step found the response files not open.");
            PolarZInput in;
            in.setup = &data;
            in.q = &state->response_q.tables();
            in.lrtscheme = supercond::LRT_LRTSCF;
            in.plzstat = 1;
            in.pass = state->kept_pass->work.get();
            in.all_bands = state->optics_vectors.get();
            in.spheres = files->setup().spheres;
            in.waves = files->setup().waves;
            in.geometry = work.geometry();
            in.step = work.step_inputs();
            in.wgtfile = work.names().wgtfile;
            in.radial_file = work.names().per_perturbation.at(40) + "plz";
            in.plzfile = work.names().plzfile;
            in.plsfile = work.names().plsfile;
            in.memory = &run.files.memory;
            in.coulomb = [&work, &data](const phonon_ptb::PolarizabilitySet& set, const std::vector<std::filesystem::path>& plz,
                                 const std::vector<std::filesystem::path>& pls) {
                lrt_chi::PolarizabilityColumns c;
                c.plzshl = data.lrt.plzshl;
                c.vectors.assign(set.qgplz.begin(), set.qgplz.begin() + set.nplz);
                c.name = [plz, pls](int j, int unit) {
                    return (unit == lrt_chi::DroLayout::kPlzUnit ? plz : pls).at(static_cast<std::size_t>(j - 1));
                };
                work.polarizability_coulomb(c);
            };
            PolarZState st;
            POLARZ(in, st);
            work.set_polarizability(st.lplz, st.polarizability);
        };
        if (const auto& seen = test_hooks().response_pass) {
            // The iteration each pass belongs to, from the DelPot step before it.
            auto iteration = std::make_shared<int>(0);
            steps.potential = [inner = steps.potential, iteration](int i) {
                *iteration = i;
                inner(i);
            };
            const auto after = [&seen, state, iteration](const std::function<void()>& inner, const char* name) {
                return [&seen, state, iteration, inner, name] {
                    inner();
                    if (lrt_chi::ResponseFileSet* files = state->response_work->files()) seen(*iteration, name, *files);
                };
            };
            steps.band_pass = after(steps.band_pass, "LrtBnd");
            steps.fermi_correction = after(steps.fermi_correction, "LrtFrm");
        }
        const auto& watch = test_hooks().response_densities;
        std::optional<density::DensityArrays> output;
        if (watch) output = state->arrays.rho;
        const auto& watch_occupations = test_hooks().response_occupations;
        std::optional<zivazo::hub::LocalSet> occupations;
        zivazo::hub::LocalSet& dhub = data.hub.mats.local[zivazo::hub::DHUB];
        if (watch_occupations && state->correlated && state->correlated->active()) occupations = dhub;
        state->response.run(run, it, v, steps);
        if (watch) {
            density::DensityArrays input;
            density::RHOFILES(state->arrays.density_file, 'R', 'A', input);
            watch(input, *output, state->arrays.rho);
        }
        if (occupations) watch_occupations(state->correlated->input_occupations(), *occupations, dhub);
        data.ini.later.lrt_scheme = data.lrt.scheme;
        // The pass was kept for this step alone.
        if (data.ini.later.hub_scheme <= 2) state->kept_pass.reset();
    };
    s.write_potential = [state] {
        carry_band_centres(state->parameters, state->arrays.potential_file.frame);
        density::POTFILES(state->arrays.potential_file, 'W', 'D', state->arrays.potential);
        state->correlated->report_occupations();
    };
    s.energy = [&run, &data, state]() -> bool {
        const auto dmft = [&data, state] {
            return data.lmto_dmft_energy ? data.lmto_dmft_energy() : dmft_energy_correction(state->dmft);
        };
        const bool converged =
            iteration_energy(run, data, state->parameters, state->sums, state->arrays, *state->energy, nullptr,
                             [state] { return state->correlated->energy(); },
                             data.ini.later.hub_scheme > 2 || data.lmto_dmft_energy ? std::function<double()>(dmft)
                                                                                    : std::function<double()>());
        check_semicore_panels_below_valence(data.ini, state->panel_ranges, state->energy->iteration);
        return converged;
    };
    // The Energy step left the output density's moments in the arrays; the
    // input's were kept when the iteration read its density.
    s.charge_report = [state] {
        IterationArrays& a = state->arrays;
        a.charges.SCF_CHGREPORT(a.charge_inputs, a.rho, a.moments, 2);
    };
    s.mix = [&data, state](int it, bool) -> bool {
        const bool converged =
            density_test_with_energy(mix_density(it, state->mixing, state->arrays.rho),
                                     state->energy ? state->energy->test.change() : std::nan(""),
                                     state->energy ? state->energy->test.epstot() : 0.0);
        state->correlated->mix(2, state->mixing);
        state->band_centres.SCF_LDIAGAVG(it, band_centre_inputs(data, *state));
        // The density file says whether this iteration met its test, so
        // that a response run refuses to linearise about one that did not.
        state->arrays.density_file.frame.converged = converged ? 1 : 0;
        return converged;
    };
    // The density file carries the chemical potential of the pass that made
    // it: a later run on that density starts its search, and its task files'
    // windows, from there.  The result copy of HUBFILE (HBRFILE, when RUNMODE
    // asks for it) goes with every density written, so that a stop leaves
    // the pair.
    s.mark_converged = [state] { density::mark_density_converged(state->arrays.density_file.path); };
    s.write_density = [&data, state] {
        state->arrays.density_file.frame.chem = state->ef;
        carry_band_centres(state->parameters, state->arrays.density_file.frame);
        density::RHOFILES(state->arrays.density_file, 'W', 'D', state->arrays.rho);
        zivazo::hub::HUB_UPDATEHUB(2, data.hub_in, data.hub);
    };
    return s;
}

}  // namespace bandmode
