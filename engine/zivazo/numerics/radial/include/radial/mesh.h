#pragma once
// The shifted logarithmic radial mesh of a sphere: r_i = b (exp(i h) − 1),
// i = 0..nrad, r_nrad = S, and dr/dx = r_i + b with x = i h.

#include <vector>

namespace radial {

// 1/c² and c in Rydberg units (c = 274.072).
constexpr double C2INV = 1.3312838e-5;

struct RadialMesh {
    int nrad = 0;
    double h = 0.0;
    double b = 0.0;
    std::vector<double> r, dr;  // 0..nrad

    double radius() const { return r[static_cast<std::size_t>(nrad)]; }
};

// The mesh of nrad intervals of step h ending at the sphere radius s.
RadialMesh make_radial_mesh(double s, int nrad, double h);

}  // namespace radial
