#include "tetrahedra/mesh_geometry.h"

#include "engine/run_stop.h"

#include <cmath>

namespace tetrahedra {
namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Dual vectors of a coarse tetrahedron with corners k: lambda_n =
// a_n . (q - k1) are the interpolation coordinates of q for corners 2, 3, 4.
std::array<Vec3, 3> dual_vectors(const std::array<Vec3, 4>& k, std::string_view zero_volume_message) {
    Vec3 e1{}, e2{}, e3{};
    for (int x = 0; x < 3; ++x) {
        e1[x] = k[1][x] - k[0][x];
        e2[x] = k[2][x] - k[0][x];
        e3[x] = k[3][x] - k[0][x];
    }
    std::array<Vec3, 3> a{cross(e2, e3), cross(e3, e1), cross(e1, e2)};
    const double det = dot(e1, a[0]);
    if (std::fabs(det) <= 1e-10) engine::TERMINATE(zero_volume_message);
    for (auto& an : a)
        for (double& x : an) x /= det;
    return a;
}

// The fine tetrahedron `ftet` of the fine cell at grid origin f: its point
// numbers p and the coordinates lam of its corners in the coarse
// tetrahedron; false (at the first corner outside) when it does not lie in
// the coarse tetrahedron.
bool inside_coarse(const TetraGrid& fg, double scale, const std::array<int, 3>& f,
                   const std::array<std::array<int, 3>, 4>& ftet, const Vec3& k1, const std::array<Vec3, 3>& a,
                   std::array<int, 4>& p, std::array<Vec3, 4>& lam, std::string_view routine, double tolerance) {
    for (int m = 0; m < 4; ++m) {
        const auto& o = ftet[m];
        Vec3 kf = position(fg, scale, f[0] + o[0], f[1] + o[1], f[2] + o[2]);
        for (int x = 0; x < 3; ++x) kf[x] -= k1[x];
        double sum = 0.0;
        for (int n = 0; n < 3; ++n) {
            lam[m][n] = dot(a[n], kf);
            sum += lam[m][n];
            if (lam[m][n] < -tolerance || lam[m][n] > 1.0 + tolerance) return false;
        }
        if (sum > 1.0 + tolerance) return false;
        p[m] = fg.at(f[0] + o[0], f[1] + o[1], f[2] + o[2]);
    }
    for (int m = 0; m < 4; ++m)
        if (p[m] < 1) engine::stop_in(routine, {"Weights-mesh corner without a point number."});
    return true;
}

}  // namespace tetrahedra
