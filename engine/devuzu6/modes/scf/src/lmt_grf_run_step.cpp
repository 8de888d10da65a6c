/*
 * Runs the Green-function, odf and DMFT tasks on the valence panel that the band pass leaves
 * behind. LMT_KEEPPOINTS and LMT_KEEPTASKS hang hooks on the run that copy matrices, tables and
 * k-points into a LmtBandPointStore while the band pass works, so they must be set before it. Each
 * task then fetches the store with kept_points, turns it into DMFT settings and k-point readers
 * with lmto_band_pass, and calls its solver. The DMFT steps also write back, into the band sums of
 * BandPassWork and the caller's level and energy.
 */
#include "scf/lmt_grf_run_step.h"

#include "scf/dmft_iteration_step.h"
#include "scf/grf_task_settings.h"
#include "scf/lmt_task_files.h"
#include "scf/odf_task_step.h"
#include "scf/rational_task_files.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/lmto_optics.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "older_dialect/older_inifile.h"
#include "bands/band_arrays.h"
#include "lmtopar/band_pass_tables.h"
#include "lmtopar/final_pass_sums.h"
#include "lmtopar/grf_weights.h"
#include "lmtopar/lmt_grf_run.h"
#include "runcontrol/step_gate.h"
#include "runcontrol/file_table.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The scratch files are booked once, whichever iteration runs the task first.
void book_scratch(zivazo::RunState& run, const std::string& path) {
    const auto& listed = run.scratch.registry(1);
    if (std::find(listed.begin(), listed.end(), path) == listed.end()) run.scratch.add(1, path);
}

}  // namespace

// The valence panel of the last band pass: its orbital set-up and sphere
// tables, the basis positions, the tetrahedron meshes, and per point of the
// band list its Hamiltonian and overlap (order nspin nlmto) and structure
// constants (rows, atom, column, atom, tail), as the pass made them.
struct LmtBandPoints {
    potpar::OrbitalSetup setup;
    potpar::ParameterArrays tables;
    potpar::BasisPositions basis;
    tetrahedra::BandPassMeshes meshes;
    int weights_points = 0;
    struct Point {
        std::vector<cplx> h, o, sk;
        // The five extents of sk, first index fastest; readers need them to find an entry.
        std::vector<std::size_t> extent;
    };
    std::vector<Point> points;   // by k-point from 1
    std::vector<Point> weights;  // the weights mesh's, when it is a list of its own
    // The band task's structure and k-points, for the result files of the
    // lda+rat pass (LMT_KEEPTASKS).
    bool task_outputs = false;
    bands::WriterStructure structure;
    std::vector<Vec3> kpoints;
};

LmtBandPointStore::LmtBandPointStore() : p_(std::make_unique<LmtBandPoints>()) {}
// Defined here, where LmtBandPoints is complete, because unique_ptr needs the full type to delete
// it.
LmtBandPointStore::~LmtBandPointStore() = default;

