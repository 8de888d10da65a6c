/*
 * Prepares the response files of a phonon run and fills them with the gradients the
 * self-consistency starts from. phonon_response_work translates the run's control data, file plan
 * and displacement coupling into the input of a ResponseWork; response_start then opens that
 * work's files, checking stored ones first; starting_gradients writes the gradient group 'G' of
 * the sphere density, the plane-wave density and the sphere potential. The gradients need the open
 * files as well as the valence density, plane-wave density and potential of the ground state in
 * memory. Atoms, sorts and lm are partly counted from one here and partly from zero, so
 * conversions by one occur throughout.
 */
#include "response_start.h"
#include "stored_points.h"

#include "bandmode/iteration_arrays.h"
#include "density/valence_density.h"
#include "engine/run_stop.h"
#include "lrt_chi/stored_displacement.h"
#include "lrt_scf/first_order.h"
#include "phonon_ptb/displacement_tasks.h"
#include "phonon_ptb/starting_density.h"
#include "phonon_ptb/starting_gradients.h"
#include "runcontrol/run_state.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

namespace phononmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using lrt_chi::ResponseFileSet;
using phonon_ptb::cplx;

// The position of a computed perturbation among the computed ones (atom
// outer, polarisation inner: the order of the file plan's name tables).
int computed_index(const phonons::PerturbationTable& t, int ipol, int atom) {
    // Only computed perturbations advance the counter. If atom 1 has all three polarisations and
    // atom 2 just m = 0, then (0, 2) has index 3. The loop order must stay that of the file plan,
    // or names would go to the wrong perturbation.
    int k = 0;
    for (int a = 1; a <= t.natom; ++a)
        for (int m = -1; m <= 1; ++m) {
            if (t.at(m, a) <= 0) continue;
            if (a == atom && m == ipol) return k;
            ++k;
        }
    // Marks a perturbation that is not computed; perturbation_file turns it into a stop.
    return -1;
}

// The radial meshes and spheres of every sort, as the starting passes read them.
std::vector<phonon_ptb::SphereSort> sphere_sorts(const PhononModeRun& p, const bandmode::IterationArrays& a) {
    if (!a.density_file.meshes) engine::TERMINATE("<PHONONS>:: the iteration's density file has no radial meshes.");
    const scfsetup::RadialMeshes& m = *a.density_file.meshes;
    std::vector<phonon_ptb::SphereSort> sorts;
    for (int t = 0; t < a.layout.NSORT; ++t) {
        phonon_ptb::SphereSort s;
        s.ZNUC = p.d.ini.sorts[at(t)].znuc;
        // A sort beyond the end of the SMT list gets radius 0.0 instead of a read past the list.
        s.SMT = at(t) < a.moment_inputs.SMT.size() ? a.moment_inputs.SMT[at(t)] : 0.0;
        s.HMESH = m.HRAD[at(t)];
        s.LMAXV = a.layout.LMAXV[at(t)];
        s.NRAD = m.NRAD[at(t)];
        s.RMESH = m.radii(t);
        // This is a view into the mesh table, not a copy, so the returned sorts must not outlive
        // the iteration's density file. Points run from 0 to NRAD, hence NRAD + 1 values.
        s.DRDX = std::span<const double>(m.DRDX.data() + m.at(0, t), at(s.NRAD + 1));
        sorts.push_back(s);
    }
    return sorts;
}

// Sort numbers are shifted to start at one, the form the starting passes are given;
// put_sphere_part subtracts the one again.
std::vector<int> sort_table(const PhononModeRun& p) {
    std::vector<int> isort;
    for (int a = 0; a < p.d.ini.natom; ++a) isort.push_back(p.d.ini.sort_of(a) + 1);
    return isort;
}

// The ground-state potential of every atom in the stored-channel layout of
// the gradient tables: VSPH0 (0:NRAD, channel, spin, component) and the
// channel of every lm (0: not held).
struct GroundPotential {
    std::vector<std::vector<cplx>> v;
    std::vector<std::vector<int>> ilmsym;
    std::vector<phonon_ptb::SphereGround> atoms;
};

