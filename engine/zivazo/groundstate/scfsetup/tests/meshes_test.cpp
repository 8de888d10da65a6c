// Radial and atomic-data meshes, the free-atom potential,
// and the FFT mesh.

#include "engine/testing/unique_temp_path.h"
#include "scfsetup/atomic_data.h"
#include "atomdata/density_file_reader.h"
#include "scfsetup/fft_mesh.h"
#include "lattice/sites.h"
#include "scfsetup/radial_meshes.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;
constexpr double PI = std::numbers::pi;

// Settings with one sort at equal par and par0, so a test of a changed cell volume has to set vv0
// and par itself. The name is padded to ten characters, and the printed lines checked below carry
// it with its blanks.
zivazo::IniSettings one_sort(double znuc, int lmaxv = 4) {
    zivazo::IniSettings ini;
    ini.nsort = 1;
    ini.nspin = 2;
    ini.par = 7.0;
    ini.par0 = 7.0;
    ini.sorts.resize(1);
    ini.sorts[0].znuc = znuc;
    ini.sorts[0].lmaxv = lmaxv;
    ini.sorts[0].lmaxt = 2;
    ini.sorts[0].name = "Fe        ";
    return ini;
}

TEST(RadialMeshTest, PointCountFollowsChargeAndRadius) {
    // The estimate is 2 ln(1 + (2Z + 1) smt) / 0.03. For the last case it is 2 ln(1 + 185 * 40000)
    // / 0.03, about 1054, which is cut to 1000 and gives 998. The counts are the largest even
    // number below the limited estimate.
    struct Case {
        double smt, znuc;
        int nrad;
    } cases[] = {
        {0.5, 1.0, 98},    // 2 ln 2.5 / 0.03 = 61, clamped to 100
        {0.5, 0.0, 98},    // empty sphere: 2Z + 1 = 1
        {40000.0, 92.0, 998},  // estimate above 1000
    };
    for (const auto& c : cases) EXPECT_EQ(radial_point_count(c.smt, c.znuc, 1.0), c.nrad) << c.smt << " " << c.znuc;
    // Estimates of 101 and 102 both give 100: choose smt so that 2 ln(smt + 1)/0.03 lands there.
    EXPECT_EQ(radial_point_count(std::exp(101.5 * 0.03 / 2.0) - 1.0, 0.0, 1.0), 100);
    // The half in 101.5 and 102.5 keeps the estimate midway between two integers, so rounding in
    // exp and log cannot tip it into the neighbouring count.
    EXPECT_EQ(radial_point_count(std::exp(102.5 * 0.03 / 2.0) - 1.0, 0.0, 1.0), 100);
}

TEST(RadialMeshTest, WeightsIntegrateTheSphereVolumeAndMeshEndsOnTheRadius) {
    auto ini = one_sort(26.0);
    // The two radii differ on purpose: the last mesh point must fall on 2.3, not on 2.6.
    const double smt[] = {2.3}, sasa[] = {2.6};
    CapturedOutput out;
    const auto m = RADMESH(ini, smt, sasa);
    const int n = m.NRAD[0];
    // Simpson's rule takes intervals in pairs, so the index of the last point has to be even.
    EXPECT_EQ(n % 2, 0);
    EXPECT_DOUBLE_EQ(m.HRAD[0], 0.03);
    EXPECT_NEAR(m.r(n, 0), 2.3, 1e-12);
    EXPECT_EQ(m.r(0, 0), 0.0);
    // With r(0) = 0 the derivative at the origin is A itself, and the same A must come back from
    // any other point, here point 5.
    EXPECT_DOUBLE_EQ(m.drdx(0, 0), m.drdx(5, 0) - m.r(5, 0));  // DRDX = R + A
    std::vector<double> cum(static_cast<std::size_t>(n + 1));
    // cum holds the running integral from the origin to each point, so its last element is the
    // integral over the whole sphere.
    radial::LIB_SIMPSON(m.HRAD[0], m.weights(0), cum);
    // The weight grows like exp(3x): Simpson's relative error is (3h)^4/180 = 3.6e-7.
    const double volume = 4.0 * PI * std::pow(2.3, 3) / 3.0;
    // The bound sits just above the 3.6e-7 that Simpson's rule leaves at h = 0.03. A larger step
    // would fail here even with correct weights.
    EXPECT_NEAR(cum.back() / volume, 1.0, 4e-7);
    // The zeroth power is 1 even at r = 0, while higher powers vanish there.
    EXPECT_EQ(m.rpow(0, 0, 0), 1.0);
    EXPECT_EQ(m.rpow(0, 2, 0), 0.0);
    EXPECT_NEAR(m.rpow(n, 3, 0), std::pow(2.3, 3), 1e-12);
    EXPECT_EQ(out.lines().at(0), " Nrad = " + std::to_string(n) + " ; Smt =  2.300000     ; Sasa =  2.600000     Fe        ");
}

