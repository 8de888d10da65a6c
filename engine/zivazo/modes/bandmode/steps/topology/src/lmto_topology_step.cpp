/*
 * Sets up and runs the topology task on the coefficients of a finished band pass. The step
 * describes the task, wraps the pass's records in a link model, and supplies a chain of callbacks
 * that share q, the radial scratch file and the interstitial object as locals of the step. For a
 * link vector the chain runs in order: store q, set up the scratch data, read the coefficients of
 * both ends, form the overlap, close. The trims scheme first goes through this chain at q = 0 to
 * obtain parities. The field and link tasks then run, and their results decide how the loop goes
 * on.
 */
#include "bandmode/lmto_topology_step.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/band_task_outputs.h"
#include "bandmode/ftb_tasks.h"
#include "bandmode/link_interstitial.h"
#include "bandmode/lmto_trim_parities.h"
#include "bandmode/pass_spheres.h"
#include "bandmode/response_channels.h"
#include "bandmode/response_records.h"
#include "bandmode/test_hooks.h"
#include "bands/band_window.h"
#include "bands/task_output.h"
#include "engine/run_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lrt_kernel/band_coefficients.h"
#include "numkernels/space_group.h"
#include "radial/radial_solutions.h"
#include "responsesums/band_pair_matrix.h"
#include "responsesums/plane_wave_spheres.h"
#include "runcontrol/run_state.h"
#include "topology/lmto_topology.h"

#include <cmath>
#include <map>
#include <memory>

