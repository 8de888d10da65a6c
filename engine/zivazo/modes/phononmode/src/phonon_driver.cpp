#include "phononmode/phonon_driver.h"

#include "phononmode/dynmat_band_source.h"
#include "phononmode/dynmat_real_space_source.h"
#include "phononmode/phonon_dynmat_binding.h"
#include "phononmode/phonon_response.h"
#include "phononmode/phonon_setup.h"
#include "phononmode/qpoint_image.h"
#include "phononmode/response_band_counts.h"
#include "phononmode/response_loop_binding.h"
#include "band_pass_step.h"
#include "response_start.h"

#include "bandmode/chi_task.h"
#include "bandmode/iteration_arrays.h"
#include "bandmode/band_pass_work.h"
#include "bandmode/lmto_optics.h"
#include "bandmode/loop_steps.h"
#include "bandmode/polarz_step.h"
#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "lrt_loop/response_file_set.h"
#include "phonon_ptb/displacement_tasks.h"
#include "supercond/linear_response_settings.h"
#include "runcontrol/run_state.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace phononmode {

namespace {

// What the bound steps share over the run: the tables of the q-point, the
// coupling of the displacements by its group, and what the PolarZ step
// left: the polarizability set, its shell count (LPLZ), the file status
// (PLZSTAT) and the screening of the output densities.
struct DriverState {
    int iq = 0;
    kmesh::QTables tables;
    std::vector<double> symcpl;
    bandmode::PolarZState polarz;
    // The response files of the computed perturbations at q, and the ground
    // state they are carried with.
    lrt_scf::GroundCharge ground;
    std::unique_ptr<bandmode::ResponseWork> response;
    // The band terms of the dynamical matrix of the dynmat run's passes.
    DynmatBandTerms band_terms;
    // The electron-phonon sums of the epimat run's passes, and the
    // Fermi-surface values of the weights of q.
    CouplingSums coupling;
    bands::TtrvelResult fermi;
    bool weights_made = false;
};

// The band pass the Bands step kept, with the run's Fermi level.
bandmode::LmtoOpticsInput kept_pass(const bandmode::LmtLoopSteps& loop) { return kept_band_pass(loop, "PHONONS"); }

// The sizes of the response files and the geometry of the response steps,
// from the work the iterations will use (nothing is opened on disk).
struct ResponseLayout {
    lrt_chi::SphereSizes spheres;
    lrt_chi::PlaneWaveSizes waves;
    lrt_scf::ResponseGeometry geometry;
};

// The sizes do not depend on the perturbations: one stands for all, also
// in a run that computes none.
ResponseLayout response_layout(const bandmode::LmtLoopSteps& loop, const DriverState& st) {
    if (!loop.response_work_input) engine::TERMINATE("<PHONONS>:: the band loop offers no response file work.");
    bandmode::ResponseWorkInput in = loop.response_work_input();
    in.pairs = {{0, 1}};
    in.nptb = 1;
    in.my_lowest = -1;
    in.my_highest = 1;
    in.q = st.tables.q;
    in.scheme = lrt_scf::kPhonons;
    bandmode::ResponseWork work(std::move(in));
    work.pass_sphere_shape();
    if (!work.files()) engine::TERMINATE("<PHONONS>:: the response files of the run have no layout.");
    return {work.files()->setup().spheres, work.files()->setup().waves, work.geometry()};
}

// PolarZ: the polarizability set of q, the polarizability, the dielectric
// matrix and the screening.  At Gamma and on the zone boundary with one
// shell the step switches the run to the unscreened mode, which needs none
// of the band sums; stored polarizability files (PLZFILE exists) are read
// as they are.
void polarizability(zivazo::RunState& run, PhononModeRun& p, const bandmode::LmtLoopSteps& loop, DriverState& st) {
    const ResponseLayout layout = response_layout(loop, st);
    const bandmode::ResponseWorkInput work = loop.response_work_input();
    const bandmode::LmtoOpticsInput kept = kept_pass(loop);
    bandmode::PolarZInput in;
    in.setup = &p.d;
    in.q = &st.tables;
    in.lrtscheme = supercond::LRT_PHONONS;
    in.plzstat = p.files.PLZFLAG;
    in.pass = kept.work;
    in.all_bands = kept.vectors;
    in.spheres = layout.spheres;
    in.waves = layout.waves;
    in.geometry = layout.geometry;
    in.step = {work.plane_waves, work.spheres, nullptr, 1, work.step_product.get()};
    in.wgtfile = p.files.wgt;
    in.radial_file = perturbation_file(p, 0, 1, 41).string() + "plz";
    in.plzfile = p.files.plz;
    in.plsfile = p.files.pls;
    in.print_unit = p.files.OUTFLAG == 2 ? &run.print_unit() : nullptr;
    in.memory = &run.files.memory;
    bandmode::POLARZ(in, st.polarz);
}

// The q-point iq of the run's q-point list (units of 2 pi / ALAT).
std::array<double, 3> qpoint_of(const bandmode::BandModeRun& d, int iq) { return listed_qpoint(d, iq, "PHONONS"); }

// SYMNUC and QVECTOR over the group of q: the elements of star member 1,
// each with its l = 1 Wigner block and the atom each atom goes into.
void displacements(const PhononModeRun& p, DriverState& st) {
    const bandmode::BandModeRun& d = p.d;
    const int natom = d.ini.natom;
    if (st.tables.ISTAR.empty()) engine::TERMINATE("<PHONONS>:: the tables of q hold no group of q.");
    std::vector<std::vector<int>> images;
    std::vector<phonon_ptb::QGroupOperation> group;
    images.reserve(st.tables.ISTAR[0].size());
    for (int g : st.tables.ISTAR[0]) {
        std::vector<int> image;
        for (int a = 1; a <= natom; ++a) image.push_back(d.group.group.ipatom(a, g));
        images.push_back(std::move(image));
    }
    for (std::size_t k = 0; k < images.size(); ++k) {
        const int g = st.tables.ISTAR[0][k];
        group.push_back({d.group.rot.u(d.group.group.irgrp(g)).subspan(1, 9), images[k]});
    }
    std::vector<int> isort;
    std::vector<std::string> labels;
    for (int a = 0; a < natom; ++a) isort.push_back(d.ini.sort_of(a) + 1);
    for (const auto& s : d.ini.sorts) labels.push_back(s.name);
    st.symcpl = phonon_ptb::SYMNUC(natom, isort, labels, group, p.ptbtask.iterations);
    phonon_ptb::QVECTOR(natom, st.symcpl);
}

// The filled and Fermi bands of the kept pass's first panel.
void band_counts(zivazo::RunState& run, PhononModeRun& p, const bandmode::LmtLoopSteps& loop) {
    const bandmode::LmtoOpticsInput kept = kept_pass(loop);
    response_band_counts(run, p.d.window, kept.work->panel1_bands(), *kept.ef, p.d.ini.window, p.control.MODE, "EPI",
                         "PHN");
}

// The driver binds every step of the response iteration; only a DynMat
// binding without a source (bind_dynamical_matrix) would leave one empty.
// Such a step stops the run as a fault of the wiring, so an iteration runs
// up to the first of them, and the stop names all of them in the order the
// iteration needs them.
void unbound_iteration_steps(PhononResponseSteps& s) {
    const std::vector<std::string> missing = missing_phonon_steps(s);
    if (missing.empty()) return;
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    const std::string text =
        "internal error: <PHN_RESPONSE>: the phonon response pass was bound without: " + list + ".";
    auto stop = [text] { engine::TERMINATE(text); };
    if (!s.band_pass) s.band_pass = [stop](double) { stop(); };
    if (!s.core) s.core = stop;
    if (!s.screening) s.screening = stop;
    if (!s.dynamical_matrix) s.dynamical_matrix = stop;
    if (!s.result_files) s.result_files = stop;
    if (!s.update) s.update = [stop](int) -> bool { stop(); return false; };
}

}  // namespace

