#pragma once
// The occupation and DOS weights of one state on one fine tetrahedron of a
// band pass at a level, from the kernels its scheme asks for: the linear
// tetrahedron method with Bloechl's correction, plus its change under a
// Fermi function when the scheme has a width, or Gaussian sampling.

#include "tetrahedra/band_pass.h"
#include "tetrahedra/occupation_weights.h"

#include <array>
#include <vector>

namespace tetrahedra {

class FineTetrahedronWeights {
public:
    // For states 1..nstate of `energies` at points 1..npoints of the weights
    // mesh; with a Fermi width the moments of every state at every point are
    // worked out here, once, not per tetrahedron corner.
    FineTetrahedronWeights(const BandPassSettings& settings, double ef, double vol, const BandTable& energies,
                           int nstate, int npoints);

    // The weights of `state` on the fine tetrahedron with corner energies
    // `en` at weights-mesh points `points`.
    CornerWeights operator()(int state, const Corner4& en, const std::array<int, 4>& points) const;

private:
    const std::array<double, 5>& moments(int state, int point) const {
        return moments_[static_cast<std::size_t>((state - 1) + nstate_ * (point - 1))];
    }

    bool tetra_;
    bool smeared_;
    double ef_, temp_, gausbr_, vol_;
    int nstate_;
    std::vector<std::array<double, 5>> moments_;  // (state, point), state fastest
};

}  // namespace tetrahedra
