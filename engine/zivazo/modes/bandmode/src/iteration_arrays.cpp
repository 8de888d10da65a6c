/*
 * Connects the arrays of a self-consistency iteration to the run's settings and carries them
 * through its steps. bind_iteration_arrays comes first and fills the input records of the density,
 * moment, potential and charge routines, largely with pointers into the run and into
 * IterationArrays itself. After that the density is read and its moments formed, and the potential
 * is made from both. Because of the inner pointers an IterationArrays must stay at its address
 * once bound, and the run must outlive it.
 */
#include "bandmode/iteration_arrays.h"

#include "bandmode/setup_density.h"
#include "engine/run_stop.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

density::Layout array_layout(const BandModeRun& d) {
    density::Layout lay;
    lay.NATOM = d.ini.natom;
    lay.NSORT = d.ini.nsort;
    lay.NSPIN = d.ini.nspin;
    lay.NORBS = d.ini.norbs;
    for (int a = 0; a < d.ini.natom; ++a) lay.IS.push_back(d.ini.sort_of(a));
    for (const auto& s : d.ini.sorts) lay.LMAXV.push_back(s.lmaxv);
    lay.NRAD = d.meshes.NRAD;
    lay.NRADMAX = d.meshes.NRADMAX;
    lay.NPLW = d.plw.NPLW;
    return lay;
}

// Flattens the symmetry flags into one column per atom, each as long as the largest lmaxv needs.
// With lmaxv up to 4 there are 25 rows; if nlmtv is 16, rows 17 to 25 stay false, and lm = 5 of
// atom 1 is entry 4 + 25 = 29.
density::SiteComponents site_components(const BandModeRun& d) {
    int lmax = 0;
    for (const auto& s : d.ini.sorts) lmax = std::max(lmax, s.lmaxv);
    const int rows = (lmax + 1) * (lmax + 1);
    const auto& c = d.components;
    std::vector<bool> lmsym(at(rows * d.ini.natom), false);
    for (int a = 0; a < d.ini.natom; ++a)
        for (int lm = 1; lm <= std::min(rows, c.nlmtv); ++lm) lmsym[at(lm - 1 + rows * a)] = c.lmsym(lm, a);
    return density::components_from_lmsym(lmax, d.ini.natom, lmsym);
}

// Pads or cuts to exactly ten characters: Fe gains eight blanks, a twelve-letter name loses its
// last two.
std::string label10(std::string name) {
    name.resize(10, ' ');
    return name;
}

std::vector<lattice::Vec3> vectors(const std::vector<zivazo::Vec3>& v) {
    std::vector<lattice::Vec3> out;
    for (const auto& p : v) out.push_back({p[0], p[1], p[2]});
    return out;
}

// The atomic-sphere method: the boundary sums of the sphere Hartree
// potentials are the lattice (Madelung) sums of the moments of every sphere
// and of the shell up to its atomic sphere.
void bind_madelung(zivazo::RunState& run, BandModeRun& d, IterationArrays& a) {
    a.atomic_spheres = true;
    density::AsaInputs& m = a.asa;
    m.layout = &a.layout;
    m.comps = &a.comps;
    m.SMT = d.radii.SMT;
    m.SASA = d.radii.SASA;
    m.RWS = d.radii.RWS;
    m.gaunt = &d.gaunt.GAUNT;
    m.dfcoef = [&d](int k, int l1, int l2) { return d.gaunt.dfcoef(k, l1, l2); };
    m.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    m.pair_record = [&d, &a](int i, int j) {
        // The file is opened at the first pair asked for, not at binding, and the reader then
        // stays in a for the later pairs. A failed open leaves a.madelung null and goes to stop_in
        // with the file's name and the reason.
        if (!a.madelung) {
            try {
                a.madelung = std::make_unique<lattice::MadelungReader>(d.madelung_file, d.lattice_geometry, d.lattice_lists);
            } catch (const lattice::CacheFileError& e) {
                engine::stop_in("POT_ASAMADEL", {"Madelung file " + d.madelung_file, std::string(e.what()) + "."});
            }
            a.madelung_records = density::madelung_pair_records(*a.madelung, d.lattice_lists, d.madelung_file);
        }
        return a.madelung_records(i, j);
    };
}

