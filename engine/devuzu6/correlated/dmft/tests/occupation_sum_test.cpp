#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <vector>

#include "dmft_pass/occupation_sum.h"
#include "older_matsubara_mesh.h"

namespace {

using cplx = std::complex<double>;
using devuzu6::fermi_occupation;
using devuzu6::matsubara_state_count;
using devuzu6::testing::hubfile_mesh;

// One state of a one-point zone whose k-matrix is the level eps plus the
// one-pole self-energy sinf + v^2/(z - ep): its eigenvalue at i w_n is
// eps + Sigma(i w_n), its reference band the static-slot energy eps + sinf,
// whose resolvent weight and occupation are those of a point state.
double level_count(const dmftmesh::FrequencyMeshes& m, double temp, double eps, double sinf, double v, double ep,
                   double eref) {
    std::vector<cplx> w;
    cplx w0{};
    for (std::size_t n = 0; n < m.wmsb.size(); ++n) {
        const cplx z(0.0, m.wmsb[n]);
        w.push_back(1.0 / (z - eps - sinf - v * v / (z - ep)));
        w0 += m.smsb[n] / (z - eref);
    }
    return matsubara_state_count(temp, m.smsb, w, w0, fermi_occupation(eref, temp));
}

struct Row {
    double eps, sinf, v, ep, exact;  // exact: occupation_sum_reference.py (mpmath, 40 digits)
};

TEST(OlderOccupationSum, CountsOfALevelAgreeWithTheExactOccupations) {
    // f(0.03) = 0.0474258732, f(-0.02) = 0.8807970780 at T = 0.01; the one-pole
    // rows against the residues of the two poles; half filling of the
    // Hubbard-I atom (eps = -U/2, U = 0.8) gives 1/2.
    const Row rows[] = {
        {0.03, 0, 0.0, 0.0, 0.047425873177566781},
        {-0.02, 0, 0.0, 0.0, 0.88079707797788244},
        {0.02, 0.01, 0.0, 0.0, 0.047425873177566781},
        {-0.4, 0.4, 0.4, 0.0, 0.5},
        {0.03, -0.01, 0.02, 0.05, 0.21564766172732305},
        {-0.02, 0.005, 0.03, -0.04, 0.56830580973513614},
        {0.01, 0.0, 0.05, 0.02, 0.53468222234223696},
    };
    const double T = 0.01;
    // The reference band takes the slowly falling part of the sum, so that
    // the error is the mesh's: 6e-9 with 257 logarithmic points, below
    // 1e-10 with as many points as linear frequencies.  A plain sum,
    // 1/2 + 2T sum c_n Re 1/(i w_n - e), misses 1.5e-4 of f(0.03) whatever
    // the mesh: the tail beyond the last linear frequency.
    const struct {
        int nmsb;
        double tol;
    } meshes[] = {{256, 1e-8}, {1024, 1e-10}};
    for (const auto& mesh : meshes) {
        const auto m = hubfile_mesh(mesh.nmsb, 1024);
        ASSERT_EQ(m.smsb.size(), static_cast<std::size_t>(mesh.nmsb + 1));
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "nmsb " << mesh.nmsb << " eps " << r.eps << " v " << r.v);
            EXPECT_NEAR(level_count(m, T, r.eps, r.sinf, r.v, r.ep, r.eps + r.sinf), r.exact, mesh.tol);
        }
        const double plain = level_count(m, T, 0.03, 0.0, 0.0, 0.0, 0.0);
        EXPECT_GT(std::abs(plain - rows[0].exact), 1e-4);
    }
}

}  // namespace
