#pragma once
// The point group of a one-atom simple cubic site with spin-orbit coupling,
// which the tests of the Green-function task with spin-orbit blocks share:
// its 48 elements turn the spin with the orbitals.

#include "engine/testing/captured_output.h"
#include "harmonics/rotation_data.h"
#include "harmonics/lblock.h"
#include "numkernels/space_group.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace devuzu6::dmft_test {

using cplx = std::complex<double>;
inline std::size_t group_at(int i) { return static_cast<std::size_t>(i); }

// The cubic group of a one-atom site with spin-orbit coupling (48
// elements, no magnetisation), and the subgroup of chosen elements.
struct CubicGroup {
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    CubicGroup() {
        engine::testing::CapturedOutput quiet;
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        std::array<double, 9> a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::vector<double> tau = {0, 0, 0}, axis(3, 0.0);
        std::vector<int> is{1};
        numkernels::GROUPS(rot, group, a, tau, is, 1, 1, 2, axis, axis, 1e-5);
    }
    numkernels::SpaceGroup subgroup(const std::vector<int>& elements) const {
        numkernels::SpaceGroup s = group;
        s.NGRP = static_cast<int>(elements.size());
        s.IRGRP.clear(), s.TAUGRP.clear(), s.IPATOM.clear(), s.RDC.clear(), s.SPHASE.clear(), s.USPINGRP.clear();
        s.MULTAB.clear();
        for (int g : elements) {
            s.IRGRP.push_back(group.irgrp(g));
            for (int i = 0; i < 3; ++i) s.TAUGRP.push_back(group.TAUGRP[group_at(3 * (g - 1) + i)]);
            s.IPATOM.push_back(group.ipatom(1, g));
            for (int i = 0; i < 3; ++i) s.RDC.push_back(group.RDC[group_at(3 * (g - 1) + i)]);
            for (int i = 0; i < 2; ++i) s.SPHASE.push_back(group.SPHASE[group_at(2 * (g - 1) + i)]);
            for (int i = 0; i < 4; ++i) s.USPINGRP.push_back(group.USPINGRP[group_at(4 * (g - 1) + i)]);
        }
        return s;
    }
    // The proper elements of a kind, told apart by their p block (trace
    // 1 + 2 cos(angle), determinant 1) and by the axis of their spin
    // rotation, v = sin(angle/2) n = (i/2) Tr(U sigma):
    //   'E' the identity, 'x' the half-turn about x, '3' the two thirds of
    //   a turn about (1, 1, 1), 'O' every element.
    std::vector<int> elements(char kind) const {
        std::vector<int> out;
        for (int g = 1; g <= group.NGRP; ++g) {
            if (kind == 'O') {
                out.push_back(g);
                continue;
            }
            const auto u = rot.u(group.irgrp(g));
            auto d = [&u](int m1, int m2) { return u[group_at(harmonics::lblock_index(1, m1, m2))]; };
            const cplx trace = d(-1, -1) + d(0, 0) + d(1, 1);
            const cplx det = d(-1, -1) * (d(0, 0) * d(1, 1) - d(0, 1) * d(1, 0)) -
                             d(-1, 0) * (d(0, -1) * d(1, 1) - d(0, 1) * d(1, -1)) +
                             d(-1, 1) * (d(0, -1) * d(1, 0) - d(0, 0) * d(1, -1));
            const cplx u11 = group.uspingrp(1, 1, g), u12 = group.uspingrp(1, 2, g), u21 = group.uspingrp(2, 1, g),
                       u22 = group.uspingrp(2, 2, g);
            const cplx i(0.0, 1.0);
            const std::array<double, 3> v = {std::real(0.5 * i * (u12 + u21)), std::real(0.5 * i * (i * u12 - i * u21)),
                                             std::real(0.5 * i * (u11 - u22))};
            if (std::abs(det - 1.0) > 1e-10) continue;
            const bool want =
                kind == 'E'   ? std::abs(trace - 3.0) < 1e-10
                : kind == 'x' ? std::abs(trace + 1.0) < 1e-10 && std::abs(std::abs(v[0]) - 1.0) < 1e-10
                : kind == '3' ? std::abs(trace) < 1e-10 && std::abs(v[0] - v[1]) < 1e-10 && std::abs(v[1] - v[2]) < 1e-10
                              : false;
            if (want) out.push_back(g);
        }
        return out;
    }
};

}  // namespace devuzu6::dmft_test
