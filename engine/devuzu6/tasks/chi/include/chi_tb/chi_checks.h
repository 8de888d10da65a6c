#pragma once
// DELTET: the checks of the susceptibility weights of one (q, omega)
// against the band pass, and the sums a reader of the listing judges them
// by: per point the integration and occupation weights against the point
// weights and the band integration at E_F, the band-pair tables of the
// real part of the bare susceptibility and the totals of its imaginary and
// transport parts.

#include "chi_tb/chi_weights.h"

#include <vector>

namespace devuzu6 {

struct ChiCheckInput {
    const ChiBands* bands = nullptr;
    const kmesh::QTables* q = nullptr;
    ChiWindow window;
    double broad = 0.1;
    double omega = 0.0;
    // The weight of every irreducible point of the tetrahedron mesh, and
    // the occupation and DOS weights of the band integration at E_F.
    std::vector<double> point_weights;
    const tetrahedra::BandWeights* at_fermi_level = nullptr;
};

struct ChiCheckResult {
    std::array<bool, 6> flags{};  // IERR1..IERR6
    double S1 = 0.0, S2 = 0.0, S3 = 0.0, S4 = 0.0;
};

ChiCheckResult DELTET(const ChiCheckInput& in, const ChiWeights& w);

}  // namespace devuzu6
