#include "magnonmode/magnon_driver.h"

#include "magnonmode/eeifile.h"
#include "magnonmode/magnon_band_pass.h"
#include "magnonmode/magnon_fields.h"
#include "magnonmode/magnon_printout.h"
#include "magnonmode/magnon_setup.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/chi_task.h"
#include "bandmode/iteration_arrays.h"
#include "bandmode/lmto_loop.h"
#include "bandmode/lmto_optics.h"
#include "bandmode/loop_steps.h"
#include "bandmode/response_work.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "phonon_ptb/polarizability_set.h"
#include "phononmode/phonon_response.h"
#include "phononmode/qpoint_image.h"
#include "phononmode/response_band_counts.h"
#include "phononmode/response_loop_binding.h"
#include "runcontrol/run_state.h"
#include "supercond/linear_response_settings.h"

#include <memory>
#include <string>
#include <utility>

namespace magnonmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// What the bound steps share over the run: the tables of the q-point, the
// ground state's spin splitting the fields may act through and the
// response files of the computed fields.
struct DriverState {
    int iq = 0;
    kmesh::QTables tables;
    lrt_scf::GroundSplitting splitting;
    std::unique_ptr<bandmode::ResponseWork> response;
    lrt_kernel::InteractionMatrices interaction;  // the eeimat task's sums of the last pass
};

bool at_gamma(const DriverState& st) { return lattice::norm(st.tables.q) == 0.0; }

// The band pass the Bands step kept, with the run's Fermi level.
bandmode::LmtoOpticsInput kept_pass(const bandmode::LmtLoopSteps& loop) { return phononmode::kept_band_pass(loop, "MAGNONS"); }

// The q-point iq of the run's q-point list (units of 2 pi / ALAT).
std::array<double, 3> qpoint_of(const bandmode::BandModeRun& d, int iq) { return phononmode::listed_qpoint(d, iq, "MAGNONS"); }

// PLWPTB and MAG_SYMPTB over the group of q: the plane waves q + G of the
// fields and which (component, plane wave) pairs the symmetry couples.
void perturbations(MagnonModeRun& m, const DriverState& st) {
    bandmode::BandModeRun& d = m.d;
    if (st.tables.ISTAR.empty()) engine::TERMINATE("<MAGNONS>:: the tables of q hold no group of q.");
    phonon_ptb::PlaneWaveCoordinatesInput c;
    c.q = st.tables.q;
    c.pw = &d.plw;
    c.t = d.lattice_geometry.A;
    c.group = &d.kmesh_ops;
    c.igrpq = st.tables.ISTAR[0];
    supercond::PLWPTB(c, d.lrt, m.ptb);
    if (d.lrt.nptb < 1)
        engine::TERMINATE("<MAGNONS>:: the run's q has no plane-wave field (PLWPTB found none: the run needs plane "
                          "waves, INIFILE fulpot = PLW).");
    kmesh::GroupOps little;
    for (int g : st.tables.ISTAR[0]) little.rotl1.push_back(d.kmesh_ops.rotl1.at(at(g - 1)));
    supercond::MAG_SYMPTB(st.tables.q, m.ptb, little, d.ini.norbs, d.lrt);
}

// The computed pairs: the fields PLWPTB found whose iteration limit the
// task left above zero, the plane wave outer.
std::vector<lrt_chi::PairKey> computed_pairs(const MagnonModeRun& m) {
    const supercond::LrtIterationTables& it = m.d.lrt.iter;
    std::vector<lrt_chi::PairKey> pairs;
    for (int iptb = 1; iptb <= m.d.lrt.nptb; ++iptb)
        for (int my = -1; my <= 2; ++my)
            if (it.niter[it.at(my, iptb)] > 0) pairs.emplace_back(my, iptb);
    return pairs;
}

