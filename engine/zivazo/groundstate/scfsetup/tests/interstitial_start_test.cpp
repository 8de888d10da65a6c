// The interstitial starting density from free atoms.

#include "scfsetup/interstitial_start.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "lattice/sites.h"
#include "numkernels/cubic_spline.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;
using lattice::operator*;
using lattice::operator+;
constexpr double PI = std::numbers::pi;

struct OneAtomCell {
    AtomicMesh mesh = MAKESMT_ATMESH();
    InterstitialStartInput in;
    FftMesh fft;
    PlaneWaves pw;
    density::DensityArrays rho;

    OneAtomCell() {
        CapturedOutput quiet;
        const lattice::Mat3 unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        in.nspin = 2;
        in.is = {1};
        in.tau = {{0, 0, 0}};
        in.a = in.b = unit;
        in.par = 5.0;
        in.smt = {2.0};
        std::vector<double> rho_h(NRADAT + 1);
        for (int i = 0; i <= NRADAT; ++i) rho_h[static_cast<std::size_t>(i)] = std::exp(-2.0 * mesh.RATOM[static_cast<std::size_t>(i)]) / PI;
        in.rhoat = {rho_h};
        FftMeshInput f;
        f.par = 5.0;
        f.tran = unit;
        f.tau = in.tau;
        f.smt_of_atom = {2.0};
        f.vcell = 125.0;
        f.nfft_setting = {8, 8, 8};
        fft = MAKEFFT(f);
        PlaneWaveInput p;
        p.nfftg = {8, 8, 8};
        p.gbas = unit;
        p.par = 5.0;
        p.strain = p.strain_inv = unit;
        pw = MAKEPLW(p);
        rho.RHO_PW.allocate(pw.NPLW, 2, 1);
    }
};

TEST(InterstitialStartTest, SuperpositionOutsideAndAverageAtZero) {
    OneAtomCell c;
    CapturedOutput out;
    const auto samples = sample_pseudo_density(c.in, c.mesh, c.fft);
    // The cube centre lies outside every sphere: the plain superposition of
    // the hydrogen densities of all sites within 10 a.u.
    double expected = 0.0;
    for (int n1 = -3; n1 <= 3; ++n1)
        for (int n2 = -3; n2 <= 3; ++n2)
            for (int n3 = -3; n3 <= 3; ++n3) {
                const double d = 5.0 * std::sqrt(std::pow(0.5 - n1, 2) + std::pow(0.5 - n2, 2) + std::pow(0.5 - n3, 2));
                if (d <= 10.0) expected += std::exp(-2.0 * d) / PI;
            }
    // The spline on the atomic mesh (steps of r/32 near 4 a.u.) is good to about 1e-5.
    EXPECT_NEAR(samples[static_cast<std::size_t>(c.fft.point(4, 4, 4))] / expected, 1.0, 2e-5);
    // At the nucleus the Gaussian takes the value and slope of the density at the radius: it is finite and larger.
    const double centre = samples[0];
    EXPECT_GT(centre, std::exp(-4.0) / PI);
    EXPECT_LT(centre, 1.0 / PI);
    MAKESCF_INT(c.in, c.mesh, c.fft, c.pw, c.rho);
    double mean = 0.0;
    for (double v : samples) mean += v;
    mean /= static_cast<double>(samples.size());
    EXPECT_NEAR(c.rho.RHO_PW(0, 0, 0).real(), mean / 2.0, 1e-14);
    EXPECT_EQ(c.rho.RHO_PW(0, 0, 0), c.rho.RHO_PW(0, 1, 0));
    EXPECT_NEAR(c.rho.RHO_PW(5, 0, 0).imag(), 0.0, 1e-14);  // a centred atom gives real coefficients
    EXPECT_EQ(out.lines_containing("OVERLAP"), 0);
}