TEST(RadialMeshTest, CompressionKeepsTheUncompressedMeshAndStretchesTheStep) {
    auto ini = one_sort(26.0);
    ini.vv0 = 1.1;
    // The volume ratio 1.1 scales lengths by its cube root, so par / cbrt(vv0) leads back to 7.
    ini.par = 7.0 * std::cbrt(1.1);
    const double smt[] = {2.3}, sasa[] = {2.3};
    CapturedOutput out;
    const auto m = RADMESH(ini, smt, sasa);
    EXPECT_NEAR(ini.par0, 7.0, 1e-12);  // written back
    // The count comes from the radius before scaling, 2.3 / 1.0323 = 2.228. The same number of
    // points must then reach 2.3, which is why the step exceeds 0.03.
    EXPECT_EQ(m.NRAD[0], radial_point_count(2.3 / std::cbrt(1.1), 26.0, 1.0));
    EXPECT_GT(m.HRAD[0], 0.03);
    EXPECT_NEAR(m.r(m.NRAD[0], 0), 2.3, 1e-12);
}

TEST(RadialMeshTest, ZeroRadiusIsRefused) {
    auto ini = one_sort(8.0);
    const double smt[] = {0.0}, sasa[] = {0.0};
    const auto r = run_until_stop([&] { RADMESH(ini, smt, sasa); });
    ASSERT_TRUE(r.stopped);
    // Sorts are numbered from 1 in the message, though the arrays start at 0.
    EXPECT_NE(r.printed.find("sort 1"), std::string::npos);
}

TEST(AtomicMeshTest, RunsFromTheFirstPointToSixtyBohrInStepsOfOneThirtySecond) {
    const auto m = MAKESMT_ATMESH();
    EXPECT_DOUBLE_EQ(m.HATOM, 1.0 / 32.0);
    // The mesh is logarithmic: 60 exp(-420/32) = 1.19684e-4, so 420 steps separate the first point
    // from the last.
    EXPECT_NEAR(m.RATOM[1], 1.196840e-4, 5e-10);
    EXPECT_NEAR(m.RATOM[NRADAT], 60.0, 1e-10);
    // Point 0 is the origin, which no logarithmic mesh reaches. It is set apart, with a zero
    // derivative as well.
    EXPECT_EQ(m.RATOM[0], 0.0);
    EXPECT_EQ(m.DRATOM[0], 0.0);
    // On a logarithmic mesh dr/dx equals r.
    EXPECT_EQ(m.DRATOM[200], m.RATOM[200]);
}

class DensityFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = engine::testing::unique_temp_path("scfsetup_den_test");
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The hydrogen 1s density, values spread three to a line.
    std::string write_hydrogen(int count, int values) {
        // count is the number announced in the header and values the number of densities that
        // follow. The radii come from the same mesh the potential is later built on, since the
        // file itself holds none.
        const auto m = MAKESMT_ATMESH();
        const auto path = (dir / "den.h").string();
        std::ofstream f(path);
        f << " hydrogen 1s\n 1 1 " << count << "\n";
        for (int i = 1; i <= values; ++i) {
            const double r = m.RATOM[static_cast<std::size_t>(i)];
            f << " " << std::exp(-2.0 * r) / PI << (i % 3 == 0 ? "\n" : "");
        }
        f << "\n";
        return path;
    }
};

TEST_F(DensityFileTest, HydrogenChargeAndPotentialMatchTheClosedForm) {
    const auto path = write_hydrogen(NRADAT, NRADAT);
    const auto mesh = MAKESMT_ATMESH();
    CapturedOutput out;
    auto rho = atomdata::read_atomic_density(path, "MAKESMT");
    // The file has a single column of densities, and the reader hands the same values to both
    // spins.
    EXPECT_EQ(rho[0], rho[1]);
    // The closed form checked below is purely electrostatic: the electron gives 2/r - 2 (1 + 1/r)
    // exp(-2r), the nucleus -2/r, and the long-range parts cancel.
    const auto atom = build_free_atom(mesh, rho, 1.0, "H         ", path);
    EXPECT_NEAR(atom.charge, 1.0, 1e-6);
    EXPECT_EQ(out.lines().at(0).substr(0, 18), " Charge checking: ");
    EXPECT_NE(out.lines().at(0).find("H         ;" + path), std::string::npos);
    // Electron + nucleus of the 1s atom: V(r) = -2 (1 + 1/r) exp(-2r) Ry.
    for (double r : {0.3, 1.0, 2.5, 6.0}) EXPECT_NEAR(atom.potential(mesh, r), -2.0 * (1.0 + 1.0 / r) * std::exp(-2.0 * r), 1e-5) << r;
    // The potential diverges as 1/r, so the origin takes the value of the first mesh point and
    // stays finite.
    EXPECT_EQ(atom.VAT[0], atom.VAT[1]);
    EXPECT_TRUE(std::isfinite(atom.VAT[0]));
}

