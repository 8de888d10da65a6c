#pragma once
// Complex numbers with both parts side by side in one 128-bit register, for
// the kernels' inner loops (internal to the resolvent kernel).  Each lane
// takes the operations of the complex arithmetic, so the bits are the same.

#include "tetrahedra/complex_resolvent.h"

namespace tetrahedra::detail {

using Parts = double __attribute__((vector_size(16)));

// t x with the operations of the complex product, (t_r x_r - t_i x_i,
// t_r x_i + t_i x_r), given xr = (x_r, x_r) and xi = (-x_i, x_i); where both
// parts come out NaN the complex product itself (which then rescues the
// infinities) gives the value, as it does.
inline Parts times(Parts t, Parts xr, Parts xi, cplx x) {
    const Parts p = t * xr + __builtin_shufflevector(t, t, 1, 0) * xi;
    if (p[0] != p[0] && p[1] != p[1]) {
        const cplx q = cplx(t[0], t[1]) * x;
        return Parts{q.real(), q.imag()};
    }
    return p;
}

// A factor of such products: its parts as times takes them.
struct Factor {
    Parts xr, xi;
    cplx x;
    explicit Factor(cplx v) : xr{v.real(), v.real()}, xi{-v.imag(), v.imag()}, x(v) {}
    Factor() : Factor(cplx(0.0)) {}
};

inline Parts times(Parts t, const Factor& f) { return times(t, f.xr, f.xi, f.x); }

inline Parts parts(cplx v) { return Parts{v.real(), v.imag()}; }
inline cplx complex_of(Parts p) { return {p[0], p[1]}; }

}  // namespace tetrahedra::detail
