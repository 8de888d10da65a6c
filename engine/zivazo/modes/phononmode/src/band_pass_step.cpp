#include "band_pass_step.h"

#include "phononmode/dynmat_band_source.h"
#include "phononmode/group_of_q.h"
#include "phononmode/phonon_pass_binding.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/response_pass_sums.h"
#include "bandmode/response_records.h"
#include "density/data_files.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/density_symmetry.h"
#include "lrt_kernel/interstitial_density.h"
#include "lrt_scf/spherical_potential.h"
#include "phonon_ptb/phonon_band_pass.h"
#include "phonons/interstitial_parameters.h"
#include "phonons/phonon_symmetry.h"
#include "potpar/basis_positions.h"
#include "responsesums/scratch_records.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace phononmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using lrt_chi::ResponseFileSet;

// What one pair keeps through a panel: the first-order potential it is
// summed in, the radial records of the sphere set-up and the set-up; the
// potential and the set-up's functions are held on the run's book.
struct PairPass {
    lrt_chi::ResponsePair potential;
    lrt_setup::ResponseArrays records;
    bandmode::ResponseSphereSetup setup;
    std::filesystem::path radial_file;
    engine::MemoryHold held;
};

double megabytes_of(const lrt_chi::ResponsePair& p, const bandmode::ResponseSphereSetup& s) {
    double bytes = 0.0;
    const auto add = [&bytes](const auto& v) { bytes += static_cast<double>(v.size() * sizeof(v[0])); };
    bytes += static_cast<double>(p.bytes());
    for (const lrt_kernel::AugmentationFunctions& a : s.functions)
        for (const auto* set : {&a.ft, &a.fb, &a.dft[0], &a.dft[1], &a.dfb[0], &a.dfb[1]})
            for (const auto& v : *set) add(v);
    return engine::MemoryBook::megabytes(bytes);
}

void remove_file(const std::filesystem::path& f) {
    std::error_code ec;
    std::filesystem::remove(f, ec);
}

}  // namespace

int band_pass_mode(int run_mode, int start_mode) {
    return (run_mode == 1 || run_mode == 3) && start_mode == 2 ? 2 : run_mode;
}

