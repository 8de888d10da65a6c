#pragma once
// Test support: the plain Matsubara mesh i (2m + 1) pi T, m = 0..last, each
// point summed with weight 1, as the solvers' kernel mesh.

#include "impsolvers/kernel_arrays.h"

#include <complex>
#include <numbers>
#include <vector>

namespace devuzu6::testing {

struct MatsubaraMesh {
    std::vector<std::complex<double>> z;
    std::vector<double> w;
    impsolvers::KernelMesh kernel;
    MatsubaraMesh(double temp, int last) : z(static_cast<std::size_t>(last + 1)), w(z.size(), 1.0) {
        for (std::size_t m = 0; m < z.size(); ++m)
            z[m] = std::complex<double>(0.0, (2.0 * static_cast<double>(m) + 1.0) * std::numbers::pi * temp);
        kernel = impsolvers::KernelMesh{temp, last, z, w};
    }
    MatsubaraMesh(const MatsubaraMesh&) = delete;
    MatsubaraMesh& operator=(const MatsubaraMesh&) = delete;
};

}  // namespace devuzu6::testing
