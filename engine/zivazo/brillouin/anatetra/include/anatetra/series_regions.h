#pragma once
// Splitting of a real segment [x0, x1] into pieces on which one evaluation
// of TET_DILOG holds for the Moebius argument z(x) = (a0 + a1 x)/(b0 + b1 x).
//
// Labels (w = z when |z| <= 1, w = 1/z otherwise):
//   "zc0" |z| <= 1, |z| <= 0.5          "rc0" |z| > 1, |1/z| <= 0.5
//   "zc1" |z| <= 1, |1 - z| <= 0.5      "rc1" |z| > 1, |1 - 1/z| <= 0.5
//   "zbt" |z| <= 1, neither             "rbt" |z| > 1, neither
// Interior crossing points are left out by a gap of 2 eps2, where the
// expansions converge worst; the outer ends x0 and x1 are never moved.

#include <array>
#include <complex>
#include <span>
#include <string_view>

namespace anatetra {

struct SeriesSegment {
    double start = 0.0;
    double end = 0.0;
    std::string_view label;  // one of the six labels above
};

struct CirclePiece {
    double start = 0.0;
    double end = 0.0;
    int sign = 0;  // -1: |f| < rho at the midpoint, +1: |f| > rho, 0: equal
};

// Cuts [a, b] where |f(x)| = |(p0 + p1 x)/(q0 + q1 x)| crosses rho; pieces
// shorter than eps1 are dropped.  failure becomes 1 (and count 0) when the
// crossing equation is not a number; it is left alone otherwise.
void TET_CIRCLECUT(double rho, std::complex<double> p0, std::complex<double> p1, std::complex<double> q0,
                   std::complex<double> q1, double a, double b, double eps1, std::array<CirclePiece, 3>& pieces,
                   int& count, int& failure);

// The labelled segments of [x0, x1] in increasing order (at most 18; the
// span needs room for them).  eps1 is the coefficient, length and position
// tolerance, eps2 the snapping and trimming distance.  A z that is constant
// within eps1 gives the single segment [x0, x1]; b1 is then rewritten so that
// z is exactly constant.  failure: 0 done, 1 a crossing equation that is not a
// number, 2 more than six series sub-pieces in one piece (count and segments
// are then not meaningful).  mode is 'W' for every caller and changes nothing.
void TET_SERIES(std::complex<double> a0, std::complex<double> a1, std::complex<double> b0,
                std::complex<double>& b1, double x0, double x1, std::span<SeriesSegment> segments, int& count,
                double eps1, double eps2, char mode, int& failure);

}  // namespace anatetra
