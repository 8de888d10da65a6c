#pragma once
// The frequency weights of the FLEX self-energy sum: the integral of a
// density given by its zeroth and first moments per mesh interval against
// the tent function of one node, and the linear interpolation weights of a
// point on a mesh: the forms of chiq::FLX_NODEPROJ and chiq::FLX_MESHWGT
// that the self-energy sum calls.

#include <span>
#include <vector>

namespace flex {

// FLX_TENTWGT.  moments[2k], moments[2k + 1]: int over [x_k, x_k+1] of the
// density and of x times it.  Over the intervals that lie inside
// [lower, upper]: the part of the tent of `node` (a mesh point within
// 1e-12; otherwise nothing) on each interval, (1 + x_k/D) I0 - I1/D at its
// left end and -(x_k/D) I0 + I1/D at its right end, D = x_k+1 - x_k.
double FLX_TENTWGT(std::span<const double> moments, std::span<const double> mesh, double lower, double upper,
                   double node);

// FLX_LININTWGT: weights on the nodes x(0..n), zero except 1 - t and t on
// the two nodes bracketing p, t = (p - x_k)/(x_k+1 - x_k); all zero for a
// point outside the mesh.
std::vector<double> FLX_LININTWGT(int n, std::span<const double> x, double p);

}  // namespace flex
