#pragma once
// Carrying complex functions of frequency from one real mesh to another by
// cubic splines of their real and imaginary parts.

#include "harmonics/lblock.h"

#include <span>
#include <vector>

namespace harmonics {

// SPLIN3 with end mode -1: the cubic spline through (x(i), y(i)) whose second
// derivatives at the two end nodes are extrapolated linearly from their two
// neighbours (so cubics are reproduced), evaluated at every xo(j): yo(j),
// first derivative do1(j) and second derivative do2(j); d1, d2 get the
// derivatives at the nodes.  Failures are reported on the engine's output
// ("*** SUBROUTINE SPLIN3 ERROR NO n ***") without a stop:
//   1  fewer than 4 nodes                      (nothing written)
//   2  x not strictly increasing, with the two values (nothing written)
//   3  a point above x(n) by more than 1e-10    (its outputs are 0)
//   4  a point below x(1) by more than 1e-10    (its outputs are 0)
void SPLIN3(std::span<const double> x, std::span<const double> y, std::span<double> d1, std::span<double> d2,
            std::span<const double> xo, std::span<double> yo, std::span<double> do1, std::span<double> do2);

// SPLIN3's spline of (x, y) fitted once and evaluated at many sets of
// points: values() gives SPLIN3's yo to the bit, with the same reports (a
// refused mesh is reported here, once, and then leaves yo untouched).
class SplineFit {
public:
    SplineFit(std::span<const double> x, std::span<const double> y);
    bool fitted() const { return !m_.empty(); }
    void values(std::span<const double> xo, std::span<double> yo) const;

private:
    std::vector<double> x_, y_, m_;  // nodes, values, second derivatives
};

// f2(j) := the spline of f1 on x1, evaluated at x2(j), real and imaginary
// parts separately.  n2 = 0 leaves f2 untouched; with a failing input mesh
// (errors 1 and 2) f2 is left as it was.
void LIB_SPLMESH(std::span<const double> x1, std::span<const cplx> f1, std::span<const double> x2, std::span<cplx> f2);

}  // namespace harmonics