// Installs the hook that copies each point's matrices. The hook holds a bare pointer into the
// store, so the store must live as long as the hook may be called.
void LMT_KEEPPOINTS(OlderBandRun& d, LmtBandPointStore& store) {
    LmtBandPoints* kept = &store.points();
    d.band_point_matrices = [kept](bandmode::BandPassWork& work, int k, int p, int mode) {
        // Only p = 1, the valence panel, is kept.
        if (p != 1) return;
        // The point's matrices before they are solved: a point of a batch
        // keeps them in its own arrays until its solution is handed over.
        const bandmode::BandPassWork::PointMatrixView m = work.point_matrices();
        auto point = [&m] {
            return LmtBandPoints::Point{std::vector<cplx>(m.hmat.begin(), m.hmat.end()),
                                        std::vector<cplx>(m.omat.begin(), m.omat.end()), m.skv->data,
                                        std::vector<std::size_t>(m.skv->extent.begin(), m.skv->extent.end())};
        };
        if (mode == 1) {
            if (k == 1) kept->weights.clear();
            // Points are appended, so their place in the list is their number; a gap or a repeat
            // would shift all later ones.
            if (static_cast<int>(kept->weights.size()) != k - 1)
                engine::stop_in("LMT_GRFRUN", {" The band pass made point " + std::to_string(k) + " of the weights mesh out of order."});
            kept->weights.push_back(point());
            return;
        }
        if (k == 1) {
            kept->points.clear();
            kept->setup = work.orbitals();
            const potpar::ParameterArrays& a = work.parameters();
            // Just the listed tables are copied, after a reset that clears the rest. A step that
            // needs a further table must have it added here.
            kept->tables = {};
            kept->tables.SPHH = a.SPHH, kept->tables.SPJH = a.SPJH, kept->tables.SPHJ = a.SPHJ, kept->tables.SPJJ = a.SPJJ;
            kept->tables.PRHH = a.PRHH, kept->tables.PRJH = a.PRJH, kept->tables.PRHJ = a.PRHJ, kept->tables.PRJJ = a.PRJJ;
            kept->tables.AHK = a.AHK, kept->tables.AJK = a.AJK, kept->tables.QALP = a.QALP;
            kept->basis = potpar::basis_positions(kept->setup, 0);
            kept->meshes = work.meshes();
            kept->weights_points = work.weights_mesh_points();
        }
        if (static_cast<int>(kept->points.size()) != k - 1)
            engine::stop_in("LMT_GRFRUN", {" The band pass made point " + std::to_string(k) + " out of order."});
        kept->points.push_back(point());
    };
}

void LMT_KEEPTASKS(OlderBandRun& d, LmtBandPointStore& store) {
    LmtBandPoints* kept = &store.points();
    d.band_task_files = [kept](bandmode::BandPassWork&, const bandmode::BandTaskOutputs& outputs, double) {
        kept->structure = outputs.structure();
        kept->kpoints = outputs.kpoints().kpt;
        kept->task_outputs = true;
    };
}

