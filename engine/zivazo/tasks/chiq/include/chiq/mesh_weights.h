#pragma once
// Two operations on an ascending real-frequency mesh w(0..n) that the FLEX
// self-energy uses: the linear-interpolation weights of a point, and the
// projection of a piecewise-linear quantity, given by its zeroth and first
// moments on every mesh interval, onto the hat function of one node.

#include <span>

namespace chiq {

// FLX_MESHWGT: c(0..n) = the weights of x on the mesh; a point outside
// [w(0), w(n)] gets none, a point on an inner node weight 1 there.
void FLX_MESHWGT(int n, std::span<const double> w, double x, std::span<double> c);

// FLX_NODEPROJ: r = the integral of f times the hat function of node x0
// over the mesh intervals wholly inside [lo, hi]; D(k, i) at k + (m + 1) i
// holds the moments k = 0, 1 of f over interval i.  m = 0 leaves r as it
// is; a node more than 1e-12 from x0 collects nothing, nor does an interval
// of no width.
void FLX_NODEPROJ(std::span<const double> D, int m, double lo, double hi, std::span<const double> w, int n, double x0,
                  double& r);

}  // namespace chiq
