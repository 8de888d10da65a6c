#pragma once
// FindIRR: which hopping matrix elements of a tight-binding model the space
// group leaves independent.  Mode 1 analyses the blocks the hopping lines
// give and completes their values; mode 2 lists all symmetry-inequivalent
// blocks and produces the hopping lines an input may give; other modes
// analyse the existing block list again.
//
// With spin-orbit coupling (two spins, two blocks) a block whose values
// depend on spin is analysed and completed over both spins, each operation
// turning it with its spin rotation as well; spin-free blocks, and all blocks
// without spin-orbit coupling, with the orbital rotations alone.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "harmonics/rotation_data.h"
#include "hopping/hopping_arrays.h"
#include "lattice/clusters.h"

namespace hopping {

struct LocalFrame {
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double angle = 0.0, inversion = 0.0, kind = 0.0;  // kind 1 local, 0 global
    double spin = 0.0;                                // spinor axes: 1 local, 0 global
};

struct FindIrrModel {
    int natom = 0;
    std::vector<int> sort_of_atom;          // from 1
    std::vector<int> lmax_of_sort;          // basis lmax per sort
    std::vector<std::string> sort_names;    // names printed in the block headers
    std::function<bool(int l, int atom)> inbasis;
    std::function<LocalFrame(int l, int atom)> frame;
    std::function<int(int l, int sort)> orbital_offset;  // orbital index bases of the templates
    int scheme = 1;                          // electrons 1, phonons 2, magnons 3
    const lattice::ClusterTables* clusters = nullptr;
    // The space group: per operation the image of every atom and the index
    // of its point rotation in `rotations`.
    std::vector<std::vector<int>> igatom;    // [g][atom - 1], atoms from 1
    std::vector<int> rotation;               // [g], element numbers of `rotations`
    const harmonics::RotationData* rotations = nullptr;
    // The block headers of the older engine: "Analysing hoppings:" with
    // the atom numbers in two columns (the newer: "Analyzing", four).
    bool older_headers = false;
};

void FindIRR(int harmonics_code, const FindIrrModel& m, HoppingArrays& h, bool print, int mode);

}  // namespace hopping
