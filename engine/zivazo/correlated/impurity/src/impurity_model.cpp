// The impurity step with the interaction, transformation pair and
// bath Green function of each shell: every correlated shell's
// impurity model built in its frame and representation, solved by the
// solver its code names, and its self-energy and the other results stored
// back.
#include "shell_loading.h"

#include "impurity/cpa.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "impsolvers/drivers.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "numlib/cfinv.h"
#include "qmc_fits/impurity_qmc.h"
#include "qmc_fits/impurity_rat.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace impurity {

using detail::FrequencyItem;
using zivazo::hub::LocalSet;

namespace {

// Solver codes by their tens.
enum Family { kNone = 0, kFock = 1, kHub1 = 2, kIrat = 3, kFsig = 4, kSbmf = 6, kRatfile = 7, kQmcfile = 8, kCpa = 11 };

// The atom's direct Coulomb matrices and the averages per pair of moments.
using AtomInteraction = harmonics::AtomCoulomb;

// Hands the Slater parameters over through a callback by l, so the atom's matrices cover all its
// moments, not just one correlated shell.
AtomInteraction atom_interaction(const StepContext& c, int atom, const harmonics::GauntTable& gaunt) {
    return harmonics::atom_coulomb(c.run.lmax(), c.run.lmaxb_of_atom(atom),
                                   [&](int l) -> const std::vector<double>& { return c.hub.corr.slater(l, atom); }, gaunt);
}

// UML(m1, m2, m3, m4) = UDIR(pair (m1, m3), pair (m2, m4)): <m1 m2|V|m3 m4>.
std::vector<double> shell_interaction(const AtomInteraction& w, int l) {
    std::vector<double> uml(harmonics::umat_size(l));
    for (int m4 = -l; m4 <= l; ++m4)
        for (int m3 = -l; m3 <= l; ++m3)
            for (int m2 = -l; m2 <= l; ++m2)
                for (int m1 = -l; m1 <= l; ++m1) {
                    // The direct matrix is stored by pairs of orbitals that belong to the same
                    // electron: m1 with m3 is the row, m2 with m4 the column. The column is
                    // multiplied by nlb, the leading dimension.
                    const std::size_t I = static_cast<std::size_t>(harmonics::lblock_index(l, m1, m3));
                    const std::size_t J = static_cast<std::size_t>(harmonics::lblock_index(l, m2, m4));
                    uml[harmonics::umat_index(l, m1, m2, m3, m4)] = w.udir[I + static_cast<std::size_t>(w.nlb) * J];
                }
    return uml;
}

// A singular bath Green function ends the run naming the shell and the
// frequency: the solver would work on a bath that does not exist.
void bath_green(const StepContext& c, ShellProblem& p, const detail::CorrelatedShell& sh) {
    // build_bath_green returns the first singular mesh index, or -1 when all inversions succeeded.
    const int j = build_bath_green(p, c.hub.meshes.zfrq, c.hub.mesh.chem);
    if (j < 0) return;
    engine::stop_in("VUR_IMPMOD",
                    {"The bath Green function of the shell l = " + std::to_string(sh.l) + " of atom " +
                         std::to_string(sh.atom) + " is singular at frequency point " + std::to_string(j) + " (z = " +
                         kernels::list_directed_complex(c.hub.meshes.zfrq[static_cast<std::size_t>(j)]) + ")."},
                    "<VUR_IMPMOD>:: Error in inversion program");
}

// Covers just the static matrices. The mesh matrices are left alone because Green functions and
// self-energies at complex frequencies are not Hermitian in general.
void hermitise_statics(ShellProblem& p) {
    for (ShellMatrix* m : {&p.local_levels, &p.impurity_levels, &p.inverse_overlap, &p.sigma_inf, &p.double_counting,
                           &p.occupation, &p.sigma_zero, &p.delta_inf, &p.zroot})
        hermitise(*m);
}

// Takes in every matrix of the problem that a solver may read or change, so orbitals with a common
// label are treated alike before and after the solver. The counts tell how many slots, poles and
// potentials are in use.
void average_all(ShellProblem& p, const detail::ShellView& v, int slots, int npol, int npld, int ncpa) {
    for (ShellMatrix* m : {&p.local_levels, &p.impurity_levels, &p.inverse_overlap, &p.sigma_inf, &p.double_counting,
                           &p.occupation, &p.sigma_zero, &p.delta_inf, &p.zroot})
        average_labels(*m, v.labels);
    for (MeshMatrix* m : {&p.bath_green, &p.sigma, &p.delta, &p.local_green}) average_labels(*m, v.labels, slots);
    for (int q = 0; q < 4; ++q) {
        average_labels(p.sigma_poles[q], v.labels, npol);
        average_labels(p.delta_poles[q], v.labels, npld);
    }
    average_labels(p.cpa_potentials, v.labels, ncpa);
}

// Must cover the same matrices as average_all: one left out would be combined with the others in a
// different basis. A call with forward = false undoes a call with forward = true for the same
// view.
void change_all(ShellProblem& p, const detail::ShellView& v, int slots, int npol, int npld, int ncpa, bool forward) {
    for (MeshMatrix* m : {&p.bath_green, &p.sigma, &p.delta, &p.local_green})
        change_representation(v.code, v.pair, *m, slots, forward);
    for (ShellMatrix* m : {&p.sigma_zero, &p.delta_inf, &p.local_levels, &p.inverse_overlap, &p.sigma_inf, &p.occupation,
                           &p.double_counting, &p.zroot, &p.impurity_levels})
        change_representation(v.code, v.pair, *m, forward);
    for (int q = 0; q < 4; ++q) {
        change_representation(v.code, v.pair, p.sigma_poles[q], npol, forward);
        change_representation(v.code, v.pair, p.delta_poles[q], npld, forward);
    }
    change_representation(v.code, v.pair, p.cpa_potentials, ncpa, forward);
}

}  // namespace

