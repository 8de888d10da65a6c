// Fixture atomic densities rho(r) = Z exp(-r) / (8 pi), whose charge is Z and
// whose integrals are closed forms; the non-spherical components are checked
// against a direct angular quadrature of the superposed densities.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/testing/run_until_stop.h"
#include "harmonics/ylm.h"
#include "lattice/starting_density.h"
#include "radial/quadrature.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using engine::testing::run_until_stop;
namespace fs = std::filesystem;

// The charge follows from the integral of r^2 exp(-r), which is 2: 4 pi * Z / (8 pi) * 2 = Z.
double model_density(double z, double r) { return z * std::exp(-r) / (8.0 * M_PI); }

// Gives each test its own scratch directory, a writer for atomic density files and a ready
// one-atom fcc input. Tests of MAKESCF_MTS use the densities filled into the input; tests of the
// MAKESCF driver go through the files.
class StartingDensity : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("startden_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The number declared in the header and the number of values written are separate, so that a
    // test can write a short or inconsistent file. The stream's default format keeps six
    // significant digits, so a reader gets slightly rounded densities.
    void write_density(const std::string& symbol, double z, int count = NRLIB, int values = NRLIB) {
        std::ofstream out(dir / ("den." + symbol));
        out << " model atom\n 1 2 " << count << "\n";
        for (int j = 1; j <= values; ++j) out << " " << model_density(z, rlib(j)) << (j % 4 == 0 ? "\n" : "");
        out << "\n";
    }
    static DensitySort sort(double z, double smt, int lmaxv) {
        DensitySort s;
        s.ZNUC = z;
        s.SMT = smt;
        s.SASA = smt * 1.1;
        s.LMAXV = lmaxv;
        s.label = "for X     ";
        s.RSTEP = 0.03;
        s.R.assign(251, 0.0);
        // Logarithmic mesh that ends exactly on the sphere: R[250] = SMT, and for SMT = 2.4 the
        // first point R[1] is about 0.00137. R[0] stays 0, outside the exponential rule.
        for (int j = 1; j <= 250; ++j) s.R[static_cast<std::size_t>(j)] = smt * std::exp((j - 250) * s.RSTEP);
        return s;
    }
    static StartingDensityInput fcc_input(int lmaxv) {
        StartingDensityInput in;
        in.PAR = 6.8;
        in.A = fixture::fcc();
        in.TAU = {{0, 0, 0}};
        in.IS = {1};
        in.sorts = {sort(29.0, 2.4, lmaxv)};
        // One entry for each (l, m) up to lmaxv, so lmaxv = 4 gives 25.
        const int nl = (lmaxv + 1) * (lmaxv + 1);
        in.LMINDEX = {std::vector<int>(static_cast<std::size_t>(nl))};
        // Every component is present, in its natural order: the zero-based position L holds the
        // one-based number L + 1.
        for (int L = 0; L < nl; ++L) in.LMINDEX[0][static_cast<std::size_t>(L)] = L + 1;
        in.RHOAT = {std::vector<double>(static_cast<std::size_t>(NRLIB) + 1)};
        // The library mesh is counted from 1; slot 0 repeats the value of the first point.
        for (int j = 0; j <= NRLIB; ++j) in.RHOAT[0][static_cast<std::size_t>(j)] = model_density(29.0, rlib(j == 0 ? 1 : j));
        return in;
    }
    fs::path dir;
};

// Neighbours of the origin within 10 a.u. (the starting cluster).
std::vector<Vec3> neighbours(const StartingDensityInput& in) {
    std::vector<Vec3> out;
    // Six steps each way are ample: an fcc vector with an index of 7 is at least 7 * 6.8 /
    // sqrt(3), about 27 a.u., long.
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j)
            for (int k = -6; k <= 6; ++k) {
                const Vec3 v = in.PAR * combine(in.A, i, j, k);
                const double d = norm(v);
                // The lower bound drops the atom at the origin; the small margin on the upper one
                // keeps a shell lying on the cut-off from being split by rounding.
                if (d > 1e-10 && d <= 10.0 + 1e-5 * in.PAR) out.push_back(v);
            }
    return out;
}

TEST_F(StartingDensity, SphericalPartIsTheSuperposition) {
    const StartingDensityInput in = fcc_input(0);
    SphereDensity d;
    const auto r = run_until_stop([&] { d = MAKESCF_MTS(in); });
    ASSERT_FALSE(r.stopped) << r.printed;
    const auto nb = neighbours(in);
    ASSERT_EQ(nb.size(), 54u);  // 12 + 6 + 24 + 12 within 10 a.u. for a = 6.8
    const DensitySort& s = in.sorts[0];
    // Radii of about 0.54, 1.32 and 2.4 a.u., the last one on the sphere boundary.
    for (int j : {200, 230, 250}) {
        const double x = s.R[static_cast<std::size_t>(j)];
        double want = model_density(29.0, x);
        for (const Vec3& v : nb) {
            const double R = norm(v);
            // Antiderivative of t exp(-t), the integrand that averaging over a sphere leaves.
            auto prim = [](double t) { return -(t + 1.0) * std::exp(-t); };
            // The mean of f(|x - R|) over a sphere of radius x is the integral of t f(t) from |R -
            // x| to R + x, divided by 2 x R.
            want += 29.0 / (8.0 * M_PI) * (prim(R + x) - prim(std::abs(R - x))) / (2.0 * x * R);
        }
        // RHOMT holds the coefficient of Y_00 = 1 / sqrt(4 pi), so this division turns it back
        // into a density.
        EXPECT_NEAR(d.RHOMT[0][0][static_cast<std::size_t>(j)].real() / std::sqrt(4.0 * M_PI), want, 1e-5 * want) << j;
    }
}

