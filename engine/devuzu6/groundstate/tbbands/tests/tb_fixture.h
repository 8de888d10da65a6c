#pragma once
// Small tight-binding models built directly, without HOPFILE: one s
// orbital per atom of a simple cubic lattice (nearest-neighbour hopping t),
// or any bond list given as sites.

#include "lattice/clusters.h"
#include "tbbands/hopping_source.h"

#include <memory>

namespace devuzu6::testing {

struct Site {
    int atom;  // neighbour atom, from 1
    Vec3 R;    // lattice translation (units a)
};

// A model of natom atoms with one s orbital each (basis state = atom),
// the given sites per atom (site 0 the atom itself); tables zero.
struct ModelFixture {
    lattice::ClusterTables env;
    std::unique_ptr<TbModel> model;

    ModelFixture(int nspin, int norbs, const std::vector<Vec3>& tau, const std::vector<std::vector<Site>>& sites) {
        const int natom = static_cast<int>(tau.size());
        int nenvmax = 0;
        for (int a = 0; a < natom; ++a) {
            env.NENV.push_back(static_cast<int>(sites[a].size()) - 1);
            nenvmax = std::max(nenvmax, env.NENV.back());
            env.IATENV.emplace_back();
            env.RENV.emplace_back();
            for (const Site& s : sites[a]) {
                env.IATENV.back().push_back(s.atom);
                env.RENV.back().push_back(s.R);
            }
        }
        env.NENVMAX = nenvmax;
        model = std::make_unique<TbModel>();
        TbModel& m = *model;
        m.basis.natom = natom;
        m.basis.nspin = nspin;
        m.basis.norbs = norbs;
        m.basis.ntbs = natom;
        for (int a = 0; a < natom; ++a) {
            m.basis.lmax.push_back(0);
            m.basis.state.push_back({a + 1});
        }
        m.tables.allocate(0, natom, nenvmax, nspin, norbs);
        m.pmat.assign(m.tables.hoppings.size(), cplx{});
        rebuild(tau);
    }
    void rebuild(const std::vector<Vec3>& tau) {
        TbModel& m = *model;
        tbmodel::ModelGeometry g;
        g.natom = m.basis.natom;
        g.nspin = m.basis.nspin;
        g.norbs = m.basis.norbs;
        g.lmax = m.basis.lmax;
        g.tau = tau;
        g.env = &env;
        g.order = m.basis.order();
        const tbmodel::ModelBasis& basis = m.basis;
        g.row = [&basis](int lm, int atom, int spin) { return basis.index(atom, 0, lm - 1, spin); };
        g.shell = [&basis](int l, int atom) { return basis.in_basis(l, atom); };
        m.bonds = tbmodel::TightBindingModel(g);
    }
    cplx& t(int atom, int site, int spin = 1, int block = 1) { return model->tables.hoppings[model->tables.at(1, 1, atom, site, spin, block)]; }
    cplx& s(int atom, int site, int spin = 1, int block = 1) { return model->tables.overlaps[model->tables.at(1, 1, atom, site, spin, block)]; }
    cplx& p(int atom, int site, int spin = 1, int block = 1) { return model->pmat[model->tables.at(1, 1, atom, site, spin, block)]; }
};

// One s orbital on a simple cubic lattice: e(k) = e0 + 2t (cos kx + cos ky + cos kz)
// (k in units 2 pi / a), overlap 1 on site.
inline std::unique_ptr<ModelFixture> simple_cubic(double t, int nspin = 1, double e0 = 0.0) {
    std::vector<Site> sites{{1, {0, 0, 0}}, {1, {1, 0, 0}}, {1, {-1, 0, 0}}, {1, {0, 1, 0}},
                            {1, {0, -1, 0}}, {1, {0, 0, 1}}, {1, {0, 0, -1}}};
    auto f = std::make_unique<ModelFixture>(nspin, 1, std::vector<Vec3>{{0, 0, 0}}, std::vector<std::vector<Site>>{sites});
    for (int s = 1; s <= nspin; ++s) {
        f->t(1, 0, s) = e0;
        f->s(1, 0, s) = 1.0;
        for (int n = 1; n <= 6; ++n) f->t(1, n, s) = t;
    }
    return f;
}

}  // namespace devuzu6::testing
