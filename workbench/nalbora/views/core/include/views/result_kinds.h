// The result kinds of the band workbench's result views: the texts and
// images that each kind gives the tree of its view.
#pragma once

#include <string>
#include <vector>

namespace nalbora::views {

enum ResultKind {
    kFatBands = 1,
    kDensityOfStates = 2,
    kCrystalGroup = 3,
    kOptics = 4,
    kSusceptibility = 5,
    kChargeDensity = 6,
    kFullPotential = 7,
    kFermiSurface = 8,
    kHoppings = 9,
    kGreenFunction = 10,
    kHybridization = 11,
    kAtoms = 12,
    kChiHarmonics = 13,  // HIQFILE: a table only, no tree
};

struct KindTexts {
    int kind = 0;
    std::string image;        // "DOS"
    std::string data_prefix;  // "DOS Data of "
    std::string page_name;    // "DOS Page"
    std::vector<std::string> first_graphs;
    std::vector<std::string> properties;
};

// The texts of a kind with a tree (kinds 3 and 9 have none: empty image).
// `spin_count` and `spin_coupling` decide the properties of the density and
// potential kinds.
KindTexts kind_texts(int kind, int spin_count = 1, int spin_coupling = 1);

// Kinds whose orbitals form projections (one orbital per curve) or
// transitions (two orbitals of one atom joined by " -> ").
bool is_projection_kind(int kind);
bool is_transition_kind(int kind);

}  // namespace nalbora::views
