// The frequency meshes against their defining properties: exact end points,
// the spacing ratio of the logarithmic sides, the published figures of the
// two-sided mesh, and the Simpson weights of the susceptibility mesh against
// the closed form of the geometric sum they make.

#include "taskfiles/frequency_mesh.h"
#include "task_file_fixture.h"

#include <cmath>
#include <numeric>

namespace taskfiles {
namespace {

using testing::stop_text;

const MeshMessages kGrf{"GET_GETGRF", "<GET_GETGRF> :: Set WmaxGrf>WminGrf", "<GET_GETGRF> :: Set WbndGrf<WmaxGrf-WminGrf",
                        "WbndGrf", "GRFFILE"};

TEST(FrequencyMesh, LinearMeshes) {
    EXPECT_EQ(task_frequency_mesh(4, MESH_LINEAR, -1.0, 1.0, 0.0, kGrf),
              (std::vector<double>{-1.0, -0.5, 0.0, 0.5, 1.0, 0.0}));  // slot n + 1 stays unfilled
    EXPECT_EQ(task_frequency_mesh(0, MESH_LINEAR, 0.3, 1.0, 0.0, kGrf), (std::vector<double>{0.3, 0.0}));
    EXPECT_EQ(task_frequency_mesh(2, MESH_LINEAR, 1.0, -1.0, 0.0, kGrf), (std::vector<double>{1.0, 0.0, -1.0, 0.0}));
    EXPECT_EQ(task_frequency_mesh(-1, MESH_LINEAR, 0.0, 1.0, 0.0, kGrf), (std::vector<double>{0.0}));
    EXPECT_TRUE(task_frequency_mesh(-2, MESH_LINEAR, 0.0, 1.0, 0.0, kGrf).empty());
}

TEST(FrequencyMesh, OneSidedLogarithmicMesh) {
    struct Case {
        int n, m;
        double wmin, wmax, wbnd;
    };
    for (const Case& c : {Case{10, 2, -1.0, 1.0, 0.01}, Case{1, 1, 0.0, 2.0, 0.5}, Case{25, 5, 0.2, 3.7, 1e-4}}) {
        const auto w = task_frequency_mesh(c.n, MESH_LOG, c.wmin, c.wmax, c.wbnd, kGrf);
        ASSERT_EQ(w.size(), static_cast<std::size_t>(c.n + 2));
        EXPECT_EQ(w[0], c.wmin);
        EXPECT_EQ(w[static_cast<std::size_t>(c.n)], c.wmax);
        // exp(m g) = E / wbnd: the gaps grow by exp(g) per point.
        const double E = c.wmax - c.wmin;
        const double ratio = std::pow(E / c.wbnd, 1.0 / c.m);
        for (int i = 1; i + 1 < c.n; ++i) {
            const double g1 = w[static_cast<std::size_t>(i)] - w[static_cast<std::size_t>(i - 1)];
            const double g2 = w[static_cast<std::size_t>(i + 1)] - w[static_cast<std::size_t>(i)];
            // Gaps far below the end points' size lose their digits.
            if (g1 > 1e-6 * E) {
                EXPECT_NEAR(g2 / g1, ratio, 1e-6 * ratio) << c.n << " " << i;
            }
        }
        const LogSide side = log_side(E, c.wbnd, c.n, c.m, false);
        EXPECT_NEAR(std::exp(c.m * side.g), E / c.wbnd, 1e-10 * E / c.wbnd);
    }
    // One point: the mid-point, no checks.
    EXPECT_EQ(task_frequency_mesh(0, MESH_LOG, -1.0, 2.0, 5.0, kGrf)[0], 0.5);
}

TEST(FrequencyMesh, LogarithmicChecksStopNamingTheReader) {
    struct Case {
        double wmin, wmax, wbnd;
        const char* message;
    };
    for (const Case& c : {Case{1.0, 1.0, 0.1, "<GET_GETGRF> :: Set WmaxGrf>WminGrf"},
                          Case{1.0, -1.0, 0.1, "<GET_GETGRF> :: Set WmaxGrf>WminGrf"},
                          Case{-1.0, 1.0, 2.0, "<GET_GETGRF> :: Set WbndGrf<WmaxGrf-WminGrf"},
                          Case{-1.0, 1.0, 0.0, "A logarithmic frequency mesh needs a positive WbndGrf in <GRFFILE>"},
                          Case{-1.0, 1.0, -0.1, "A logarithmic frequency mesh needs a positive WbndGrf in <GRFFILE>"}})
        EXPECT_NE(stop_text([&] { task_frequency_mesh(10, MESH_LOG, c.wmin, c.wmax, c.wbnd, kGrf); }).find(c.message),
                  std::string::npos)
            << c.message;
}

TEST(FrequencyMesh, TwoSidedTransportMesh) {
    // n = 20 on -1..1 with wbnd 0.01: h = 10, m = 2, a factor of 10 per step
    // away from zero, exact ends and centre.
    const auto w = transport_frequency_mesh(20, MESH_LOG, -1.0, 1.0, 0.01);
    ASSERT_EQ(w.size(), 22u);
    EXPECT_EQ(w[0], -1.0);
    EXPECT_EQ(w[10], 0.0);
    EXPECT_EQ(w[20], 1.0);
    for (int i = 1; i <= 9; ++i) {
        const double expected = (std::pow(10.0, i) - 1.0) / (1e10 - 1.0);
        EXPECT_NEAR(w[static_cast<std::size_t>(10 + i)], expected, 1e-12 * expected) << i;
        EXPECT_NEAR(w[static_cast<std::size_t>(10 - i)], -expected, 1e-12 * expected) << i;
    }
    EXPECT_NEAR(w[18], 0.01, 1e-9);
    EXPECT_NEAR(w[2], -0.01, 1e-9);
    // n = 10: h = 5, m = 1, a factor of 100 per step.
    const auto v = transport_frequency_mesh(10, MESH_LOG, -1.0, 1.0, 0.01);
    for (int i = 1; i <= 4; ++i) {
        const double expected = (std::pow(100.0, i) - 1.0) / (1e10 - 1.0);
        EXPECT_NEAR(v[static_cast<std::size_t>(5 + i)], expected, 1e-12 * expected) << i;
        EXPECT_NEAR(v[static_cast<std::size_t>(5 - i)], -expected, 1e-12 * expected) << i;
    }
    EXPECT_NEAR(v[9], 0.01, 1e-9);
    // wmin = 0: the lower half collapses towards zero, its end is 0.
    const auto z = transport_frequency_mesh(4, MESH_LOG, 0.0, 1.0, 0.01);
    EXPECT_EQ(z[0], 0.0);
    EXPECT_LE(std::abs(z[1]), 1e-10);
    // wmin > 0: only the end point takes it.
    const auto p = transport_frequency_mesh(4, MESH_LOG, 0.5, 2.0, 0.01);
    EXPECT_EQ(p[0], 0.5);
    EXPECT_LT(p[1], 0.0);
}

TEST(FrequencyMesh, TransportChecksInTheirOrder) {
    struct Case {
        int n;
        double wmin, wmax, wbnd;
        const char* message;
    };
    for (const Case& c : {Case{9, -1.0, 1.0, 0.01, "<GET_GETTRA>:: NOMGTRA MUST BE EVEN"},
                          Case{10, 1.0, -1.0, 0.01, "<GET_GETTRA> :: Set WmaxTra>WminTra"},
                          Case{10, -1.0, 1.0, 2.0, "<GET_GETTRA> :: Set WbndTra<WmaxTra-WminTra"},
                          Case{10, -1.5, 1.0, 1.0, "<GET_GETTRAH>:: Grid failure: Wmax<Wbnd"},
                          Case{10, -1.0, 1.0, 0.0, "needs a positive WbndTra in <TRAFILE>"},
                          Case{10, -0.5, 1.0, 0.5, "|wmintra| equals wbndtra"},
                          Case{-4, -1.0, 1.0, 0.01, "the key nomgtra of <TRAFILE> is -4"}})
        EXPECT_NE(stop_text([&] { transport_frequency_mesh(c.n, MESH_LOG, c.wmin, c.wmax, c.wbnd); }).find(c.message),
                  std::string::npos)
            << c.message;
    EXPECT_EQ(transport_frequency_mesh(0, MESH_LOG, -1.0, 3.0, 9.0)[0], 1.0);
}

TEST(FrequencyMesh, SusceptibilityMeshAndWeights) {
    // Linear: equal weights (n + 1 in the divisor) summing to D.
    const ChiMesh lin = chi_frequency_mesh(4, MESH_LINEAR, 0.0, 1.0, 0.0);
    EXPECT_EQ(lin.omega, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0, 0.0}));
    EXPECT_NEAR(std::accumulate(lin.weight.begin(), lin.weight.end(), 0.0), 1.0, 1e-15);