namespace {

// The DMFT pass's view of the valence panel the band pass kept: its
// settings and layout, the k-point matrices (slot 57), the double counting
// of HUBFILE, the sites and the LMTO input of the k-point steps.
struct LmtoBandPass {
    PassSettings p;
    std::unique_ptr<PassLayout> layout;
    std::unique_ptr<BandRecords> bands;
    std::vector<impurity::AtomSlice> vdc;
    LmtoSites sites;
    // lmto and the functions in it point at p, vdc and sites of the same object, so a filled
    // LmtoBandPass must stay where it is.
    LmtoPassInput lmto;
};

// Fills out from the kept points in dependent steps: settings and shell tables first, then the
// layout, then the k-point records, then the input whose functions read all of them. bp must
// outlive out, because the functions read its points and tables in place.
void lmto_band_pass(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, const LmtBandPoints& bp,
                    const char* routine, LmtoBandPass& out) {
    const hub::OlderHubState& hs = input.hub;
    const potpar::OrbitalSetup& set = bp.setup;
    const int nspin = set.nspin, nlmto = bp.basis.nlmto, n = nspin * nlmto;

    PassSettings& p = out.p;
    p.natom = set.natom();
    p.nspin = nspin;
    p.norbs = set.norbs;
    p.nkap = set.nkap.at(0);
    p.nbas = nlmto;
    p.nkp = static_cast<int>(bp.points.size());
    p.nkp2 = std::max(bp.weights_points, p.nkp);
    p.scheme = hs.ctrl.scheme;
    for (const int t : set.atom_sort) p.atom_sort.push_back(t + 1);
    for (const auto& sort : set.sorts) {
        p.sort_lmaxb.push_back(sort.lmaxb);
        p.sort_lmaxt.push_back(sort.lmaxt);
    }
    const potpar::OrbitalSetup* setp = &set;
    p.basis_channel = [setp](int l, int atom, int tail) { return setp->is_atom_basis(l, atom - 1, tail - 1, 0); };
    p.correlated_atom.assign(at(p.natom), 0);
    std::vector<std::vector<int>> shell(at(p.natom));
    for (const hub::Shell& sh : hub::correlated_shells(input.hub_in, hs)) {
        p.correlated_atom[at(sh.atom - 1)] = 1;
        auto& f = shell[at(sh.atom - 1)];
        f.resize(std::max(f.size(), at(sh.l + 1)), 0);
        f[at(sh.l)] = 1;
    }
    // The table is captured by value since the local one ends with this function; an l beyond it
    // counts as uncorrelated.
    p.correlated_shell = [shell](int l, int atom) {
        const auto& f = shell[at(atom - 1)];
        return l >= 0 && at(l) < f.size() && f[at(l)] != 0;
    };
    // The poles of lda+rat's rational self-energy (none in the other schemes).
    std::vector<std::vector<int>> npol(at(p.natom));
    if (p.scheme == hub::SCHEME_RAT)
        for (const hub::Shell& sh : hub::correlated_shells(input.hub_in, hs)) {
            auto& n = npol[at(sh.atom - 1)];
            n.resize(std::max(n.size(), at(sh.l + 1)), 0);
            n[at(sh.l)] = hs.slot(sh.atom, sh.l).npol;
        }
    // Zero poles for an l without an entry, which in the other schemes is every l.
    p.npol = [npol](int l, int atom) {
        const auto& n = npol[at(atom - 1)];
        return l >= 0 && at(l) < n.size() ? n[at(l)] : 0;
    };
    // The layout comes after the poles, which decide how many auxiliary states each spin block
    // gets.
    out.layout = std::make_unique<PassLayout>(p);
    // In the check below bp.basis counts from 0 and idxbas from 1, and each earlier spin block
    // pushes the index up by nextra. With nextra = 4, spin 2 expects the kept index plus 1 plus 4.
    // A mismatch would mix orbitals without any other sign, hence the stop.
    const PassLayout& layout = *out.layout;
    // The pass and the band pass number the basis alike (spin, tail, atom,
    // l, m); the pass's spin blocks carry the auxiliary states of the poles
    // after their LMTO functions.
    for (int sp = 1; sp <= nspin; ++sp)
        for (int t = 1; t <= p.nkap; ++t)
            for (int a = 1; a <= p.natom; ++a)
                for (int l = 0; l <= p.sort_lmaxb[at(p.atom_sort[at(a - 1)] - 1)]; ++l)
                    for (int m = -l; m <= l && p.basis_channel(l, a, t); ++m)
                        if (bp.basis(l * l + l + m, a - 1, t - 1, sp - 1) + 1 + (sp - 1) * layout.nextra() !=
                            layout.idxbas(l, m, a, t, sp))
                            engine::stop_in(routine, {" The band pass's basis is not numbered as the DMFT pass numbers it."});

    const std::string slot57 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr57");
    book_scratch(run, slot57);
    out.bands = std::make_unique<BandRecords>(p, layout, slot57);
    BandRecords& bands = *out.bands;
    int lmaxt = 0;
    for (const auto& sort : set.sorts) lmaxt = std::max(lmaxt, sort.lmaxt);
    // When the weights mesh has no more points than the band list, its kept points are not loaded
    // and the records hold the band list alone.
    const bool own_weights = p.nkp2 > p.nkp;
    if (own_weights && static_cast<int>(bp.weights.size()) != p.nkp2)
        engine::stop_in(routine, {" The band pass kept " + std::to_string(bp.weights.size()) + " of the " +
                                           std::to_string(p.nkp2) + " points of the weights mesh."});
    auto keep = [&](const LmtBandPoints::Point& pt, int k, bool own_list) {
        if (pt.h.size() != at(n) * at(n) || pt.o.size() != pt.h.size())
            engine::stop_in(routine, {" The band pass's matrices of point " + std::to_string(k) + " are not of order " +
                                               std::to_string(n) + "."});
        // Rows must reach (lmaxt + 1) squared for the largest tail cutoff: lmaxt = 3 needs 16.
        if (pt.extent.size() != 5 || pt.extent[0] < at((lmaxt + 1) * (lmaxt + 1)))
            engine::stop_in(routine, {" The band pass kept too few rows of the structure constants of point " +
                                               std::to_string(k) + "."});
        bands.put(k, own_list, pt.h, pt.o);
    };
    if (own_weights)
        for (int k = 1; k <= p.nkp2; ++k) keep(bp.weights[at(k - 1)], k, false);
    // The flag is true for the band list and false for the weights mesh; structure_constants below
    // chooses its list by the same flag.
    for (int k = 1; k <= p.nkp; ++k) keep(bp.points[at(k - 1)], k, true);

    for (int a = 1; a <= p.natom; ++a) out.vdc.push_back(local_set_slice(p, hs.mats[2], a));
    out.sites = lmto_sites(set);
    LmtoPassInput& in = out.lmto;
    in.settings = &p;
    in.layout = &layout;
    in.sites = &out.sites;
    in.nmsb = hs.dmft.nmsb;
    std::vector<impurity::AtomSlice>* vdc = &out.vdc;
    in.vdc = [vdc](int atom) -> const impurity::AtomSlice& { return vdc->at(at(atom - 1)); };
    in.check_abort = [&run] { zivazo::CHECK_ABORT(run); };

    in.method = older_fulpot(d.ini);
    in.bands = &bands;
    // Returns a reader for one point that looks straight into the kept array, so it is valid as
    // long as the store's point lists are not refilled.
    in.structure_constants = [&bp](int k, bool own_list) {
        const auto* pt = &(own_list ? bp.points : bp.weights)[at(k - 1)];
        return StructureConstants([pt](int j, int b, int lm, int a, int kappa) {
            const auto& e = pt->extent;
            // Channels or tails beyond the kept extents read as zero rather than past the array.
            if (at(lm) > e[2] || at(kappa) > e[4]) return cplx{};
            // First index fastest: with leading extents 4 and 2, the entry j = 1, b = 2, lm = 3 of
            // the first a and kappa sits at 0 + 4 (1 + 2 x 2) = 20.
            return pt->sk[at(j - 1) + e[0] * (at(b - 1) + e[1] * (at(lm - 1) + e[2] * (at(a - 1) + e[3] * at(kappa - 1))))];
        });
    };
    const PassLayout* rows = out.layout.get();
    in.row = [rows](int lm, int atom, int tail, int spin) {
        // l is the whole part of the root of lm - 1, with 1e-9 added so that a root rounded just
        // under a whole number does not lose one. lm = 5 gives l = 2 and m = 5 - 1 - 4 - 2 = -2;
        // lm below 1 gives row 0.
        const int l = lm < 1 ? 0 : static_cast<int>(std::sqrt(static_cast<double>(lm - 1)) + 1e-9);
        return lm < 1 ? 0 : rows->idxbas(l, lm - 1 - l * l - l, atom, tail, spin);
    };
    const potpar::ParameterArrays* tables = &bp.tables;
    in.phi.head = [tables](int l, int sort, int tail, int spin) { return tables->AHK(l, sort - 1, tail - 1, 0, spin - 1); };
    in.phi.tail = [tables](int l, int sort, int tail, int spin) { return tables->AJK(l, sort - 1, tail - 1, 0, spin - 1); };
    in.phi.tail_scale = [tables](int l, int sort) { return tables->QALP(l, sort - 1); };
    in.projection = projection_overlaps(bp.tables);
    in.sphere = sphere_integrals(bp.tables);
    in.brd = hs.dmft.brddmf;
}

// Stops the run when no points are there, so a task cannot go on with an empty panel. It returns a
// reference into the store, not a copy.
const LmtBandPoints& kept_points(LmtBandPointStore& store, const char* routine, const char* task) {
    const LmtBandPoints& bp = store.points();
    if (bp.points.empty())
        engine::stop_in(routine, {std::string(task) + " needs the valence panel's points of this iteration's band pass."});
    return bp;
}

}  // namespace