void phonon_band_pass(const PhononBandPassInput& in) {
    if (!in.run || !in.pass || !in.all_bands || !in.q || !in.symcpl || !in.work)
        engine::TERMINATE("<PHN_DELBND>:: the phonon band pass was started without the band pass, its records, the "
                          "tables of q or the response files.");
    const PhononModeRun& p = *in.run;
    bandmode::BandPassWork& pass = *in.pass;
    bandmode::ResponseWork& work = *in.work;
    ResponseFileSet* files = work.files();
    if (!files) engine::TERMINATE("<PHN_DELBND>:: the phonon band pass found no open response files.");
    const int nplw = files->setup().waves.nplw;
    const bandmode::PlaneWaveSetup* waves = pass.plane_wave_setup();
    if (nplw >= 0 && (!waves || !waves->active() || waves->nplw != nplw))
        engine::TERMINATE("<PHN_DELBND>:: the response files hold " + std::to_string(nplw + 1) +
                          " plane waves; the band pass has no plane-wave set-up of that size.");

    const int mode = band_pass_mode(p.control.MODE, work.start_mode());
    // The texts of the density and potential files kept for their next
    // read are counted while the pass runs, the run's largest step, as the
    // ground state's band pass counts them.
    const engine::MemoryCharge kept_texts(
        in.memory, engine::MemoryBook::megabytes(static_cast<double>(density::kept_file_bytes())), "PHN_DELBND");
    // The window the weights of q were made for.
    const int first = p.d.window.nbfirst, last = p.d.window.nblast;
    // LRT_GETCOEF's tables of every panel, each with the coefficients'
    // limits (tail energies, basis) of its own panel: a semicore panel
    // holds its shells' heads at one tail energy.
    const int npan = pass.orbitals().npan;
    std::vector<lrt_kernel::CoefficientTables> panel_tables;
    double tables_bytes = 0.0;
    for (int ipan = 1; ipan <= npan; ++ipan) {
        panel_tables.push_back(
            bandmode::coefficient_tables(pass, in.all_bands, p.d.kmesh, *in.q, p.d.group, mode, first, last, ipan));
        tables_bytes += static_cast<double>(panel_tables.back().bytes());
    }
    const lrt_kernel::CoefficientTables& tables = panel_tables.front();
    const engine::MemoryCharge tables_held(in.memory, engine::MemoryBook::megabytes(tables_bytes), "PHN_DELBND");
    std::vector<int> lmaxv;
    for (const auto& sort : p.d.ini.sorts) lmaxv.push_back(sort.lmaxv);

    // The pairs the pass computes: those of the run still iterating.
    const int natom = p.ptbtask.natom;
    std::vector<int> task(at(3 * natom), 0);
    std::vector<std::unique_ptr<PairPass>> pairs(task.size());
    const lrt_setup::ResponseDims dims = bandmode::response_pass_dims(pass, lmaxv, mode);
    for (int a = 1; a <= natom; ++a)
        for (int mu = -1; mu <= 1; ++mu) {
            const std::size_t n = PhononPairWork::slot(mu, a);
            if (p.ptbtask.at(mu, a) <= 0 || work.activity(mu, a) <= 0) continue;
            task[n] = 1;
            pairs[n] = std::make_unique<PairPass>();
            pairs[n]->records.LRT_ALLOCATE('A', dims, in.memory);
            pairs[n]->held.set_book(in.memory);
            pairs[n]->radial_file = work.file_name(mu, a, 41);
        }

    // The ground state's interstitial potential, in which the displaced
    // atom's envelopes move: VTH_PW of the kept pass.
    const std::vector<cplx>* ground = waves ? waves->interstitial.vpwi : nullptr;
    const std::size_t columns = static_cast<std::size_t>(nplw + 1) * static_cast<std::size_t>(tables.limits.nspin * tables.limits.norbs);
    if (nplw >= 0 && (!ground || ground->size() < columns))
        engine::TERMINATE("<PHN_DELBND>:: the band pass holds no ground-state interstitial potential VTH_PW of " +
                          std::to_string(nplw + 1) + " plane waves.");
    // RINTPAR's records of the panel (the Taylor key on): made at the
    // panel's first perturbation, dropped with the panel's files.
    struct PanelRecords {
        int panel = 0;
        lrt_setup::TailSumInputs tails;
        std::unique_ptr<responsesums::ScratchRecords> records;
    };
    auto rintpar = std::make_shared<PanelRecords>();
    const bool taylor = nplw >= 0 && waves->interstitial.keyt != 0;
    auto panel_records = [&, rintpar](int ipan) {
        if (!taylor || rintpar->panel == ipan) return;
        rintpar->records.reset();
        rintpar->tails = bandmode::response_tail_inputs(pass, *waves, ipan);
        phonons::InterstitialParameterInput r;
        r.tails = &rintpar->tails;
        r.q = in.q->q;
        r.alat = waves->envelopes.alat;
        r.nspin = tables.limits.nspin;
        r.norbs = tables.limits.norbs;
        r.mode = mode;
        r.taylor = true;
        const std::size_t column = static_cast<std::size_t>(nplw + 1);
        r.potential = [ground, column, nspin = r.nspin](int js, int isb) {
            return std::span<const cplx>(*ground).subspan(column * static_cast<std::size_t>((js - 1) + nspin * (isb - 1)),
                                                          column);
        };
        rintpar->records = phonons::RINTPAR(r, work.file_name(18), in.memory, in.print);
        rintpar->panel = ipan;
    };

    auto fourier = std::make_shared<std::unique_ptr<responsesums::ScratchRecords>>();
    PhononPassBinding b;
    b.pass = &pass;
    if (taylor) {
        b.fourier = fourier;
        b.ng = std::min(waves->nghan(), waves->ngtei());
        for (const auto& r : waves->interstitial.positions) b.positions.push_back({r[0], r[1], r[2]});
        b.fourier_path = work.file_name(19);
    }
    b.tables = &tables;
    b.group = &p.d.group;
    b.gaunt = &p.d.gaunt.GAUNT;
    b.mode = mode;
    b.memory = in.memory;
    const responsesums::SphereRecordShape shape = work.pass_sphere_shape();
    b.potential_sums = [&](int mu, int iptb, int ipan) {
        PairPass& pp = *pairs.at(PhononPairWork::slot(mu, iptb));
        work.read_pass_potential(mu, iptb, pp.potential);
        bandmode::PanelResponseInput pi;
        pi.pass = &pass;
        pi.tables = &panel_tables.at(at(ipan - 1));
        pi.potential = &pp.potential;
        pi.lmaxv = lmaxv;
        // A panel after the first holds filled bands only, with no partner
        // band to respond through: its states move with their atoms (the
        // moving basis) and keep orthonormal, but the first-order potential
        // does not polarise them.  The change of their radial functions
        // under the spherical part of that potential corrects the energy
        // dependence of a response they do not have; taken alone it is a
        // breathing of the filled shell that the band sums do not balance
        // (copper with 3p as such a panel: the longitudinal mode 10 % low
        // at (1/2, 0, 0), right at X and L, where that spherical part
        // vanishes by symmetry).
        pi.delrad = ipan == 1 ? p.d.lrt.delrad : lrt_scf::kDelradOff;
        pi.lrwf = p.d.ini.radpot;
        pi.runtask_state = mode;
        pi.radial_file = pp.radial_file;
        pi.wgtfile = p.files.wgt;
        pi.q = in.q->q;
        pi.broad = p.d.ini.broad;
        pi.shape = shape;
        pi.nplw = nplw;
        pi.first_band = first;
        pi.last_band = last;
        pi.lrt_scheme = 2;
        if (nplw >= 0) pi.ground_vstp = std::span<const cplx>(*ground).first(columns);
        pi.my = mu;
        pi.iptb = iptb;
        if (taylor) {
            // Records 2n - 1 and 2n of the panel's Fourier sums (PHN_SUMFILE):
            // the nb x nb block of the basis pairs, then nb x (L + 1) of the
            // basis and the plane waves 0..L.
            const std::size_t nb = static_cast<std::size_t>(potpar::basis_positions(pass.orbitals(), ipan - 1).nlmto);
            const std::size_t columns_l = static_cast<std::size_t>(std::min(waves->nghan(), waves->ngtei()) + 1);
            pi.moving_basis = [fourier, nb, columns_l](int n) { return moving_basis_record(fourier->get(), nb, columns_l, n); };
        }
        if (taylor) {
            panel_records(ipan);
            pi.read_phonon = [rintpar](long long r, std::span<cplx> values) { rintpar->records->read(r, values); };
        }
        pi.memory = in.memory;
        auto sums = bandmode::panel_response_sums(pi, ipan, pp.records, pp.setup);
        pp.held.hold(megabytes_of(pp.potential, pp.setup), "PHN_DELBND");
        return sums;
    };
    b.add_density = [&work](int mu, int iptb, std::span<const cplx> radial, std::span<const cplx> local,
                            std::span<const cplx> dps) { work.add_pass_density(mu, iptb, radial, local, dps); };
    b.symmetrise = [&] { symmetrise_pass_density(p, *in.q, *in.symcpl, mode, work); };

    phonon_ptb::PhononPassSteps steps;
    const std::shared_ptr<PhononPairWork> bound = bind_phonon_pass(std::move(b), steps);
    // Each panel's pieces read the tables of that panel.
    steps.panel_parameters = [bound, &panel_tables, made = steps.panel_parameters](int ipan) {
        bound->in.tables = &panel_tables.at(at(ipan - 1));
        if (made) made(ipan);
    };
    // A dynmat pass with band terms: the pieces of DYNBND and the second-order
    // terms on the pair work, and PHN_SYMDYN of their sums after the density's
    // symmetrisation, before the DynMat step reads them.
    const bool dynmat = mode == phonon_ptb::kModeDynmat && in.band_terms;
    const bool taylor_terms = dynmat && taylor;
    if (dynmat) {
        DynmatPassTermsInput t;
        t.work = bound;
        t.task = task;
        t.poles = p.d.ini.broad;
        t.vint = in.vint;
        t.group = &p.d.group;
        t.q = in.q;
        t.ptbtask = &p.ptbtask;
        t.npan = pass.orbitals().npan;
        t.taylor = taylor_terms;
        // The Taylor terms read the records this pass makes for its moving
        // basis: the panel's interstitial parameters (RINTPAR, made at the
        // panel's first perturbation) and the pairs' Fourier sums.
        t.taylor_files.parameters = [rintpar](int ipan) {
            return rintpar->panel == ipan ? rintpar->records.get() : nullptr;
        };
        t.taylor_files.fourier_sums = [fourier](int) { return fourier->get(); };
        t.taylor_files.gradient_file = work.file_name(45);
        t.taylor_files.second_file = work.file_name(48);
        t.taylor_files.book = in.memory;
        in.band_terms->bind(t, steps);
    }
    // An epimat pass: LRT_EPIBND at every pair of the first panel on the
    // kernel's first-order matrices, and PHN_SYMEPI of the sums after the
    // density's symmetrisation, before WRIEPI reads them.
    if (mode == phonon_ptb::kModeEpimat && in.coupling_sums) {
        CouplingPassInput c;
        c.work = bound;
        c.task = task;
        c.wgtfile = p.files.wgt;
        c.lwave = p.d.lrt.lwave;
        c.tbharm = p.d.lrt.tbharm;
        c.omega = in.omega_hi;
        c.group = &p.d.group;
        c.q = in.q;
        in.coupling_sums->bind(c, steps);
    }
    steps.clear_densities = [&work](int mu, int iptb) { work.clear_pass_density(mu, iptb); };
    steps.close_panel_files = [rintpar, close = steps.close_panel_files](int ipan) {
        if (close) close(ipan);
        rintpar->records.reset();
        rintpar->panel = 0;
    };
    steps.delete_records = [&pairs, del = steps.delete_records](int mu, int iptb, int ipan) {
        del(mu, iptb, ipan);
        remove_file(pairs.at(PhononPairWork::slot(mu, iptb))->radial_file);
    };

    phonon_ptb::PhononPassShape s;
    s.LRTMODE = mode;
    s.natom = natom;
    s.TASK = task;
    s.nkpan = tables.nkpt;
    if (static_cast<int>(s.nkpan.size()) != npan)
        engine::TERMINATE("<PHN_DELBND>:: the band pass solved panel " + std::to_string(s.nkpan.size() + 1) +
                          " on another k-mesh than panel 1; the phonon band pass pairs every panel on one mesh.");
    // An epimat pass neither clears nor sums the first-order densities and
    // LRT_EPIBND adds the sums of panel 1 alone: a later panel's pairs
    // would change nothing (and the window records they would read exist
    // for panel 1 only), so the pass ends with panel 1.
    if (mode == phonon_ptb::kModeEpimat) s.nkpan.resize(1);
    s.NSTARQ = in.q->NSTAR;
    s.KQSEL = [q = in.q](int c, int j) { return q->kstar(c, j); };
    s.constants_flag = -1;
    s.taylor = taylor_terms;
    phonon_ptb::PHN_DELBND(s, steps);
    for (const auto& pp : pairs)
        if (pp) remove_file(pp->radial_file);
}