FftMeshInput cubic_one_atom(double smt, int igga) {
    FftMeshInput in;
    in.par = 1.0;
    in.tran = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    in.tau = {{0, 0, 0}};
    in.smt_of_atom = {smt};
    // The cell volume is an input of its own, not worked out from tran: eight sphere volumes,
    // 0.905 for smt = 0.3, although the unit cube has volume 1.
    in.vcell = 8.0 * 4.0 * PI / 3.0 * smt * smt * smt;
    in.igga = igga;
    return in;
}

TEST(FftMeshTest, DivisionsFollowTheTargetPointCount) {
    CapturedOutput out;
    EXPECT_EQ(optimal_fft_divisions(cubic_one_atom(0.3, 0)), (std::array<int, 3>{30, 30, 30}));
    // Only igga differs from the case before, and it alone refines each axis from 30 to 36.
    EXPECT_EQ(optimal_fft_divisions(cubic_one_atom(0.3, 1)), (std::array<int, 3>{36, 36, 36}));
    auto tiny = cubic_one_atom(0.3, 0);
    tiny.vcell = 1e-6;  // too few points: a division that rounds to 0 becomes 1
    EXPECT_EQ(optimal_fft_divisions(tiny), (std::array<int, 3>{1, 1, 1}));
    // The plane-wave method keeps an inner box of at least four divisions.
    EXPECT_EQ(MAKEFFT(tiny).NFFTG, (std::array<int, 3>{4, 4, 4}));
    tiny.method = METHOD_ASA;
    EXPECT_EQ(MAKEFFT(tiny).NFFTG, (std::array<int, 3>{1, 1, 1}));
}

TEST(FftMeshTest, GivenDivisionsAreKeptOrRefused) {
    auto in = cubic_one_atom(0.3, 0);
    // The sum decides, not the single entries: 2 - 2 + 0 = 0 counts as no setting, even with a
    // negative entry.
    in.nfft_setting = {2, -2, 0};  // sums to 0: computed ones
    {
        CapturedOutput out;
        EXPECT_EQ(MAKEFFT(in).NFFTG, (std::array<int, 3>{30, 30, 30}));
    }
    // Odd or small divisions: refused by the plane-wave method, printed and
    // kept by the others, which make no mesh of them.
    for (std::array<int, 3> odd : {std::array<int, 3>{2, 8, 8}, std::array<int, 3>{8, 9, 8}}) {
        // The first set is even but has a 2, below the minimum; the second is large enough but has
        // an odd 9. Each breaks one half of the rule.
        in.nfft_setting = odd;
        in.method = METHOD_PLW;
        const auto r = run_until_stop([&] { MAKEFFT(in); });
        EXPECT_TRUE(r.stopped);
        EXPECT_NE(r.printed.find("even and at least 4"), std::string::npos);
        in.method = METHOD_ASA;
        CapturedOutput out;
        const auto m = MAKEFFT(in);
        EXPECT_EQ(m.NFFTG, odd);
        // A box of -1 and an empty owner table mark that no mesh was made, so callers must not
        // index FFTATOM then.
        EXPECT_EQ(m.NFFTBOX, -1);
        EXPECT_TRUE(m.FFTATOM.empty());
    }
}

