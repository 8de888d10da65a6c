#pragma once
// A tight-binding model written by hand for the bath tests: every atom its
// own sort, the basis shells of each, the environment of atom 1 and the
// hoppings set element by element (orbitals (l, m), m = -l..l, spherical
// harmonics, input frames without rotation).

#include "qmc_fits/hopping_bath.h"

#include "lattice/clusters.h"
#include "settings/hop_model.h"
#include "settings/ini_settings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qmc_fits::testing {

struct HoppingModelFixture {
    zivazo::HopModel hop;
    zivazo::IniSettings ini;
    lattice::ClusterTables env;
    HoppingModelInputs model;

    // `names[a]`, `lmaxb[a]` and `shells[a]`: sort name, largest moment and
    // basis shells of atom a + 1; `sites`: the atoms around atom 1.
    HoppingModelFixture(int nspin, const std::vector<std::string>& names, const std::vector<int>& lmaxb,
                        const std::vector<std::vector<int>>& shells, const std::vector<int>& sites) {
        const int natom = static_cast<int>(names.size());
        const int lmx = *std::max_element(lmaxb.begin(), lmaxb.end());
        ini.natom = ini.nsort = natom;
        ini.nspin = nspin;
        ini.norbs = 1;
        ini.sorts.resize(names.size());
        for (int a = 1; a <= natom; ++a) {
            ini.is.push_back(a);
            ini.sorts[at(a)].name = (names[at(a)] + std::string(10, ' ')).substr(0, 10);
            ini.sorts[at(a)].lmaxb = lmaxb[at(a)];
        }
        env.NENV.assign(at(natom), 0);
        env.IATENV.clear();
        for (int a = 1; a <= natom; ++a) env.IATENV.push_back({a});
        for (int j : sites) env.IATENV[0].push_back(j);
        env.NENV[0] = static_cast<int>(sites.size());
        env.NENVMAX = env.NENV[0];
        hop.inbasis.reset(lmx, natom, 0);
        for (int a = 1; a <= natom; ++a)
            for (int l : shells[at(a)]) hop.inbasis(l, a) = -1;
        hop.inpaxisv.reset(lmx, natom, {0.0, 0.0, 1.0});
        for (auto* v : {&hop.inpanglev, &hop.inpinvv, &hop.inpsysv, &hop.inpspnv}) v->reset(lmx, natom, 0.0);
        hop.yharm = 2;
        hop.hop.allocate(lmx, natom, env.NENVMAX, nspin, 1);
        model = {&hop, &ini, &env, "case.hop", {}};
    }
    static std::size_t at(int a) { return static_cast<std::size_t>(a - 1); }
    // The element between (l, m) of atom a and (lp, mp) of its environment
    // site `site` (0: the atom itself), spin s.
    void set(int a, int site, int l, int m, int lp, int mp, cplx value, int s = 1) {
        hop.hop.hoppings[hop.hop.at(l * (l + 1) + m + 1, lp * (lp + 1) + mp + 1, a, site, s, 1)] = value;
    }
};

}  // namespace qmc_fits::testing
