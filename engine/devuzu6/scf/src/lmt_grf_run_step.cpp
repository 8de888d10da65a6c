/*
 * Bridges the LMTO band pass and the Green-function task in two phases. While the band pass runs,
 * the hook bound by LMT_KEEPPOINTS copies each valence-panel point into the store; LMT_GRFRUN_STEP
 * later turns those copies, with the self-energy and double counting, into one LmtGrfInput and
 * calls LMT_GRFRUN. The store is the state both phases share, so it must outlive the hook, and the
 * band pass has to come first.
 */
#include "scf/lmt_grf_run_step.h"

#include "bandmode/band_pass_work.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "input/older_inifile.h"
#include "lmtopar/band_pass_tables.h"
#include "lmtopar/lmt_grf_run.h"
#include "runcontrol/step_gate.h"
#include "runcontrol/file_table.h"

#include <algorithm>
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
    // Compared with the number of band points later, to decide whether the weights mesh has a list
    // of its own.
    int weights_points = 0;
    struct Point {
        std::vector<cplx> h, o, sk;
        // The five dimensions of sk, first index fastest; the lookup in the step computes its
        // offsets from them.
        std::vector<std::size_t> extent;
    };
    std::vector<Point> points;   // by k-point from 1
    std::vector<Point> weights;  // the weights mesh's, when it is a list of its own
};

LmtBandPointStore::LmtBandPointStore() : p_(std::make_unique<LmtBandPoints>()) {}
// Defined here, where LmtBandPoints is complete, because the unique_ptr needs the full type to
// delete it.
LmtBandPointStore::~LmtBandPointStore() = default;

void LMT_KEEPPOINTS(OlderBandRun& d, LmtBandPointStore& store) {
    LmtBandPoints* kept = &store.points();
    d.band_point_matrices = [kept](bandmode::BandPassWork& work, int k, int p, int mode) {
        // Panel 1 is the valence panel; calls for other panels leave the store alone.
        if (p != 1) return;
        const bands::BandPassArrays& a = work.arrays();
        if (mode == 1) {
            if (k == 1) kept->weights.clear();
            // Requiring k - 1 points so far guarantees that point k lands at index k - 1, which
            // the step relies on when it looks points up by number.
            if (static_cast<int>(kept->weights.size()) != k - 1)
                engine::stop_in("LMT_GRFRUN", {" The band pass made point " + std::to_string(k) + " of the weights mesh out of order."});
            kept->weights.push_back({a.HMAT.data, a.OMAT.data, a.SKV.data,
                                     std::vector<std::size_t>(a.SKV.extent.begin(), a.SKV.extent.end())});
            return;
        }
        // The first point replaces what the previous iteration left, set-up and tables included,
        // so matrices and sphere tables stay from one pass.
        if (k == 1) {
            kept->points.clear();
            kept->setup = work.orbitals();
            const potpar::ParameterArrays& a = work.parameters();
            // Emptied first, then given the eight sphere tables listed; other members of
            // ParameterArrays stay as default-constructed.
            kept->tables = {};
            kept->tables.SPHH = a.SPHH, kept->tables.SPJH = a.SPJH, kept->tables.SPHJ = a.SPHJ, kept->tables.SPJJ = a.SPJJ;
            kept->tables.PRHH = a.PRHH, kept->tables.PRJH = a.PRJH, kept->tables.PRHJ = a.PRHJ, kept->tables.PRJJ = a.PRJJ;
            kept->basis = potpar::basis_positions(kept->setup, 0);
            kept->meshes = work.meshes();
            kept->weights_points = work.weights_mesh_points();
        }
        if (static_cast<int>(kept->points.size()) != k - 1)
            engine::stop_in("LMT_GRFRUN", {" The band pass made point " + std::to_string(k) + " out of order."});
        kept->points.push_back({a.HMAT.data, a.OMAT.data, a.SKV.data,
                                std::vector<std::size_t>(a.SKV.extent.begin(), a.SKV.extent.end())});
    };
}

