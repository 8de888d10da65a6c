#pragma once
// The double-counting potentials of the correlated shells, one function per
// formula.  h is half the number of spin channels, xs the occupation of the
// orbital's own spin channel, xo that of the other channel (the same one
// without spin polarisation).

namespace impsolvers {

// U(n - a): h (U - J) xs - a (U - J) + h U xo.
inline double dc_around_constant(double h, double u, double j, double a, double xs, double xo) {
    return h * (u - j) * xs - a * (u - j) + h * u * xo;
}

// U(n - n/N): h (U - J) xs (1 - 1/(ndeg/2)) + h U xo, ndeg the run's
// spin-orbitals.
inline double dc_around_shell(double h, double u, double j, double ndeg, double xs, double xo) {
    return h * (u - j) * xs - h * (u - j) * xs / (ndeg / 2.0) + h * u * xo;
}

}  // namespace impsolvers

namespace impsolvers {

// The static self-energy with the impurity level restored by the missing
// quasiparticle weight: D + (1 - R^2) (eimp - e0 oinv), e0 the energy zero.
inline double dc_static_sigma(double d, double r, double eimp, double e0, double oinv) {
    return d + (1.0 - r * r) * (eimp - e0 * oinv);
}

}  // namespace impsolvers