GroundPotential ground_potential(const bandmode::IterationArrays& a) {
    const density::Layout& lay = a.layout;
    const density::SiteComponents& comps = a.comps;
    const density::SphereField& V = a.potential.V_MT;
    // The potential has to be built before the starting gradients are made; without it there is
    // nothing to differentiate.
    if (!V.allocated()) engine::TERMINATE("<PHN_INIDSV>:: the ground-state potential of the run is not at hand.");
    GroundPotential g;
    g.v.resize(at(lay.NATOM));
    g.ilmsym.resize(at(lay.NATOM));
    for (int atom = 0; atom < lay.NATOM; ++atom) {
        const int t = lay.sort_of(atom), nr = a.density_file.meshes->NRAD[at(t)];
        const int nlm = (lay.LMAXV[at(t)] + 1) * (lay.LMAXV[at(t)] + 1);
        // There is at least one channel per atom, even if none of its lm is held.
        int nstored = 1;
        std::vector<int>& ilm = g.ilmsym[at(atom)];
        for (int lm = 1; lm <= nlm; ++lm) {
            const int c = comps.component(lm, atom);
            // Adding one makes room for 0 as the mark of an lm that is not held. Components 0, -1,
            // 1 become 1, 0, 2, and nstored ends at 2.
            ilm.push_back(c + 1);
            nstored = std::max(nstored, c + 1);
        }
        const std::size_t np = at(nr + 1);
        std::vector<cplx>& out = g.v[at(atom)];
        out.assign(np * at(nstored) * at(lay.NSPIN) * at(lay.NORBS), cplx{});
        // The radial point runs fastest, then channel, spin and component. With np = 3, nstored =
        // 2 and NSPIN = 2, point 1 of channel 1 and spin 1 in component 0 goes to 1 + 3*(1 + 2*1)
        // = 10.
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int c = 0; c < nstored; ++c)
                    for (std::size_t i = 0; i < np; ++i)
                        out[i + np * at(c + nstored * (s + lay.NSPIN * b))] = V(static_cast<int>(i), c, atom, s, b);
        phonon_ptb::SphereGround sg;
        sg.nstored = nstored;
        g.atoms.push_back(sg);
    }
    // The per-atom records get their potential and channel map in a second pass, when both tables
    // are complete for all atoms.
    for (int atom = 0; atom < lay.NATOM; ++atom) {
        g.atoms[at(atom)].VSPH0 = g.v[at(atom)];
        g.atoms[at(atom)].ILMSYM = g.ilmsym[at(atom)];
    }
    return g;
}

// Per atom b the values (0:NRAD, lm, spin, component) of a starting pass
// into group `group` of a sphere handler's arrays.
template <class Layout>
void put_sphere_part(Layout& d, char group, const std::vector<phonon_ptb::SphereSort>& sorts,
                     const std::vector<int>& isort, int nspin, int norbs, const std::vector<std::vector<cplx>>& parts) {
    for (int b = 1; b <= static_cast<int>(parts.size()); ++b) {
        const phonon_ptb::SphereSort& s = sorts[at(isort[at(b - 1)] - 1)];
        const std::size_t np = at(s.NRAD + 1);
        const int nlm = (s.LMAXV + 1) * (s.LMAXV + 1);
        const std::vector<cplx>& x = parts[at(b - 1)];
        // The flat array carries no shape of its own, so its length is compared with what the
        // sphere needs before indexing. A pass that used another mesh or another lm limit would
        // otherwise be read with wrong strides or past its end.
        if (x.size() != np * at(nlm) * at(nspin) * at(norbs))
            engine::TERMINATE("<PHONONS>:: a starting gradient of atom " + std::to_string(b) + " holds " +
                              std::to_string(x.size()) + " values; its sphere has " +
                              std::to_string(np * at(nlm) * at(nspin) * at(norbs)) + ".");
        // The source counts lm, spin and component from zero while the handler's arrays count them
        // from one; the radial index starts at 0 in both.
        for (int v = 0; v < norbs; ++v)
            for (int sp = 0; sp < nspin; ++sp)
                for (int lm = 1; lm <= nlm; ++lm)
                    for (std::size_t i = 0; i < np; ++i)
                        d.rad(group, static_cast<int>(i), lm, b, sp + 1, v + 1) =
                            x[i + np * at((lm - 1) + nlm * (sp + nspin * v))];
    }
}

}  // namespace

