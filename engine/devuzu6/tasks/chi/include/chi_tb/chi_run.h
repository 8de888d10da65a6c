#pragma once
// The susceptibility task on the bands of a band pass: the Fermi level of
// the pass's electron count and the band window around it, then per
// q-point the q tables and per frequency the weights, their checks, the
// band sums over every irreducible point and class of the star of q, their
// average over the little group of q, and the listing.  FTB_CHIRUN runs it
// on the tight-binding bands with FTBVEC's projections, the LMTO loop on
// its own bands with LMTVEC's.

#include "chi_tb/chi_listing.h"
#include "kmesh/makettr.h"

#include <functional>

namespace devuzu6 {

struct TbChiSettings {
    std::vector<Vec3> qpoints;  // units 2 pi / a
    std::vector<double> omega;  // 0..nomgchi (Ry)
    double broad = 0.1;
    double window = 0.5;        // half-width of the linear-response window around E_F (Ry)
    // The meshes of the run with the group operations they were reduced by.
    const kmesh::KMesh* kmesh = nullptr;
    const kmesh::GroupOps* group = nullptr;
    kmesh::Mat3 reciprocal{};
    kmesh::Vec3 bzshift{};
    std::vector<ChiOperation> operations;
    std::vector<double> point_weights;  // per irreducible point of the tetrahedron mesh
    std::vector<std::string> sort_name;
    std::vector<std::vector<int>> nprinc;
    std::vector<std::vector<cplx>> frames;  // the listing's site frames (none: global)
    const char* routine = "FTB_CHIRUN";  // the driver its stops name
};

// The band window of BAND_COUNTS on the main mesh: the bands below
// ef - window at every point lie below nfirst, the bands above ef + window
// at every point above nlast.  Prints the two "LR information" lines.
ChiWindow chi_band_window(const ChiBands& bands, double ef, double window);

// The eigenvector step of (irreducible point ik, class j of the star of q).
using ChiVectorStep = std::function<ChiProjections(const kmesh::QTables& t, int ik, int j)>;

// What a run of the task found: the Fermi level and, per (q, omega) in
// order, the total the listing printed.
struct ChiTaskResult {
    double efermi = 0.0;
    std::vector<ChiComponents> totals;
};

// The task on `bands` for `electrons`, the search starting at ef_start;
// nrad radial pairs (1, or 4 for two radial functions per channel).
ChiTaskResult CHI_TASK(const ChiBands& bands, const TbIntegration& in, const TbChiSettings& s, double electrons,
                       double ef_start, int nrad, const ChiVectorStep& step, engine::MemoryBook* memory);

// Returns the Fermi level.
double FTB_CHIRUN(const TbBandPass& pass, const TbIntegration& in, const TbChiSettings& s, double ef_start);

}  // namespace devuzu6
