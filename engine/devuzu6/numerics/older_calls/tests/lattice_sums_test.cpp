// The Ewald and the direct structure-constant sums under the older names,
// against a direct lattice sum in mpmath (lattice_sum_reference.py beside
// this file; its output is lattice_sum_reference.out).

#include "older_calls/newer_routines.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

TEST(OlderLatticeSums, DstrAndHstrEqualTheDirectLatticeSum) {
    // bcc, one atom per cell, lattice units; sigma_00(k, E) of the reference.
    struct Case {
        lattice::Vec3 k;
        double e;
        double want;  // mpmath, the imaginary part is zero by inversion symmetry
    };
    const Case cases[] = {{{0.1, 0.2, 0.3}, -20.0, 0.050502542207523356},
                          {{0.0, 0.0, 0.0}, -30.0, 0.054850548587012645},
                          {{0.25, 0.0, 0.5}, -45.0, -0.00010477669809485257}};
    for (double evald : {0.5, 1.0, 2.0}) {
        lattice::LatticeInput in;
        in.A = {lattice::Vec3{-0.5, 0.5, 0.5}, lattice::Vec3{0.5, -0.5, 0.5}, lattice::Vec3{0.5, 0.5, -0.5}};
        in.B = lattice::reciprocal(in.A);
        in.TAU = {lattice::Vec3{0, 0, 0}};
        in.IS = {1};
        in.LMAXB = {2};
        in.LMAXT = {2};
        in.LMAXV = {2};
        in.NKAP = {1};
        in.XKP = {{lattice::Vec3{0, 0, 0}}};
        in.EVALD = evald;
        engine::testing::CapturedOutput quiet;
        const lattice::LatticeLists lists = lattice::VECGEN(in);
        ASSERT_EQ(lists.NDVEC, 1);
        for (const Case& c : cases) {
            const std::vector<int> lmx1{0}, lmx2{-1};
            const std::vector<cplx> e{c.e};
            cplx by_ewald, by_direct;
            for (bool ewald : {true, false}) {
                std::vector<cplx> s(1), sd(1);
                EwaldSums sums(lists, in.A, 1);
                const lattice::StructureConstantRequest rq{c.k, lmx1, lmx2, e, true, true, 1, 1, 1, s, sd};
                if (ewald)
                    sums.DSTR(rq);
                else
                    sums.HSTR(rq);
                (ewald ? by_ewald : by_direct) = s[0];
            }
            // The Ewald sum converges in both spaces; the direct one stops at
            // the real-space sphere, whose omitted shells weigh up to about 5e-9 of
            // the result at E = -20.
            const double scale = std::max(std::abs(c.want), 1e-3);
            EXPECT_NEAR(by_ewald.real(), c.want, 1e-9 * scale) << "DSTR evald " << evald << " E " << c.e;
            EXPECT_NEAR(by_ewald.imag(), 0.0, 1e-9 * scale) << "DSTR evald " << evald << " E " << c.e;
            EXPECT_NEAR(by_direct.real(), c.want, 2e-8 * scale) << "HSTR evald " << evald << " E " << c.e;
            EXPECT_NEAR(by_direct.imag(), 0.0, 2e-8 * scale) << "HSTR evald " << evald << " E " << c.e;
        }
    }
}

}  // namespace
}  // namespace devuzu6