std::filesystem::path perturbation_file(const PhononModeRun& p, int ipol, int atom, int unit) {
    // The four response units take their names from the file plan, one list per unit. Any other
    // unit is a scratch file, named by the run's scratch name with the perturbation label
    // appended, so that perturbations do not share one.
    const phonons::PhononFiles& f = p.files;
    const std::vector<std::string>* plan = unit == ResponseFileSet::kDro   ? &f.dro
                                           : unit == ResponseFileSet::kDps ? &f.dps
                                           : unit == ResponseFileSet::kDsv ? &f.dsv
                                           : unit == ResponseFileSet::kDpv ? &f.dpv
                                                                           : nullptr;
    const std::string label = phonons::perturbation_label(ipol, atom);
    if (!plan) {
        // Units count from one, so unit 1 uses the first scratch name.
        if (unit < 1 || unit > static_cast<int>(f.scrname.size()))
            engine::TERMINATE("<PHONONS>:: the run has no scratch name of unit " + std::to_string(unit) + ".");
        return f.scrname[at(unit - 1)] + label;
    }
    // The plan lists hold computed perturbations only, which is why the position is looked up and
    // not calculated from atom and polarisation. The size test also catches a plan shorter than
    // the perturbation table.
    const int k = computed_index(p.ptbtask, ipol, atom);
    if (k < 0 || k >= static_cast<int>(plan->size()))
        engine::TERMINATE("<PHONONS>:: the file plan of the run names no response file of unit " + std::to_string(unit) +
                          " for perturbation " + label + ".");
    return (*plan)[at(k)];
}

// The returned work keeps references to p, ground and symcpl and the address of the run's memory
// setting. All of these must outlive it and stay where they are; the polarizability is shared and
// has no such condition.
std::unique_ptr<bandmode::ResponseWork> phonon_response_work(zivazo::RunState& run, const PhononModeRun& p,
                                                             const bandmode::LmtLoopSteps& loop,
                                                             const std::array<double, 3>& q,
                                                             lrt_scf::GroundCharge& ground,
                                                             const std::vector<double>& symcpl, int lplz,
                                                             std::shared_ptr<const lrt_chi::PolarizabilityScreening> polarizability) {
    if (!loop.response_work_input || !loop.iteration_arrays)
        engine::TERMINATE("<PHONONS>:: the band loop offers no response file work.");
    bandmode::ResponseWorkInput in = loop.response_work_input();
    // The ground state of each iteration: the density in memory with its
    // auxiliary charge and moments.
    const bandmode::IterationArrays& a = loop.iteration_arrays();
    // The caller's object receives pointers to the iteration's own arrays, not copies, so later
    // changes to the density in those arrays are seen through it.
    ground = {&a.rho.RHO_PW, &a.rho.AUX_PW, &a.moments, &a.comps};
    in.ground = &ground;
    // Pairs inherited from the band loop are dropped; the new list holds the computed
    // perturbations in the order computed_index counts them.
    in.pairs.clear();
    for (int atom = 1; atom <= p.ptbtask.natom; ++atom)
        for (int ipol = -1; ipol <= 1; ++ipol)
            if (p.ptbtask.at(ipol, atom) > 0) in.pairs.emplace_back(ipol, atom);
    in.nptb = p.ptbtask.natom;
    in.my_lowest = -1;
    in.my_highest = 1;
    in.q = q;
    in.names = [&p](int my, int iptb, int unit) { return perturbation_file(p, my, iptb, unit); };
    // Displacements the group of q carries into each other are coupled.
    const int n = p.ptbtask.natom;
    // The matrix is square over three displacements per atom, (3n)^2 = 9n^2 entries: two atoms
    // need 36.
    if (symcpl.size() != at(9 * n * n))
        engine::TERMINATE("<PHONONS>:: the coupling of the displacements holds " + std::to_string(symcpl.size()) +
                          " entries; the run has " + std::to_string(3 * n) + " displacements.");
    const std::vector<double>* cpl = &symcpl;
    in.coupling = [cpl, n](int my, int iptb, int my1, int iptb1) {
        // The first displacement runs fastest. For two atoms, displacements 1 and 2 read entry 1 +
        // 6*2 = 13.
        return (*cpl)[phonon_ptb::displacement(my, iptb) + at(3 * n) * phonon_ptb::displacement(my1, iptb1)];
    };
    in.scheme = lrt_scf::kPhonons;
    in.run_mode = p.control.MODE;
    // Mode 5 alone is given stored points; in the other modes this field keeps what the band
    // loop's input had.
    if (p.control.MODE == 5) in.stored = stored_points(p);
    in.lplz = lplz;
    in.polarizability = std::move(polarizability);
    const supercond::LinearResponseSettings* lrt = &p.d.lrt;
    in.letter = [lrt](int my) { return lrt->label(my); };
    in.memory = &run.files.memory;
    // The run works at this q through all its iterations and its dynamical
    // matrix: the Coulomb wave tables and the mesh xc kernels are made once.
    in.keep_q_tables = true;
    return std::make_unique<bandmode::ResponseWork>(std::move(in));
}