TEST(InterstitialStartTest, SitesAreAddedInTheOrderOfTheSiteList) {
    // Body-centred cube of two sorts with different free-atom densities.  At
    // many mesh points outside the spheres, such as (1/4, 1/4, 1/4), sites of
    // the two sorts lie at equal distances: the sum must take them in
    // SITEGEN's order, to the bit.
    const AtomicMesh mesh = MAKESMT_ATMESH();
    std::vector<double> rho_a(NRADAT + 1), rho_b(NRADAT + 1);
    for (int i = 0; i <= NRADAT; ++i) {
        const double r = mesh.RATOM[static_cast<std::size_t>(i)];
        rho_a[static_cast<std::size_t>(i)] = std::exp(-2.0 * r) / PI;
        rho_b[static_cast<std::size_t>(i)] = 3.0 * std::exp(-1.3 * r) / PI;
    }
    const lattice::Mat3 unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    CapturedOutput quiet;
    InterstitialStartInput in;
    in.nspin = 1;
    in.is = {1, 2};
    in.tau = {{0, 0, 0}, {0.5, 0.5, 0.5}};
    in.a = in.b = unit;
    in.par = 5.0;
    in.smt = {1.5, 1.5};
    in.rhoat = {rho_a, rho_b};
    FftMeshInput f;
    f.par = 5.0;
    f.tran = unit;
    f.tau = in.tau;
    f.smt_of_atom = {1.5, 1.5};
    f.vcell = 125.0;
    f.nfft_setting = {8, 8, 8};
    const FftMesh fft = MAKEFFT(f);
    const std::vector<double> samples = sample_pseudo_density(in, mesh, fft);

    const int np = NRADAT + 1;
    std::vector<std::vector<double>> b(2, std::vector<double>(np)), c = b, d = b;
    for (std::size_t s = 0; s < 2; ++s) numkernels::LIB_SPLINE(np, mesh.RATOM, in.rhoat[s], b[s], c[s], d[s]);
    int mixed_ties = 0, outside = 0;
    for (int i1 = 0; i1 < 8; ++i1)
        for (int i2 = 0; i2 < 8; ++i2)
            for (int i3 = 0; i3 < 8; ++i3) {
                const lattice::Vec3 x{i1 / 8.0, i2 / 8.0, i3 / 8.0};
                std::vector<lattice::Vec3> rel;
                for (const auto& t : in.tau) rel.push_back({t[0] - x[0], t[1] - x[1], t[2] - x[2]});
                const lattice::SiteList sites = lattice::SITEGEN(10.0 / in.par + 0.00001, unit, rel);
                double want = 0.0;
                bool inside = false;
                for (std::size_t k = 0; k < sites.sites.size(); ++k) {
                    const std::size_t s = static_cast<std::size_t>(sites.isite[k] - 1);
                    const double dist = in.par * lattice::norm(sites.sites[k]);
                    inside = inside || dist <= 1.5;
                    want += numkernels::LIB_SPLVAL(np, dist, mesh.RATOM, in.rhoat[s], b[s], c[s], d[s]);
                    if (k > 0 && lattice::norm(sites.sites[k]) == lattice::norm(sites.sites[k - 1]) &&
                        sites.isite[k] != sites.isite[k - 1])
                        ++mixed_ties;
                }
                if (inside) continue;  // the Gaussian inside the spheres is another matter
                ++outside;
                EXPECT_EQ(samples[static_cast<std::size_t>(fft.point(i1, i2, i3))], want) << i1 << i2 << i3;
            }
    EXPECT_GT(outside, 100);
    EXPECT_GT(mixed_ties, 0);
}

