/*
 * Solves for the coordinates of tau along the three lattice vectors by cross products, then,
 * unless mode is negative, wraps them into the cell and rebuilds the Cartesian point. Modes other
 * than 1 go on to compare its translates by squared length.
 */
#include "mindist.h"

#include <cmath>

namespace numkernels::detail {

namespace {
Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
}  // namespace

Vec3 LIB_MINDIST(const Vec3& a1, const Vec3& a2, const Vec3& a3, const Vec3& tau, int mode) {
    // Rows of the inverse of [a1 a2 a3] are the reciprocal vectors.
    const double det = dot(a1, cross(a2, a3));
    const Vec3 b1 = cross(a2, a3), b2 = cross(a3, a1), b3 = cross(a1, a2);
    // The signed volume det divides out the handedness of the vectors; they must be linearly
    // independent.
    Vec3 u = {dot(b1, tau) / det, dot(b2, tau) / det, dot(b3, tau) / det};
    if (mode < 0) return u;
    for (double& c : u) {
        // Truncation is toward zero, so -1.25 leaves -0.25 and becomes 0.75, while 2.25 becomes
        // 0.25.
        c -= std::trunc(c);
        if (c < 0.0) c += 1.0;
    }
    Vec3 p{};
    for (int k = 0; k < 3; ++k) p[k] = u[0] * a1[k] + u[1] * a2[k] + u[2] * a3[k];
    if (mode == 1) return p;
    Vec3 best = p;
    double best_len = dot(p, p);
    for (int i : {0, 1}) {
        for (int j : {0, 1}) {
            for (int k : {0, 1}) {
                Vec3 c{};
                for (int m = 0; m < 3; ++m) c[m] = p[m] - i * a1[m] - j * a2[m] - k * a3[m];
                const double len = dot(c, c);
                if (len < best_len) {
                    best = c;
                    best_len = len;
                }
            }
        }
    }
    return best;
}

}  // namespace numkernels::detail