// Opens the files of the work in a fixed order: densities, the identity check, potentials, restart
// files, then update 0. It has to come before starting_gradients, which stops when the work has no
// open files.
void response_start(bandmode::ResponseWork& work, int mode) {
    work.open_densities();
    // A run on the stored densities of its q (rstart, update, dynmat) reads
    // each perturbation's files under their names; a file of another
    // perturbation in a file's place has the same sizes and q, so what its
    // starting gradient names is compared first.
    if (mode >= 2 && mode <= 4) {
        lrt_chi::ResponseFileSet& f = *work.files();
        for (const auto& [my, iptb] : work.pairs()) {
            const std::filesystem::path dro = work.file_name(my, iptb, lrt_chi::ResponseFileSet::kDro);
            std::error_code ec;
            // A missing file is passed over here. With the error code argument a failed query also
            // counts as missing instead of throwing.
            if (std::filesystem::exists(dro, ec)) {
                // The check reads through a handler and layout of its own, so the arrays of the
                // open file set are not overwritten by the comparison.
                lrt_chi::DroFiles h(lrt_chi::DroLayout(f.setup().spheres, {{lrt_chi::DroLayout::kMainUnit, dro}}));
                h.layout().q() = f.setup().q;
                h.call(lrt_chi::DroLayout::kMainUnit, 'R', 'A', 'A');
                lrt_chi::require_displacement(h.layout(), my, iptb, dro.string(), "STORAGE");
            }
            const std::filesystem::path dps = work.file_name(my, iptb, lrt_chi::ResponseFileSet::kDps);
            // nplw is the highest plane-wave index, not the count; a negative value means there
            // are no plane waves, and the check of the interstitial file is left out.
            if (f.setup().waves.nplw >= 0 && std::filesystem::exists(dps, ec)) {
                lrt_chi::DpsFiles h(lrt_chi::DpsLayout(f.setup().waves, {{lrt_chi::DpsLayout::kMainUnit, dps}}));
                h.call(lrt_chi::DpsLayout::kMainUnit, 'R', 'A', 'A');
                lrt_chi::require_polarisation(h.layout(), f.setup().waves.nspin, f.setup().waves.norbs, my, iptb, dps.string(),
                                              "STORAGE");
            }
        }
    }
    // The potentials are opened after the comparison, so a density file of the wrong perturbation
    // stops the run before any of the later steps.
    work.open_potentials();
    work.restart_files();
    work.update(0);
}

