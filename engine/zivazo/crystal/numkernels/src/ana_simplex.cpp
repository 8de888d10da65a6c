#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "numkernels/simplex.h"

namespace numkernels {

namespace {

struct Shift {
    double angle;    // c: the angle moves toward zero by c eps
    double modulus;  // d: the modulus grows by d eps
};

// Distinct irrational-looking multiples, so no two moved values coincide.
constexpr Shift shifts4[4] = {{0.29289321881345254, 0.10899347581163221},
                              {0.6909830056250525, -0.6909830056250525},
                              {1.156434465040231, 1.4539904997395467},
                              {1.5877852522924731, -1.9510565162951536}};
constexpr Shift shifts6[6] = {{0.04894348370484647, 1.760405965600031},   {1.8910065241883678, 1.8526401643540922},
                              {1.5877852522924731, -1.3826834323650898},  {0.29289321881345254, 0.4775014352840512},
                              {0.6909830056250525, -1.2334453638559053},  {1.156434465040231, 0.35055195166981634}};

// A value on the real axis (the cut of the logarithms) is taken off it to
// the side of the other members of its group.
void resolve_group(std::span<double> y, double eps) {
    if (std::all_of(y.begin(), y.end(), [](double v) { return v == 0.0; })) {
        std::fill(y.begin(), y.end(), eps);
        return;
    }
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (y[i] != 0.0) continue;
        bool other_positive = false;
        for (std::size_t j = 0; j < y.size(); ++j)
            if (j != i && y[j] > 0.0) other_positive = true;
        y[i] = other_positive ? eps : -eps;
        return;  // only the first member on the axis
    }
}

}  // namespace

void ANA_SIMPLEX(std::span<cplx> z, char code, double eps) {
    std::size_t count = 0;
    std::size_t group = 0;
    const Shift* shifts = nullptr;
    if (code == '4') {
        count = 4;
        group = 2;
        shifts = shifts4;
    } else if (code == '6') {
        count = 6;
        group = 3;
        shifts = shifts6;
    } else {
        return;
    }
    if (z.size() < count) throw std::invalid_argument("ANA_SIMPLEX: fewer corner values than the code needs");

    double y[6] = {};
    for (std::size_t i = 0; i < count; ++i) y[i] = std::abs(z[i].imag()) < eps ? 0.0 : z[i].imag();
    for (std::size_t g = 0; g < count; g += group) resolve_group(std::span<double>(y + g, group), eps);

    const double limit = std::numbers::pi - 2.0 * eps;
    for (std::size_t i = 0; i < count; ++i) {
        double phi = std::clamp(std::atan2(y[i], z[i].real()), -limit, limit);
        phi = phi >= 0.0 ? std::max(phi, 2.0 * eps) : std::min(phi, -2.0 * eps);
        phi += phi > 0.0 ? -shifts[i].angle * eps : shifts[i].angle * eps;
        const double r = std::max(std::abs(z[i]), 2.5 * eps) + shifts[i].modulus * eps;
        z[i] = cplx(r * std::cos(phi), r * std::sin(phi));
    }
}

}  // namespace numkernels
