// The polarizability matrix of one atom in a simple cubic cell, against two
// exact results: a plane wave e^{i k.r} given in both pieces (its exact
// harmonic expansion in the sphere, one coefficient in the interstitial)
// needs no pseudo-charge, so its column is the unit column; and a uniform
// charge Q inside the sphere alone becomes a Gaussian of that charge, whose
// plane-wave coefficients are Q / V exp(-k^2 / 4 eta^2) exp(-i k.tau).

#include "phonon_ptb/polarizability_matrix.h"
#include "phonon_ptb/screening_inversion.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "scfsetup/plane_waves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace phonon_ptb {
namespace {

using lattice::Vec3;
constexpr double kPi = std::numbers::pi;
constexpr double kAlat = 6.0, kSmt = 2.0;

struct OneAtomCell {
    scfsetup::PlaneWaves pw;
    scfsetup::SphereSet spheres;
    PolarizabilitySet set;
    PolarizabilityMatrixInput in;
    Vec3 tau{0.1, 0.2, 0.05};

    explicit OneAtomCell(int nspin = 1) {
        {
            engine::testing::CapturedOutput quiet;
            scfsetup::PlaneWaveInput p;
            p.nfftg = {6, 6, 6};
            p.gbas = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
            p.par = kAlat;
            p.strain = p.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
            pw = scfsetup::MAKEPLW(p);
        }
        spheres = {kAlat, kAlat * kAlat * kAlat, {tau}, {kSmt}};
        in.q = {0.25, 0.0, 0.0};
        // The set: q, q - (1, 0, 0) and q + (0, 1, 0).
        for (const std::array<int, 3>& g : {std::array<int, 3>{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}) {
            const int n = pw.indg(g);
            set.iplz.push_back(n);
            set.qgplz.push_back(lattice::operator+(in.q, pw.GPLW[static_cast<std::size_t>(n)]));
        }
        set.nplz = 3;
        PolarizabilitySort t;
        t.smt = kSmt;
        t.lmaxv = 2;
        t.nrad = 1200;
        const double r0 = 1e-6;
        t.hmesh = std::log(kSmt / r0) / t.nrad;
        for (int n = 0; n <= t.nrad; ++n) {
            const double r = r0 * std::exp(n * t.hmesh);
            t.r.push_back(r);
            t.rwgt.push_back(4.0 * kPi * r * r * r);
        }
        t.eta = {4.0, 4.0, 4.0};
        in.set = &set;
        in.nplzmem = 4;
        in.nspin = nspin;
        in.atom_sort = {1};
        in.tau = {tau};
        in.sorts = {t};
        in.nradmax = t.nrad;
        in.nlmv = 9;
        in.pw = &pw;
        in.step = &spheres;
        in.volume = kAlat * kAlat * kAlat;
        in.alat = kAlat;
    }
    const PolarizabilitySort& sort() const { return in.sorts[0]; }
    std::size_t sphere_size() const { return static_cast<std::size_t>((in.nradmax + 1) * in.nlmv * in.nspin); }
    std::size_t plane_size() const { return static_cast<std::size_t>((pw.NPLW + 1) * in.nspin); }
};

// Member i is the plane wave of its own q + G, in every spin.
void plane_wave_member(const OneAtomCell& c, int i, InducedDensity& d) {
    d.sphere.assign(c.sphere_size(), 0.0);
    d.plane.assign(c.plane_size(), 0.0);
    const Vec3& v = c.set.qgplz[static_cast<std::size_t>(i - 1)];
    const double k = 2.0 * kPi / kAlat * std::sqrt(lattice::dot(v, v));
    std::vector<cplx> y(9);
    harmonics::LIB_YLM(v[0] / std::sqrt(lattice::dot(v, v)), v[1] / std::sqrt(lattice::dot(v, v)),
                       v[2] / std::sqrt(lattice::dot(v, v)), 2, y);
    const double x = 2.0 * kPi * lattice::dot(v, c.tau);
    const cplx at_atom(std::cos(x), std::sin(x));
    const PolarizabilitySort& t = c.sort();
    std::vector<double> j(4), dj(4);
    for (int s = 0; s < c.in.nspin; ++s) {
        for (int n = 0; n <= t.nrad; ++n) {
            lattice::LIB_BESSR(k * t.r[static_cast<std::size_t>(n)], j, dj, 3);
            for (int l = 0; l <= 2; ++l)
                for (int m = -l; m <= l; ++m)
                    d.sphere[static_cast<std::size_t>(n + (t.nrad + 1) * ((l * l + l + m) + 9 * s))] =
                        4.0 * kPi * j[static_cast<std::size_t>(l)] *
                        std::conj(y[static_cast<std::size_t>(harmonics::ylm_index(l, m))]) * at_atom;
        }
        d.plane[static_cast<std::size_t>(c.set.iplz[static_cast<std::size_t>(i - 1)] + (c.pw.NPLW + 1) * s)] = 1.0;
    }
}

TEST(PolarizabilityMatrix, APlaneWaveNeedsNoPseudoCharge) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        OneAtomCell c(nspin);
        c.in.read = [&](int i, InducedDensity& d) { plane_wave_member(c, i, d); };
        int lplz = 2;
        std::vector<cplx> plz;
        const auto run = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, plz); });
        ASSERT_FALSE(run.stopped) << run.message;
        EXPECT_EQ(lplz, 2);
        for (int s = 0; s < nspin; ++s)
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    EXPECT_LT(std::abs(plz[static_cast<std::size_t>((j - 1) + 4 * (i - 1) + 16 * s)] - (i == j ? 1.0 : 0.0)),
                              1e-8)
                        << "spin " << s + 1 << " (" << j << ", " << i << ")";
        const auto lines = run.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), " Elements of PI(q+G\",q+G) matrix computed --->"), 1);
    }
}