TEST_F(StartingDensity, CubicSiteHasOnlyCubicHarmonics) {
    const StartingDensityInput in = fcc_input(4);
    SphereDensity d;
    run_until_stop([&] { d = MAKESCF_MTS(in); });
    const DensitySort& s = in.sorts[0];
    const int j = 240;
    const double x = s.R[static_cast<std::size_t>(j)];
    const auto nb = neighbours(in);
    // Direct quadrature of conj(Y_40) times the neighbours' densities over
    // the sphere of radius x: midpoint rule in theta (second order),
    // Richardson-extrapolated from two grids.
    auto quadrature = [&](int nt) {
        const int np = nt;
        cplx sum = 0.0;
        std::vector<cplx> y(25);
        for (int it = 0; it < nt; ++it) {
            // Midpoints keep the grid off the poles.
            const double th = M_PI * (it + 0.5) / nt;
            for (int ip = 0; ip < np; ++ip) {
                const double ph = 2.0 * M_PI * (ip + 0.5) / np;
                const Vec3 u{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
                harmonics::LIB_YLM(u[0], u[1], u[2], 4, y);
                double rho = 0.0;
                // The central atom is left out because its density is spherical and adds nothing
                // to l = 4.
                for (const Vec3& v : nb) rho += model_density(29.0, norm(x * u - v));
                // Component (l, m) sits at l^2 + l + m, so (4, 0) is y[20]. The remaining factors
                // are the surface element sin(theta) dtheta dphi.
                sum += std::conj(y[20]) * rho * std::sin(th) * (M_PI / nt) * (2.0 * M_PI / np);
            }
        }
        return sum;
    };
    const cplx coarse = quadrature(200), fine = quadrature(400);
    // Halving the step cuts a second-order error to a quarter, so the difference of the two sums
    // is three times the error left in the fine one.
    const cplx want = fine + (fine - coarse) / 3.0;
    const cplx got = d.RHOMT[0][20][static_cast<std::size_t>(j)];  // (l, m) = (4, 0), i^-4 = 1
    EXPECT_LE(std::abs(got - want), 3e-4 * std::abs(want)) << got << " " << want;
    // l = 1, 2, 3 vanish on a cubic site.
    for (int L = 1; L < 16; ++L) EXPECT_LE(std::abs(d.RHOMT[0][static_cast<std::size_t>(L)][static_cast<std::size_t>(j)]), 1e-9 * std::abs(want)) << L;
}

TEST_F(StartingDensity, AtomicDensityFileFaultsStopTheDriver) {
    // The shared reader stops under this step's name.
    MakeScfInput in;
    in.inpinfo = "ini str scs";
    in.project = (dir / "case").string();
    in.atomic_prefix = dir / "den.";
    in.density = fcc_input(0);
    // No density file has been written yet, so this run meets the missing file.
    auto r = run_until_stop([&] { MAKESCF(in); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines().at(2), "Terminated in <MAKESCF>:");
    // The sort's label says X, so the cu in the file name does not come from the label.
    EXPECT_EQ(r.lines().at(3), "Atomic density file " + (dir / "den.cu").string());
    EXPECT_EQ(r.lines().at(4), "cannot be found. Check path to the atomic data");
    // Header and contents agree on 420 values, one fewer than the 421 named in the message, and
    // the run still stops.
    write_density("cu", 29.0, 420, 420);
    r = run_until_stop([&] { MAKESCF(in); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines().back(), "Declared # =         421; # read =         420");
    EXPECT_FALSE(fs::exists(dir / "case.scs"));
}

TEST_F(StartingDensity, DriverRenormalisesAndReportsCharges) {
    write_density("cu", 29.0);
    MakeScfInput in;
    in.METHOD = 1;
    in.inpinfo = "ini str scs";
    in.project = (dir / "case").string();
    in.atomic_prefix = dir / "den.";
    in.LRWF = 0;
    in.density = fcc_input(2);
    // Without densities in the input the driver has to take them from den.cu.
    in.density.RHOAT.clear();
    SphereDensity written;
    bool wrote = false;
    // The callback stands in for the real writer: it keeps the density for the checks below and
    // puts nothing on disk.
    in.write = [&](const fs::path& p, const SphereDensity& d) {
        EXPECT_EQ(p, dir / "case.scs");
        written = d;
        wrote = true;
    };
    MakeScfResult res;
    auto r = run_until_stop([&] { res = MAKESCF(in); });
    ASSERT_FALSE(r.stopped) << r.printed;
    ASSERT_TRUE(wrote);
    EXPECT_TRUE(res.DENSITY_MADE);
    // LRWF went in as 0 and comes back as 2, in line with the final message about the full
    // potential.
    EXPECT_EQ(res.LRWF, 2);
    const auto lines = r.lines();
    // The first 43 characters cover the text and two charges of 13 columns each; the rest of the
    // line is not compared.
    EXPECT_EQ(lines[2].substr(0, 43), " Charge checking:     29.00000     29.00000");
    EXPECT_EQ(lines[3], " Charge in elementary cell must be     29.0000000");
    EXPECT_EQ(lines.back(), "i.e. to fully adjusted potential.");
    // After renormalisation the sphere plus the ASA shell hold Z.
    const DensitySort& s = in.density.sorts[0];
    std::vector<double> g(s.R.size());
    // On this mesh dr/dx = r, so the charge integrand 4 pi r^2 rho dr/dx carries r^3.
    for (std::size_t j = 0; j < s.R.size(); ++j) g[j] = written.RHOMT[0][0][j].real() / std::sqrt(4 * M_PI) * 4 * M_PI * std::pow(s.R[j], 3);
    // Between SMT and SASA the density is held at its value on the sphere boundary. For radii of
    // 2.4 and 2.64 that shell has a volume of about 19.17.
    const double shell = (4 * M_PI / 3) * (std::pow(s.SASA, 3) - std::pow(s.SMT, 3)) * written.RHOMT[0][0].back().real() / std::sqrt(4 * M_PI);
    std::vector<double> q(g.size());
    radial::LIB_SIMPSON(s.RSTEP, g, q);
    // LIB_SIMPSON fills q with the running integral, so its last element is the charge of the
    // whole sphere.
    EXPECT_NEAR(q.back() + shell, 29.0, 1e-9);

    // With SCFFILE present nothing happens; without the identifier the run stops.
    std::ofstream(dir / "case.scs") << "x";
    // The file holds just an x, so its presence alone makes the driver skip the work.
    r = run_until_stop([&] { res = MAKESCF(in); });
    EXPECT_FALSE(res.DENSITY_MADE);
    EXPECT_TRUE(r.printed.empty());
    // The scs file still exists, yet the missing identifier stops the run.
    in.inpinfo = "ini str";
    r = run_until_stop([&] { MAKESCF(in); });
    EXPECT_EQ(r.lines()[1], "SCSFILE identificator << scs >>");
}

// The run's radial meshes are not plain logarithmic: r = A (exp x - 1).
// The sphere charge must then be summed with that mesh's dr/dx, or the
// renormalisation would be off by the density times A.
TEST_F(StartingDensity, ChargeOnAShiftedLogarithmicMesh) {
    write_density("cu", 29.0);
    MakeScfInput in;
    in.METHOD = 1;
    in.inpinfo = "ini str scs";
    in.project = (dir / "case").string();
    in.atomic_prefix = dir / "den.";
    in.density = fcc_input(0);
    DensitySort& s = in.density.sorts[0];
    const double a = 0.02, h = 0.025;
    const int n = 400;
    // Chosen so that the last point falls on the sphere: a (exp(x0 + n h) - 1) = SMT. With SMT =
    // 2.4 this is ln(121) - 10, about -5.204.
    const double x0 = std::log(s.SMT / a + 1.0) - n * h;
    s.RSTEP = h;
    s.R.assign(n + 1, 0.0);
    s.DRDX.assign(n + 1, 0.0);
    for (int j = 0; j <= n; ++j) {
        // The exponential part is itself dr/dx; the radius is the same number less the shift a.
        const double e = a * std::exp(x0 + j * h);
        s.R[static_cast<std::size_t>(j)] = e - a;
        s.DRDX[static_cast<std::size_t>(j)] = e;
    }
    SphereDensity written;
    in.write = [&](const fs::path&, const SphereDensity& d) { written = d; };
    auto r = run_until_stop([&] { MAKESCF(in); });
    ASSERT_FALSE(r.stopped) << r.printed;
    // Sum on the mesh with its own dr/dx: sphere plus ASA shell hold Z.
    std::vector<double> g(s.R.size()), q(s.R.size());
    // The weight here is DRDX = R + a. Using R, as on a plain logarithmic mesh, would lose a times
    // the integral of 4 pi r^2 rho.
    for (std::size_t j = 0; j < s.R.size(); ++j)
        g[j] = written.RHOMT[0][0][j].real() / std::sqrt(4 * M_PI) * 4 * M_PI * s.R[j] * s.R[j] * s.DRDX[j];
    radial::LIB_SIMPSON(h, g, q);
    // The same constant-density shell as in the plain mesh test; it does not depend on the mesh,
    // only on the boundary value.
    const double shell =
        (4 * M_PI / 3) * (std::pow(s.SASA, 3) - std::pow(s.SMT, 3)) * written.RHOMT[0][0].back().real() / std::sqrt(4 * M_PI);
    EXPECT_NEAR(q.back() + shell, 29.0, 1e-6);
}

}  // namespace