// Works for SCHEME_SGM with the grf task switched on and returns quietly otherwise. pass and the
// store must stay alive until LMT_GRFRUN returns, because in holds their addresses.
void LMT_GRFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, LmtBandPointStore& store) {
    const hub::OlderHubState& hs = input.hub;
    if (hs.ctrl.scheme != hub::SCHEME_SGM || d.task.tasks.grf == 0) return;
    const LmtBandPoints& bp = kept_points(store, "LMT_GRFRUN", "The Green-function task");
    LmtoBandPass pass;
    lmto_band_pass(run, d, input, bp, "LMT_GRFRUN", pass);
    const PassSettings& p = pass.p;
    LmtGrfInput in;
    // Copies just the LmtoPassInput base of in; the pointers in it still lead into pass.
    static_cast<LmtoPassInput&>(in) = pass.lmto;
    in.grf = grf_task_settings(d, hs.dmft.efermi, "LMT_GRFRUN");
    const zivazo::IniSettings* ini = &d.ini;
    in.grf.mqn = [ini](int l, int tail, int sort) { return ini->valence.mqn(l, sort - 1, tail - 1, 0); };
    in.sigma = real_axis_sigma(p, hs);
    in.ksum.meshes = &bp.meshes;
    in.ksum.bzint = d.ini.bzint;
    in.ksum.below_structure = d.group.below_structure(d.ini.nspin);
    in.ksum.temp = d.ini.temp;
    in.ksum.gausbr = d.ini.gausbr;
    in.ksum.mesh = &hs.dmft.meshes;
    in.rot = &d.group.rot;
    in.group = &d.group.group;
    in.grffile = d.files.path("grf");
    in.slot53 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr53");
    book_scratch(run, in.slot53);
    in.memory = &run.files.memory;
    LMT_GRFRUN(in);
}


