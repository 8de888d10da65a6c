#pragma once
// Plane waves of a simple cubic lattice for the tail-sum tests: |n|^2 <= 6
// ordered by length, and an index box holding every difference.

#include "numkernels/plane_wave_convolution.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace cubic_waves {

using V3 = std::array<int, 3>;

struct Lattice {
    std::vector<V3> n;
    std::vector<double> gplw;
    std::vector<int> kvec, indg;
    numkernels::PlaneWaveBox box;
    int last_of_shell(int n2) const {  // last number with |n|^2 <= n2
        int last = -1;
        for (std::size_t i = 0; i < n.size(); ++i)
            if (n[i][0] * n[i][0] + n[i][1] * n[i][1] + n[i][2] * n[i][2] <= n2) last = static_cast<int>(i);
        return last;
    }
    Lattice() {
        for (int a = -2; a <= 2; ++a)
            for (int b = -2; b <= 2; ++b)
                for (int c = -2; c <= 2; ++c)
                    if (a * a + b * b + c * c <= 6) n.push_back({a, b, c});
        std::stable_sort(n.begin(), n.end(), [](const V3& x, const V3& y) {
            return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
        });
        indg.assign(9 * 9 * 9, -1);
        for (std::size_t i = 0; i < n.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                gplw.push_back(n[i][k]);
                kvec.push_back(n[i][k]);
            }
            indg[static_cast<std::size_t>((n[i][0] + 4) + 9 * (n[i][1] + 4) + 81 * (n[i][2] + 4))] = static_cast<int>(i);
        }
        box = numkernels::PlaneWaveBox{kvec, {-4, -4, -4}, {4, 4, 4}, indg};
    }
};

}  // namespace cubic_waves
