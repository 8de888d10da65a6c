// The hybridisation step of every correlated shell: the shell's
// local Green function, self-energy and static matrices in its frame and
// representation, Delta(z) and its bath poles, and the way back.
#include "shell_loading.h"

#include "impurity/hybridisation.h"

namespace impurity {

using detail::FrequencyItem;

// Works shell by shell on local copies. Of these only Delta, its limit and its poles are stored
// back; the self-energy, levels and overlap are inputs. Nothing is done for a scheme that is not a
// DMFT scheme.
void VUR_IMPHYB(StepContext& c) {
    detail::poll(c);
    if (!zivazo::hub::dmft_scheme(c.hub.ctrl.scheme)) return;
    detail::poll(c);
    auto& m = c.hub.mats;
    auto& corr = c.hub.corr;
    const int nfrq = c.hub.meshes.nfrq;
    const auto atoms = detail::correlated_atoms(c);
    for (const auto& sh : detail::correlated_shells(c)) {
        const detail::ShellView v = detail::shell_view(c, sh, atoms);
        // Both spins of the shell share one matrix, so n = 2(2l + 1), for example 10 for l = 2.
        const int l = sh.l, a = sh.atom, n = 4 * l + 2;
        const int npol = corr.npol(l, a), npld = corr.npld(l, a);
        MeshMatrix g(nfrq, n), s(nfrq, n), d(nfrq, n);
        detail::load_frequencies(c, v, {{FrequencyItem::green, &g}, {FrequencyItem::sigma, &s}, {FrequencyItem::delta, &d}});
        ShellMatrix vv = detail::load_static(c, v, m.local[zivazo::hub::VDBC]);
        ShellMatrix s0 = detail::load_static(c, v, m.sigma_inf);
        ShellMatrix d0 = detail::load_static(c, v, m.delta_inf);
        ShellMatrix e = detail::load_static(c, v, m.local[zivazo::hub::EIMP]);
        ShellMatrix el = detail::load_static(c, v, m.local[zivazo::hub::ELOC]);
        ShellMatrix o = detail::load_static(c, v, m.local[zivazo::hub::OINV]);
        ShellMatrix p = detail::load_static(c, v, m.local[zivazo::hub::DHUB], c.run.nspin / 2.0, true);
        // The pole sets are sized for the largest count of all shells and at least one pole, while
        // npol and npld limit what is loaded for this shell.
        PoleSet sp(n, std::max(corr.npolmax, 1)), dp(n, std::max(corr.npldmax, 1));
        for (int q = 0; q < 4; ++q) {
            detail::load_poles(c, v, m.srat[q], sp[q], npol);
            detail::load_poles(c, v, m.drat[q], dp[q], npld);
        }
        const int slots = nfrq + 2;
        // Every matrix has to change representation before IMP_HYBFUN, since the formula mixes
        // them element by element and the diagonal mode keeps only elements that are diagonal in
        // this representation.
        for (MeshMatrix* x : {&g, &s, &d}) change_representation(v.code, v.pair, *x, slots, true);
        for (ShellMatrix* x : {&e, &o, &vv, &el, &p, &s0, &d0}) change_representation(v.code, v.pair, *x, true);
        for (int q = 0; q < 4; ++q) {
            change_representation(v.code, v.pair, sp[q], npol, true);
            change_representation(v.code, v.pair, dp[q], npld, true);
        }

        const HybridisationSettings hs{corr.delfun(l, a), c.hub.gloc.damsig, c.hub.mesh.chem, c.hub.mesh.grid};
        // The static shift is s0, the stored sigma_inf. d0 is replaced by the last slot of Delta
        // on grid 2, by zero on grid 1, and otherwise keeps its loaded value.
        IMP_HYBFUN(g, e, o, s, s0, d, d0, hs, c.hub.meshes.zfrq);
        for (ShellMatrix* x : {&p, &vv, &e, &el, &o, &d0}) average_labels(*x, v.labels);
        // Delta is averaged over the labels before the fit, which receives the same labels as
        // kstates.
        average_labels(d, v.labels, slots);
        for (int q = 0; q < 4; ++q) average_labels(dp[q], v.labels, npld);

        BathFitSettings fs;
        fs.delint = corr.delint(l, a);
        fs.delrat = corr.delrat(l, a);
        fs.npld = npld;
        fs.kstates = v.labels;
        fs.grid = c.hub.mesh.grid;
        fs.temp = c.hub.mesh.temp;
        fs.obnd = c.hub.mesh.obnd;
        IMP_HYBINT(d, dp, fs, c.hub.meshes.zfrq, c.hub.meshes.sfrq);
        // The average is repeated on Delta and the poles after the fit, so what is stored respects
        // the labels whatever the fit returned.
        average_labels(d, v.labels, slots);
        average_labels(d0, v.labels);
        for (int q = 0; q < 4; ++q) average_labels(dp[q], v.labels, npld);

        // The way back uses the same code and pair with the direction reversed, and must come
        // before the store calls, because the hub keeps these matrices in the representation they
        // were loaded from.
        change_representation(v.code, v.pair, d, slots, false);
        change_representation(v.code, v.pair, d0, false);
        for (int q = 0; q < 4; ++q) change_representation(v.code, v.pair, dp[q], npld, false);
        detail::store_frequencies(c, v, FrequencyItem::delta, d);
        detail::store_static(c, v, d0, m.delta_inf);
        for (int q = 0; q < 4; ++q) detail::store_poles(c, v, dp[q], m.drat[q], npld);
    }
}

}  // namespace impurity
