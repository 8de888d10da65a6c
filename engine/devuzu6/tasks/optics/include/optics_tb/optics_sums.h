#pragma once
// The Brillouin-zone sums of the older engine's optics task on the
// tight-binding bands: per irreducible point the resonance weights of the
// band pairs (the shared OPTTET) and the k-sums of the interband tensor
// S(f, a, b) = -sum W(i, j) V(i, j, a) V(j, i, b) and, at the Fermi level,
// of the intraband tensor D(a, b) = -4 sum WD(i) V(i, i, a) V(i, i, b);
// after the k-loop the point-group average and the scaling of S to eps_2
// by 8 pi^2 / (Omega omega^2) / 0.5 / 0.5.  Components are spherical,
// a, b = -1, 0, +1, those of the velocity matrices: a vector u has
// u_-1 = (x - i y)/sqrt 2, u_0 = z, u_+1 = -(x + i y)/sqrt 2.

#include "optics/pair_weights.h"
#include "optics_tb/velocity_matrices.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <vector>

namespace devuzu6 {

using Tensor3 = std::array<cplx, 9>;  // (a, b) at (a + 1) + 3 (b + 1)
inline std::size_t t9(int a, int b) { return static_cast<std::size_t>((a + 1) + 3 * (b + 1)); }
using Rotation3 = std::array<std::array<double, 3>, 3>;  // Cartesian, [row][column]

// U(row, a): the Cartesian components x, y, z of a vector from its
// spherical ones, x = (u_-1 - u_+1)/sqrt 2, y = i (u_-1 + u_+1)/sqrt 2, z = u_0.
std::array<std::array<cplx, 3>, 3> spherical_to_cartesian();

struct OpticsSums {
    std::vector<double> omega;  // 0..nomg (Ry)
    std::vector<Tensor3> inter; // S per frequency
    Tensor3 drude{};            // D
    void reset(const std::vector<double>& w) {
        omega = w;
        inter.assign(w.size(), Tensor3{});
        drude = {};
    }
};

// OPT_KSUM of point ik for every frequency: W the pair weights of ik, WD the
// DOS weights at the Fermi level (state, point).
void OPT_KSUM(const VelocityMatrices& v, const optics::PairWeights& W, const tetrahedra::BandWeights& WD, int ik,
              OpticsSums& sums);

// OPT_FREQINT: the group average of every tensor over the operations'
// Cartesian rotations M (none: no average), each taken to the spherical
// components as R = U^-1 M U; both indices of S and D are those of a
// vector (no conjugate enters S = -W V_a V_b), so the average is
// (1/n) sum R X R^T.  Then eps_2 from S; volume the cell volume (bohr^3).
void OPT_FREQINT(const std::vector<Rotation3>& rotations, double volume, OpticsSums& sums);

}  // namespace devuzu6