// Runs three passes, each handing its result to a callback per polarisation and atom. The
// callbacks copy the values into group 'G' of that perturbation's handler and write that group at
// once.
void starting_gradients(const PhononModeRun& p, const bandmode::LmtLoopSteps& loop, bandmode::ResponseWork& work) {
    if (!loop.iteration_arrays || !loop.with_valence)
        engine::TERMINATE("<PHONONS>:: the band loop offers no arrays for the starting gradients.");
    lrt_chi::ResponseFileSet* files = work.files();
    if (!files) engine::TERMINATE("<PHONONS>:: the starting gradients found no open response files.");
    const bandmode::IterationArrays& a = loop.iteration_arrays();
    const std::vector<phonon_ptb::SphereSort> sorts = sphere_sorts(p, a);
    const std::vector<int> isort = sort_table(p);
    phonon_ptb::StartingRun sr;
    sr.LRTMODE = p.control.MODE;
    sr.natom = p.d.ini.natom;
    sr.NSPIN = a.layout.NSPIN;
    sr.NORBS = a.layout.NORBS;
    sr.TASK = p.ptbtask.iterations;
    // Modes without starting passes leave here, before any gradient is written.
    if (!phonon_ptb::starting_passes_run(sr.LRTMODE)) return;
    const harmonics::GauntTable& gnt = p.d.gaunt.GAUNT;

    // The sphere density: the valence density of the last band pass.
    loop.with_valence([&](const density::ValenceInputs& valence) {
        // The valence inputs are available inside this callback, so the whole density pass, its
        // writing included, runs within it.
        phonon_ptb::PHN_INIDRO(sr, isort, sorts, valence, gnt,
                               [&](int m, int iptb, const std::vector<std::vector<cplx>>& g) {
                                   lrt_chi::DroFiles& dro = files->dro(m, iptb);
                                   put_sphere_part(dro.layout(), 'G', sorts, isort, sr.NSPIN, sr.NORBS, g);
                                   dro.call(ResponseFileSet::kDro, 'W', 'G');
                               });
    });

    // The interstitial: the plane-wave density of the same pass (FullRHO).
    const density::PlaneWaveField& rho = a.rho.RHO_PW;
    // With no plane waves the interstitial pass is skipped; the sphere passes are still made.
    if (rho.nplw() >= 0) {
        const std::size_t ng = at(rho.nplw() + 1);
        if (p.d.plw.GPLW.size() < ng)
            engine::TERMINATE("<PHN_INIDPS>:: the run has " + std::to_string(p.d.plw.GPLW.size()) +
                              " plane waves; the density has " + std::to_string(ng) + ".");
        // The run may hold more plane waves than the density. The span takes the first ng, so
        // vectors and coefficients match in number.
        const std::span<const std::array<double, 3>> gplw(p.d.plw.GPLW.data(), ng);
        phonon_ptb::PHN_INIDPS(sr, phonon_ptb::kSchemePhonons, p.d.ini.par, gplw, rho.data(),
                               [&](int m, int iptb, std::span<const cplx> g) {
                                   lrt_chi::DpsFiles& dps = files->dps(m, iptb);
                                   // The plane wave runs fastest, then spin, then component: with
                                   // ng = 5 and two spins, wave 3 of spin index 1 in component 0
                                   // is entry 3 + 5*1 = 8.
                                   for (int v = 0; v < sr.NORBS; ++v)
                                       for (int s = 0; s < sr.NSPIN; ++s)
                                           for (std::size_t i = 0; i < ng; ++i)
                                               dps.layout().at('G', static_cast<int>(i), s + 1, v + 1) =
                                                   g[i + ng * at(s + sr.NSPIN * v)];
                                   dps.call(ResponseFileSet::kDps, 'W', 'G');
                               });
    }

    // The sphere potential: the ground-state potential of the FulPot step.
    const GroundPotential ground = ground_potential(a);
    // Unlike the density passes, this one gets two callbacks: one to clear a perturbation's record
    // and one to write its gradient.
    phonon_ptb::SpherePotentialRecords records;
    records.clear = [&](int m, int iptb) { files->dsv(m, iptb).call(ResponseFileSet::kDsv, 'I', ' '); };
    records.write = [&](int m, int iptb, const std::vector<std::vector<cplx>>& g) {
        lrt_chi::DsvFiles& dsv = files->dsv(m, iptb);
        put_sphere_part(dsv.layout(), 'G', sorts, isort, sr.NSPIN, sr.NORBS, g);
        dsv.call(ResponseFileSet::kDsv, 'W', 'G');
    };
    phonon_ptb::PHN_INIDSV(sr, isort, sorts, ground.atoms, gnt, records);
}

}  // namespace phononmode