void symmetrise_pass_density(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                             int mode, bandmode::ResponseWork& work) {
    ResponseFileSet* files = work.files();
    if (!files) engine::TERMINATE("<PHN_SYMDRO>:: the phonon band pass found no open response files to symmetrise.");
    // A matrix-element run (epimat) keeps the density it started from, and
    // its start may be interpolated from other q-points: its q has no main
    // file of its own to read the previous density from.
    if (mode == 5) return;
    const scfsetup::GroupSetup& group = p.d.group;
    const responsesums::SphereRecordShape s = responsesums::sphere_record_shape(files->setup().spheres);
    int lmax = 0;
    for (int l : s.lmaxv) lmax = std::max(lmax, l);
    for (int l : s.lmaxb) lmax = std::max(lmax, l);
    GroupOfQ gq = group_of_q(group, q, mode, lmax, "PHN_SYMDRO", "first-order density");
    phonons::PhononSymmetry& g = gq.symmetry;
    g.renormv = work.renormalisation();
    g.ptbcoupl = symcpl;

    // The pairs the pass computed: those still iterating.  A pair that has
    // converged keeps its working files as the last update left them; the
    // pass neither clears nor sums into them, so they are neither source nor
    // target of the average (rewritten as T + average of their stale D they
    // would take T once more in every later iteration).
    phonons::PerturbationTable ptb = p.ptbtask;
    for (int a = 1; a <= ptb.natom; ++a)
        for (int mu = -1; mu <= 1; ++mu)
            if (work.activity(mu, a) <= 0) ptb.at(mu, a) = 0;
    const std::size_t nslot = at(3 * ptb.natom);
    auto computed = [&](auto&& f) {
        for (int a = 1; a <= ptb.natom; ++a)
            for (int mu = -1; mu <= 1; ++mu)
                if (ptb.at(mu, a) > 0) f(mu, a, PhononPairWork::slot(mu, a));
    };
    phonons::SphereDensities rho;
    rho.radial.resize(nslot);
    rho.local.resize(nslot);
    rho.told_radial.resize(nslot);
    rho.told_local.resize(nslot);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DroFiles& dro = files->dro(mu, a);
        dro.call(ResponseFileSet::kDro2, 'R', 'D');
        lrt_kernel::sphere_part(dro.layout(), 'D', s, rho.radial[n], rho.local[n]);
        dro.call(ResponseFileSet::kDro, 'R', 'T');
        lrt_kernel::sphere_part(dro.layout(), 'T', s, rho.told_radial[n], rho.told_local[n]);
    });
    phonons::PHN_SYMDRO(s, ptb, g, rho);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DroFiles& dro = files->dro(mu, a);
        lrt_kernel::set_sphere_part(dro.layout(), 'D', s, rho.radial[n], rho.local[n]);
        dro.call(ResponseFileSet::kDro2, 'W', 'D');
    });

    const lrt_chi::PlaneWaveSizes& w = files->setup().waves;
    if (w.nplw < 0) return;
    if (p.d.plw.NPLW != w.nplw)
        engine::TERMINATE("<SYMDPS>:: the run has " + std::to_string(p.d.plw.NPLW + 1) +
                          " plane waves; the response files hold " + std::to_string(w.nplw + 1) + ".");
    std::vector<std::vector<cplx>> dps(nslot), told(nslot);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DpsFiles& f = files->dps(mu, a);
        f.call(ResponseFileSet::kDps2, 'R', 'D');
        lrt_kernel::plane_wave_part(f.layout(), 'D', w.nplw, w.nspin, w.norbs, dps[n]);
        f.call(ResponseFileSet::kDps, 'R', 'T');
        lrt_kernel::plane_wave_part(f.layout(), 'T', w.nplw, w.nspin, w.norbs, told[n]);
    });
    phonons::SYMDPS({&p.d.plw, p.d.lattice_geometry.A}, w.nspin, w.norbs, ptb, g, dps, told);
    computed([&](int mu, int a, std::size_t n) {
        lrt_chi::DpsFiles& f = files->dps(mu, a);
        lrt_kernel::set_plane_wave_part(f.layout(), 'D', w.nplw, w.nspin, w.norbs, dps[n]);
        f.call(ResponseFileSet::kDps2, 'W', 'D');
    });
}

}  // namespace phononmode