// Needs the odf file and SCHEME_SGM. The momentum matrices are gathered first, then the kept
// points are brought in and both are compared before ODF_TASK_STEP sees them.
void LMT_ODFRUN_STEP(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input, LmtBandPointStore& store,
                     const bandmode::LmtLoopSteps& newer) {
    const hub::OlderHubState& hs = input.hub;
    if (d.files.status("odf") == 0 || hs.ctrl.scheme != hub::SCHEME_SGM) return;
    if (!newer.with_band_pass) engine::stop_in("LMT_ODFRUN", {"The odf task found no band pass of this run."});
    // The momentum matrix of the basis at every point of the band list, in
    // the basis of the kept k-matrices (order nspin nlmto).
    std::vector<std::vector<cplx>> dipole;
    int order = 0;
    newer.with_band_pass([&](const bandmode::LmtoOpticsInput& in) {
        bandmode::lmto_momentum_pass(run, d, in, [&](int k, std::span<const cplx> optmat, std::span<const cplx>, int rows) {
            // Three square blocks are expected, one per direction: order 10 means 300 entries.
            // Points must arrive as 1, 2, 3 and so on, because dipole is later read by position.
            if (k != static_cast<int>(dipole.size()) + 1 || (order != 0 && rows != order) ||
                optmat.size() != 3 * at(rows) * at(rows))
                engine::stop_in("LMT_ODFRUN", {" The momentum matrix of point " + std::to_string(k) + " does not follow the band list."});
            order = rows;
            dipole.emplace_back(optmat.begin(), optmat.end());
        });
    });
    const LmtBandPoints& bp = kept_points(store, "LMT_ODFRUN", "The odf task");
    LmtoBandPass pass;
    lmto_band_pass(run, d, input, bp, "LMT_ODFRUN", pass);
    const PassSettings& p = pass.p;
    const int n = p.nspin * p.nbas;
    // Both lists describe the same k-points, so a momentum matrix of another order or count would
    // pair with the wrong Hamiltonian.
    if (static_cast<int>(dipole.size()) != p.nkp || order != n)
        engine::stop_in("LMT_ODFRUN", {" The momentum matrices (" + std::to_string(dipole.size()) + " points, order " +
                                           std::to_string(order) + ") do not fit the band pass's " + std::to_string(p.nkp) +
                                           " points of order " + std::to_string(n) + "."});
    OdfPassSource src;
    src.pass = lmto_pass_input(pass.lmto);
    src.meshes = &bp.meshes;
    src.alat = bp.meshes.lattice_constant;
    // Cuts the stored matrix into its three directions. With n = 2 a block has 4 entries, so c = 1
    // takes entries 4 to 7.
    src.velocity = [&dipole, n](int k, VelocityMatrices& v) {
        const std::size_t nn = at(n) * at(n);
        const std::vector<cplx>& m = dipole.at(at(k - 1));
        v.order = n;
        for (std::size_t c = 0; c < 3; ++c)
            v.V[c].assign(m.begin() + static_cast<std::ptrdiff_t>(c * nn), m.begin() + static_cast<std::ptrdiff_t>((c + 1) * nn));
    };
    ODF_TASK_STEP(d, hs, src);
}

