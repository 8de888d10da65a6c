/*
 * Carries each correlated shell from the lattice-side tables to its impurity solver and back. A
 * shell's block is rotated into its local frame, unpacked to a spin-orbital matrix and transformed
 * to the solver basis; the solver then changes the problem in place, and its results take the
 * reverse path into the same tables. Tables are kept per atom, so shells of one atom share them,
 * and each writes just its own l-block. Schemes other than 3 and 4 leave everything as it was.
 */
#include "impurity_model/impurity_driver.h"

#include "harmonics/lblock.h"

#include <complex>

namespace devuzu6 {

namespace {

using impurity::MeshMatrix;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Block l of x rotated into the frame and unpacked (times factor).
ShellMatrix gather(const AtomSlice& x, const impurity::ShellFrame& frame, const ShellForm& f, double factor = 1.0) {
    ShellMatrix a(4 * f.l + 2);
    unpack_lblock(impurity::rotate_in(x, frame), f, a, factor);
    return a;
}

// The matrix packed, rotated back and its block l put into x.
void store(const ShellMatrix& a, const impurity::ShellFrame& frame, const ShellForm& f, AtomSlice& x) {
    // The packed block needs a full slice around it for the rotation back, so the present content
    // of x, rotated in, serves as the frame for it. The final loop copies only the elements from
    // first up to but excluding last, which leaves the atom's other l-blocks exactly as they were.
    AtomSlice local = impurity::rotate_in(x, frame);
    pack_lblock(a, f, local);
    const AtomSlice global = impurity::rotate_out(local, frame);
    const int first = harmonics::lblock_offset(f.l), last = harmonics::lblock_offset(f.l + 1);
    for (int p = 1; p <= 2; ++p)
        for (int s = 1; s <= 2; ++s)
            for (int e = first; e < last; ++e) x(e, s, p) = global(e, s, p);
}

ShellMatrix mesh_point(const MeshMatrix& m, int i, int n) {
    ShellMatrix a(n);
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) a(r, c) = m(i, r, c);
    return a;
}
void set_point(MeshMatrix& m, int i, const ShellMatrix& a) {
    for (int c = 1; c <= a.n(); ++c)
        for (int r = 1; r <= a.n(); ++r) m(i, r, c) = a(r, c);
}

}  // namespace

