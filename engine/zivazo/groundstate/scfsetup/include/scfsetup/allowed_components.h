#pragma once
// The (l, m) components of the sphere density that the site symmetry of
// each atom allows, and their compact numbering.

#include "scfsetup/space_group_setup.h"

#include <vector>

namespace scfsetup {

struct AllowedComponents {
    int nlmtv = 0;                 // rows per atom: (max lmaxv + 1)^2
    std::vector<char> LMSYM;       // (lm, atom), lm from 1 at row lm - 1
    std::vector<int> LMIND;        // compact index from 1, 0 when forbidden
    std::vector<int> NLMC_AT;      // per atom
    int NLMC = 0;

    bool lmsym(int lm, int atom) const { return LMSYM[static_cast<std::size_t>((lm - 1) + nlmtv * atom)] != 0; }
    int lmind(int lm, int atom) const { return LMIND[static_cast<std::size_t>((lm - 1) + nlmtv * atom)]; }
};

struct ComponentInput {
    int nspin = 1, norbs = 1;
    std::vector<int> is;                // from 1
    std::vector<int> lmaxv, lmaxt;      // per sort
    std::vector<std::string> name;      // per sort
    std::vector<lattice::Vec3> tau;
};

// MAKESYM.
AllowedComponents MAKESYM(const ComponentInput& in, const GroupSetup& g);

}  // namespace scfsetup