// The file work of the response at the shortest image of q: every computed
// field on the names of the file plan, coupled as MAG_SYMPTB found, each
// with its applied field.
std::unique_ptr<bandmode::ResponseWork> magnon_response_work(zivazo::RunState& run, const MagnonModeRun& m,
                                                             const bandmode::LmtLoopSteps& loop, DriverState& st) {
    if (!loop.response_work_input || !loop.iteration_arrays)
        engine::TERMINATE("<MAGNONS>:: the band loop offers no response file work.");
    bandmode::ResponseWorkInput in = loop.response_work_input();
    in.pairs = computed_pairs(m);
    if (in.pairs.empty()) engine::TERMINATE("<MAGNONS>:: the task computes none of the run's fields.");
    in.nptb = m.d.lrt.nptb;
    in.my_lowest = -1;
    in.my_highest = 2;
    in.q = st.tables.q;
    in.names = [&m](int my, int iptb, int unit) { return magnon_file(m, my, iptb, unit); };
    const supercond::LinearResponseSettings* lrt = &m.d.lrt;
    in.coupling = [lrt](int my, int iptb, int my1, int iptb1) {
        const supercond::LrtIterationTables& it = lrt->iter;
        const std::size_t n = at(it.ncomp * it.nptb);
        return lrt->pair_table[it.at(my, iptb) + n * it.at(my1, iptb1)];
    };
    in.scheme = lrt_scf::kMagnons;
    in.run_mode = m.control.MODE;
    in.letter = [lrt](int my) { return lrt->label(my); };
    in.memory = &run.files.memory;
    in.keep_q_tables = true;
    // The magnon run has no PolarZ step, so no polarizability set of q
    // exists to screen the output densities with: ScrPot works unscreened.
    in.lplz = 0;
    in.field = [&m](int my, int iptb) { return applied_field(m, my, iptb); };
    const bandmode::IterationArrays& a = loop.iteration_arrays();
    st.splitting = {&a.potential.V_MT, &a.comps, &a.potential.V_PW, &m.d.plw, &m.d.gaunt.GAUNT};
    in.splitting = &st.splitting;
    return std::make_unique<bandmode::ResponseWork>(std::move(in));
}

}  // namespace

