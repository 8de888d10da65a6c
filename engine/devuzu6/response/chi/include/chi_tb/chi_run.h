#pragma once
// FTB_CHIRUN: the susceptibility task on the bands of the tight-binding
// pass.  The Fermi level of the model's filling and the band window around
// it, then per q-point the q tables and per frequency the weights, their
// checks, the band sums over every irreducible point and class of the star
// of q, their average over the little group of q, and the listing.

#include "chi_tb/chi_listing.h"
#include "kmesh/makettr.h"

namespace devuzu6 {

struct TbChiSettings {
    std::vector<Vec3> qpoints;  // units 2 pi / a
    std::vector<double> omega;  // 0..nomgchi (Ry)
    double broad = 0.1;
    // The meshes of the run with the group operations they were reduced by.
    const kmesh::KMesh* kmesh = nullptr;
    const kmesh::GroupOps* group = nullptr;
    kmesh::Mat3 reciprocal{};
    kmesh::Vec3 bzshift{};
    std::vector<ChiOperation> operations;
    std::vector<double> point_weights;  // per irreducible point of the tetrahedron mesh
    std::vector<std::string> sort_name;
    std::vector<std::vector<int>> nprinc;
};

// The band window: the bands filled at every point lie below nfirst, the
// bands empty at every point above nlast.
ChiWindow chi_band_window(const TbBandPass& pass, double ef);

// Returns the Fermi level.
double FTB_CHIRUN(const TbBandPass& pass, const TbIntegration& in, const TbChiSettings& s, double ef_start);

}  // namespace devuzu6
