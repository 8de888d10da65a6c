#include "scfsetup/step_function.h"

#include <cmath>
#include <limits>

namespace scfsetup {

// The vector operators live beside lattice::Vec3, a std::array, where
// argument lookup cannot find them.
using lattice::operator+;
using lattice::operator-;
using lattice::operator*;
namespace {

constexpr double TWO_PI = 2.0 * 3.141592653589793;
constexpr double FOUR_PI = 12.566370614359172;
constexpr double FOUR_PI_3 = 4.1887902047863905;
constexpr double INV_SQRT2 = 0.7071067811865475;

}  // namespace

namespace {

// The sphere's part of MTSTEP_FT at x = |k| > 0: 4 pi (sin xr - xr cos xr) / x^3.
double sphere_factor(double x, double r) {
    const double xr = x * r;
    return FOUR_PI * (std::sin(xr) - xr * std::cos(xr)) / (x * x * x);
}

// exp(i 2 pi q.tau), as std::exp of the imaginary argument gives it to the
// bit: the cosine and the sine of one angle, without the general complex
// exponential's tests.
cplx phase_at(const lattice::Vec3& q, const lattice::Vec3& tau) {
    const double y = TWO_PI * lattice::dot(q, tau);
    return {std::cos(y), std::sin(y)};
}

}  // namespace

cplx MTSTEP_FT(const SphereSet& s, const lattice::Vec3& q, int atom) {
    const auto a = static_cast<std::size_t>(atom);
    const double r = s.smt[a];
    const double x = TWO_PI * lattice::norm(q) / s.par;
    if (x <= 1e-10) return {FOUR_PI_3 * r * r * r, 0.0};
    return sphere_factor(x, r) * phase_at(q, s.tau[a]);
}

cplx LIB_PHASES(const SphereSet& s, const lattice::Vec3& q) {
    const double x = TWO_PI * lattice::norm(q) / s.par;
    if (x <= 1e-10) {
        cplx out(s.vcell, 0.0);
        for (std::size_t a = 0; a < s.tau.size(); ++a) out -= MTSTEP_FT(s, q, static_cast<int>(a));
        return out;
    }
    // The atoms of one sort share a radius and so the sphere's factor.
    cplx out(0.0, 0.0);
    double factor = 0.0, factor_radius = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t a = 0; a < s.tau.size(); ++a) {
        if (!(s.smt[a] == factor_radius)) {
            factor_radius = s.smt[a];
            factor = sphere_factor(x, factor_radius);
        }
        out -= factor * phase_at(q, s.tau[a]);
    }
    return out;
}

std::vector<cplx> MAKEPLW_WINT(const SphereSet& s, std::span<const lattice::Vec3> g2plw) {
    std::vector<cplx> out;
    out.reserve(g2plw.size());
    for (const auto& g : g2plw) out.push_back(LIB_PHASES(s, g));
    return out;
}

std::vector<cplx> MTSTEP_FTGRAD(const SphereSet& s, std::span<const lattice::Vec3> g2plw, const lattice::Vec3& q,
                                int m, int atom) {
    std::vector<cplx> out;
    out.reserve(g2plw.size());
    for (const auto& g : g2plw) {
        const lattice::Vec3 d = g - q;
        cplx sm;
        if (m == -1)
            sm = cplx(d[0], -d[1]) * INV_SQRT2;
        else if (m == 1)
            sm = -cplx(d[0], d[1]) * INV_SQRT2;
        else
            sm = d[2];
        out.push_back(cplx(0.0, TWO_PI / s.par) * sm * MTSTEP_FT(s, d, atom));
    }
    return out;
}

}  // namespace scfsetup
