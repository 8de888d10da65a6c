#pragma once
// The head and tail partial waves of an LMTO orbital inside its sphere:
// for orbital moment l, head H = a_H phi_l + b_H phidot_l and tail
// T = a_T phi_l + b_T phidot_l, with the radial derivatives H' and T' from
// phi'_l and phidot'_l.  The density, the optical matrix elements and the
// overlap parameters of the susceptibilities all take their sphere parts
// from these two functions of the same radial solution.

#include <complex>
#include <cstddef>
#include <functional>
#include <span>

namespace radial {

struct HeadTailCoefficients {
    std::complex<double> head_phi, head_dot, tail_phi, tail_dot;
};

struct HeadTailValue {
    std::complex<double> head, tail, dhead, dtail;  // dhead, dtail 0 without radial derivatives
};

// The radial solutions of l = 0..lmax as RADSOL leaves them: columns of
// `stride` points; dphi and dphidot may be empty (no radial derivatives).
struct RadialColumns {
    std::span<const double> phi, phidot, dphi, dphidot;
    std::size_t stride = 0;
};

// HEAD_TAIL: put(l, i, value) for l = 0..lmax and the points i = 0..nrad,
// with the coefficients of each l.
void HEAD_TAIL(const RadialColumns& columns, int lmax, int nrad,
               const std::function<HeadTailCoefficients(int l)>& coefficients,
               const std::function<void(int l, int i, const HeadTailValue& value)>& put);

}  // namespace radial
