#pragma once
// A cell that lies close to a supercell: a translation that is no lattice
// vector maps every atom to within a small distance of an atom of the same
// nuclear charge (fcc Cu in a cubic cell of four atoms, one of them moved by
// 0.01 a).  Such a cell's bands are the smaller cell's folded onto each
// other, split by the small distortion into pairs a few mRy apart, whose
// eigenvectors are mixtures that tell the nearly equivalent atoms apart.
// The linear tetrahedron weights a coarse mesh gives these pairs are not
// those of their mixing: at one band pass from superposed free atoms the
// Cu4 cell's tetrahedron weights move 0.058 electrons between the nearly
// equivalent atoms at 4^3 points, 0.054 at 6^3 and 0.038 at 8^3, where
// Gaussian weights move 0.0009 at 4^3 and 8^3 alike, and the loop then
// drives charge back and forth between those atoms without converging.

#include "scfsetup/space_group_setup.h"

#include <optional>

namespace scfsetup {

struct NearTranslation {
    double misfit = 0.0;  // a.u.: the farthest any atom lies from its image
    lattice::Vec3 shift{};  // the translation, units of PAR
};

// Distances at which a cell counts as close to a supercell (a.u.): from
// above the group search's tolerance (exact translations are the group's
// own, and their folded bands share weights) up to `reach`.
inline constexpr double kNearTranslationReach = 0.25;

// The translation that comes closest to mapping the structure onto itself,
// when its misfit lies above an exact match and within `reach` (a.u.; PAR
// the lattice parameter).  Cells of more than kNearTranslationAtoms atoms
// are not searched.
inline constexpr int kNearTranslationAtoms = 128;
std::optional<NearTranslation> near_translation(const GroupInput& in, double par,
                                                double reach = kNearTranslationReach);

// The warning of a run whose integration scheme `bzint` takes tetrahedron
// weights (0 "sttr", 1 "ttrs") on a cell close to a supercell.
void warn_tetrahedra_near_supercell(const GroupInput& in, double par, int bzint);

}  // namespace scfsetup