TEST(InterstitialStartTest, OneSortSumsLikeTwoSortsOfEqualAtoms) {
    // Two atoms of one sort take the path that orders the lengths alone; the
    // same atoms declared as two sorts with equal densities take the path
    // that orders the sites.  Both must give every sample to the bit, inside
    // the spheres as well as outside.
    const AtomicMesh mesh = MAKESMT_ATMESH();
    std::vector<double> rho(NRADAT + 1);
    for (int i = 0; i <= NRADAT; ++i) rho[static_cast<std::size_t>(i)] = std::exp(-1.7 * mesh.RATOM[static_cast<std::size_t>(i)]) / PI;
    const lattice::Mat3 cell{{{1, 0, 0}, {0, 1.1, 0}, {0.2, 0, 0.9}}};
    CapturedOutput quiet;
    InterstitialStartInput in;
    in.nspin = 1;
    in.tau = {{0, 0, 0}, {0.5, 0.45, 0.5}};
    in.a = in.b = cell;
    in.par = 5.0;
    in.smt = {1.5, 1.5};
    FftMeshInput f;
    f.par = 5.0;
    f.tran = cell;
    f.tau = in.tau;
    f.smt_of_atom = {1.5, 1.5};
    f.vcell = 125.0 * 0.99;
    f.nfft_setting = {8, 10, 8};
    const FftMesh fft = MAKEFFT(f);
    in.is = {1, 1};
    in.rhoat = {rho};
    const std::vector<double> one_sort = sample_pseudo_density(in, mesh, fft);
    in.is = {1, 2};
    in.rhoat = {rho, rho};
    const std::vector<double> two_sorts = sample_pseudo_density(in, mesh, fft);
    ASSERT_EQ(one_sort.size(), two_sorts.size());
    for (std::size_t p = 0; p < one_sort.size(); ++p) EXPECT_EQ(one_sort[p], two_sorts[p]) << p;
}

// A cell of `cell` (rows a1, a2, a3, units of par 5) with atoms at the
// fractional positions `frac`, all of one sort and radius 1.5 a.u.
struct OneSortCell {
    AtomicMesh mesh = MAKESMT_ATMESH();
    InterstitialStartInput in;
    FftMesh fft;

    OneSortCell(const lattice::Mat3& cell, const std::vector<lattice::Vec3>& frac, const std::array<int, 3>& nfft,
                std::vector<int> sorts = {}) {
        CapturedOutput quiet;
        in.nspin = 1;
        for (const auto& f : frac) in.tau.push_back(f[0] * cell[0] + f[1] * cell[1] + f[2] * cell[2]);
        in.is = sorts.empty() ? std::vector<int>(frac.size(), 1) : sorts;
        const int nsort = *std::max_element(in.is.begin(), in.is.end());
        in.a = cell;
        // b_i . a_j = delta_ij: the rows of the inverse transpose.
        const lattice::Vec3 c12 = LIB_VECPROD(cell[1], cell[2]);
        const double vol = lattice::dot(cell[0], c12);
        in.b = {(1.0 / vol) * c12, (1.0 / vol) * LIB_VECPROD(cell[2], cell[0]), (1.0 / vol) * LIB_VECPROD(cell[0], cell[1])};
        in.par = 5.0;
        in.smt.assign(static_cast<std::size_t>(nsort), 1.5);
        for (int s = 0; s < nsort; ++s) {
            std::vector<double> rho(NRADAT + 1);
            for (int i = 0; i <= NRADAT; ++i)
                rho[static_cast<std::size_t>(i)] = (1.0 + s) * std::exp(-(1.7 - 0.4 * s) * mesh.RATOM[static_cast<std::size_t>(i)]) / PI;
            in.rhoat.push_back(rho);
        }
        FftMeshInput f;
        f.par = 5.0;
        f.tran = cell;
        f.tau = in.tau;
        f.smt_of_atom.assign(frac.size(), 1.5);
        f.vcell = 125.0 * vol;
        f.nfft_setting = nfft;
        fft = MAKEFFT(f);
    }
};