namespace bandmode {

namespace {

using topology::cplx;
using topology::Vec3;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The three coefficient blocks of one record of the pass as the link
// states read them: heads over (lmaxb + 1)^2, a second block they do not
// read, tails over (lmaxt + 2)^2, each for band, spin, [component,]
// envelope index, atom and harmonic innermost.  A point of the mesh that
// is the image of an irreducible point under a group element gets the
// irreducible point's coefficients turned onto it as the response k-sums
// turn them (rotate_sphere_coefficients).
topology::LmtoLinkModel link_model(const BandModeRun& d, BandPassWork& pass, potpar::RecordFile* all_bands, int norbs,
                                   const std::vector<Vec3>& kpoints) {
    const potpar::OrbitalSetup& o = pass.orbitals();
    topology::LmtoLinkModel m;
    for (int a = 0; a < o.natom(); ++a) {
        m.lmax1.push_back(o.sort_of_atom(a).lmaxb);
        m.lmax2.push_back(o.sort_of_atom(a).lmaxt);
    }
    // The model keeps references to the orbital setup, the group, the rotations and the k-points,
    // so these have to live as long as the model is used; plain numbers and the lmax lists are
    // copied.
    m.linbasis = [&o](int l, int atom, int kap) { return o.is_atom_basis(l, atom - 1, kap - 1, 0); };
    const lrt_kernel::BandRecordReader read = band_record_reader(pass, all_bands);
    const int nband = pass.nband(1), nspin = o.nspin, nkap = o.nkap.at(0), natom = o.natom();
    const std::vector<int> lmax1 = m.lmax1, lmax2 = m.lmax2;
    const auto pack = [nband, nspin, nkap, natom, norbs, lmax1, lmax2](int k, const lrt_kernel::SphereCoefficients& basis,
                                                                     const lrt_kernel::SphereCoefficients& wave,
                                                                     std::span<cplx> rec) {
        // One running index follows the loop order, so the nesting of the loops is the record
        // layout and must not be changed alone. With lmaxb = lmaxt = 2 an atom takes 9, 9 and 16
        // places in the three blocks, for each band, spin, component and kappa.
        std::size_t x = 0;
        for (int blk = 1; blk <= 3; ++blk)
            for (int b = 1; b <= nband; ++b)
                for (int s = 1; s <= nspin; ++s)
                    for (int c = 1; c <= norbs; ++c) {
                        // Without spinor components the channel is the state's own spin; with them
                        // each state runs over its components. The state index keeps spin fastest:
                        // nspin = 2, band 3, spin 2 is state 2 * 2 + 2 = 6.
                        const int comp = norbs == 1 ? s : c;
                        for (int kap = 1; kap <= nkap; ++kap)
                            for (int a = 1; a <= natom; ++a) {
                                const int nlm = blk < 3 ? (lmax1[at(a - 1)] + 1) * (lmax1[at(a - 1)] + 1)
                                                        : (lmax2[at(a - 1)] + 2) * (lmax2[at(a - 1)] + 2);
                                const lrt_kernel::SphereCoefficients& src = blk == 3 ? wave : basis;
                                for (int lm = 1; lm <= nlm; ++lm, ++x) {
                                    // Tested before each write, so a record that is too short
                                    // stops the run instead of being overrun; places beyond the
                                    // packed data are left as they came.
                                    if (x >= rec.size())
                                        engine::TERMINATE("The coefficient record of k-point " + std::to_string(k) +
                                                          " is longer than the topology task's record.");
                                    // The second block and the harmonics the source does not hold
                                    // are written as zeros, and the index still advances, so the
                                    // following values keep their places.
                                    rec[x] = blk == 2 || lm > src.nlm() ? cplx{} : src(lm, a, kap, comp, nspin * (b - 1) + s);
                                }
                            }
                    }
    };
    m.read_record = [read, nband, pack](int k, std::span<cplx> rec) {
        lrt_kernel::SphereCoefficients basis, wave;
        read(11, k, 1, nband, basis, wave);
        pack(k, basis, wave, rec);
    };
    lrt_kernel::CoefficientLimits limits;
    limits.nspin = nspin;
    limits.norbs = norbs;
    limits.nkap = nkap;
    limits.lmaxb = lmax1;
    limits.lmaxt = lmax2;
    limits.basis_code = [&o](int l, int atom, int kappa) { return o.is_atom_basis(l, atom - 1, kappa - 1, 0) ? 1 : 0; };
    const numkernels::SpaceGroup& group = d.group.group;
    const harmonics::RotationData& rot = d.group.rot;
    m.read_image = [read, nband, pack, limits, &group, &rot, &kpoints](int k, int element, std::span<cplx> rec) {
        // The element comes from the mesh tables and picks the operation used for the turn, so a
        // number outside the group must stop here.
        if (element < 1 || element > group.NGRP)
            engine::TERMINATE("internal error: LMT_TOPLNK: the Weyl mesh names group element " + std::to_string(element) +
                              ", outside the group's 1.." + std::to_string(group.NGRP) + ".");
        lrt_kernel::SphereCoefficients basis, wave;
        read(11, k, 1, nband, basis, wave);
        // The turned tables start as copies and so already have the right dimensions when the
        // rotation writes into them; the originals stay as its input.
        lrt_kernel::SphereCoefficients turned_basis = basis, turned_wave = wave;
        // k names the irreducible point, the one the record was read at; the rotation gets that
        // vector and not the image's.
        const Vec3& kv = kpoints.at(at(k - 1));
        lrt_kernel::rotate_sphere_coefficients(limits, lrt_kernel::image_operation(group, rot, element), {kv[0], kv[1], kv[2]}, 1,
                                               nband, basis, wave, turned_basis, turned_wave);
        pack(k, turned_basis, turned_wave, rec);
    };
    return m;
}

// Copies link states into the table form of the sphere sums. Harmonics are copied up to the
// smaller of the two counts, so atoms or ends with fewer harmonics are never read past their end.
responsesums::CoefficientTable table_of(const topology::StateCoefficients& c, int nlm, const responsesums::SphereShape& s,
                                        int nstates) {
    responsesums::CoefficientTable t;
    t.resize(nlm, s.natom, s.nkap, s.nspin, nstates);
    for (int st = 1; st <= nstates; ++st)
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int k = 1; k <= s.nkap; ++k)
                for (int a = 1; a <= s.natom; ++a)
                    for (int lm = 1; lm <= std::min(nlm, c.nlm()); ++lm) t(lm, a, k, sp, st) = c(lm, a, k, sp, st);
    return t;
}

}  // namespace

