#pragma once
// A tight-binding model built by hand for the tests: atoms with their shells
// and positions, each atom's cluster (neighbour 0 the atom itself), the
// hopping arrays and the step's run data over them.

#include "tbmodel/ftb_run.h"
#include "tbmodel/magnon_frames.h"
#include "tbmodel/model_bands.h"
#include "tbmodel/model_basis.h"
#include "tbmodel/model_matrices.h"

#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "numkernels/space_group.h"
#include "lattice/clusters.h"
#include "settings/hop_model.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace tbmodel::testing {

// The group of the identity alone for one atom, in the rotation data and
// the space group.
inline void identity_group(harmonics::RotationData& rot, numkernels::SpaceGroup& group) {
    rot.U.assign(static_cast<std::size_t>(rot.nlmbg()) * 48, 0.0);
    for (int l = 0; l <= 3; ++l)
        for (int m = -l; m <= l; ++m) rot.u(1)[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
    group.NGRP = 1;
    group.natom = 1;
    group.IRGRP = {1};
    group.IPATOM = {1};
}

struct Site {
    int atom;  // from 1
    Vec3 R;    // bond vector from the atom (units a)
};

struct ModelFixture {
    lattice::ClusterTables env;
    zivazo::HopModel hop;
    FtbRun run;

    // `shells[a]`: the l of atom a + 1 in the basis; `lmax[a]` its sort's
    // largest l; `sites[a]`: the cluster after the atom itself.
    void build(int nspin, int norbs, const std::vector<int>& lmax, const std::vector<std::vector<int>>& shells,
               const std::vector<Vec3>& tau, const std::vector<std::vector<Site>>& sites, int scheme = MODEL_ELECTRONS) {
        const int natom = static_cast<int>(lmax.size());
        int lmx = 0;
        for (int l : lmax) lmx = std::max(lmx, l);
        env.NENV.clear();
        env.RENV.clear();
        env.IATENV.clear();
        env.NENVMAX = 0;
        for (int a = 1; a <= natom; ++a) {
            env.RENV.push_back({{0, 0, 0}});
            env.IATENV.push_back({a});
            for (const Site& s : sites[static_cast<std::size_t>(a - 1)]) {
                env.RENV.back().push_back(s.R);
                env.IATENV.back().push_back(s.atom);
            }
            env.NENV.push_back(static_cast<int>(env.RENV.back().size()) - 1);
            env.NENVMAX = std::max(env.NENVMAX, env.NENV.back());
        }
        hop.scheme = scheme;
        hop.inbasis.reset(lmx, natom, 0);
        for (auto* arr : {&hop.alsc, &hop.bmag, &hop.borb, &hop.prls}) arr->reset(lmx, natom, 0.0);
        hop.axext.reset(lmx, natom, {0.0, 0.0, 1.0});
        hop.aspin.assign(static_cast<std::size_t>(natom), {0.0, 0.0, 1.0});
        hop.tbindex.assign(static_cast<std::size_t>(natom), std::vector<int>(static_cast<std::size_t>((lmx + 1) * (lmx + 1)), 0));
        hop.ntb = 0;
        for (int a = 1; a <= natom; ++a)
            for (int l = 0; l <= lmax[static_cast<std::size_t>(a - 1)]; ++l) {
                const auto& sh = shells[static_cast<std::size_t>(a - 1)];
                if (std::find(sh.begin(), sh.end(), l) == sh.end()) continue;
                hop.inbasis(l, a) = -1;
                for (int k = 1; k <= 2 * l + 1; ++k) hop.tbindex[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l * l + k - 1)] = ++hop.ntb;
            }
        hop.hop.allocate(lmx, natom, env.NENVMAX, nspin, norbs);
        // Unit on-site overlaps.
        for (int p = 1; p <= norbs; ++p)
            for (int s = 1; s <= nspin; ++s)
                for (int a = 1; a <= natom; ++a)
                    for (int lm = 1; lm <= (lmax[static_cast<std::size_t>(a - 1)] + 1) * (lmax[static_cast<std::size_t>(a - 1)] + 1); ++lm)
                        if (p == 1) hop.hop.overlaps[hop.hop.at(lm, lm, a, 0, s, 1)] = 1.0;

        run.s.natom = natom;
        run.s.nspin = nspin;
        run.s.norbs = norbs;
        run.s.scheme = scheme;
        run.s.tau = tau;
        run.s.mass.assign(static_cast<std::size_t>(natom), 1.0);
        run.s.sort_name.assign(static_cast<std::size_t>(natom), "X         ");
        run.s.sort_of_atom.clear();
        for (int a = 1; a <= natom; ++a) run.s.sort_of_atom.push_back(a);
        run.hop = &hop;
        run.env = &env;
        ModelBasis& b = run.basis;
        b.natom = natom;
        b.nspin = nspin;
        b.norbs = norbs;
        b.ntbs = hop.ntb;
        b.lmax = lmax;
        b.state.clear();
        for (int a = 1; a <= natom; ++a) {
            const int l = lmax[static_cast<std::size_t>(a - 1)];
            const auto& t = hop.tbindex[static_cast<std::size_t>(a - 1)];
            b.state.emplace_back(t.begin(), t.begin() + (l + 1) * (l + 1));
        }
        run.model = TightBindingModel(model_geometry(run.basis, hop, tau, env));
    }
    // One hopping (and overlap) of orbitals (l, m) of atom a to (lp, mp) of
    // its neighbour n, spin s, pass 1.
    void set(int a, int n, int l, int m, int lp, int mp, cplx t, cplx o = 0.0, int s = 1, int pass = 1) {
        const auto i = hop.hop.at(l * (l + 1) + m + 1, lp * (lp + 1) + mp + 1, a, n, s, pass);
        hop.hop.hoppings[i] = t;
        if (o != cplx{} || n != 0) hop.hop.overlaps[i] = o;
    }
    void set_all_spins(int a, int n, int l, int m, int lp, int mp, cplx t) {
        for (int s = 1; s <= run.s.nspin; ++s) set(a, n, l, m, lp, mp, t, 0.0, s);
    }
    // The energies at one k-point, in root order, from the step's own
    // routines (the model matrices stay for inspection).
    std::vector<double> bands(const Vec3& k) {
        run.s.kband = {k};
        FTB_ALLOCATE(run, 'A');
        FTB_HAMK(run, 1, LIST_BAND);
        FTB_HUBSUM(run, 1, LIST_BAND);
        FTB_DYNSUM(run, 1, LIST_BAND);
        FTB_FTBEXT(run, 1, LIST_BAND);
        FTB_FTBBND(run, 1, LIST_BAND);
        std::vector<double> e;
        for (int j = 1; j <= run.nroot(); ++j) e.push_back(run.energy(j, 1, LIST_BAND));
        return e;
    }
};

}  // namespace tbmodel::testing
