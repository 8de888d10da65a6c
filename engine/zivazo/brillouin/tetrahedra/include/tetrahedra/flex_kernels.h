#pragma once
// Corner weights of the FLEX integrals for one tetrahedron and band: bin
// moments of the principal-value resolvent split by occupation, the
// derivative of the resolvent on the part where it keeps one sign, and the
// volume between two energy surfaces.  Each kernel clears its own output.

#include "tetrahedra/single_kernels.h"

#include <array>
#include <span>
#include <vector>

namespace tetrahedra {

// OUT(corner, region, power m, bin i), corner fastest: region 0 the occupied
// part (E < mu), 1 the empty part (E > mu); bins 0..N, bin N always 0.
struct FlexBinWeights {
    int m = 0, n = 0;
    std::vector<double> values;
    double& at(int corner, int region, int power, int bin) { return values[index(corner, region, power, bin)]; }
    double at(int corner, int region, int power, int bin) const { return values[index(corner, region, power, bin)]; }
    std::size_t index(int corner, int region, int power, int bin) const {
        return static_cast<std::size_t>(corner + 4 * (region + 2 * (power + (m + 1) * bin)));
    }
};

// TTR_FLX1: for every bin [w(i), w(i+1)] of the mesh w(0..n) and power
// 0..m, the corner weights of the bin integral of t^m / (t + q - E).
FlexBinWeights TTR_FLX1(const std::array<double, 4>& e, double mu, double q, std::span<const double> w, int n,
                        double v, int m);

// TTR_FLX2: corner weights of -1/(mu + w - E)^2 over E > mu (w <= 0) or
// E < mu (w > 0).
std::array<double, 4> TTR_FLX2(const std::array<double, 4>& e, double mu, double w, double v);

// TTR_FLX3: corner weights of the volume between E = mu and E = mu_w.
std::array<double, 4> TTR_FLX3(const std::array<double, 4>& e, double mu, double mu_w, double v);

// TTR_FLXBINS: the blocks of TTR_BINMOM for every bin of w(0..n): result
// [bin][power]; nothing when n < 1.
std::vector<std::vector<Block>> TTR_FLXBINS(const std::array<double, 4>& x, double v, std::span<const double> w,
                                            int n, int m);

}  // namespace tetrahedra