    // One-sided logarithmic, n = 10: a = ln(10) / 2, factors growing by
    // sqrt(10).  The weights are Simpson's rule for D = int c e^x dx over
    // x = 0..n a, whose sum is the geometric series
    // (a/3) c (1 + 4r + r^2) (r^n - 1) / (r^2 - 1), r = e^a.
    const double D = 1.0, wbnd = 0.1;
    const ChiMesh log = chi_frequency_mesh(10, MESH_LOG, 0.0, D, wbnd);
    EXPECT_EQ(log.omega[0], 0.0);
    EXPECT_EQ(log.omega[10], 1.0);
    const double a = std::log(D / wbnd) / 2.0, r = std::exp(a), c = D / (std::pow(r, 10) - 1.0);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(log.factor[static_cast<std::size_t>(i + 1)] / log.factor[static_cast<std::size_t>(i)], r, 1e-12);
    const double simpson = a / 3.0 * c * (1.0 + 4.0 * r + r * r) * (std::pow(r, 10) - 1.0) / (r * r - 1.0);
    const double sum = std::accumulate(log.weight.begin(), log.weight.end(), 0.0);
    EXPECT_NEAR(sum, simpson, 1e-13);
    // A fine mesh integrates to D to Simpson's accuracy.
    const ChiMesh fine = chi_frequency_mesh(400, MESH_LOG, 0.0, D, wbnd);
    EXPECT_NEAR(std::accumulate(fine.weight.begin(), fine.weight.end(), 0.0), D, 1e-7);

