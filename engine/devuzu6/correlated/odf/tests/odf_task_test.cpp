// The odf task: its interval rule, records, tensor against the
// Kubo-Greenwood eps_2 of tight-binding models with a constant self-energy
// (odf_kubo_reference.py), the symmetrisation factor and ODFFILE.

#include "odf/odf_task.h"

#include "cubic_mesh.h"
#include "optics_tb/opt_file.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace devuzu6 {
namespace {

constexpr double kPi = 3.141592653589793;
std::size_t at(int i) { return static_cast<std::size_t>(i); }

TEST(OdfIntervals, CountAndWidthFollowTheFrequencyStep) {
    struct Case {
        std::vector<double> omega;
        int i, nenr, count;
        double delta;
    };
    const std::vector<Case> cases = {
        {{0.0, 0.25, 0.5, 0.75, 1.0}, 0, 2, 1, 0.0},    // w = 0: one interval of width 0
        {{0.0, 0.25, 0.5, 0.75, 1.0}, 1, 2, 2, 0.125},  // step 1/8
        {{0.0, 0.25, 0.5, 0.75, 1.0}, 4, 2, 8, 0.125},
        {{0.0, 0.25, 0.5, 0.75, 1.0}, 3, 1, 3, 0.25},
        {{0.3}, 0, 2, 1, 0.3},                          // nomg = 0: the step is not finite
        {{0.2, 0.3, 0.4}, 0, 2, 4, 0.05},               // starts above zero
        {{0.5, 0.5}, 1, 2, 1, 0.5},                     // a zero step
    };
    for (const Case& c : cases) {
        const OdfIntervals f = odf_intervals(c.omega, c.i, c.nenr);
        EXPECT_EQ(f.count, c.count) << c.omega.size() << " " << c.i;
        EXPECT_NEAR(f.delta, c.delta, 1e-15);
        // The slot energies: z1 the interval's middle less 1e-9 / 2, z2 = z1 + w+.
        EXPECT_NEAR(f.z1(0), f.start(0) + f.delta / 2 - f.omega / 2 - 0.5e-9, 1e-15);
        EXPECT_NEAR(f.z2(0) - f.z1(0), f.omega_plus, 1e-15);
        EXPECT_NEAR(f.start(f.count) , f.omega / 2, 1e-12);  // the window [-w/2, w/2] around Ef - w/2
    }
}

TEST(OdfRowMap, OnlyFlaggedShellsTakeRows) {
    // Two sites (lmax 1 and 2), s and d of site 2 flagged, two spin components.
    const OdfShape shape{9, 2, 1};
    const OdfRowMap m = odf_row_map(shape, {1, 2}, 1, [](int l, int site, int) { return site == 2 && l != 1; });
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[0], (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m.rows[1], (std::vector<int>{10, 11, 12, 13, 14, 15}));
}

TEST(OdfSlots, RecordsKeepEachBandsOwnSpinComponentWithoutCoupledBlocks) {
    // Two uncoupled spin blocks of one orbital each: the stored vectors of
    // a band are zero in the other component; the poles give G back.
    const OdfShape shape{1, 2, 1};
    OdfSlots slots(shape, 1, OdfRowMap{{{1}, {2}}});
    KPointMatrices km{{cplx(0.3, -0.1), 0.0, 0.0, cplx(-0.2, -0.05)}, {1.0, 0.0, 0.0, 1.0}};
    slots.put(1, 1, km, 0.0);
    slots.put(1, 2, km, 0.0);
    // Bands alternate by spin: b = 1 spin 1, b = 2 spin 2.
    EXPECT_NEAR(std::abs(slots.eigenvalue(1, 1, 1) - cplx(0.3, -0.1)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(slots.eigenvalue(2, 1, 1) - cplx(-0.2, -0.05)), 0.0, 1e-14);
    VelocityMatrices v;
    v.order = 2;
    for (auto& c : v.V) c = {1.0, 2.0, 3.0, 4.0};
    const OdfSlots::Products p = slots.products(1, v);
    // R2^+ V R1 of bands (1, 1), (2, 1), (1, 2), (2, 2): V itself.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::abs(p.rr21[at(c)][at(i)] - v.V[at(c)][at(i)]), 0.0, 1e-14);
}

TEST(OdfSlots, AFailedPoleDecompositionStopsNamingThePointTheEnergyAndTheSlot) {
    // A NaN in the k-matrix (a self-energy that is not finite) is refused
    // before the solver sees it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const int slot : {1, 2}) {
        OdfSlots slots(OdfShape{2, 1, 1}, 3, OdfRowMap{{{1, 2}}});
        KPointMatrices km{{cplx(nan, 0.0), 0.1, 0.1, cplx(0.2, -0.05)}, {1.0, 0.0, 0.0, 1.0}};
        engine::testing::CapturedOutput out;
        EXPECT_THROW(slots.put(2, slot, km, -0.125), engine::RunStop);
        EXPECT_NE(out.str().find("ODF_EIGEN"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(" at k-point 2, energy    -0.125000 Ry (energy slot " + std::to_string(slot) + ")."),
                  std::string::npos)
            << out.str();
    }
}

// A tight-binding model on the simple cubic N^3 mesh without symmetry,
// self-energy -i gamma at every energy, no broadening: H = e1 (one band)
// or [[e1, D], [D, slope e1 + 0.3]], repeated for each of `spins`
// components (spin blocks of the orbitals, solved apart with nsk 1 or as
// one coupled problem with nsk 2).
struct CubicModel {
    int bands = 1, spins = 1, nsk = 1;
    double t = 0.1, a = 5.0, gamma = 0.05, ef = 0.1, hyb = 0.05, slope = 0.8;

    int order() const { return bands * spins; }
    std::vector<cplx> block(const Vec3& k) const {
        const double e1 = -2 * t * (std::cos(2 * kPi * k[0]) + std::cos(2 * kPi * k[1]) + std::cos(2 * kPi * k[2]));
        if (bands == 1) return {e1};
        return {e1, hyb, hyb, slope * e1 + 0.3};
    }
    KPointMatrices matrices(const Vec3& k) const {
        const int n = order();
        const std::vector<cplx> h = block(k);
        KPointMatrices km{std::vector<cplx>(at(n * n)), std::vector<cplx>(at(n * n))};
        for (int s = 0; s < spins; ++s)
            for (int c = 0; c < bands; ++c) {
                const int q = c + bands * s;
                for (int r = 0; r < bands; ++r) km.k[at(r + bands * s + n * q)] = h[at(r + bands * c)];
                km.k[at(q + n * q)] += cplx(0.0, -gamma);
                km.o[at(q + n * q)] = 1.0;
            }
        return km;
    }
    // (i/2) dH/dk in spherical components, the optics step's convention.
    void velocity(const Vec3& k, VelocityMatrices& v) const {
        const int n = order();
        v.order = n;
        const std::array<double, 3> d{2 * t * a * std::sin(2 * kPi * k[0]), 2 * t * a * std::sin(2 * kPi * k[1]),
                                      2 * t * a * std::sin(2 * kPi * k[2])};
        const cplx i(0.0, 1.0);
        const double r2 = std::sqrt(2.0);
        for (auto& c : v.V) c.assign(at(n * n), 0.0);
        for (int q = 0; q < n; ++q) {
            const double s = q % bands == 0 ? 1.0 : slope;
            const cplx ux = 0.5 * i * s * d[0], uy = 0.5 * i * s * d[1], uz = 0.5 * i * s * d[2];
            const std::size_t e = at(q + n * q);
            v.V[0][e] = (ux - i * uy) / r2;
            v.V[1][e] = uz;
            v.V[2][e] = -(ux + i * uy) / r2;
        }
    }
};

std::vector<std::array<cplx, 9>> identity_group() { return {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}}; }

// eps(w) in Cartesian components (row + 3 column) for w = 0, 0.1 .. 0.4.
std::vector<std::array<cplx, 9>> run_model(const CubicModel& m, int N, tetrahedra::BandPassMeshes& meshes) {
    meshes = testing::cubic_meshes(N);
    const std::vector<Vec3> k = testing::cubic_points(N);
    OdfTaskInput in;
    in.shape = {m.bands, m.spins, m.nsk};
    in.meshes = &meshes;
    in.omega = {0.0, 0.1, 0.2, 0.3, 0.4};
    in.nenr = 2;
    in.efermi = m.ef;
    in.volume = m.a * m.a * m.a;
    in.rotations = identity_group();
    for (int s = 1; s <= m.spins; ++s) {
        in.rows.rows.emplace_back();
        for (int r = 1; r <= m.bands; ++r) in.rows.rows.back().push_back(r + m.bands * (s - 1));
    }
    in.slot_matrices = [&](double) { return [&](int p) { return m.matrices(k[at(p - 1)]); }; };
    in.velocity = [&](int p, VelocityMatrices& v) { m.velocity(k[at(p - 1)], v); };
    const std::vector<Tensor3> t = ODF_RUN(in);
    std::vector<std::array<cplx, 9>> eps;
    for (std::size_t f = 0; f < t.size(); ++f) {
        std::array<cplx, 9> e = cartesian(t[f]);
        for (cplx& x : e) x *= 4 * kPi / std::max(in.omega[f], 1e-10);
        eps.push_back(e);
    }
    return eps;
}

TEST(OdfTask, OneBandIsTheKuboGreenwoodEps2OfItsMesh) {
    // With one band and a constant self-energy the pole terms are exact:
    // the tensor is the mesh average of the Lorentzian Kubo-Greenwood
    // integrand, 8^3 mesh, quadrature in the reference.  Two spin
    // components, solved apart or as one coupled problem, give the same
    // tensor: each carries half the weight.
    const std::array<double, 4> ref{1.4520813663e+01, 2.8000766359e+00, 8.6386569561e-01, 3.3772924009e-01};
    for (const auto& [spins, nsk] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "ns " << spins << " nsk " << nsk);
        CubicModel m;
        m.spins = spins;
        m.nsk = nsk;
        tetrahedra::BandPassMeshes meshes;
        const auto eps = run_model(m, 8, meshes);
        for (int c = 0; c < 9; ++c) EXPECT_EQ(eps[0][at(c)], cplx(0.0)) << "w = 0 gives zero";
        for (std::size_t f = 1; f < eps.size(); ++f) {
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(eps[f][at(4 * d)].real(), ref[f - 1], 1e-6 * ref[f - 1]) << "w index " << f << " axis " << d;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    if (r != c) {
                        EXPECT_LT(std::abs(eps[f][at(r + 3 * c)]), 1e-9 * ref[f - 1]);
                    }
        }
    }
}