void MAGNON_DRIVER(zivazo::RunState& run) {
    MagnonModeRun m;
    MAG_SETUP(run, m);
    phononmode::PhononResponseValues v;
    v.QVEC = m.control.Qvector;
    v.OMEGAHI = m.control.OmegaHi;
    v.niter = m.d.lrt.niter1;
    v.MODE = m.control.MODE;
    v.magnons = true;

    // The structure and the ground state come from the band mode's loop
    // steps on the same set-up, as in the phonon mode; the Bands step keeps
    // its pass for the band counts, the weights and the response pass.
    m.d.keep_band_pass = true;
    m.d.keep_all_bands = true;
    const bandmode::LmtLoopSteps loop = bandmode::band_loop_steps(run, m.d);
    auto st = std::make_shared<DriverState>();
    phononmode::PhononResponseSteps s;
    phononmode::bind_ground_state_steps(s, loop);
    // The correlated shells' potential is made of HUBFILE's occupations,
    // which must be those of the stored density, as in the phonon mode.
    phononmode::require_ground_state_occupations(s, m.d, "MAGNONS");
    s.q_mesh = [&run, &m, st](int iq) {
        bandmode::ResponseWeightsInput in = bandmode::response_weights_input(run, m.d);
        // The pass works at the shortest image of q, whose plane-wave sets
        // follow the representative; the q-point as typed stays in the
        // report.
        const std::array<double, 3> q = phononmode::shortest_qpoint(qpoint_of(m.d, iq), in.b);
        in.q = {q[0], q[1], q[2]};
        st->iq = iq;
        st->tables = bandmode::response_q_tables(in);
    };
    s.displacements = [&m, st](int) { perturbations(m, *st); };
    s.qpoint = [&m, st] { return qpoint_of(m.d, st->iq); };
    // Without correlated self-energies the Fermi search of the Bands step
    // is the ground state's chemical potential.  The storage check refuses
    // the DMFT schemes (refuse_dmft_scheme), whose level would be another,
    // but rat-dmft, whose band loop runs as a static pass on the bands of
    // the static self-energy (bind_rational_self_energy).
    s.chemical_potential = [&m, loop] {
        if (m.d.ini.later.hub_scheme > 2)
            engine::TERMINATE("internal error: <MAGNONS>: the storage check let HUBFILE's DMFT scheme" +
                              kernels::format_I(m.d.ini.later.hub_scheme, 2) + " through to the chemical potential.");
        kept_pass(loop);
    };
    s.band_counts = [&run, &m, loop] {
        const bandmode::LmtoOpticsInput kept = kept_pass(loop);
        phononmode::response_band_counts(run, m.d.window, kept.work->panel1_bands(), *kept.ef, m.d.ini.window,
                                         m.control.MODE, "EEI", "MAG");
    };
    // CHITET at OmegaHi: the pairs' weights of the susceptibility at that
    // frequency, with the resonance weights of its imaginary part.
    s.weights = [&run, &m, loop, st](double omega_hi) {
        const bandmode::LmtoOpticsInput kept = kept_pass(loop);
        bandmode::ResponseWeightsInput in = bandmode::response_weights_input(run, m.d);
        in.q = st->tables.q;
        in.omega = omega_hi;
        in.wgtfile_flag = m.files.WGTFLAG;
        bandmode::response_weights(in, *kept.work, st->tables, *kept.ef, m.d.window.nbfirst, m.d.window.nblast,
                                   m.files.wgt);
    };
    // A count of 0 response iterations (LRTFILE niter1) leaves every field
    // inactive: the start has none to open, and the run ends after it.
    s.response_start = [&run, &m, loop, st, iterates = v.niter > 0] {
        if (!iterates) return;
        st->response = magnon_response_work(run, m, loop, *st);
        bandmode::ResponseWork& w = *st->response;
        w.open_densities();
        w.open_potentials();
        w.restart_files();
        // At q = 0 the fields change the density at a fixed electron count:
        // the Fermi level moves with them, and the Fermi-level density of
        // the ground state's pass (part G of the files proper, which the
        // start has just made) is what the move adds to each field's output
        // density (LrtFrm, after LrtCor).
        w.update(0);
        if (at_gamma(*st)) w.fermi_density();
    };
    s.mix = [st](int i, int callcode) { st->response->mix(i, callcode); };
    s.iteration_ground_state = loop.ground_state_again;
    // DelPot over the ground state of the iteration, read back from the
    // density file the iteration's ground-state steps wrote: the applied
    // field of each pair plus the potential of its induced density.
    s.potential = [st](int i) {
        st->response->read_ground_density();
        st->response->potential(i);
    };
    // DelBnd on the kept pass, its band records and the tables of q.
    s.band_pass = [&run, &m, loop, st](double omega_hi) {
        const bandmode::LmtoOpticsInput kept = kept_pass(loop);
        MagnonBandPassInput in;
        in.run = &m;
        in.pass = kept.work;
        in.all_bands = kept.vectors;
        in.q = &st->tables;
        in.work = st->response.get();
        in.memory = &run.files.memory;
        in.omega = omega_hi;
        const bool eeimat = m.control.MODE == 5;
        if (eeimat) in.interaction = &st->interaction;
        magnon_band_pass(in);
        // MAG_DELBND_END: the interaction-matrix task's result, rewritten by
        // every pass over the same stored densities.
        if (eeimat && m.files.EEIFLAG == 1) {
            InteractionFileContent c;
            c.qvector = zivazo::trimmed(m.control.Qvector);
            c.q = qpoint_of(m.d, st->iq);
            c.omega = omega_hi;
            c.matrices = &st->interaction;
            c.nptb = m.d.lrt.nptb;
            const supercond::LrtIterationTables& it = m.d.lrt.iter;
            c.computed = [&it](int my, int iptb) { return it.niter[it.at(my, iptb)] > 0; };
            c.label = [&m](int my) { return m.d.lrt.label(my); };
            write_interaction_file(m.files.eei, c);
            zivazo::print_line(run, " <MAG_DELBND_END>:: EEIFILE " + m.files.eei + " written.");
        }
    };
    // Without the Fermi level's move a uniform Zeeman field of bcc Fe
    // changed the charge of the cell by 25 electrons per Ry.
    s.core = [st] {
        st->response->core();
        if (at_gamma(*st)) st->response->fermi_correction();
    };
    s.screening = [st] { st->response->screening(); };
    s.update = [st](int i) { return st->response->update(i); };
    // MAG_PRTDRO and MAG_PRTDSV: the susceptibility and eps^-1 blocks of
    // the fields after ScrPot, before the density update.
    const double omega_hi = phononmode::magnon_omega_hi(m.control.OmegaHi);
    s.result_files = [&run, &m, loop, st, omega_hi] {
        bandmode::ResponseWork& w = *st->response;
        const supercond::LrtIterationTables& it = m.d.lrt.iter;
        PrintoutInput p;
        p.geo = &w.geometry();
        p.spheres = &loop.iteration_arrays().spheres;
        p.fields.assign(m.ptb.V.begin(), m.ptb.V.begin() + m.d.lrt.nptb);
        p.q = st->tables.q;
        p.labels = m.d.lrt.mylabel;
        p.basis = m.d.lrt.basis[0];
        p.pfield = m.d.lrt.pfield;
        p.omega = omega_hi;
        p.active = [&w, &it](int my, int iptb) { return it.niter[it.at(my, iptb)] > 0 && w.activity(my, iptb) > 0; };
        p.read = [&w](int my, int iptb, lrt_scf::FirstOrderFields& f) { w.first_order(my, iptb, f); };
        p.print = [&run](const std::string& line) { zivazo::print_line(run, line); };
        MAG_PRTDRO(p);
        MAG_PRTDSV(p);
    };
    phononmode::PHN_RESPONSE(run, v, s);
}

}  // namespace magnonmode