// Every member is the same uniform density n_00 inside the sphere, of
// charge sqrt(4 pi) S^3 / 3 times it, and nothing in the interstitial.
void sphere_charge_members(OneAtomCell& c, double density) {
    c.in.read = [&c, density](int, InducedDensity& d) {
        d.sphere.assign(c.sphere_size(), 0.0);
        d.plane.assign(c.plane_size(), 0.0);
        for (int n = 0; n <= c.sort().nrad; ++n) d.sphere[static_cast<std::size_t>(n)] = density;
    };
}

TEST(PolarizabilityMatrix, ASphereChargeBecomesAGaussianOfThatCharge) {
    OneAtomCell c;
    const double density = 0.3;
    const double charge = std::sqrt(4.0 * kPi) * kSmt * kSmt * kSmt / 3.0 * density;
    sphere_charge_members(c, density);
    int lplz = 2;
    std::vector<cplx> plz;
    engine::testing::CapturedOutput out;
    PLZ_DIELEC(c.in, lplz, plz);
    for (int j = 1; j <= 3; ++j) {
        const Vec3& v = c.set.qgplz[static_cast<std::size_t>(j - 1)];
        const double k2 = std::pow(2.0 * kPi / kAlat, 2) * lattice::dot(v, v);
        const double x = -2.0 * kPi * lattice::dot(v, c.tau);
        const cplx expected = charge / c.in.volume * std::exp(-k2 / (4.0 * 16.0)) * cplx(std::cos(x), std::sin(x));
        for (int i = 1; i <= 3; ++i)
            EXPECT_LT(std::abs(plz[static_cast<std::size_t>((j - 1) + 4 * (i - 1))] - expected), 1e-7 * std::abs(expected))
                << "(" << j << ", " << i << ")";
    }
}

TEST(PolarizabilityMatrix, ALocalResponseScreensLikeThomasFermi) {
    // Each member induces -N times its own plane wave, a local response of
    // density of states N: the matrix handed to the screening step must give
    // eps = 1 + 8 pi N / k^2 on the diagonal, k = 2 pi |q + G| / a, and no
    // coupling between the members, with one spin and with two.
    const double N = 0.02;
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        OneAtomCell c(nspin);
        c.in.read = [&](int i, InducedDensity& d) {
            plane_wave_member(c, i, d);
            for (cplx& x : d.sphere) x *= -N / nspin;
            for (cplx& x : d.plane) x *= -N / nspin;
        };
        int lplz = 2;
        std::vector<cplx> plz;
        ScreeningMatrices eps;
        const auto run = engine::testing::run_until_stop([&] {
            PLZ_DIELEC(c.in, lplz, plz);
            ScreeningInput s;
            s.lplz = lplz;
            s.nplz = c.set.nplz;
            s.nplzmem = c.in.nplzmem;
            s.qgplz = c.set.qgplz;
            s.plzmat = plz;
            s.nspin = nspin;
            s.alat = kAlat;
            SCREEN(s, eps);
        });
        ASSERT_FALSE(run.stopped) << run.message;
        for (int j = 1; j <= 3; ++j) {
            const Vec3& v = c.set.qgplz[static_cast<std::size_t>(j - 1)];
            const double k2 = std::pow(2.0 * kPi / kAlat, 2) * lattice::dot(v, v);
            const double expected = 1.0 + 8.0 * kPi * N / k2;
            EXPECT_LT(std::abs(1.0 / eps.eps(j, j, 4) - expected), 1e-7 * expected) << j;
            for (int i = 1; i <= 3; ++i) {
                if (i == j) continue;
                EXPECT_LT(std::abs(eps.eps(j, i, 4)), 1e-8) << j << ", " << i;
            }
        }
    }
}

