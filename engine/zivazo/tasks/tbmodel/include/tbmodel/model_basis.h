#pragma once
// The tight-binding basis of HOPFILE's tbas sections as the model matrices
// use it: per atom and orbital lm the basis state (1..ntbs), and the matrix
// index of a state in a spin, state + (spin - 1) ntbs.

#include "tbmodel/tight_binding_model.h"

#include <vector>

namespace zivazo {
struct HopModel;
struct IniSettings;
}

namespace tbmodel {

struct ModelBasis {
    int natom = 0;
    int nspin = 1;
    int norbs = 1;
    int ntbs = 0;
    std::vector<int> lmax;                 // per atom: its sort's largest basis l
    std::vector<std::vector<int>> state;   // [atom - 1][lm - 1]: 1..ntbs, 0 outside the basis

    int order() const { return ntbs * nspin; }
    bool in_basis(int l, int atom) const {
        return l <= lmax[static_cast<std::size_t>(atom - 1)] &&
               state[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(l * l)] != 0;
    }
    // The 0-based matrix index of orbital (l, m) of an atom in a spin, -1
    // when it is not in the basis.
    int index(int atom, int l, int m, int spin) const {
        if (l > lmax[static_cast<std::size_t>(atom - 1)]) return -1;
        const int s = state[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(l * (l + 1) + m)];
        return s == 0 ? -1 : s - 1 + (spin - 1) * ntbs;
    }
};

ModelBasis model_basis(const zivazo::HopModel& hop, const zivazo::IniSettings& ini);

// The geometry of the model over this basis: rows from the basis states,
// shells of the basis, Peierls phases from HOPFILE's "prls" and "axext".
ModelGeometry model_geometry(const ModelBasis& basis, const zivazo::HopModel& hop, const std::vector<Vec3>& tau,
                             const lattice::ClusterTables& env);

}  // namespace tbmodel