// Each shell passes through load, change of representation, bath, solver, change back and store.
// The order is fixed: the solvers work on the transformed and averaged problem, and the hub gets
// its results in its own representation. Energies of all shells are summed in acc and kept once at
// the end.
void VUR_IMPMOD(StepContext& c) {
    detail::poll(c);
    if (!zivazo::hub::dmft_scheme(c.hub.ctrl.scheme)) return;
    detail::poll(c);
    auto& m = c.hub.mats;
    auto& corr = c.hub.corr;
    const int nfrq = c.hub.meshes.nfrq, slots = nfrq + 2;
    std::unique_ptr<harmonics::GauntTable> own_gaunt;
    const harmonics::GauntTable* gaunt = c.gaunt;
    // A table for too small a moment would lack coefficients, so a larger one is made here;
    // own_gaunt keeps it alive until the function returns.
    if (!gaunt || gaunt->lg < c.run.lmax()) {
        own_gaunt = std::make_unique<harmonics::GauntTable>(harmonics::make_gaunt_table(c.run.lmax()));
        gaunt = own_gaunt.get();
    }

    // The electron list is rebuilt on each call, so warn_unmatched_occupations sees the latest
    // pass only.
    c.side.electrons.clear();
    ImpurityEnergies acc;
    ImpurityEnergies zero;
    // Clears the kept energy terms first, so that values of an earlier pass are not left standing
    // while the solvers run.
    VUR_KEEPTERMS(c.side.kept, zero, 1, c.check_abort);

    // These settings are common to all shells; what differs from shell to shell travels in the
    // ShellProblem.
    impsolvers::DriverSettings ds;
    ds.nspin = c.run.nspin;
    ds.scheme = c.hub.ctrl.scheme;
    ds.grid = c.hub.mesh.grid;
    ds.temp = c.hub.mesh.temp;
    ds.obnd = c.hub.mesh.obnd;
    ds.chem = c.hub.mesh.chem;
    ds.nmsc = nfrq;
    ds.z = c.hub.meshes.zfrq;
    ds.w = c.hub.meshes.sfrq;
    ds.nw0 = c.hub.meshes.ifrq0;
    ds.sbm_history = c.sbm_history;
    ds.check_abort = c.check_abort;

    const auto atoms = detail::correlated_atoms(c);
    const auto shells = detail::correlated_shells(c);
    for (int a = 1; a <= c.run.natom; ++a) {
        bool any = false;
        // Atoms without a correlated shell are skipped before the Coulomb matrices are computed,
        // and an atom with several shells computes them once.
        for (const auto& sh : shells) any = any || sh.atom == a;
        if (!any) continue;
        const AtomInteraction w = atom_interaction(c, a, *gaunt);
        for (const auto& sh : shells) {
            if (sh.atom != a) continue;
            const int l = sh.l;
            const std::vector<double>& f = corr.slater(l, a);
            // Slots 0 to 3 take the Slater parameters of the shell at hand, at most l + 1 of them:
            // three for a d shell. The limit at 3 keeps slot 4 and above free for the energy
            // terms.
            for (int k = 0; k <= l && k <= 3 && k < static_cast<int>(f.size()); ++k) c.side.kept.slot(k) = f[static_cast<std::size_t>(k)];
            const detail::ShellView v = detail::shell_view(c, sh, atoms);
            const int npol = corr.npol(l, a), npld = corr.npld(l, a), ncpa = corr.ncpa(l, a);
            // Sized by the largest pole and potential counts over all shells, with room for at
            // least one, so a zero count still gives valid storage.
            ShellProblem p(l, nfrq, std::max(corr.npolmax, 1), std::max(corr.npldmax, 1), std::max(corr.ncpamax, 1));
            p.uavg = w.U(l);
            p.javg = w.J(l);

            detail::load_frequencies(c, v, {{FrequencyItem::sigma, &p.sigma}, {FrequencyItem::delta, &p.delta},
                                            {FrequencyItem::green, &p.local_green}});
            p.double_counting = detail::load_static(c, v, m.local[zivazo::hub::VDBC]);
            p.sigma_inf = detail::load_static(c, v, m.sigma_inf);
            p.sigma_zero = detail::load_static(c, v, m.sigma_0);
            p.delta_inf = detail::load_static(c, v, m.delta_inf);
            p.zroot = detail::load_static(c, v, m.local[zivazo::hub::BMAS]);
            // The names cross over here: local_levels is filled from EIMP, impurity_levels from
            // ELOC. The bath Green function is built from local_levels.
            p.local_levels = detail::load_static(c, v, m.local[zivazo::hub::EIMP]);
            p.impurity_levels = detail::load_static(c, v, m.local[zivazo::hub::ELOC]);
            p.inverse_overlap = detail::load_static(c, v, m.local[zivazo::hub::OINV]);
            // DHUB gets the factor nspin / 2, which is 0.5 for one spin and 1 for two.
            p.occupation = detail::load_static(c, v, m.local[zivazo::hub::DHUB], c.run.nspin / 2.0, true);
            for (int q = 0; q < 4; ++q) {
                detail::load_poles(c, v, m.srat[q], p.sigma_poles[q], npol);
                detail::load_poles(c, v, m.drat[q], p.delta_poles[q], npld);
            }
            detail::load_poles(c, v, m.vcpa, p.cpa_potentials, ncpa);
            p.u = v.pair.u;
            p.v = v.pair.v;

            // Everything loaded moves to the solver's representation first, because
            // build_bath_green adds matrices element by element.
            change_all(p, v, slots, npol, npld, ncpa, true);
            // The interaction is transformed with the same v as the matrices, so its four indices
            // refer to the same orbitals as the levels.
            harmonics::HUB_UMATTRANS(l, shell_interaction(w, l), p.umat, v.pair.v.data());
            hermitise_statics(p);
            // Comes after the static matrices are Hermitian and before the averaging, which then
            // also reaches the new bath Green function.
            bath_green(c, p, sh);
            average_all(p, v, slots, npol, npld, ncpa);

            // One solver per shell and pass, by the code it has now.
            const int code = corr.solver(l, a);
            bool solved = true;
            // The tens digit selects the family and the units stay with the solver: code 41 is 4,
            // the kFsig branch, and 110 to 119 give 11, the CPA branch.
            switch (code / 10) {
                case kFock: impsolvers::IMP_IMPFOCK(l, a, p, acc, ds, corr); break;
                case kHub1: impsolvers::IMP_IMPHUB1(l, a, p, acc, ds, corr); break;
                case kIrat: impsolvers::IMP_IMPIRAT(l, a, p, acc, ds, corr); break;
                // Takes no energy accumulator, so it leaves the summed terms as they are.
                case kFsig: impsolvers::IMP_IMPFSIG(l, a, p, ds, corr); break;
                case kSbmf: impsolvers::IMP_IMPSBMF(l, a, p, acc, ds, corr); break;
                case kRatfile:
                // Both file-based families share one settings object and differ only in the
                // function called last.
                case kQmcfile: {
                    qmc_fits::QmcfileCycle qs;
                    qs.nspin = c.run.nspin;
                    qs.scheme = c.hub.ctrl.scheme;
                    qs.chem = c.hub.mesh.chem;
                    qs.damsig = c.hub.gloc.damsig;
                    // The mesh is described twice: by its parameters in qs.mesh, and through a
                    // pointer to the hub's own meshes, which must outlive the call.
                    const auto& ms = c.hub.mesh;
                    qs.mesh = {ms.nmsb, ms.nmsl, ms.nomg, nfrq, ms.grid, ms.temp, ms.obnd, ms.wmin, ms.wmax};
                    qs.meshes = &c.hub.meshes;
                    qs.check_abort = c.check_abort;
                    qs.memory = c.memory;
                    qs.tight_binding = c.tight_binding;
                    if (code / 10 == kRatfile)
                        qmc_fits::IMP_IMPRATF(l, a, p, acc, qs, corr);
                    else
                        qmc_fits::IMP_IMPQMC(l, a, p, acc, qs, corr);
                    break;
                }
                case kCpa: {
                    CpaSettings cs;
                    cs.ncpa = ncpa;
                    cs.sigmai = corr.sigmai(l, a);
                    // The labels decide which orbitals form a run, and each run reads one line of
                    // impinfo.
                    cs.kstates = v.labels;
                    cs.impinfo = corr.impinfo(l, a);
                    cs.ninfo = corr.ninfo(l, a);
                    cs.iw0 = c.hub.meshes.ifrq0;
                    IMPVCPA(p, cs);
                    break;
                }
                default: solved = false;  // none, and the Gutzwiller codes: nothing to store
            }
            // The solver above has already run when the code becomes 41, so a shell with fixsig =
            // 1 is solved once more by its own solver and goes to the kFsig branch from the next
            // pass on. This also applies to a shell without a solver.
            if (corr.fixsig(l, a) == 1) corr.solver(l, a) = 41;
            // Without a solver nothing is stored, so the hub keeps the shell's previous
            // self-energy.
            if (!solved) continue;
            // A negative count means that the solver gave no electron number; such a shell is left
            // out of the occupation check.
            if (p.impurity_electrons >= 0.0)
                c.side.electrons.push_back({a, l, sh.n, p.impurity_electrons, p.lattice_electrons});

            // The first steps are repeated on the results before the way back, because averaging
            // by label only makes sense in the representation the labels refer to. After the
            // change back the matrices are ready for the hub.
            average_all(p, v, slots, npol, npld, ncpa);
            hermitise_statics(p);
            change_all(p, v, slots, npol, npld, ncpa, false);
            detail::store_frequencies(c, v, FrequencyItem::sigma, p.sigma);
            detail::store_static(c, v, p.sigma_inf, m.sigma_inf);
            // VHUB receives the same matrix as sigma_inf, so the two stay equal after every solved
            // shell.
            detail::store_static(c, v, p.sigma_inf, m.local[zivazo::hub::VHUB]);
            detail::store_static(c, v, p.sigma_zero, m.sigma_0);
            detail::store_static(c, v, p.double_counting, m.local[zivazo::hub::VDBC]);
            detail::store_static(c, v, p.zroot, m.local[zivazo::hub::BMAS]);
            detail::store_static(c, v, p.impurity_levels, m.local[zivazo::hub::ELOC]);
            // Only the self-energy poles return. Delta, its poles and the bath Green function are
            // inputs here and the hub's Delta stays untouched.
            for (int q = 0; q < 4; ++q) detail::store_poles(c, v, p.sigma_poles[q], m.srat[q], npol);
        }
    }
    // Saved after the last shell, since the sum over shells is complete only now; VUR_ENERGY reads
    // the terms from these slots.
    VUR_KEEPTERMS(c.side.kept, acc, 1, c.check_abort);
}