TEST(PolarizabilityMatrix, ReadsTheMembersFromTheirFiles) {
    // The plane-wave members written through the polarizability file
    // handlers and read back by the run's reader give the same matrix, bit
    // for bit, as the members in memory; a missing file stops naming it.
    namespace fs = std::filesystem;
    const fs::path dir = engine::testing::unique_temp_path("plzdielec");
    fs::create_directories(dir);
    OneAtomCell c(2);
    lrt_chi::SphereSizes sph;
    sph.nspin = 2;
    sph.sort_of = {1};
    sph.lmaxv = {2};
    sph.lmaxb = {0};
    sph.nrad = {c.sort().nrad};
    sph.rmesh = {c.sort().r};
    sph.nradmax = c.sort().nrad;
    sph.lmaxvmem = 2;
    sph.axmag = {{0, 0, 1}};
    sph.plzmax = 4;
    lrt_chi::PlaneWaveSizes pws;
    pws.nplw = pws.nplwmem = c.pw.NPLW;
    pws.gplw.assign(c.pw.GPLW.begin(), c.pw.GPLW.end());
    pws.nspin = 2;
    pws.a = pws.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::vector<fs::path> plzfile, plsfile;
    for (int i = 1; i <= 3; ++i) {
        plzfile.push_back(dir / ("al.plz" + std::to_string(i)));
        plsfile.push_back(dir / ("al.pls" + std::to_string(i)));
        InducedDensity d;
        plane_wave_member(c, i, d);
        lrt_chi::PlzFiles plz(lrt_chi::DroLayout::polarizability(sph, {{25, plzfile.back()}}, c.set.qgplz[static_cast<std::size_t>(i - 1)]));
        lrt_chi::PlsFiles pls(lrt_chi::DpsLayout::polarizability(pws, {{26, plsfile.back()}}));
        plz.call(25, 'I', 'D', 'A');
        pls.call(26, 'I', 'D', 'A');
        for (int s = 1; s <= 2; ++s) {
            for (int lm = 1; lm <= 9; ++lm)
                for (int n = 0; n <= c.sort().nrad; ++n)
                    plz.layout().rad('D', n, lm, 1, s, 1) =
                        d.sphere[static_cast<std::size_t>(n + (c.sort().nrad + 1) * ((lm - 1) + 9 * (s - 1)))];
            for (int g = 0; g <= c.pw.NPLW; ++g)
                pls.layout().at('D', g, s, 1) = d.plane[static_cast<std::size_t>(g + (c.pw.NPLW + 1) * (s - 1))];
        }
        plz.call(25, 'W', 'D');
        pls.call(26, 'W', 'D');
    }
    std::vector<cplx> memory, files;
    int lplz = 2;
    c.in.read = [&](int i, InducedDensity& d) { plane_wave_member(c, i, d); };
    const auto a = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, memory); });
    c.in.read = polarizability_file_reader(sph, pws, plzfile, plsfile, c.set.qgplz, 9);
    const auto b = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, files); });
    ASSERT_FALSE(b.stopped) << b.message << b.printed;
    EXPECT_EQ(files, memory);
    EXPECT_EQ(b.printed, a.printed);

    fs::remove(plsfile[1]);
    const auto gone = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, files); });
    EXPECT_TRUE(gone.stopped);
    EXPECT_NE((gone.printed + gone.message).find(plsfile[1].filename().string()), std::string::npos)
        << gone.printed << gone.message;
    fs::remove_all(dir);
}

