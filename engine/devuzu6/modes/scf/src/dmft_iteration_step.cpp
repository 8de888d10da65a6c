/*
 * Runs the DMFT iteration for one band source: it unpacks the correlated-shell state of
 * `input.hub` into flat local matrices and scratch records, binds the impurity solvers, mixer,
 * symmetrisation and energy terms to one input structure, and hands all of it to
 * `ftb_dmft_iterations`. Results travel back through the `update_hub` callback, which refills the
 * same hub state and then has its result copy made. The input holds pointers and callbacks to
 * locals of the step, so they must live until the iterations return. The order of the set-up
 * matters: the shape comes before any matrix is unpacked, and the pole tables before the weights
 * built on them.
 */
#include "scf/dmft_iteration_step.h"

#include "engine/run_stop.h"
#include "dmft_pass/ftb_drivers.h"
#include "dmft_pass/ftb_dmft_run.h"
#include "dmft_pass/local_symmetry.h"
#include "harmonics/coulomb.h"
#include "hubinput/older_hubfile.h"
#include "impurity_model/hubbard1_step.h"
#include "impurity_model/rational_hubbard1_step.h"
#include "impurity_model/impurity_driver.h"
#include "hubinput/older_hub_state.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_blocks.h"
#include "runcontrol/file_table.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <string>