// Compares the counts gathered by the last VUR_IMPMOD call and only prints, changing nothing. The
// tolerance is an absolute number of electrons: with 0.01, counts of 8.02 and 8.00 give a warning.
void warn_unmatched_occupations(const StepContext& c, double tolerance) {
    for (const auto& e : c.side.electrons) {
        if (!(std::abs(e.impurity - e.lattice) > tolerance)) continue;
        // n = 3 and l = 2 give "3d"; the index is limited to 6, so it cannot run past the last
        // letter.
        const std::string shell = std::to_string(e.n) + std::string(1, "spdfghi"[std::min(e.l, 6)]);
        auto number = [](double x) {
            const std::string s = kernels::format_F(x, 12, 5);
            // Strips the padding of the fixed-width format. For an all-blank string the search
            // returns npos, and the limit to size() turns that into an empty result instead of an
            // exception.
            return s.substr(std::min(s.find_first_not_of(' '), s.size()));
        };
        engine::write_line(" WARNING: The DMFT cycle converged with the impurity solution of shell " + shell + " of atom " +
                           std::to_string(e.atom) + " holding " + number(e.impurity) + " electrons, the lattice " +
                           number(e.lattice) + ".");
        engine::write_line("          The cycle found a root at which the two contradict each other; start it from"
                           " another chemical potential (chem) or self-energy.");
    }
}

}  // namespace impurity