    // Symmetric: frequencies mirrored about index h, zero exact, ends +-1.
    const ChiMesh sym = chi_frequency_mesh(10, MESH_LOG, -1.0, 1.0, 0.1);
    EXPECT_EQ(sym.omega[5], 0.0);
    EXPECT_EQ(sym.omega[0], -1.0);
    EXPECT_NEAR(sym.omega[10], 1.0, 1e-14);
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(sym.omega[static_cast<std::size_t>(5 + i)], -sym.omega[static_cast<std::size_t>(5 - i)], 1e-14);
    const ChiMesh sym_fine = chi_frequency_mesh(400, MESH_LOG, -1.0, 1.0, 0.1);
    EXPECT_NEAR(std::accumulate(sym_fine.weight.begin(), sym_fine.weight.end(), 0.0), 2.0, 1e-6);

    // One point, either kind.
    const ChiMesh one = chi_frequency_mesh(0, MESH_LOG, 0.3, 1.0, 0.0);
    EXPECT_EQ(one.omega[0], 0.3);
    EXPECT_EQ(one.weight[0], 0.0);
}

TEST(FrequencyMesh, SusceptibilityChecks) {
    struct Case {
        int n;
        double wmin, wmax, wbnd;
        const char* message;
    };
    for (const Case& c : {Case{10, 0.0, 0.0, 0.1, "<READCHI> :: Set WmaxChi>WminChi"},
                          Case{10, 0.0, 1.0, 1.0, "<READCHI> :: Set WbndChi<WmaxChi-WminChi"},
                          Case{10, 0.0, 1.0, 0.0, "needs a positive WbndChi in <HIQFILE>"},
                          Case{9, -1.0, 1.0, 0.1, "<READCHI>:: NOMGCHI MUST BE EVEN"},
                          Case{10, -1.0, 1.0, 1.0, "<READCHI>:: Grid failure: Wmax<Wbnd"},
                          Case{10, -0.5, 1.0, 0.5, "<READCHI>:: Grid failure: Wmin<Wbnd"}})
        EXPECT_NE(stop_text([&] { chi_frequency_mesh(c.n, MESH_LOG, c.wmin, c.wmax, c.wbnd); }).find(c.message),
                  std::string::npos)
            << c.message;
}

}  // namespace
}  // namespace taskfiles