namespace devuzu6 {

namespace {

// Takes a zero-based index; the 1-based atom and sort numbers used below are lowered by one before
// the call, since a negative value would turn into a huge subscript.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A scratch file is booked once, whichever iteration opens it first.
void book_scratch(zivazo::RunState& run, const std::string& path) {
    const auto& listed = run.scratch.registry(1);
    if (std::find(listed.begin(), listed.end(), path) == listed.end()) run.scratch.add(1, path);
}

}  // namespace

// `src.pass` must point to settings and a layout, as both are dereferenced at once. `input.hub` is
// both source and destination: it needs its local sets up to index 7 and Matsubara meshes of at
// least nmsb + 1 entries on entry, and `update_hub` changes it in place.
FtbDmftResult DMFT_ITERATION_STEP(zivazo::RunState& run, const OlderBandRun& d, OlderInputData& input,
                                  const DmftBandSource& src, impurity::KeptValues& kept) {
    hub::OlderHubState& hs = input.hub;
    const PassSettings& p = *src.pass.settings;
    const PassLayout& layout = *src.pass.layout;
    const int nmsb = hs.dmft.nmsb;
    const hub::LocalSet& form = hs.mats[0];

    // The local matrices of the pass: HUBFILE's sets, element, atom, spin
    // and orbit set in the same order.
    numkernels::LocalMatrixShape shape;
    // The declared and the used dimensions are set equal, so the flat size has no padding and a
    // whole set can be copied as one vector. The element count comes from the first local set,
    // whose form the others are expected to share.
    shape.nlmbg = form.n1;
    shape.natd = shape.natom = form.natom;
    shape.nspd = shape.nspin = form.nspin;
    shape.norbs = form.norbs;
    for (int a = 0; a < p.natom; ++a) shape.atom_sort.push_back(p.atom_sort[at(a)]);
    shape.sort_lmax = p.sort_lmaxb;
    shape.icorat = p.correlated_atom;
    for (int a = 1; a <= p.natom; ++a) {
        // Sort numbers start at 1: for an atom of sort 2 the bound is `sort_lmaxb[1]`. A negative
        // bound is raised to 0, so the shell list has at least the l = 0 entry.
        const int lmax = std::max(p.sort_lmaxb[at(p.atom_sort[at(a - 1)] - 1)], 0);
        std::vector<int> sh(at(lmax + 1), 0);
        for (int l = 0; l <= lmax; ++l) sh[at(l)] = p.correlated_shell(l, a) ? 1 : 0;
        shape.icorsh.push_back(std::move(sh));
    }
    // A set whose size does not fit the shape, such as one that was never filled, is read as zeros
    // of the right length instead of being copied partly.
    auto values = [&shape](const hub::LocalSet& set) {
        return set.v.size() == shape.size() ? set.v : std::vector<cplx>(shape.size());
    };
    // The counterpart of `values`: a set of another size is first allocated in the common form, so
    // its dimensions agree with the vector it then receives.
    auto put_back = [&shape, &form](const std::vector<cplx>& v, hub::LocalSet& set) {
        if (set.v.size() != shape.size()) set.allocate(form.n1, form.natom, form.nspin, form.norbs);
        set.v = v;
    };

    const std::string path54 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr54");
    run.scratch.add(1, path54);
    // Three slots per energy index and atom: 0 the self-energy, 1 the hybridisation, 2 the local
    // Green function. `update_hub` relies on the same numbering.
    SigmaRecords records(p, layout, 3, path54);
    // The self-energy and hybridisation of every index as HUBFILE (or the
    // last iteration) left them; the local Green function starts at zero.
    auto slice = [&](const std::vector<hub::LocalSet>& sets, int ie, int atom) {
        impurity::AtomSlice x(records.slice_length(atom));
        // An energy index beyond the stored mesh, or a set of another size, gives the slice as
        // constructed, so a run without earlier mesh data can still start.
        if (at(ie) >= sets.size() || sets[at(ie)].v.size() != shape.size()) return x;
        for (int iso = 1; iso <= shape.norbs; ++iso)
            for (int sp = 1; sp <= shape.nspin; ++sp)
                for (int e = 0; e < x.nlm() && e < form.n1; ++e) x(e, sp, iso) = sets[at(ie)].at(e, atom, sp, iso);
        return x;
    };
    for (int a = 1; a <= p.natom; ++a) {
        // Uncorrelated atoms get no records here, and `update_hub` skips them by the same test;
        // the two must agree, or records would be read that were not put.
        if (p.correlated_atom[at(a - 1)] == 0) continue;
        for (int ie = 0; ie <= nmsb; ++ie) {
            records.put(ie, a, 0, slice(hs.sigw_mesh, ie, a));
            records.put(ie, a, 1, slice(hs.delw_mesh, ie, a));
            records.put(ie, a, 2, impurity::AtomSlice(records.slice_length(a)));
        }
    }

    FtbDmftState state;
    state.dhub = values(hs.mats[0]);
    state.vdbc = values(hs.mats[2]);
    state.oinv = values(hs.mats[4]);
    state.eimp = values(hs.mats[5]);
    state.eloc = values(hs.mats[6]);
    state.bmas = values(hs.mats[7]);
    state.sinf = values(hs.siginf);
    state.sig0 = values(hs.sigw0);
    state.dinf = values(hs.delinf);
    // At least one pole set is kept even when npolmax is 0. With npolmax 3 and two stored sets,
    // the third is filled with zeros.
    const int npol = std::max(hs.npolmax, 1);
    auto poles = [&](const std::vector<hub::LocalSet>& sets) {
        std::vector<std::vector<cplx>> out;
        for (int k = 0; k < npol; ++k) out.push_back(at(k) < sets.size() ? values(sets[at(k)]) : std::vector<cplx>(shape.size()));
        return out;
    };
    // Sigma = siginf + V (zO - P)^-1 W: the right coupling, the left one,
    // the level and the scale.
    state.p1 = poles(hs.ratw);
    // This pairing, p1 with ratw and p2 with ratv, is repeated in `update_hub`. Changing it in one
    // place only would exchange the two couplings from one pass to the next.
    state.p2 = poles(hs.ratv);
    state.p3 = poles(hs.ratp);
    state.p4 = poles(hs.rato);
    state.efermi = hs.dmft.efermi;
    state.records = &records;
    for (const hub::Shell& sh : hub::correlated_shells(input.hub_in, hs)) {
        const hub::CorrSlot& c = hs.slot(sh.atom, sh.l);
        state.splits.push_back({sh.atom, sh.l, c.split, c.axmag, c.ispl});
    }

    // The impurity model of every correlated shell.
    ImpurityModelInput impurity;
    impurity.scheme = hs.ctrl.scheme;
    impurity.nspin = p.nspin;
    impurity.norbs = p.norbs;
    impurity.run.scheme = hs.ctrl.scheme;
    impurity.run.nmsb = nmsb;
    impurity.run.temp = hs.dmft.temp;
    impurity.run.obnd = hs.dmft.obnd;
    impurity.run.nspin = p.nspin;
    // The names cross over here: the solver's `omsb` takes the mesh's `wmsb`, and its `wmsb` takes
    // the mesh's `smsb`. Entries 0 to nmsb are copied, nmsb + 1 in all.
    impurity.run.omsb.assign(hs.dmft.meshes.wmsb.begin(), hs.dmft.meshes.wmsb.begin() + nmsb + 1);
    impurity.run.wmsb.assign(hs.dmft.meshes.smsb.begin(), hs.dmft.meshes.smsb.begin() + nmsb + 1);
    impurity.run.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    impurity.check_abort = impurity.run.check_abort;
    // The slave-boson mixer of the rational Hubbard-I step keeps its
    // history in a scratch file of the run, deleted at the run's end.
    impurity.run.sbm_history = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr55");
    book_scratch(run, impurity.run.sbm_history.string());
    std::vector<ImpurityModelShell> shells;
    // `slots` runs parallel to `shells`, so one index finds both the settings copied for the
    // solver and the entry of the hub state they came from. It holds plain pointers, so the slots
    // must not be moved during the iterations.
    std::vector<hub::CorrSlot*> slots;
    for (const hub::Shell& sh : hub::correlated_shells(input.hub_in, hs)) {
        hub::CorrSlot& c = hs.slot(sh.atom, sh.l);
        ImpurityModelShell m;
        m.atom = sh.atom;
        m.l = sh.l;
        m.solver = c.solver;
        m.crdsys = c.crdsys;
        m.settings.imprun = c.imprun;
        m.settings.kstates = c.kstates;
        m.settings.dcount = c.dcount;
        m.settings.aconst = c.aconst;
        m.settings.npol = c.npol;
        m.settings.impinf = c.impinf;
        zivazo::hub::Frame out;
        out.axis = c.out.axis;
        out.angle = c.out.angle;
        out.inv = c.out.inv;
        m.frame = impurity::build_frame(sh.l, out, records.slice_length(sh.atom), p.nspin, p.norbs);
        harmonics::HUB_UMATRIX(sh.l, c.slater_f, m.uorb, m.uavg, m.javg, d.gaunt.GAUNT);
        shells.push_back(std::move(m));
        slots.push_back(&c);
    }
    // The impurity step visits the shells in their order and calls a
    // solver once for each shell of its family (the 20s Hubbard-I, the 30s
    // rational Hubbard-I): the next such shell of the orbital moment asked
    // for is the one being solved.
    std::size_t next = 0;
    // The family is the tens digit of the solver code. With codes 20, 30, 21, all of l = 2, family
    // 2 gets shell 0, then shell 2, and then shell 0 again in the next iteration, because the
    // search wraps round. A solver call left out or made twice would shift this pairing for shells
    // of equal family and l.
    auto next_shell = [&](int family, int l, const char* what) {
        auto other = [&](std::size_t i) { return shells[i].solver / 10 != family || shells[i].l != l; };
        std::size_t i = next;
        while (i < shells.size() && other(i)) ++i;
        if (i == shells.size()) {
            // Nothing was found from `next` to the end, so the search starts again at the front;
            // only when that fails too is there no such shell, and the run stops.
            for (i = 0; i < shells.size() && other(i);) ++i;
            if (i == shells.size()) engine::stop_in(src.routine, {std::string("No ") + what + " shell of l = " + std::to_string(l) + "."});
        }
        next = (i + 1) % shells.size();
        return i;
    };
    impurity.solvers.hubbard1 = [&](int l, impurity::ShellProblem& problem) {
        const std::size_t i = next_shell(2, l, "Hubbard-I");
        // The solver gets the full code, not just its family, and `impurity.run` is taken by
        // reference, so `impurity` has to outlive the solver calls.
        return IMP_IMPHUB1(shells[i].solver, l, problem, shells[i].settings, impurity.run, slots[i]->info);
    };
    impurity.solvers.rational_hubbard1 = [&](int l, impurity::ShellProblem& problem) {
        const std::size_t i = next_shell(3, l, "rational Hubbard-I");
        return IMP_IMPIRAT(shells[i].solver, l, problem, shells[i].settings, impurity.run, slots[i]->info);
    };

    FtbDmftInput in;
    in.pass = src.pass;
    in.pass.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    in.ksum.meshes = src.meshes;
    in.ksum.bzint = d.ini.bzint;
    in.ksum.below_structure = d.group.below_structure(d.ini.nspin);
    in.ksum.temp = d.ini.temp;
    in.ksum.gausbr = d.ini.gausbr;
    in.ksum.mesh = &hs.dmft.meshes;
    in.shape = &shape;
    // The G-mesh points' weights, two states per cell in all.
    const std::vector<double>& wkp = d.kmesh.WKP.at(0);
    // The weights are scaled to a sum of 2: weights 1 and 3 become 0.5 and 1.5. A total that is
    // not positive gives zeros instead of a division by zero.
    double total = 0.0;
    for (double w : wkp) total += w;
    for (double w : wkp) in.wkpt.push_back(total > 0.0 ? 2.0 * w / total : 0.0);
    in.temp = hs.dmft.temp;
    in.ndit = hs.dmft.ndit;
    in.kfermi = hs.dmft.kfermi;
    in.zbands = hs.dmft.zbands;
    in.valence = src.valence;
    // One work array, of the size of a full local set, serves every symmetrisation call, so these
    // calls must not overlap.
    std::vector<cplx> work(shape.size());
    in.symmetrise = [&](std::span<cplx> set, double factor) {
        VUR_LOCSYM(d.group.rot, d.group.group, shape, set, work, factor, [&run] { zivazo::CHECK_ABORT(run); });
    };
    MixingSettings mixing;
    mixing.mixfun = hs.dmft.mixfun;
    mixing.broyden = hs.dmft.broy;
    mixing.mixing = hs.dmft.mixing;
    mixing.admix1 = hs.dmft.admix1;
    mixing.epsdmf = hs.dmft.epsdmf;
    mixing.history = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".dmfmix");
    run.scratch.add(1, mixing.history.string());
    DmftMixer mixer(mixing, [&run] { zivazo::CHECK_ABORT(run); });
    in.mixer = &mixer;
    in.mixfun = hs.dmft.mixfun;
    in.impurity = &impurity;
    in.shells = &shells;
    // The energy terms of every iteration that reaches the impurity model,
    // with the shells' solver and double-counting codes and the Coulomb
    // matrices of their Slater integrals; the last total stays for the
    // Energy step.
    DmftEnergyInput energy;
    // The three lookups test l against `hs.lmax` before they touch a slot, because the basis may
    // reach higher l than the hub state; such shells report code 0, and a constant of 0.5.
    energy.solver = [&hs](int l, int atom) { return l <= hs.lmax ? hs.slot(atom, l).solver : 0; };
    energy.dcount = [&hs](int l, int atom) { return l <= hs.lmax ? hs.slot(atom, l).dcount : 0; };
    energy.aconst = [&hs](int l, int atom) { return l <= hs.lmax ? hs.slot(atom, l).aconst : 0.5; };
    int lmax = 0;
    for (int l : p.sort_lmaxb) lmax = std::max(lmax, l);
    // The Slater lookup below returns a reference, so the empty list for shells beyond `hs.lmax`
    // needs an object that outlives the call.
    const std::vector<double> none;
    // `lmax` is the largest basis l over all sorts and so the same for every atom, while `lmaxb`
    // is the atom's own bound.
    energy.coulomb = [&, lmax](int atom) {
        const int lmaxb = p.sort_lmaxb[at(p.atom_sort[at(atom - 1)] - 1)];
        const harmonics::AtomCoulomb c = harmonics::atom_coulomb(
            lmax, lmaxb,
            [&](int l) -> const std::vector<double>& { return l <= hs.lmax ? hs.slot(atom, l).slater_f : none; },
            d.gaunt.GAUNT);
        AtomCoulomb out;
        out.ns = c.nlb;
        out.lmax = c.lmax;
        out.udir = c.udir;
        out.uexc = c.uexc;
        out.uav = c.uavg;
        out.jav = c.javg;
        return out;
    };
    energy.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    in.energy = &energy;
    in.kept = &kept;
    // Every iteration leaves its state in the correlated input and its
    // result copy.
    in.update_hub = [&](const FtbDmftState& x) {
        put_back(x.dhub, hs.mats[0]);
        put_back(x.vdbc, hs.mats[2]);
        put_back(x.oinv, hs.mats[4]);
        put_back(x.eimp, hs.mats[5]);
        put_back(x.eloc, hs.mats[6]);
        put_back(x.bmas, hs.mats[7]);
        put_back(x.sinf, hs.siginf);
        put_back(x.sig0, hs.sigw0);
        put_back(x.dinf, hs.delinf);
        // The rational self-energy's poles, which the next pass of lda+rat
        // starts from.
        for (const auto& [from, to] : {std::pair{&x.p1, &hs.ratw}, std::pair{&x.p2, &hs.ratv}, std::pair{&x.p3, &hs.ratp},
                                       std::pair{&x.p4, &hs.rato}}) {
            to->resize(from->size());
            for (std::size_t k = 0; k < from->size(); ++k) put_back((*from)[k], (*to)[k]);
        }
        hs.dmft.efermi = x.efermi;
        hs.sigw_mesh.resize(at(nmsb + 1));
        hs.delw_mesh.resize(at(nmsb + 1));
        for (int ie = 0; ie <= nmsb; ++ie) {
            // Both mesh sets are brought to the common form before the atom loop, which writes
            // single elements and leaves those of uncorrelated atoms untouched.
            for (hub::LocalSet* set : {&hs.sigw_mesh[at(ie)], &hs.delw_mesh[at(ie)]})
                if (set->v.size() != shape.size()) set->allocate(form.n1, form.natom, form.nspin, form.norbs);
            for (int a = 1; a <= p.natom; ++a) {
                if (p.correlated_atom[at(a - 1)] == 0) continue;
                const impurity::AtomSlice sg = x.records->get(ie, a, 0), dl = x.records->get(ie, a, 1);
                for (int iso = 1; iso <= shape.norbs; ++iso)
                    for (int sp = 1; sp <= shape.nspin; ++sp)
                        for (int e = 0; e < sg.nlm() && e < form.n1; ++e) {
                            hs.sigw_mesh[at(ie)].at(e, a, sp, iso) = sg(e, sp, iso);
                            hs.delw_mesh[at(ie)].at(e, a, sp, iso) = dl(e, sp, iso);
                        }
            }
        }
        hub::HUB_UPDATEHUB(2, input.hub_in, hs);
    };
    in.slot53 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr53");
    run.scratch.add(1, in.slot53);
    in.memory = &run.files.memory;

    // The hook receives the input once its pass, k-sum, shape and scratch files are set;
    // `final_density` and `final_poles` are assigned only afterwards.
    if (src.result_files) src.result_files(in);

    PoleTables tables(p, layout, nmsb, &run.files.memory);
    GreenWeights weights(tables.lattice);
    in.final_density = !src.files_only;
    in.final_poles = src.final_poles;
    const FtbDmftResult r = ftb_dmft_iterations(in, state, tables, weights);
    // Stores the state once more as the iterations left it, final pass included. A run that only
    // makes files leaves this last store out.
    if (!src.files_only) in.update_hub(state);
    return r;
}

}  // namespace devuzu6