namespace {

// LMT_DMFRUN1 and LMT_DMFRUN2: the DMFT iteration on the kept points and its
// final pass into the band sums of `work`; true when it ended on ndit
// unconverged.
bool lmt_dmft_step(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input, LmtBandPointStore& store,
                   impurity::KeptValues& kept, bandmode::BandPassWork& work, const std::function<void()>& density_arrays,
                   double& ef, double& dmft_energy, const char* routine, bool files_only = false) {
    // The DMFT steps' k-points make no force sums, and the end of their
    // final pass finds no force records to turn into Pulay terms: the
    // forces would be the band pass's, not those of the DMFT density.
    if (d.ini.frcpul != 0)
        engine::stop_in(routine, {" The DMFT steps make no Pulay force terms of their density: the forces would be the band pass's.",
                                  " Set INIFILE key frcpul to none with a DMFT scheme."});
    // From the kept points the step builds the pass, then hands DMFT_ITERATION_STEP callbacks for
    // the final pass and, with lda+rat, for the result files. After the iteration it closes the
    // band sums and passes the results back through ef and dmft_energy.
    const LmtBandPoints& bp = kept_points(store, routine, "The DMFT iteration");
    LmtoBandPass pass;
    lmto_band_pass(run, d, input, bp, routine, pass);
    DmftBandSource src;
    src.routine = routine;
    src.pass = lmto_pass_input(pass.lmto);
    src.meshes = &bp.meshes;
    src.valence = d.ini.fill;
    // The final pass sums the valence panel of the band pass anew (its own
    // sums cleared): every pole of every slot and k-point into its
    // one-centre and plane-wave sums, which then make the output density as
    // the band pass's would.
    FinalPassSums fin;
    fin.settings = &pass.p;
    fin.layout = pass.layout.get();
    fin.structure_constants = [&pass](int k) { return pass.lmto.structure_constants(k, true); };
    const potpar::OrbitalSetup* setup = &bp.setup;
    if (setup->lmto != 1)
        fin.alpha = [setup](int l, int sort, int tail) { return setup->alpha(l, sort - 1, tail - 1, 0); };
    fin.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    fin.bands = pass.bands.get();
    bool summed = false;
    src.final_poles = [&](int ie, int k, const PencilPoles& poles, const PairDensityPass& weights) {
        if (!summed) {
            // Reopened once, at the first pole set: doing it on every call would wipe the sums of
            // the slots and points before. Waiting until then also leaves the band pass's sums
            // alone if no final pass comes.
            work.reopen_valence_sums();
            fin.sums = {&work.arrays(),     &work.basis(),             &work.density_records(), &work.orbitals(),
                        &work.parameters(), &work.plane_wave_inputs(), &work.plane_wave_kept()};
            fin.nlmb = static_cast<int>(work.arrays().CLMB.extent[0]);
            fin.nlmv = static_cast<int>(work.arrays().CLMV.extent[0]);
            summed = true;
        }
        lmto_final_point(fin, ie, k, poles, weights);
    };
    // lda+rat: the pass's own fat-band, DOS and Fermi-surface files in
    // every iteration, from the lattice poles and the sphere weights of
    // their heads and tails.
    const bool dos = d.task.tasks.dos != 0, fat = d.task.tasks.fat != 0, frs = d.task.tasks.frs != 0;
    src.files_only = files_only;
    if (input.hub.ctrl.scheme == hub::SCHEME_RAT && (dos || fat || frs)) {
        // The k-points come from the LMT_KEEPTASKS hook, and there must be one for each point of
        // the pass since files.kpoint looks them up by number.
        if (!bp.task_outputs || static_cast<int>(bp.kpoints.size()) != pass.p.nkp)
            engine::stop_in(routine, {" The band pass left no k-points of its task files for the lda+rat pass."});
        const bands::WriterStructure* ws = &bp.structure;
        const ResultChannels channels = lmto_result_channels(*ws);
        RationalTaskFiles files;
        if (fat) files.fat = lmto_fat_settings(d, *ws, channels, 0.0);
        if (dos) files.dos = lmto_dos_settings(d, *ws, channels, 0.0);
        if (frs) files.frs = lmto_frs_settings(d, *ws, 0.0);
        files.nspin = pass.p.nspin;
        files.norbs = pass.p.norbs;
        // The auxiliary pole states add to nb: 18 LMTO functions and 4 extra states give 22.
        files.nb = pass.p.nbas + pass.layout->nextra();
        const std::vector<Vec3>* kpoints = &bp.kpoints;
        files.kpoint = [kpoints](int k) { return (*kpoints)[at(k - 1)]; };
        // files is captured by value because it ends with this block, while the callback runs
        // later in the iteration step; pass is borrowed and lives until then.
        src.result_files = [&run, &pass, files, dos, fat, files_only](FtbDmftInput& in) {
            // Fat bands and DOS need a projection file; the Fermi surface alone does not get one.
            if (dos || fat) {
                in.projections = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".dmfprj");
                book_scratch(run, in.projections.string());
            }
            in.files_only = files_only;
            in.point_weights = [&pass](int k, const PencilPoles& poles, GrfProjections& proj) {
                VUR_GETLMT(*pass.lmto.layout, *pass.lmto.settings, poles.l, poles.x, pass.lmto.structure_constants(k, true),
                           pass.lmto.sphere, proj, nullptr, pass.lmto.check_abort);
            };
            // in is held by reference inside its own member, so it must not be moved or copied
            // before the files are written.
            in.pass_files = [&in, files](const LatticePoles& poles, GreenWeights& w, double efermi) {
                write_rational_task_files(files, in, poles, w, efermi);
            };
        };
    }
    const FtbDmftResult r = DMFT_ITERATION_STEP(run, d, input, src, kept);
    // With files_only the step ends here: no sums are closed, and ef and dmft_energy keep the
    // caller's values.
    if (files_only) return false;
    zivazo::print_line(run, " DMFT: " + std::to_string(r.iterations) + " iterations, " +
                                (r.converged ? "converged" : "not converged") + ", chemical potential " +
                                std::to_string(r.efermi) + " Ry");
    // Closing sums that were never reopened would pass off the band pass's density as that of
    // DMFT.
    if (!summed) engine::stop_in(routine, {" The DMFT iteration made no final pass into the band sums."});
    work.close_correlated_sums(density_arrays);
    ef = r.efermi;
    if (r.energy_formed) dmft_energy = r.energy.eint;
    return r.limit_reached;
}

}  // namespace