TEST(FftMeshTest, PointsAreSortedIntoTheSpheresIncludingTheSurface) {
    auto in = cubic_one_atom(0.25, 0);
    in.nfft_setting = {8, 8, 8};
    CapturedOutput out;
    const auto m = MAKEFFT(in);
    // The box repeats the first plane of each axis at its far end, giving 8 + 1 points per axis.
    EXPECT_EQ(m.NFFTBOX, 9 * 9 * 9);
    // Points j/8 within 0.25 of a lattice site: offsets with |j| <= 2 and j1^2 + j2^2 + j3^2 <= 4 (surface included).
    int expected = 0;
    for (int a = -2; a <= 2; ++a)
        for (int b = -2; b <= 2; ++b)
            for (int c = -2; c <= 2; ++c) expected += (a * a + b * b + c * c <= 4);
    // The loops count 1 + 6 + 12 + 8 + 6 = 33 offsets.
    EXPECT_EQ(m.points_in_spheres, expected);
    // The sum is 8 * 8 * 8, not 729: the repeated planes of the box do not enter the counts.
    EXPECT_EQ(m.points_in_spheres + m.points_in_interstitial, 512);
    // Two steps of 1/8 are exactly the radius 0.25 in binary, so this point tests the surface
    // without rounding.
    EXPECT_EQ(m.FFTATOM[static_cast<std::size_t>(m.point(2, 0, 0))], 1);
    EXPECT_EQ(m.FFTATOM[static_cast<std::size_t>(m.point(7, 7, 0))], 1);  // image at (1, 1, 0)
    EXPECT_EQ(m.FFTATOM[static_cast<std::size_t>(m.point(4, 4, 4))], 0);
    EXPECT_EQ(out.lines_containing("Sum (MTS+INT)=    512"), 1);
}

TEST(FftMeshTest, EachPointGoesToTheFirstSphereOfTheSiteListThatHoldsIt) {
    // Skew cells of two atoms whose spheres overlap, so that the order of the
    // sites decides: every point's owner must be the first site of the whole
    // list (the sphere's owner at its surface included) that holds it.
    using lattice::operator*;
    using lattice::operator+;
    using lattice::operator-;
    struct Case {
        const char* name;
        lattice::Mat3 tran;
        std::vector<lattice::Vec3> tau;
        std::vector<double> smt;
    };
    // In the fcc cell the atoms are 0.433 apart and the radii add up to 0.47, so some points lie
    // in both spheres.
    const Case cases[] = {
        {"fcc", {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}}, {{0, 0, 0}, {0.25, 0.25, 0.25}}, {0.25, 0.22}},
        {"hexagonal", {{{1, 0, 0}, {-0.5, 0.8660254037844386, 0}, {0, 0, 1.6}}}, {{0, 0, 0}, {0.5, 0.2886751345948129, 0.8}}, {0.4, 0.55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FftMeshInput in;
        in.par = 1.0;
        in.tran = c.tran;
        in.tau = c.tau;
        in.smt_of_atom = c.smt;
        // The triple product is negative for left-handed vectors, hence the absolute value.
        in.vcell = std::abs(lattice::triple(c.tran));
        in.nfft_setting = {12, 12, 16};
        CapturedOutput out;
        const auto m = MAKEFFT(in);
        double lmax = 0.0;
        for (int c1 = -1; c1 <= 1; ++c1)
            for (int c2 = -1; c2 <= 1; ++c2)
                for (int c3 = -1; c3 <= 1; ++c3)
                    lmax = std::max(lmax, lattice::norm(double(c1) * c.tran[0] + double(c2) * c.tran[1] + double(c3) * c.tran[2]));
        // A sphere that holds a point of the cell has its centre within lmax + rsph of the origin.
        // The cutoff of the next line exceeds that, so no possible owner is left out.
        const double rsph = std::max(c.smt[0], c.smt[1]);
        const auto sites = lattice::SITEGEN(0.1 + 2.0 * rsph + lmax, c.tran, c.tau);
        int owned = 0;
        for (int j3 = 0; j3 < 16; ++j3)
            for (int j2 = 0; j2 < 12; ++j2)
                for (int j1 = 0; j1 < 12; ++j1) {
                    const lattice::Vec3 p = double(j1) * m.FFTSTEP[0] + double(j2) * m.FFTSTEP[1] + double(j3) * m.FFTSTEP[2];
                    int want = 0;
                    // The loop ends at the first site that holds the point, so the order of the
                    // list settles overlaps. isite counts atoms from 1, which leaves 0 for points
                    // outside all spheres.
                    for (std::size_t k = 0; k < sites.sites.size() && want == 0; ++k) {
                        const lattice::Vec3 d = sites.sites[k] - p;
                        if (lattice::norm(d) <= c.smt[static_cast<std::size_t>(sites.isite[k] - 1)]) want = sites.isite[k];
                    }
                    owned += want != 0;
                    ASSERT_EQ(m.FFTATOM[static_cast<std::size_t>(m.point(j1, j2, j3))], want) << j1 << " " << j2 << " " << j3;
                }
        // Without this check a mesh with no owned point would pass unnoticed.
        EXPECT_GT(owned, 0);
        EXPECT_EQ(m.points_in_spheres, owned);
    }
}

}  // namespace
}  // namespace scfsetup