TEST(PolarizabilityMatrix, ReportsTheNonHermitianElementsOfTheProjection) {
    // Equal columns of a sphere charge Q: the multipole projection gives
    // H(j, i) = 2 Q cos(k_j S) exp(-i k_j.tau) for every i (one spin counted
    // twice), which is hermitian only where it vanishes on both sides.
    OneAtomCell c;
    const double charge = std::sqrt(4.0 * kPi) * kSmt * kSmt * kSmt / 3.0 * 0.3;
    sphere_charge_members(c, 0.3);
    std::vector<cplx> h;
    for (const Vec3& v : c.set.qgplz) {
        const double k = 2.0 * kPi / kAlat * std::sqrt(lattice::dot(v, v)), x = -2.0 * kPi * lattice::dot(v, c.tau);
        h.push_back(2.0 * charge * std::cos(k * kSmt) * cplx(std::cos(x), std::sin(x)));
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (std::abs(std::conj(h[static_cast<std::size_t>(i - 1)]) - h[static_cast<std::size_t>(j - 1)]) >= 1e-5)
                expected.push_back(" ERROR: NON-HERMITIAN COMPONENTS:           " + std::to_string(j) + "           " +
                                   std::to_string(i));
    ASSERT_EQ(expected.size(), 8u);  // all but (2, 2), where cos(k S) = 0
    int lplz = 2;
    std::vector<cplx> plz;
    const auto run = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, plz); });
    const auto lines = run.lines();
    std::vector<std::string> reported;
    for (const auto& line : lines)
        if (line.rfind(" ERROR: NON-HERMITIAN", 0) == 0) reported.push_back(line);
    EXPECT_EQ(reported, expected);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], " ( 1, 1) = ( 0.48515E+01,-0.76840E+00)");  // h_1 = 4.85148 - 0.76840 i
}

TEST(PolarizabilityMatrix, SwitchesScreeningOffWhereItCannotHold) {
    struct Case {
        const char* what;
        int lplz, lrtscheme, members;
        Vec3 q;
        double density;  // of the sphere charge; positive: a positive polarizability
        int lplz_after;
        const char* line;
    };
    const Case cases[] = {
        {"a lone member with a positive polarizability", 1, 0, 1, {0.25, 0, 0}, 0.3, 0,
         " KDebye^2(q) IS NEGATIVE! LPLZ=0 MODE IS USED!"},
        {"a lone member with a negative one", 1, 0, 1, {0.25, 0, 0}, -0.3, 1, nullptr},
        {"more members keep the screening", 2, 0, 3, {0.25, 0, 0}, 0.3, 2, nullptr},
        {"zero q in the band-mode scheme", 1, 2, 1, {0, 0, 0}, -0.3, 0,
         " Q-vector iz ZERO [G-point]! LPLZ=0 MODE IS USED!"},
        {"zero q in another scheme", 1, 1, 1, {0, 0, 0}, -0.3, 1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OneAtomCell c;
        c.in.q = k.q;
        c.set.nplz = k.members;
        c.set.qgplz[0] = k.q;
        c.in.lrtscheme = k.lrtscheme;
        sphere_charge_members(c, k.density);
        int lplz = k.lplz;
        std::vector<cplx> plz;
        const auto run = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, plz); });
        ASSERT_FALSE(run.stopped) << run.message;
        EXPECT_EQ(lplz, k.lplz_after);
        const auto lines = run.lines();
        if (k.line != nullptr)
            EXPECT_EQ(lines.back(), k.line);
        else
            EXPECT_EQ(lines.back().find("LPLZ=0"), std::string::npos);
    }
}

TEST(PolarizabilityMatrix, WithoutShellsNothingIsReadOrPrinted) {
    OneAtomCell c;
    int reads = 0;
    c.in.read = [&](int, InducedDensity&) { ++reads; };
    int lplz = 0;
    std::vector<cplx> plz;
    const auto run = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, plz); });
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(run.printed.empty());
    EXPECT_TRUE(plz.empty());
}

// Without plane waves the set is q alone and has no plane-wave number: its
// elements are zero, whatever the matrix held before (a kept matrix of the
// right size is not cleared first), and no member's plane waves are read.
TEST(PolarizabilityMatrix, WithoutPlaneWavesTheElementsAreZero) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        OneAtomCell c(nspin);
        c.in.pw = nullptr;
        c.in.step = nullptr;
        c.set.nplz = 1;
        c.set.iplz.clear();
        c.set.qgplz = {c.in.q};
        sphere_charge_members(c, 0.01);
        int lplz = 2;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::vector<cplx> plz(static_cast<std::size_t>(16 * nspin), cplx(nan, nan));
        const auto run = engine::testing::run_until_stop([&] { PLZ_DIELEC(c.in, lplz, plz); });
        ASSERT_FALSE(run.stopped) << run.message;
        for (int s = 0; s < nspin; ++s) EXPECT_EQ(plz[static_cast<std::size_t>(16 * s)], cplx{}) << "spin " << s + 1;
    }
}

}  // namespace
}  // namespace phonon_ptb