TEST(InterstitialStartTest, SupercellRepeatsThePrimitiveCellsDensity) {
    // A supercell of one sort repeats the pseudo-density of its primitive
    // cell on the finer mesh, point by point to rounding, inside the spheres
    // as well as outside.
    const lattice::Mat3 cubic{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const lattice::Mat3 skewed{{{1, 0, 0}, {0.3, 1.1, 0}, {0.2, 0.1, 0.9}}};
    struct Case {
        lattice::Mat3 cell;
        std::array<int, 3> times;
    };
    for (const Case& k : {Case{cubic, {2, 1, 1}}, Case{skewed, {2, 1, 1}}, Case{skewed, {1, 2, 2}}}) {
        const std::array<int, 3> n{8, 10, 8};
        const OneSortCell prim(k.cell, {{0, 0, 0}}, n);
        lattice::Mat3 big = k.cell;
        std::vector<lattice::Vec3> frac;
        for (std::size_t c = 0; c < 3; ++c) big[c] = double(k.times[c]) * k.cell[c];
        for (int j1 = 0; j1 < k.times[0]; ++j1)
            for (int j2 = 0; j2 < k.times[1]; ++j2)
                for (int j3 = 0; j3 < k.times[2]; ++j3)
                    frac.push_back({double(j1) / k.times[0], double(j2) / k.times[1], double(j3) / k.times[2]});
        const OneSortCell super(big, frac, {n[0] * k.times[0], n[1] * k.times[1], n[2] * k.times[2]});
        CapturedOutput quiet;
        const std::vector<double> want = sample_pseudo_density(prim.in, prim.mesh, prim.fft);
        const std::vector<double> got = sample_pseudo_density(super.in, super.mesh, super.fft);
        const auto& ns = super.fft.NFFTG;
        for (int i3 = 0; i3 < ns[2]; ++i3)
            for (int i2 = 0; i2 < ns[1]; ++i2)
                for (int i1 = 0; i1 < ns[0]; ++i1) {
                    const double w = want[static_cast<std::size_t>(prim.fft.point(i1 % n[0], i2 % n[1], i3 % n[2]))];
                    ASSERT_NEAR(got[static_cast<std::size_t>(super.fft.point(i1, i2, i3))], w, 1e-13 * w)
                        << k.times[0] << k.times[1] << k.times[2] << " at " << i1 << ' ' << i2 << ' ' << i3;
                }
    }
}

// The mesh's lines are sampled in chunks on the threads: one thread and four
// give the same samples to the bit, for one sort (a supercell, whose points
// repeat under its translations and are copied) and for two sorts.
TEST(InterstitialStartTest, SamplesAreTheSameOnAnyNumberOfThreads) {
    const lattice::Mat3 skewed{{{2, 0, 0}, {0.3, 1.1, 0}, {0.2, 0.1, 0.9}}};
    struct Case {
        const char* name;
        std::vector<int> sorts;
    };
    for (const Case& k : {Case{"one sort", {1, 1}}, Case{"two sorts", {1, 2}}}) {
        SCOPED_TRACE(k.name);
        const OneSortCell cell(skewed, {{0, 0, 0}, {0.5, 0, 0}}, {40, 20, 20}, k.sorts);
        CapturedOutput quiet;
        const int before = omp_get_max_threads();
        omp_set_num_threads(1);
        const std::vector<double> one = sample_pseudo_density(cell.in, cell.mesh, cell.fft);
        omp_set_num_threads(4);
        const std::vector<double> four = sample_pseudo_density(cell.in, cell.mesh, cell.fft);
        omp_set_num_threads(before);
        ASSERT_EQ(one.size(), four.size());
        std::size_t differ = 0;
        for (std::size_t p = 0; p < one.size(); ++p) differ += std::memcmp(&one[p], &four[p], sizeof(double)) == 0 ? 0 : 1;
        EXPECT_EQ(differ, 0u);
        // The second atom's half of the cell repeats the first's where one sort holds both.
        const auto& n = cell.fft.NFFTG;
        if (k.sorts[1] == 1) {
            EXPECT_EQ(four[static_cast<std::size_t>(cell.fft.point(n[0] / 2 + 3, 5, 7))],
                      four[static_cast<std::size_t>(cell.fft.point(3, 5, 7))]);
        }
    }
}

TEST(InterstitialStartTest, NoRepeatWhereAtomsAreNotEquivalent) {
    // Steps between atoms that fit the mesh but are no translation of the
    // crystal (a quarter of a1 that the third atom does not follow; a half
    // between atoms of two sorts) leave every sample its own: outside the
    // spheres each is the direct sum over the sites.
    struct Case {
        std::vector<lattice::Vec3> frac;
        std::vector<int> sorts;
    };
    const lattice::Mat3 cell{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const Case& k : {Case{{{0, 0, 0}, {0.25, 0, 0}, {0.5, 0.5, 0.5}}, {1, 1, 1}},
                          Case{{{0, 0, 0}, {0.5, 0, 0}}, {1, 2}}}) {
        const OneSortCell c(cell, k.frac, {16, 8, 8}, k.sorts);
        CapturedOutput quiet;
        const std::vector<double> samples = sample_pseudo_density(c.in, c.mesh, c.fft);
        const int np = NRADAT + 1;
        const std::size_t nsort = c.in.rhoat.size();
        std::vector<std::vector<double>> b(nsort, std::vector<double>(np)), cc = b, d = b;
        for (std::size_t s = 0; s < nsort; ++s) numkernels::LIB_SPLINE(np, c.mesh.RATOM, c.in.rhoat[s], b[s], cc[s], d[s]);
        int outside = 0;
        for (int i1 = 0; i1 < 16; ++i1)
            for (int i2 = 0; i2 < 8; ++i2)
                for (int i3 = 0; i3 < 8; ++i3) {
                    const lattice::Vec3 x = double(i1) * c.fft.FFTSTEP[0] + double(i2) * c.fft.FFTSTEP[1] + double(i3) * c.fft.FFTSTEP[2];
                    std::vector<lattice::Vec3> rel;
                    for (const auto& t : c.in.tau) rel.push_back({t[0] - x[0], t[1] - x[1], t[2] - x[2]});
                    const lattice::SiteList sites = lattice::SITEGEN(10.0 / c.in.par + 0.00001, cell, rel);
                    double want = 0.0;
                    bool inside = false;
                    for (std::size_t j = 0; j < sites.sites.size(); ++j) {
                        const auto s = static_cast<std::size_t>(c.in.is[static_cast<std::size_t>(sites.isite[j] - 1)] - 1);
                        const double dist = c.in.par * lattice::norm(sites.sites[j]);
                        inside = inside || dist <= 1.5;
                        want += numkernels::LIB_SPLVAL(np, dist, c.mesh.RATOM, c.in.rhoat[s], b[s], cc[s], d[s]);
                    }
                    if (inside) continue;
                    ++outside;
                    ASSERT_NEAR(samples[static_cast<std::size_t>(c.fft.point(i1, i2, i3))], want, 1e-13 * want)
                        << k.frac.size() << " at " << i1 << ' ' << i2 << ' ' << i3;
                }
        EXPECT_GT(outside, 100);
    }
}

TEST(InterstitialStartTest, NothingWithoutPlaneWaves) {
    OneAtomCell c;
    c.pw.NPLW = -1;
    CapturedOutput out;
    MAKESCF_INT(c.in, c.mesh, c.fft, c.pw, c.rho);
    for (const auto& v : c.rho.RHO_PW.data()) EXPECT_EQ(v, cplx(0.0, 0.0));
    EXPECT_TRUE(out.str().empty());
}

TEST(InterstitialStartTest, MeshIndexOfLatticeVectorsAndLegendre) {
    const lattice::Mat3 unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    EXPECT_EQ(INI_MAKESCF_MESG01({-1, 0, 0}, unit, unit, {16, 16, 16}), (std::array<int, 3>{15, 0, 0}));
    const auto r = engine::testing::run_until_stop([&] { INI_MAKESCF_MESG01({0.5, 0, 0}, unit, unit, {16, 16, 16}); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("cannot be reduced to the first cell."), std::string::npos);
    const auto p = LIB_LEGENDRE(0.5, 3);
    EXPECT_DOUBLE_EQ(p[2], -0.125);
    EXPECT_DOUBLE_EQ(p[3], 0.5 * (5 * 0.125 - 1.5));
}

}  // namespace
}  // namespace scfsetup
