#pragma once
// Real-space hopping integrals of the tight-binding basis from the k-space
// Hamiltonian and overlap of the valence panel: a Brillouin-zone sum per
// k-point, then, at the last k-point, the average over the point group and
// the normalisation by the on-site overlaps.

#include "bands/lmto_bands.h"

#include <array>
#include <functional>

namespace harmonics {
struct RotationData;
}
namespace hopping {
struct HoppingArrays;
}
namespace numkernels {
struct SpaceGroup;
}

namespace bands {

using Vec3d = std::array<double, 3>;

// The environment of every atom: neighbour 0 is the atom itself.
struct AtomEnvironment {
    std::vector<std::vector<int>> atom;              // NBATOM(j, a): [a-1][j]
    std::vector<std::vector<Vec3d>> vec;             // NBVEC(:, j, a)
    std::vector<std::vector<std::vector<int>>> map;  // NBMAP(j, a, g): [a-1][j][g-1]
    int nnb(int a) const { return static_cast<int>(atom[static_cast<std::size_t>(a - 1)].size()) - 1; }
};

struct HoppingInputs {
    int hppflag = 0;
    int method = 2;   // 1 asa, 2 plw, 3 imp, 4 ftb
    int lmtorep = 1;  // 1 bare, 2 screened, 3 rspace
    int norbs = 1;
    std::vector<Vec3d> kpt;    // panel 1, in units of 2 pi / ALAT
    std::vector<double> wkpt;  // their weights (summing to 2)
    Vec3d kshift{};
    const PanelBasis* basis = nullptr;   // IORB and LBASIS of panel 1, tail energy 1
    std::vector<int> natsort;            // per sort
    std::vector<Vec3d> ratom;            // positions, units of ALAT
    const AtomEnvironment* env = nullptr;
    std::function<bool(int l, int atom)> tblshell;  // the shell is in the tight-binding basis
    const numkernels::SpaceGroup* group = nullptr;       // IATOP, IROT
    const harmonics::RotationData* rotations = nullptr;  // DROT
    std::function<void()> write_hpp;                     // HOP_WRITEHOP(2)
};

// GETHTB(IK, IPAN): adds k-point ik; the last k-point finishes and writes the
// hoppings.  An on-site overlap of zero (no normalisation possible) stops
// the run naming the shell.
void GETHTB(int ik, int ipan, const BandPassArrays& a, const HoppingInputs& in, hopping::HoppingArrays& hop);

}  // namespace bands
