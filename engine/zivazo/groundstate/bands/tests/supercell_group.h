#pragma once
// The 8-atom fcc supercell of the benchmarks (the doubled cube's eight
// atoms in an fcc lattice of twice the constant): 48 rotations times 8
// translations.

#include "engine/testing/captured_output.h"
#include "scfsetup/space_group_setup.h"

namespace bands::testing {

// tran: the lattice vectors a1, a2, a3 as rows, any basis of that lattice.
inline scfsetup::GroupSetup supercell_group(const lattice::Mat3& tran) {
    scfsetup::GroupInput in;
    in.nsort = 1;
    in.tau = {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}, {.5, .5, 1}, {.5, 1, .5}, {1, .5, .5}, {1, 1, 1}};
    in.is.assign(in.tau.size(), 1);
    in.znuc = {29.0};
    in.namein = {"Cu        "};
    in.tran = tran;
    in.axmag.assign(3, 0.0);
    in.axext.assign(3, 0.0);
    in.lgnt = 2;
    engine::testing::CapturedOutput quiet;
    return scfsetup::MAKEGRP(in);
}

}  // namespace bands::testing