TEST(OdfTask, TwoBandsConvergeWithTheMeshToTheZoneIntegral) {
    // The interband terms go through the tetrahedron weights of the pole
    // 1/(w+ - (l' - l)): the coarser mesh is farther from the converged
    // zone integral (48^3 and 64^3 agree to 1e-10), self-energy -0.1 i;
    // 8^3 is within 0.7 % of it (12^3 within 1e-4).
    const std::array<double, 4> ref{1.7558463026e+01, 5.2839537091e+00, 2.0359686155e+00, 9.1007375559e-01};
    CubicModel m;
    m.bands = 2;
    m.gamma = 0.1;
    tetrahedra::BandPassMeshes meshes;
    const auto coarse = run_model(m, 4, meshes);
    const auto fine = run_model(m, 8, meshes);
    for (std::size_t f = 1; f < fine.size(); ++f) {
        const double e4 = std::abs(coarse[f][0].real() - ref[f - 1]), e8 = std::abs(fine[f][0].real() - ref[f - 1]);
        EXPECT_LT(e8, e4) << "w index " << f;
        EXPECT_LT(e8, 0.01 * ref[f - 1]) << "w index " << f << ": " << fine[f][0].real();
        EXPECT_NEAR(fine[f][4].real(), fine[f][0].real(), 1e-9 * ref[f - 1]);
        EXPECT_NEAR(fine[f][8].real(), fine[f][0].real(), 1e-9 * ref[f - 1]);
    }
}