TopologyStepEnd lmto_topology_step(zivazo::RunState& run, BandModeRun& d, const LmtoTopologyInput& in) {
    // Tested before the input pointers, so a run without the topology task may come here with no
    // band pass.
    if (d.task.tasks.top == 0 || d.ini.later.hub_scheme > 2) return TopologyStepEnd::none;
    if (!in.pass || !in.all_bands) engine::TERMINATE("The topology task of the LMTO bands found no band pass with its coefficients.");
    BandPassWork& pass = *in.pass;
    const potpar::OrbitalSetup& o = pass.orbitals();
    topology::TopologyTask task;
    task.set = topology_settings(d.task);
    // NPLW is the last wave's index, so 0 is already a list with one wave, G = 0, and a negative
    // value selects the atomic-sphere method.
    const bool plane_waves = d.plw.NPLW >= 0;
    task.method = plane_waves ? topology::METHOD_PLW : topology::METHOD_ASA;
    task.nspin = o.nspin;
    task.norbs = d.ini.norbs;
    task.natom = o.natom();
    task.nbst = pass.nband(1);
    task.nkap = o.nkap.at(0);
    std::vector<Vec3> kpoints;
    for (const auto& k : d.kmesh.XKP.at(0)) kpoints.push_back({k[0], k[1], k[2]});
    task.nkpt = static_cast<int>(kpoints.size());
    task.ngrp = d.group.group.NGRP;
    int nlm1 = 1;
    // The largest head count over the sorts, (lmaxb + 1)^2, so that one table size fits all atoms:
    // lmaxb = 3 gives 16.
    for (const auto& s : o.sorts) nlm1 = std::max(nlm1, (s.lmaxb + 1) * (s.lmaxb + 1));
    task.nlm1 = nlm1;
    task.memory = &run.files.memory;

    PassSpheres spheres(d, pass);
    std::unique_ptr<LinkInterstitial> interstitial;
    if (plane_waves)
        interstitial = std::make_unique<LinkInterstitial>(
            d, pass, &run.files.memory, zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".tpb"));
    std::unique_ptr<responsesums::ScratchRecords> radial;
    const std::string radial_name = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".tpr");
    // q is shared by the callbacks: plane_wave_set writes it, while set_up and link read it. They
    // capture these locals by reference and can therefore be called just while the step is
    // running.
    Vec3 q{};
    std::vector<cplx> dvmt;

    topology::LmtoTopologyRun t;
    t.task = &task;
    t.model = link_model(d, pass, in.all_bands, task.norbs, kpoints);
    const kmesh::GroupOps ops = kmesh::group_ops(d.group.rot, d.group.group);
    t.topfile = true;
    t.hub_scheme = d.ini.later.hub_scheme;
    topology::LmtoOverlapChain& c = t.chain;
    c.plane_wave_set = [&q](const Vec3& v) {
        q = v;
        return 1;
    };
    c.set_up = [&](int) {
        // One record for each atom, pair of kappas, spin and component: 2 atoms, 3 kappas, 2 spins
        // and norbs = 1 need 2 * 3 * 3 * 2 = 36. The first factor is 64-bit, so the whole product
        // is formed in 64 bits.
        radial = std::make_unique<responsesums::ScratchRecords>(
            radial_name, spheres.record_values(),
            std::int64_t{spheres.shape.natom} * spheres.shape.nkap * spheres.shape.nkap * spheres.shape.nspin * spheres.shape.norbs,
            &run.files.memory, "LMT_TOPFLD");
        responsesums::PLZ_PLWMAT(spheres.in, q, dvmt, *radial);
        if (interstitial) interstitial->set_up(q);
    };
    c.link = [&](const topology::TopologyTask& tk, const topology::LmtoLinkCoefficients& x, const topology::LinkEnds& ends) {
        const int nd = tk.ndimb();
        int nlt = 1;
        // Atoms may have different tail counts; the largest sizes the tables of both ends.
        for (int a = 1; a <= tk.natom; ++a) nlt = std::max(nlt, spheres.shape.nlt(a));
        // The rows come from COEF2 and its tails, the columns from COEF1 and its tails. The order
        // in the PLZ_GETVEC call follows this, and swapping the pairs would exchange the two ends
        // of the link.
        const auto h1 = table_of(tk.coef2, nlm1, spheres.shape, nd), t1 = table_of(x.coef2x, nlt, spheres.shape, nd);
        const auto h2 = table_of(tk.coef1, nlm1, spheres.shape, nd), t2 = table_of(x.coef1x, nlt, spheres.shape, nd);
        responsesums::PairBands b;
        b.mode = 5;
        b.nbtot = tk.nbst;
        b.nbemp = b.nbemp1 = tk.itbot;
        b.nbfil = b.nbfil1 = tk.ittop;
        responsesums::PairMatrix m;
        responsesums::PLZ_GETVEC(spheres.shape, b, *radial, {&h1, &t1, &h2, &t2}, m);
        // Comes after the sphere sums, since it adds to the matrix they have filled; the same two
        // ends are passed in the same order.
        if (interstitial) interstitial->add(tk.coef2, tk.coef1, ends.k, b, m);
        // The hook gets the state range of the band window: with nspin = 2, bands 3 to 5 are
        // states 5 to 10.
        if (const auto& seen = test_hooks().topology_link) seen(q, ends.k, m.n, m.v, tk.nspin * (tk.itbot - 1) + 1, tk.nspin * tk.ittop);
        return topology::LinkBandMatrix{m.n, m.v};
    };
    // Releases the scratch data of one link vector. The objects themselves stay usable, and the
    // next set_up creates the records again.
    c.close_scratch = [&radial, &interstitial] {
        radial.reset();
        if (interstitial) interstitial->close();
    };
    c.read_coefficients = [&](topology::TopologyTask& tk, topology::LmtoLinkCoefficients& x, int k, int g, int k1, int g1) {
        // The mesh's points come from their irreducible points by the group
        // elements of the tables (0 or 1: the point itself).
        const int e = std::max(g, 1), e1 = std::max(g1, 1);
        topology::TOP_GETKPT(tk, t.model, x, k, 0, k1, 0, e, e1);
        // The image of point p under element g is at M^-1 k_p; a negative
        // point is the time-reversed state, at minus that vector.
        const auto end = [&kpoints, &ops](int p, int g) {
            // Points count from 1 and carry the time reversal in their sign. The group element is
            // applied first and the sign last: p = -3 with element 1 gives minus the vector of
            // point 3.
            Vec3 v = kpoints.at(at(std::abs(p) - 1));
            if (g > 1) {
                const kmesh::Vec3 w = ops.inverse_image(g, {v[0], v[1], v[2]});
                v = {w[0], w[1], w[2]};
            }
            if (p < 0)
                for (double& c : v) c = -c;
            return v;
        };
        return topology::LinkEnds{end(k, e), end(k1, e1)};
    };

    TopologyMesh mesh = bind_topology_file(d, t.file, in.ef);
    t.kmeshidx = std::move(mesh.kmeshidx);
    t.kmeshgrp = std::move(mesh.kmeshgrp);
    t.lattice_vector = std::move(mesh.lattice_vector);
    const bands::BandTable table = pass.panel1_bands();
    // The window search holds its own copy of the band table, so it does not depend on a local
    // variable.
    t.file.band_window = [table](double centre, double lo, double hi) {
        const bands::BandWindow w = bands::GET_BAND_WINDOW(table, centre, lo, hi);
        return std::pair{w.nbot, w.ntop};
    };
    t.kpoints = &kpoints;
    std::vector<cplx> parity;
    if (task.set.scheme == topology::SCHEME_TRIMS) {
        // The chain is driven by hand here at q = 0: the vector has to be stored before set_up
        // reads it, and the scratch records must stay open until all parities are formed, because
        // link reads them.
        c.plane_wave_set(Vec3{});
        c.set_up(1);
        parity = trim_parities(task, t.model, kpoints, find_inversion(d), t.lattice_vector, c.link);
        c.close_scratch();
        // Taken after trim_parities, which widens the task's window to all bands; the parity array
        // was laid out with this same state count.
        const int nd = task.ndimb();
        t.file.kpt = kpoints;
        t.file.eband = [table](int state, int k) { return table(state, k); };
        // State fastest, both indices from 1: with nd = 4, state 2 at point 3 is element 1 + 4 * 2
        // = 9.
        t.file.parity = [&parity, nd](int state, int k) { return parity.at(at((state - 1) + nd * (k - 1))); };
    }
    // The vectors and the stage are locals handed over by pointer, so both tasks below work on the
    // same ones.
    std::vector<Vec3> run_qvec;
    t.run_qvec = &run_qvec;
    int stage = 0;
    t.stage = &stage;
    t.plzshl = &d.lrt.plzshl;
    t.plzmax = &d.lrt.plzmax;

    // The field task goes first, and both share t, so what it leaves in the vectors, the stage and
    // the task is there for the link task.
    const topology::TaskEnd field = topology::LMT_TOPFLD(t);
    const topology::TaskEnd links = topology::LMT_TOPLNK(t);
    // The task works on its own copy of the settings, so this value has to be carried back to the
    // run by hand.
    d.task.topology.bndtop = task.set.bndtop;
    // A stop from either task outranks a run by the other; none is returned when neither did
    // anything.
    if (field == topology::TaskEnd::stop || links == topology::TaskEnd::stop) return TopologyStepEnd::stop;
    return field == topology::TaskEnd::ran || links == topology::TaskEnd::ran ? TopologyStepEnd::ran : TopologyStepEnd::none;
}

}  // namespace bandmode
