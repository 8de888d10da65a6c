#pragma once
// Small helpers of the kernel tests: Matsubara meshes and shells.

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <cmath>
#include <vector>

namespace impsolvers::testing {

// Points i (2n + 1) pi T, n = 0..last, each of weight 1.
struct Matsubara {
    std::vector<cplx> z;
    std::vector<double> w;
    KernelMesh mesh;
    Matsubara(double temp, int last) {
        for (int n = 0; n <= last; ++n) {
            z.emplace_back(0.0, (2 * n + 1) * M_PI * temp);
            w.push_back(1.0);
        }
        mesh = {temp, last, z, w};
    }
};

// Arbitrary points with weight 1.
struct Points {
    std::vector<cplx> z;
    std::vector<double> w;
    KernelMesh mesh;
    Points(double temp, std::vector<cplx> points) : z(std::move(points)), w(z.size(), 1.0) {
        mesh = {temp, static_cast<int>(z.size()) - 1, z, w};
    }
};

inline CrfShell shell(int ndeg, int nspin, std::vector<int> lrepr) {
    CrfShell s;
    s.ndeg = ndeg;
    s.nspin = nspin;
    s.nrep = static_cast<int>(lrepr.size());
    s.lrepr = lrepr;
    s.ncnf = 1;
    for (int d : lrepr) s.ncnf *= d + 1;
    s.ncnf0 = nspin == 2 ? s.ncnf : 1;
    return s;
}

}  // namespace impsolvers::testing