// Appends to the field and sphere lists with push_back, so it must run once per IterationArrays; a
// second pass would double them.
void bind_full_pot(zivazo::RunState& run, BandModeRun& d, IterationArrays& a) {
    const auto& ini = d.ini;
    std::vector<double> znuc;
    std::vector<std::string> names;
    for (const auto& s : ini.sorts) {
        znuc.push_back(s.znuc);
        names.push_back(d.boundary_report_older_form ? label10(s.tag) : label10(s.name));
        a.fields.axmag.push_back({s.axmag[0], s.axmag[1], s.axmag[2]});
        a.fields.axext.push_back({s.axext[0], s.axext[1], s.axext[2]});
        a.fields.split.push_back(s.split);
        a.fields.ispl.push_back(s.ispl);
        a.fields.bext.push_back(s.bext);
    }
    const auto tau = vectors(d.str.atpos);
    a.spheres.par = ini.par;
    a.spheres.vcell = d.str.volume;
    a.spheres.tau = tau;
    // Radii are stored per sort but wanted per atom: SMT = {2.0, 1.5} with atoms of sorts 0, 1, 1
    // gives {2.0, 1.5, 1.5}.
    for (int at_ = 0; at_ < ini.natom; ++at_) a.spheres.smt.push_back(d.radii.SMT[at(ini.sort_of(at_))]);
    a.mesh.n = d.fft.NFFTG;
    a.mesh.steps = d.fft.FFTSTEP;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            a.mesh.a[at(i)][at(k)] = d.str.rbas[at(i)][at(k)];
            a.mesh.b[at(i)][at(k)] = d.str.rlat[at(i)][at(k)];
        }
    a.mesh.par = ini.par;
    auto poll = [&run] { zivazo::CHECK_ABORT(run); };

    FullPotInputs& in = a.full_pot;
    auto& h = in.hartree;
    h.layout = &a.layout;
    h.comps = &a.comps;
    h.meshes = &d.meshes;
    h.SMT = d.radii.SMT;
    h.FILL = ini.fill;
    h.ZVTOT = ini.zval_cell;
    h.VCELL = d.str.volume;
    h.PAR = ini.par;
    h.GPLW = d.plw.GPLW;
    h.check_abort = poll;
    auto& x = in.sphere_xc;
    x.layout = &a.layout;
    x.comps = &a.comps;
    x.meshes = &d.meshes;
    x.gaunt = &d.gaunt.GAUNT;
    x.ZNUC = znuc;
    x.SMT = d.radii.SMT;
    x.ILDA = ini.lda;
    x.IGGA = ini.gga;
    x.LSD = ini.lsd;
    x.book = &run.files.memory;
    x.check_abort = poll;
    x.tables = potential::make_sphere_xc_tables();
    auto& w = in.plane_wave_xc;
    w.layout = &a.layout;
    w.mesh = &a.mesh;
    w.plane_waves = &d.plw;
    w.ILDA = ini.lda;
    w.IGGA = ini.gga;
    w.LSD = ini.lsd;
    w.book = &run.files.memory;
    w.check_abort = poll;
    auto& c = in.completion;
    c.layout = &a.layout;
    c.meshes = &d.meshes;
    c.ZNUC = znuc;
    c.SMT = d.radii.SMT;
    c.VCELL = d.str.volume;
    c.LRWF = ini.radpot;
    c.fields = &a.fields;
    c.plane_waves = &d.plw;
    c.spheres = &a.spheres;
    c.check_abort = poll;
    // The step function over the difference set is the same for every
    // potential of the run: the table is built at the first product.
    c.step_product = std::make_shared<potential::StepProductCache>(&run.files.memory);
    c.step_phases = &a.step_phases;
    auto& r = in.report;
    r.layout = &a.layout;
    r.NAME = names;
    r.SMT = d.radii.SMT;
    r.SASA = d.radii.SASA;
    r.PAR = ini.par;
    r.VCELL = d.str.volume;
    r.FILL = ini.fill;
    r.ZVTOT = ini.zval_cell;
    r.TAU = tau;
    r.GPLW = d.plw.GPLW;
    r.tables = potential::make_fullpot_report_tables();
    r.exponent_form = d.boundary_report_older_form;

    auto& m = a.moment_inputs;
    m.layout = &a.layout;
    m.comps = &a.comps;
    m.meshes = &d.meshes;
    m.ZNUC = znuc;
    m.SMT = d.radii.SMT;
    m.PAR = ini.par;
    m.VCELL = d.str.volume;
    m.FILL = ini.fill;
    m.ZVTOT = ini.zval_cell;
    m.TAU = tau;
    m.GPLW = d.plw.GPLW;
    m.RBAS = vectors({d.str.rbas.begin(), d.str.rbas.end()});
    m.tables = std::make_shared<density::MomentTables>(std::size_t{32} << 20, &run.files.memory);
    m.check_abort = poll;
    // The auxiliary charge of the plane-wave method is made of smoothed
    // envelopes of energy zero for l = 0..LMAXV of each sort, the one-centre
    // expansions of density and potential: their smoothing is the table ETAV
    // that MakeHAN fits to the plane-wave cut-off of the density, balancing
    // the charge the smoothing moves out of the sphere against the part the
    // plane waves cut off.  Without plane waves nothing reads the table.
    if (d.plw.NPLW >= 0) {
        int lmax = -1;
        for (const auto& s : ini.sorts) lmax = std::max(lmax, s.lmaxv);
        m.lmax_rsmh = lmax;
        m.RSMH.assign(at((lmax + 1) * ini.nsort), 0.0);
        for (int t = 0; t < ini.nsort; ++t) {
            const auto& etav = d.han.ETAV.at(at(t));
            // Columns have the length of the largest lmaxv: for lmaxv 3 and 2 the stride is 4, l =
            // 1 of sort 1 goes to entry 5, and entry 7 keeps its zero. The values are copied here,
            // so ETAV has to be filled before binding.
            for (int l = 0; l <= ini.sorts[at(t)].lmaxv; ++l) m.RSMH[at(l + (lmax + 1) * t)] = etav.at(at(l));
        }
    }

    if (ini.method == 1) bind_madelung(run, d, a);

    auto& q = a.charge_inputs;
    q.layout = &a.layout;
    q.meshes = &d.meshes;
    q.NAME = names;
    q.SMT = d.radii.SMT;
    q.SASA = d.radii.SASA;
    q.VCELL = d.str.volume;
    q.FILL = ini.fill;
    q.ZVTOT = ini.zval_cell;
    q.exponent_form = d.boundary_report_older_form;
}

}  // namespace

