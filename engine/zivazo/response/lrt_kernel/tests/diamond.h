#pragma once
// Test fixture: the diamond structure with its space group and rotation
// data, and the action of a group element on positions and vectors.

#include "lrt_kernel/band_coefficients.h"

#include "engine/testing/captured_output.h"
#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"

#include <numbers>
#include <vector>

namespace lrt_kernel {

constexpr double kPi = std::numbers::pi;
inline std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Diamond: fcc, two atoms of one sort at 0 and (1/4, 1/4, 1/4) in units of
// the lattice constant.  Half of the 48 elements exchange the atoms and
// carry the translation (1/4, 1/4, 1/4).
struct Diamond {
    std::array<double, 9> a{0.0, 0.5, 0.5, 0.5, 0.0, 0.5, 0.5, 0.5, 0.0};
    std::vector<double> tau{0.0, 0.0, 0.0, 0.25, 0.25, 0.25};
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    Diamond() {
        engine::testing::CapturedOutput quiet;
        rot.lrotg = 3;
        harmonics::WIGMAT(rot, 3, 'C');
        std::vector<int> is{1, 1};
        std::vector<double> ax(3, 0.0);
        auto t = tau;
        numkernels::GROUPS(rot, group, a, t, is, 2, 1, 1, ax, ax, 1e-6);
    }
    Vec3 site(int atom) const { return {tau[uz(3 * (atom - 1))], tau[uz(3 * (atom - 1) + 1)], tau[uz(3 * (atom - 1) + 2)]}; }
    Vec3 lattice(int n1, int n2, int n3) const {
        Vec3 t{};
        for (int i = 0; i < 3; ++i) t[uz(i)] = n1 * a[uz(i)] + n2 * a[uz(3 + i)] + n3 * a[uz(6 + i)];
        return t;
    }
    // M (x - t) of element g.
    Vec3 apply(int g, const Vec3& x) const {
        const auto t = group.taugrp(g);
        Vec3 y{};
        kernels::LIB_ROTVEC(x[0] - t[0], x[1] - t[1], x[2] - t[2], y[0], y[1], y[2],
                            rot.u(group.irgrp(g)).subspan(1, 9), 1);
        return y;
    }
    Vec3 inverse_rotation(int g, const Vec3& k) const {
        Vec3 y{};
        kernels::LIB_ROTVEC(k[0], k[1], k[2], y[0], y[1], y[2], rot.u(group.irgrp(g)).subspan(1, 9), 2);
        return y;
    }
};

inline double dot(const Vec3& x, const Vec3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }

}  // namespace lrt_kernel
