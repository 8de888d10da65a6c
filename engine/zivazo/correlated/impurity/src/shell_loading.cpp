/*
 * Moves one correlated shell between the atom-wise local arrays and the square matrices of its
 * impurity problem. The view from shell_view comes first, since its frame steers the rotations and
 * assemblies that follow; the pole and frequency routines then call load_static or store_static
 * once per pole or mesh point. The frequency routines work through the current-frequency arrays in
 * c.hub.mats, which hold one record at a time, so a point has to be read before it is used.
 */
#include "shell_loading.h"

#include "engine/run_stop.h"

namespace impurity::detail {

using zivazo::hub::LocalSet;

ShellView shell_view(const StepContext& c, const CorrelatedShell& sh, const std::vector<int>& atoms) {
    ShellView v;
    v.shell = sh;
    // The rank counts from 1 and stays 0 when the shell's atom is not in the list; with atoms {3,
    // 7} a shell on atom 7 gets rank 2.
    for (std::size_t r = 0; r < atoms.size(); ++r)
        if (atoms[r] == sh.atom) v.rank = static_cast<int>(r) + 1;
    const auto& corr = c.hub.corr;
    const int nlm = c.hub.mats.local[zivazo::hub::DHUB].nlm();
    v.frame = build_frame(sh.l, corr.out(sh.l, sh.atom), nlm, c.run.nspin, c.run.norbs);
    v.code = corr.crdsys(sh.l, sh.atom);
    v.labels = corr.kstates(sh.l, sh.atom);
    // Orbitals times two spins: l = 2 gives 10.
    const int n = 4 * sh.l + 2;
    // The matrices of the diagonal and custom systems are taken in the
    // global frame, as stored.
    auto assembled = [&](const LocalSet& set) {
        ShellMatrix m(n);
        if (set.nlm() == 0) return m;
        assemble(AtomSlice(set, sh.atom, c.run.nspin, c.run.norbs), v.frame, m);
        return m;
    };
    if (v.code >= 1 && v.code <= 4) v.pair = fixed_pair(sh.l, v.code);
    else if (v.code == 5) v.pair = matrix_pair(assembled(c.side.alam), assembled(c.side.ebmat), false);
    else if (v.code == 6) v.pair = matrix_pair(assembled(c.hub.mats.csys), assembled(c.hub.mats.csysinv), true);
    else v.pair = {ShellMatrix(n), ShellMatrix(n)};
    return v;
}

ShellMatrix load_static(const StepContext& c, const ShellView& v, const LocalSet& set, double factor, bool occupation) {
    ShellMatrix m(4 * v.shell.l + 2);
    if (set.nlm() == 0) return m;
    const AtomSlice x = rotate_in(AtomSlice(set, v.shell.atom, c.run.nspin, c.run.norbs), v.frame, occupation);
    assemble(x, v.frame, m, factor);
    return m;
}

void store_static(const StepContext& c, const ShellView& v, const ShellMatrix& m, LocalSet& set) {
    if (set.nlm() == 0) return;
    // The slice starts from the set's present content, and only block l is copied back at the end,
    // so the atom's other shells keep their values.
    AtomSlice x = rotate_in(AtomSlice(set, v.shell.atom, c.run.nspin, c.run.norbs), v.frame);
    disassemble(m, v.frame, x);
    rotate_out(x, v.frame).store_block(set, v.shell.atom, v.shell.l, c.run.nspin, c.run.norbs);
}

void load_poles(const StepContext& c, const ShellView& v, const std::vector<LocalSet>& sets, PoleMatrices& m, int count) {
    for (int p = 1; p <= count && p <= static_cast<int>(sets.size()); ++p) {
        const ShellMatrix a = load_static(c, v, sets[static_cast<std::size_t>(p - 1)]);
        for (int j = 1; j <= a.n(); ++j)
            for (int i = 1; i <= a.n(); ++i) m(i, j, p) = a(i, j);
    }
}

void store_poles(const StepContext& c, const ShellView& v, const PoleMatrices& m, std::vector<LocalSet>& sets, int count) {
    for (int p = 1; p <= count && p <= static_cast<int>(sets.size()); ++p) {
        ShellMatrix a(m.n());
        for (int j = 1; j <= a.n(); ++j)
            for (int i = 1; i <= a.n(); ++i) a(i, j) = m(i, j, p);
        store_static(c, v, a, sets[static_cast<std::size_t>(p - 1)]);
    }
}

LocalSet& item(StepContext& c, FrequencyItem which) {
    auto& m = c.hub.mats;
    // Whatever is neither sigma nor delta lands on third_w, which is how green is served.
    return which == FrequencyItem::sigma ? m.sigma_w : which == FrequencyItem::delta ? m.delta_w : m.third_w;
}

void load_frequencies(StepContext& c, const ShellView& v,
                      std::initializer_list<std::pair<FrequencyItem, MeshMatrix*>> items) {
    for (int j = 0; j <= c.hub.meshes.nfrq; ++j) {
        // The read replaces the shared arrays, so the items of point j are taken before the loop
        // moves on.
        read_record(c, j, v.rank);
        for (const auto& [which, mesh] : items) mesh->set_slot(j, load_static(c, v, item(c, which)));
    }
}

void store_frequencies(StepContext& c, const ShellView& v, FrequencyItem which, const MeshMatrix& m) {
    for (int j = 0; j <= c.hub.meshes.nfrq; ++j) {
        // A record also holds the other items and the atom's other shells. Without this read,
        // write_record would put the previous point's values over them.
        read_record(c, j, v.rank);
        store_static(c, v, m.slot(j), item(c, which));
        write_record(c, j, v.rank);
    }
}

}  // namespace impurity::detail