TEST(OdfSymscale, FactorAndZeroFrequency) {
    Tensor3 t{};
    for (int i = 0; i < 9; ++i) t[at(i)] = cplx(i + 1.0, -0.5 * i);
    Tensor3 s = t;
    ODF_SYMSCALE(s, identity_group(), 0.2, 30.0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(std::abs(s[at(i)] + 2.0 * t[at(i)] / (kPi * 0.2 * 30.0)), 0.0, 1e-14);
    // Twice the same operation: the average is unchanged.
    Tensor3 s2 = t;
    ODF_SYMSCALE(s2, {identity_group()[0], identity_group()[0]}, 0.2, 30.0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(std::abs(s2[at(i)] - s[at(i)]), 0.0, 1e-14);
    for (double w : {0.0, 1e-10, -1e-11}) {
        Tensor3 z = t;
        ODF_SYMSCALE(z, identity_group(), w, 30.0);
        for (const cplx& x : z) EXPECT_EQ(x, cplx(0.0));
    }
}

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(OdfFile, LayoutAndZeroedElements) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "odf_file_test";
    std::filesystem::create_directories(dir);
    OdfFileSettings s;
    s.file = dir / "case.odf";
    { std::ofstream(s.file) << "an old file that must go\n"; }
    s.nenr = 2;
    s.ndiv = {8, 8, 4};
    s.ndiw = {8, 8, 4};
    s.alat = 6.7;
    s.volume = 75.0;
    // eps = 4 pi / w U T U^T: T(0, 0) = 0.05 w / (4 pi) gives eps_zz = 0.05;
    // T(-1, -1) = 1.8e-7 w / (4 pi) gives eps_xx = -eps_yy = 0.9e-7 and
    // eps_xy = i 0.9e-7, all at most 1e-7 in modulus and written as zeros.
    std::vector<double> omega{0.0, 0.5};
    std::vector<Tensor3> t(2, Tensor3{});
    t[1][t9(0, 0)] = 0.05 * 0.5 / (4 * kPi);
    t[1][t9(-1, -1)] = 1.8e-7 * 0.5 / (4 * kPi);
    WRIODF(s, omega, t);
    const auto l = lines_of(s.file);
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[0], " <FILE=ODFFILE,INPUT=MODERN>");
    EXPECT_EQ(l[1], std::string(52, '*'));
    EXPECT_EQ(l[2], " <SECTION=CTRL>               ! CONTROL PARAMETERS:");
    EXPECT_EQ(l[3], " nOmgOPT=    1                ! Frequency mesh for optics" + std::string(13, ' '));
    EXPECT_EQ(l[4], " WminOPT= 0.0000000E+00       ! Min.Frequency (Ry)  for optics" + std::string(8, ' '));
    EXPECT_EQ(l[5], " WmaxOPT= 0.5000000E+00       ! Max.Frequency (Ry)  for optics" + std::string(8, ' '));
    EXPECT_EQ(l[6], " NenrOPT=    2                ! Internal energy mesh for optics" + std::string(7, ' '));
    EXPECT_EQ(l[7], " nDiv(:)= 8  8  4             ! Tetrahedron mesh" + std::string(22, ' '));
    EXPECT_EQ(l[8], " nDiw(:)= 8  8  4             ! Tetrahedron mesh for weights" + std::string(10, ' '));
    EXPECT_EQ(l[9], " <SECTION=DATA>               ! OPTICAL DATA:");
    EXPECT_EQ(l[10], "     1  0.0000000E+00  0.5000000E+00  0.6700000E+01  0.7500000E+02");
    std::string zeros;
    for (int i = 0; i < 9; ++i) zeros += "  0.00000E+00";
    EXPECT_EQ(l[11], "  0.00000E+00" + zeros + " ");
    std::string want = "  0.50000E+00";
    for (int i = 0; i < 8; ++i) want += "  0.00000E+00";
    want += "  0.50000E-01 ";
    EXPECT_EQ(l[12], want);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace devuzu6