void LMT_GRFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, LmtBandPointStore& store) {
    const hub::OlderHubState& hs = input.hub;
    // Tested before the store is looked at, so runs without this task need no kept points.
    if (hs.ctrl.scheme != hub::SCHEME_SGM || d.task.tasks.grf == 0) return;
    const LmtBandPoints& bp = store.points();
    if (bp.points.empty())
        engine::stop_in("LMT_GRFRUN", {"The Green-function task needs the valence panel's points of this iteration's band pass."});
    const potpar::OrbitalSetup& set = bp.setup;
    const int nspin = set.nspin, nlmto = bp.basis.nlmto, n = nspin * nlmto;

    PassSettings p;
    p.natom = set.natom();
    p.nspin = nspin;
    p.norbs = set.norbs;
    p.nkap = set.nkap.at(0);
    p.nbas = nlmto;
    p.nkp = static_cast<int>(bp.points.size());
    // A count of weights points no larger than the band list, 0 included, makes nkp2 equal nkp,
    // which means no separate weights list.
    p.nkp2 = std::max(bp.weights_points, p.nkp);
    p.scheme = hs.ctrl.scheme;
    for (const int t : set.atom_sort) p.atom_sort.push_back(t + 1);
    for (const auto& sort : set.sorts) {
        p.sort_lmaxb.push_back(sort.lmaxb);
        p.sort_lmaxt.push_back(sort.lmaxt);
    }
    const potpar::OrbitalSetup* setp = &set;
    // The pass counts atoms and tails from 1, the orbital set-up from 0; the last argument is the
    // valence panel.
    p.basis_channel = [setp](int l, int atom, int tail) { return setp->is_atom_basis(l, atom - 1, tail - 1, 0); };
    p.correlated_atom.assign(at(p.natom), 0);
    std::vector<std::vector<int>> shell(at(p.natom));
    for (const hub::Shell& sh : hub::correlated_shells(input.hub_in, hs)) {
        p.correlated_atom[at(sh.atom - 1)] = 1;
        auto& f = shell[at(sh.atom - 1)];
        // Flags reach up to the highest correlated l of the atom: a lone l = 2 shell gives {0, 0,
        // 1}. The lookup below answers false for any l past the end.
        f.resize(std::max(f.size(), at(sh.l + 1)), 0);
        f[at(sh.l)] = 1;
    }
    p.correlated_shell = [shell](int l, int atom) {
        const auto& f = shell[at(atom - 1)];
        return l >= 0 && at(l) < f.size() && f[at(l)] != 0;
    };
    p.npol = [](int, int) { return 0; };
    const PassLayout layout(p);
    // The pass and the band pass number the basis alike (spin, tail, atom,
    // l, m).
    for (int sp = 1; sp <= nspin; ++sp)
        for (int t = 1; t <= p.nkap; ++t)
            for (int a = 1; a <= p.natom; ++a)
                for (int l = 0; l <= p.sort_lmaxb[at(p.atom_sort[at(a - 1)] - 1)]; ++l)
                    for (int m = -l; m <= l && p.basis_channel(l, a, t); ++m)
                        if (bp.basis(l * l + l + m, a - 1, t - 1, sp - 1) + 1 != layout.idxbas(l, m, a, t, sp))
                            engine::stop_in("LMT_GRFRUN", {" The band pass's basis is not numbered as the DMFT pass numbers it."});

    const std::string slot57 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr57");
    book_scratch(run, slot57);
    BandRecords bands(p, layout, slot57);
    int lmaxt = 0;
    for (const auto& sort : set.sorts) lmaxt = std::max(lmaxt, sort.lmaxt);
    const bool own_weights = p.nkp2 > p.nkp;
    if (own_weights && static_cast<int>(bp.weights.size()) != p.nkp2)
        engine::stop_in("LMT_GRFRUN", {" The band pass kept " + std::to_string(bp.weights.size()) + " of the " +
                                           std::to_string(p.nkp2) + " points of the weights mesh."});
    auto keep = [&](const LmtBandPoints::Point& pt, int k, bool own_list) {
        if (pt.h.size() != at(n) * at(n) || pt.o.size() != pt.h.size())
            engine::stop_in("LMT_GRFRUN", {" The band pass's matrices of point " + std::to_string(k) + " are not of order " +
                                               std::to_string(n) + "."});
        // Rows are needed up to the largest lmaxt of all sorts: lmaxt = 4 asks for 25.
        if (pt.extent.size() != 5 || pt.extent[0] < at((lmaxt + 1) * (lmaxt + 1)))
            engine::stop_in("LMT_GRFRUN", {" The band pass kept too few rows of the structure constants of point " +
                                               std::to_string(k) + "."});
        bands.put(k, own_list, pt.h, pt.o);
    };
    // Matrices of a separate weights mesh go in under own_list false, those of the band list under
    // true; the structure constants below are looked up by the same flag.
    if (own_weights)
        for (int k = 1; k <= p.nkp2; ++k) keep(bp.weights[at(k - 1)], k, false);
    for (int k = 1; k <= p.nkp; ++k) keep(bp.points[at(k - 1)], k, true);

    // Copies one atom's elements into a slice sized by its sort's lmaxb. The smaller of slice and
    // source bounds the copy, so a shorter source is not read past its end.
    auto slice = [&](const hub::LocalSet& s, int atom) {
        const int lmax = std::max(p.sort_lmaxb[at(p.atom_sort[at(atom - 1)] - 1)], 0);
        impurity::AtomSlice x(harmonics::lblock_length(lmax));
        for (int iso = 1; iso <= p.norbs; ++iso)
            for (int sp = 1; sp <= nspin; ++sp)
                for (int e = 0; e < x.nlm() && e < s.n1; ++e) x(e, sp, iso) = s.at(e, atom, sp, iso);
        return x;
    };
    std::vector<impurity::AtomSlice> vdc;
    for (int a = 1; a <= p.natom; ++a) vdc.push_back(slice(hs.mats[2], a));
    const LmtoSites sites = lmto_sites(set);

    LmtGrfInput in;
    in.settings = &p;
    in.layout = &layout;
    in.sites = &sites;
    in.method = older_fulpot(d.ini);
    in.bands = &bands;
    // The returned function points into the store, so the kept points must not be cleared or
    // replaced while LMT_GRFRUN works.
    in.structure_constants = [&bp](int k, bool own_list) {
        const auto* pt = &(own_list ? bp.points : bp.weights)[at(k - 1)];
        return StructureConstants([pt](int j, int b, int lm, int a, int kappa) {
            const auto& e = pt->extent;
            // An lm or kappa beyond the kept range counts as zero; j, b and a are not checked and
            // must be in range.
            if (at(lm) > e[2] || at(kappa) > e[4]) return cplx{};
            // All indices start at 1 and the first runs fastest: with extents 25, 2, 9, 2, 1, the
            // element (1, 2, 1, 1, 1) sits at offset 25.
            return pt->sk[at(j - 1) + e[0] * (at(b - 1) + e[1] * (at(lm - 1) + e[2] * (at(a - 1) + e[3] * at(kappa - 1))))];
        });
    };
    in.row = basis_rows(bp.basis);
    in.projection = projection_overlaps(bp.tables);
    in.sphere = sphere_integrals(bp.tables);
    in.brd = hs.dmft.brddmf;
    in.nmsb = hs.dmft.nmsb;
    // Returns a reference into the local vdc, filled above once per atom and valid until this
    // function ends.
    in.vdc = [&vdc](int atom) -> const impurity::AtomSlice& { return vdc.at(at(atom - 1)); };
    in.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    for (const auto& sort : d.ini.sorts) in.grf.sort_name.push_back(sort.name);
    in.grf.nsort = static_cast<int>(d.ini.sorts.size());
    in.grf.efermi = hs.dmft.efermi;
    const auto& mesh = d.task.green.mesh;
    in.grf.nenrgrf = std::max(mesh.n, 0);
    if (mesh.omega.empty() || static_cast<int>(mesh.omega.size()) <= in.grf.nenrgrf)
        engine::stop_in("LMT_GRFRUN", {"The energy mesh of the Green-function task is not set: GRFFILE's control section",
                                       "gives no energies."});
    in.grf.emin = mesh.omega.front();
    in.grf.emax = mesh.omega[at(in.grf.nenrgrf)];
    in.grf.ndiv = d.kmesh.NDIV;
    in.grf.ndiw = d.kmesh.NDIW;
    const zivazo::IniSettings* ini = &d.ini;
    // Sort and tail are lowered by one for the settings' table, and panel 0 is again the valence
    // panel.
    in.grf.mqn = [ini](int l, int tail, int sort) { return ini->valence.mqn(l, sort - 1, tail - 1, 0); };
    in.sigma.x = hs.wmse;
    // Slices are cut on request, one frequency and atom at a time; i counts from 0, the atom from
    // 1.
    in.sigma.point = [&](int i, int atom) { return slice(hs.sgmp_points.at(at(i)), atom); };
    in.ksum.meshes = &bp.meshes;
    in.ksum.bzint = d.ini.bzint;
    in.ksum.temp = d.ini.temp;
    in.ksum.gausbr = d.ini.gausbr;
    in.ksum.mesh = &hs.dmft.meshes;
    in.rot = &d.group.rot;
    in.group = &d.group.group;
    in.grffile = d.files.path("grf");
    in.slot53 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr53");
    book_scratch(run, in.slot53);
    in.memory = &run.files.memory;
    // The input holds pointers and references to locals such as p, layout, bands and sites, so it
    // is good for the length of this call and must not be kept.
    LMT_GRFRUN(in);
}

}  // namespace devuzu6
