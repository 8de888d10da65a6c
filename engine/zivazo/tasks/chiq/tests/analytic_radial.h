#pragma once
// Test fixture: radial functions whose integrals are known in closed form.
// On a sphere of 25 bohr (e^-50 of the tail left out) phi_l = N r^l e^-r,
// with int_0^inf r^n e^-2r dr = n! / 2^(n+1), and phidot the part of
// r^(l+1) e^-r orthogonal to phi_l, of norm D_l = <phidot|phidot>; a
// logarithmic mesh r_i = b (e^(i h) - 1) of 801 points.

#include "chiq/chi_ovrpar.h"

#include <cmath>
#include <vector>

namespace chiq::testing {

inline double factorial(int n) { return std::tgamma(n + 1.0); }
inline double norm(int l) { return std::sqrt(std::pow(2.0, 2 * l + 3) / factorial(2 * l + 2)); }
inline double w_phi(int l) { return norm(l) * factorial(2 * l + 3) / std::pow(2.0, 2 * l + 4); }
inline double dot_norm(int l) { return factorial(2 * l + 4) / std::pow(2.0, 2 * l + 5) - w_phi(l) * w_phi(l); }

inline OvrparSort sphere_sort(double radius) {
    OvrparSort s;
    s.lmaxb = 1;
    s.lmaxt = 2;
    s.znuc = 26.0;
    s.smt = radius;
    s.nrad = 800;
    s.h = 0.02;
    const double b = radius / std::expm1(s.h * s.nrad);
    for (int i = 0; i <= s.nrad; ++i) {
        s.r.push_back(b * std::expm1(s.h * i));
        s.drdx.push_back(b * std::exp(s.h * i));
    }
    return s;
}

// phi and phidot of l = 0..lmaxt in columns of nrad + 1 points.
inline void analytic_solutions(const OvrparSort& s, std::vector<double>& phi, std::vector<double>& dot) {
    const std::size_t np = std::size_t(s.nrad + 1), nl = std::size_t(s.lmaxt + 1);
    phi.assign(np * nl, 0.0);
    dot.assign(np * nl, 0.0);
    for (int l = 0; l <= s.lmaxt; ++l)
        for (std::size_t i = 0; i < np; ++i) {
            const double r = s.r[i], p = norm(l) * std::pow(r, l) * std::exp(-r);
            phi[i + np * std::size_t(l)] = p;
            dot[i + np * std::size_t(l)] = std::pow(r, l + 1) * std::exp(-r) - w_phi(l) * p;
        }
}

}  // namespace chiq::testing