void VUR_IMPMOD(const ImpurityModelInput& in, const std::vector<ImpurityModelShell>& shells) {
    if (in.check_abort) in.check_abort();
    if (in.scheme != 3 && in.scheme != 4) return;
    const int nmsb = in.run.nmsb;
    for (const ImpurityModelShell& sh : shells) {
        const int l = sh.l, n = 4 * l + 2, npol = sh.settings.npol;
        const ShellForm form{l, in.nspin, in.norbs, "atom " + std::to_string(sh.atom) + ", l = " + std::to_string(l)};
        ImpurityAtomTables& t = in.tables(sh.atom);
        const impurity::ShellFrame& fr = sh.frame;
        const SolverBasis basis = build_solver_basis(sh.crdsys, form, sh.basis_first, sh.basis_second);

        // At least one pole is allocated even when npol is 0; the copy loops run to npol and then
        // skip it.
        impurity::ShellProblem p(l, nmsb, std::max(npol, 1), 0, 0);
        const ShellMatrix oinv = gather(t.oinv, fr, form), eimp = gather(t.eimp, fr, form);
        for (int i = 0; i <= nmsb; ++i) {
            ShellMatrix sig = gather(in.record(i, sh.atom, 0), fr, form), del = gather(in.record(i, sh.atom, 1), fr, form);
            to_solver_basis(basis, sig);
            to_solver_basis(basis, del);
            set_point(p.sigma, i, sig);
            set_point(p.delta, i, del);
            // Both oinv and eimp are passed in spherical form because bare_propagator applies the
            // basis itself; transforming them here would apply it twice. The energy is mu + i
            // omega.
            set_point(p.bath_green, i, bare_propagator(basis, cplx(in.run.efermi, in.run.omsb[at(i)]), oinv, eimp));
        }
        struct Static {
            ShellMatrix* target;
            const AtomSlice* source;
            double factor;
        };
        // The occupation is scaled by nspin / 2: with one spin both spin blocks are unpacked from
        // the same table entry, so 1.4 there becomes 0.7 in each and the sum stays 1.4. With two
        // spins the factor is 1.
        const Static statics[] = {{&p.double_counting, &t.vdbc, 1.0}, {&p.sigma_inf, &t.sinf, 1.0},
                                  {&p.sigma_zero, &t.sig0, 1.0},      {&p.delta_inf, &t.dinf, 1.0},
                                  {&p.zroot, &t.bmas, 1.0},           {&p.local_levels, &t.eimp, 1.0},
                                  {&p.impurity_levels, &t.eloc, 1.0}, {&p.inverse_overlap, &t.oinv, 1.0},
                                  {&p.occupation, &t.dhub, in.nspin / 2.0}};
        for (const Static& s : statics) {
            *s.target = gather(*s.source, fr, form, s.factor);
            to_solver_basis(basis, *s.target);
        }
        impurity::PoleMatrices* pole_sets[] = {&p.sigma_poles.right, &p.sigma_poles.left, &p.sigma_poles.position,
                                               &p.sigma_poles.factor};
        std::vector<AtomSlice>* pole_tables[] = {&t.p1, &t.p2, &t.p3, &t.p4};
        auto pole_matrix = [&](impurity::PoleMatrices& m, int q) {
            ShellMatrix a(n);
            for (int c = 1; c <= n; ++c)
                for (int r = 1; r <= n; ++r) a(r, c) = m(r, c, q);
            return a;
        };
        auto set_pole = [&](impurity::PoleMatrices& m, int q, const ShellMatrix& a) {
            for (int c = 1; c <= n; ++c)
                for (int r = 1; r <= n; ++r) m(r, c, q) = a(r, c);
        };
        for (int w = 0; w < 4; ++w)
            for (int q = 1; q <= npol; ++q) {
                ShellMatrix a = gather((*pole_tables[w])[at(q - 1)], fr, form);
                to_solver_basis(basis, a);
                set_pole(*pole_sets[w], q, a);
            }
        p.umat = interaction_tensor(basis, l, sh.uorb);
        p.uavg = sh.uavg;
        p.javg = sh.javg;

        // Works on p in place. A failing solver stops the run here, before any result of this
        // shell has reached the tables.
        solve_shell(sh.solver, l, form.name, p, sh.settings, in.run, in.solvers);

        for (int i = 0; i <= nmsb; ++i) {
            ShellMatrix sig = mesh_point(p.sigma, i, n);
            from_solver_basis(basis, sig);
            store(sig, fr, form, in.record(i, sh.atom, 0));
        }
        // Occupation, local levels, delta_inf and the inverse overlap are inputs and are not
        // returned. Writing the occupation back would also need its spin factor undone, or a
        // one-spin table would be halved.
        const std::pair<ShellMatrix*, AtomSlice*> back[] = {{&p.double_counting, &t.vdbc}, {&p.impurity_levels, &t.eloc},
                                                            {&p.sigma_inf, &t.sinf},       {&p.sigma_zero, &t.sig0},
                                                            {&p.zroot, &t.bmas}};
        for (const auto& [m, x] : back) {
            ShellMatrix a = *m;
            from_solver_basis(basis, a);
            store(a, fr, form, *x);
        }
        // Poles count from 1 in the problem but from 0 in the tables, hence q - 1, as on the way
        // in.
        for (int w = 0; w < 4; ++w)
            for (int q = 1; q <= npol; ++q) {
                ShellMatrix a = pole_matrix(*pole_sets[w], q);
                from_solver_basis(basis, a);
                store(a, fr, form, (*pole_tables[w])[at(q - 1)]);
            }
    }
}

}  // namespace devuzu6