void bind_iteration_arrays(zivazo::RunState& run, BandModeRun& d, IterationArrays& a) {
    a.layout = array_layout(d);
    a.comps = site_components(d);
    a.density_file.path = d.files.path("scf");
    a.density_file.layout = &a.layout;
    a.density_file.comps = &a.comps;
    a.density_file.meshes = &d.meshes;
    a.density_file.frame = run_density_frame(d);
    a.density_file.book = &run.files.memory;
    if (d.older_density_layout) a.density_file.density_layout = density::DensityLayout::older;
    // Copied only after the layout form is settled, so both files share frame, layout and form and
    // differ in the path alone.
    a.potential_file = a.density_file;
    a.potential_file.path = d.files.path("pot");
    bind_full_pot(run, d, a);
    // Counts the wave vectors of the report and of the moment inputs, which are entered in the
    // memory book together with the two frames.
    const std::size_t waves = sizeof(lattice::Vec3) * (a.full_pot.report.GPLW.size() + a.moment_inputs.GPLW.size());
    a.bound_copies.set_book(&run.files.memory);
    a.bound_copies.hold(engine::MemoryBook::megabytes(static_cast<double>(
                            density::content_bytes(a.density_file.frame) + density::content_bytes(a.potential_file.frame) + waves)),
                        "");
}

// RHO_BESEXP and MULTFTR both work on a.moments, and the Madelung step comes last because it sums
// finished moments. The energy step calls this again for the new density, so the moments belong to
// whatever a.rho held at the last call.
void iteration_moments(IterationArrays& a) {
    density::RHO_BESEXP(a.moment_inputs, a.rho, a.moments);
    density::MULTFTR(a.moment_inputs, a.rho, a.moments);
    if (a.atomic_spheres) density::POT_ASAMADEL(a.asa, a.rho, a.moments);
}

// The charge report takes the moments, so they are formed first. RHO_HISTORY records the input
// density here; the energy step adds the record of the new one later in the iteration.
void read_iteration_density(IterationArrays& a) {
    density::RHOFILES(a.density_file, 'R', 'A', a.rho);
    iteration_moments(a);
    a.history.RHO_HISTORY(a.rho);
    a.charges.SCF_CHGREPORT(a.charge_inputs, a.rho, a.moments, 1);
}

// Needs a.rho and a.moments of the current density, so read_iteration_density comes before it.
// POTFILES gets '!' here where the energy step's read passes 'R': the potential is computed, not
// loaded. The zero is kept in a as well as returned.
potential::PotentialZero make_iteration_potential(IterationArrays& a) {
    density::POTFILES(a.potential_file, '!', 'A', a.potential);
    a.zero = full_pot_step(a.full_pot, a.rho, a.moments, a.potential);
    return a.zero;
}

// The potential is written only if the run's file table gives pot a positive status; with 0 that
// call is skipped and a.potential is left as it is.
void release_iteration_density(const BandModeRun& d, IterationArrays& a) {
    density::RHOFILES(a.density_file, '!', 'D', a.rho);
    if (d.files.status("pot") > 0) density::POTFILES(a.potential_file, 'W', '!', a.potential);
}

}  // namespace bandmode