void PHONON_DRIVER(zivazo::RunState& run) {
    PhononModeRun p;
    PHN_SETUP(run, p);
    PhononResponseValues v;
    v.QVEC = p.control.QVEC;
    v.OMEGAHI = p.control.OMEGAHI;
    v.niter = p.d.lrt.niter1;
    v.MODE = p.control.MODE;

    // The structure and the ground state come from the band mode's loop
    // steps on the same set-up; the q-point tables from its response step.
    // The Bands step keeps its pass for the band counts and the weights.
    p.d.keep_band_pass = true;
    p.d.keep_all_bands = true;
    const bandmode::LmtLoopSteps loop = bandmode::band_loop_steps(run, p.d);
    auto st = std::make_shared<DriverState>();
    PhononResponseSteps s;
    bind_ground_state_steps(s, loop);
    require_ground_state_occupations(s, p.d, "PHONONS");
    s.q_mesh = [&run, &p, st](int iq) {
        bandmode::ResponseWeightsInput in = bandmode::response_weights_input(run, p.d);
        // The pass works at the shortest image of q: its plane-wave sets
        // at k + q and q + G follow the representative (qpoint_image.h).
        // The q-point as typed stays in the report and the result files.
        const std::array<double, 3> q = shortest_qpoint(qpoint_of(p.d, iq), in.b);
        in.q = {q[0], q[1], q[2]};
        st->iq = iq;
        st->tables = bandmode::response_q_tables(in);
    };
    s.displacements = [&p, st](int) { displacements(p, *st); };
    s.qpoint = [&p, st] { return qpoint_of(p.d, st->iq); };
    // Without correlated self-energies the Fermi search of the Bands step
    // is the ground state's chemical potential.  The storage check refuses
    // the DMFT schemes (refuse_dmft_scheme), whose level would be another,
    // but rat-dmft, whose band loop runs as a static pass on the bands of
    // the static self-energy (bind_rational_self_energy): the level that
    // holds the crystal's electrons in the bands the response works on.
    s.chemical_potential = [&p, loop] {
        if (p.d.ini.later.hub_scheme > 2)
            engine::TERMINATE("internal error: <PHONONS>: the storage check let HUBFILE's DMFT scheme" +
                              kernels::format_I(p.d.ini.later.hub_scheme, 2) + " through to the chemical potential.");
        kept_pass(loop);
    };
    s.band_counts = [&run, &p, loop] { band_counts(run, p, loop); };
    // CHITET at OmegaHi: the pairs' weights of the susceptibility at that
    // frequency, and the double-delta weights LRT_EPIBND divides by it.
    s.weights = [&run, &p, loop, st](double omega_hi) {
        const bandmode::LmtoOpticsInput kept = kept_pass(loop);
        bandmode::ResponseWeightsInput in = bandmode::response_weights_input(run, p.d);
        in.q = st->tables.q;
        in.omega = omega_hi;
        in.wgtfile_flag = p.files.WGTFLAG;
        st->fermi = bandmode::response_weights(in, *kept.work, st->tables, *kept.ef, p.d.window.nbfirst,
                                               p.d.window.nblast, p.files.wgt);
        st->weights_made = true;
    };
    s.polarizability = [&run, &p, loop, st] { polarizability(run, p, loop, *st); };
    // A count of 0 response iterations (LRTFILE niter1) leaves every
    // perturbation inactive: the start has none to open, and the run ends
    // after it.
    const bool iterates = v.niter > 0;
    s.response_start = [&run, &p, loop, st, iterates] {
        if (!iterates) return;
        st->response = phonon_response_work(run, p, loop, st->tables.q, st->ground, st->symcpl, st->polarz.lplz,
                                            st->polarz.polarizability);
        response_start(*st->response, p.control.MODE);
    };
    s.starting_gradients = [&p, loop, st] {
        if (st->response) starting_gradients(p, loop, *st->response);
    };
    s.mix = [st](int i, int callcode) { st->response->mix(i, callcode); };
    s.iteration_ground_state = loop.ground_state_again;
    // DelPot over the ground state of the iteration, read back from the
    // density file the iteration's ground-state steps wrote.
    s.potential = [st](int i) {
        st->response->read_ground_density();
        st->response->potential(i);
    };
    // DelBnd on the kept pass, its band records and the tables of q; then
    // the core and screening steps of the pairs' output densities.
    s.band_pass = [&run, &p, loop, st](double omega_hi) {
        const bandmode::LmtoOpticsInput kept = kept_pass(loop);
        PhononBandPassInput in;
        in.run = &p;
        in.pass = kept.work;
        in.all_bands = kept.vectors;
        in.q = &st->tables;
        in.symcpl = &st->symcpl;
        in.work = st->response.get();
        in.memory = &run.files.memory;
        in.omega_hi = omega_hi;
        in.print = [&run](const std::string& line) { zivazo::print_line(run, line); };
        if (p.control.MODE == phonon_ptb::kModeDynmat) {
            in.band_terms = &st->band_terms;
            // The interstitial potential of the band Hamiltonian, the step
            // function's product VTH_PW, as RINTPAR reads it: the
            // second-order terms take it with the first-order step product
            // DVSTP, so that a translation of the crystal leaves them
            // unchanged (with V_PW and DVPLW the aluminium cell kept 3.2e-4
            // Ry/bohr^2 at Gamma).
            in.vint = loop.iteration_arrays().potential.VTH_PW.data();
        }
        if (p.control.MODE == phonon_ptb::kModeEpimat) in.coupling_sums = &st->coupling;
        phonon_band_pass(in);
    };
    s.core = [st] { st->response->core(); };
    s.screening = [st] { st->response->screening(); };
    // LRT_NEWDRO and LRT_NEWDPS: the pass's output densities mixed into the
    // pairs' files; true once every pair has converged.
    s.update = [st](int i) { return st->response->update(i); };
    // DynMat and PHNFILE: bound once the band terms and the real-space
    // pieces have sources in the run.
    DynMatBinding dynmat = dynmat_binding_input(p, s.qpoint);
    dynmat.band_sums = [st] { return st->band_terms.sums(); };
    dynmat.pieces = dynmat_real_space_source({dynmat.frcpul, dynmat.task, &p.d.plw, &p.d.gaunt.GAUNT, &run.files.memory,
                                          loop.iteration_arrays, [st] { return st->response.get(); },
                                          [st] { return std::array<double, 3>{st->tables.q[0], st->tables.q[1], st->tables.q[2]}; }});
    // A dynmat run writes the first formula and its spectrum to PHNFILE
    // (WRIPHN: a temporary renamed over the target).  On the one-atom
    // aluminium cell (tetrahedra, 8^3 to 16^3 k) a translation leaves at
    // most 1e-5 Ry/bohr^2 in any formula at Gamma (0.07 THz), and at the
    // zone boundary (X, W) the first formula is Hermitian to 6e-5 with
    // D(-q) = D(q)* to 4e-4.
    // An epimat run writes the symmetrised electron-phonon sums of its pass
    // to EPIFILE, with the Fermi-surface values of the weights of q.
    if (p.control.MODE == phonon_ptb::kModeEpimat) {
        dynmat.coupling_sums = [st]() -> const responsesums::ElectronPhononSums& { return st->coupling.sums(); };
        dynmat.fermi = [st, lwave = p.d.lrt.lwave] {
            if (!st->weights_made)
                engine::TERMINATE("<WRIEPI>:: EPIFILE was asked for before the weights of q (ChiTet) were made.");
            FermiSurfaceValues f;
            f.dos = st->fermi.dost;
            f.v2 = st->fermi.v2t;
            f.norms.assign(st->fermi.etat.begin(), st->fermi.etat.begin() + (lwave + 1) * (lwave + 1) + 1);
            return f;
        };
    }
    bind_dynamical_matrix(std::move(dynmat), s);
    unbound_iteration_steps(s);
    PHN_RESPONSE(run, v, s);
}

}  // namespace phononmode
