#pragma once
// The lattices of the model DMFT loops: a band with a semicircular density
// of states of half-width 2|t| centred on zero (the Bethe lattice with
// hopping t), rho(e) = sqrt(4t^2 - e^2)/(2 pi t^2), and the periodic Anderson
// model, a correlated level hybridising with such a band.  Its local Green
// function is G(w) = (w - sqrt(w^2 - 4t^2))/(2t^2); each routine fixes the
// branch of the root in its own way.  All are stateless and allocation-free.

#include <complex>

namespace models {

// t^2 G: the hybridisation of the Bethe lattice from its local Green function.
std::complex<double> LIB_SEMIDELT(double t, std::complex<double> g);

// The local Green function at w = z - eps - sigma, from the principal root
// on the sheet chosen by the sign of Im(w^2 - 4t^2): the value decaying as
// 1/w, with Im G < 0 for Im w > 0.  LIB_SEMIGLOC2 is the same routine, the
// name the periodic-Anderson branches of the loops use.
std::complex<double> LIB_SEMIGLOC(std::complex<double> z, double t, double eps, std::complex<double> sigma);
inline std::complex<double> LIB_SEMIGLOC2(std::complex<double> z, double t, double eps, std::complex<double> sigma) {
    return LIB_SEMIGLOC(z, t, eps, sigma);
}

// t^2 G(z) of the bare band, from the upper-half-plane root of z^2 - 4t^2
// (exactly 0 when its modulus is at most 1e-14): (z - r)/2 for Im z >= 0,
// (z + r)/2 below the axis.
std::complex<double> LIB_SEMIHILB(double t, std::complex<double> z);

// The periodic Anderson model with the conduction band centred at ec and a
// level ef of self-energy sigma hybridising by v: the conduction electrons'
// local Green function gc = G(z - ec - v^2/(z - ef - sigma)) and the level's
// hybridisation function delta_f, G_f = 1/(z - ef - sigma - delta_f).
void LIB_PAMGLOC(std::complex<double> z, double ec, double v, double t, double ef, std::complex<double> sigma,
                 std::complex<double>& delta_f, std::complex<double>& gc);

}  // namespace models