// Works for SCHEME_IMA alone; false also stands for a step that was not run, so it does not tell
// the caller that DMFT converged.
bool LMT_DMFRUN1_STEP(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input, LmtBandPointStore& store,
                      impurity::KeptValues& kept, bandmode::BandPassWork& work, const std::function<void()>& density_arrays,
                      double& ef, double& dmft_energy) {
    if (input.hub.ctrl.scheme != hub::SCHEME_IMA) return false;
    return lmt_dmft_step(run, d, input, store, kept, work, density_arrays, ef, dmft_energy, "LMT_DMFRUN1");
}

bool LMT_DMFRUN2_STEP(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input, LmtBandPointStore& store,
                      impurity::KeptValues& kept, bandmode::BandPassWork& work, const std::function<void()>& density_arrays,
                      double& ef, double& dmft_energy) {
    if (input.hub.ctrl.scheme != hub::SCHEME_RAT) return false;
    // Below run level scf the lda+rat pass only makes its result files: the
    // correlated input is left as it was.
    const bool files_only = run.lift < 3;
    // With no result file asked for, a files-only pass would have nothing to deliver. At lift 3 or
    // above the full iteration runs whatever the file tasks are.
    if (files_only && d.task.tasks.dos == 0 && d.task.tasks.fat == 0 && d.task.tasks.frs == 0) return false;
    return lmt_dmft_step(run, d, input, store, kept, work, density_arrays, ef, dmft_energy, "LMT_DMFRUN2", files_only);
}

}  // namespace devuzu6
