/*
 * Turns the run settings and the hopping model into the basis tables, and wraps those tables as
 * the callbacks that a ModelGeometry offers. The basis holds its own copies of everything. The
 * geometry copies the positions and sizes but refers to the basis, the hopping model and the
 * cluster tables, so those three must outlive it.
 */
#include "tbmodel/model_basis.h"

#include "settings/hop_model.h"
#include "settings/ini_settings.h"

#include <numbers>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

ModelBasis model_basis(const zivazo::HopModel& hop, const zivazo::IniSettings& ini) {
    ModelBasis b;
    b.natom = ini.natom;
    b.nspin = ini.nspin;
    b.norbs = ini.norbs;
    b.ntbs = hop.ntb;
    for (int a = 1; a <= ini.natom; ++a) {
        // Atom and sort numbers count from 1, so both lookups subtract one before indexing.
        const int lmaxb = ini.sorts[at(ini.is[at(a - 1)] - 1)].lmaxb;
        b.lmax.push_back(lmaxb);
        // The list has one entry per (l, m) up to lmaxb, 9 of them for lmaxb = 2. A shorter
        // tbindex row leaves the rest at zero and a longer one is cut off.
        std::vector<int> states(at((lmaxb + 1) * (lmaxb + 1)), 0);
        for (std::size_t i = 0; i < states.size() && i < hop.tbindex[at(a - 1)].size(); ++i)
            states[i] = hop.tbindex[at(a - 1)][i];
        b.state.push_back(std::move(states));
    }
    return b;
}

ModelGeometry model_geometry(const ModelBasis& basis, const zivazo::HopModel& hop, const std::vector<Vec3>& tau,
                             const lattice::ClusterTables& env) {
    ModelGeometry g;
    g.natom = basis.natom;
    g.nspin = basis.nspin;
    g.norbs = basis.norbs;
    g.lmax = basis.lmax;
    g.tau = tau;
    g.env = &env;
    g.order = basis.order();
    // Splits the 1-based lm into l and m. For lm = 6 the loop stops at l = 2, since 4 < 6 <= 9,
    // and m = 6 - 6 - 1 = -1.
    g.row = [&basis](int lm, int atom, int spin) {
        int l = 0;
        while ((l + 1) * (l + 1) < lm) ++l;
        return basis.index(atom, l, lm - l * (l + 1) - 1, spin);
    };
    g.shell = [&basis](int l, int atom) { return basis.in_basis(l, atom); };
    // The field through the Peierls substitution: pi prls (e . (2 tau_a + R) x (-R)),
    // written out per component.
    g.peierls = [&hop, tau](int atom, int l, const Vec3& R) {
        const double p = hop.prls(l, atom);
        if (p == 0.0) return 0.0;
        const auto& e = hop.axext(l, atom);
        const Vec3& t = tau[at(atom - 1)];
        return std::numbers::pi * p *
               (e[0] * (2.0 * t[1] + R[1]) * (-R[2]) + e[1] * (2.0 * t[2] + R[2]) * (-R[0]) +
                e[2] * (2.0 * t[0] + R[0]) * (-R[1]));
    };
    return g;
}

}  // namespace tbmodel
