#pragma once
// The space group a run works with: searched in the cubic and hexagonal
// rotational systems (and in the one of KOVFILE when the structure asks for
// it), the system chosen, the atoms classified into sorts three ways, and
// the final group built with rotation data up to the run's l cut-off.
//
// The group itself is the engine's one space group (numkernels::SpaceGroup):
// GRP_KOV is IRGRP, GRP_SHIFT is TAUGRP, GRP_ATSHIFT is RDC, GRP_SPHASE is
// SPHASE, GRP_SMAT is USPINGRP and GRP_MULT is MULTAB; element g maps atom K
// as M(TAU(K) - TAUGRP(g)) = TAU(IPATOM(K, g)) + RDC(K, g).

#include "harmonics/rotation_data.h"
#include "lattice/vec3.h"
#include "numkernels/space_group.h"

#include <string>
#include <vector>

namespace scfsetup {

inline constexpr int LGROUP_UNIT = 0, LGROUP_FIND = 1, LGROUP_PARA = 2;

struct GroupInput {
    int nsort = 0, nspin = 1, norbs = 1;
    std::vector<int> is;                 // sort of each atom, from 1
    std::vector<double> znuc;            // per sort
    std::vector<std::string> namein;     // per sort, 10 characters
    std::vector<lattice::Vec3> tau;      // units of PAR
    lattice::Mat3 tran{};                // a1, a2, a3
    std::vector<double> axmag, axext;    // three per sort
    int lgroup = LGROUP_FIND;
    int rsys = 0;                        // 0 none, 1 cubic, 2 hexagonal, 3 KOVFILE
    std::string kovfile;
    int lgnt = 2;
    engine::MemoryBook* memory = nullptr;  // the run's book, which WIGMAT's rotation matrices go on
    bool proper_products = false;          // RotationData::proper_products

    int natom() const { return static_cast<int>(is.size()); }
};

struct GroupSetup {
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    int GRP_KINV = 0;
    char sys_found = ' ';
    char sys_in = ' ';
    std::array<int, 3> nlat{0, 0, 0}, nops{0, 0, 0};  // cubic, hexagonal, arbitrary
    bool closed = false;                               // every product is an element
    // The run keeps fewer operations than its structure has with the atoms
    // classed by nuclear charge: its sorts split atoms the structure makes
    // equivalent, or it does without the group (lgroup = Unit).
    bool sorts_split = false;
    bool without_group = false;
    // The group holds pure translations: the cell is a supercell, whose
    // bands fold onto each other within a fraction of a mRy.
    bool folded = false;
    // Whether the band integration must not tell close states of a point
    // apart (tetrahedra::shared_weight_range): nothing averages atoms the
    // structure makes equivalent, or the folded bands of a supercell mix
    // under the loop's smallest change of the density.  Sorts that split the atoms of a
    // spin-polarised run carry moments of their own (an antiferromagnet),
    // which no translation maps onto each other.
    bool below_structure(int nspin) const { return without_group || folded || (sorts_split && nspin == 1); }
};

// The lattice vectors as the group routines take them: a1, a2, a3 as columns.
std::array<double, 9> lattice_columns(const lattice::Mat3& tran);

// MAKEGRP, up to the group file (which grpfile.h handles).
GroupSetup MAKEGRP(const GroupInput& in);

// Rebuilds MULTAB and tells whether every product of two elements is an
// element again.
bool close_group(GroupSetup& g);

// The group made of the elements `keep` of g (from 1, ascending; a subgroup),
// in their order, with its own multiplication table.
void keep_elements(GroupSetup& g, const std::vector<int>& keep);

}  // namespace scfsetup
