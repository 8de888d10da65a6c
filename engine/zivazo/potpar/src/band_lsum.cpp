/*
 * Forwards a state's head and tail coefficients to band_lsum, with a work area made anew for each
 * call.
 */
#include "potpar/band_lsum.h"

namespace potpar {

void LIB_BANDLSUM(const OrbitalSetup& setup, const ParameterArrays& a, int ipan, int sigma, const StateCoefficients& c,
                  const std::function<void(int l, int sort, int k1, int k2, cplx w)>& put) {
    BandLSumWork work;
    band_lsum(setup, a, ipan, sigma, c.head, c.tail, put, work);
}

}  // namespace potpar
