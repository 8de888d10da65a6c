#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "readers/scf_map.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;
using cplx = std::complex<double>;

// A density (or potential) file of simple cubic a = 10 bohr with one atom at
// the origin, sphere radius 2.5 bohr, a linear mesh of 21 points, the
// components l = 0 (real f) and l = 1, m = 0 (imaginary g), and the plane
// waves G = 0 and G = (1, 0, 0) with coefficients 0.25 and 0.5.
struct DensityFile {
    bool potential = false;
    int nspin = 1;
    std::function<double(double)> f = [](double r) { return 1 + 0.5 * r - 0.1 * r * r + 0.01 * r * r * r; };
    std::function<double(double)> g = [](double r) { return 0.2 * r + 0.05 * r * r * r; };
    double down = 0.5;  // second spin's values relative to the first
    double e = 0.0;     // the sort's first radial function (constant)
    int w = 1;

    std::string text() const {
        Crystal c;
        c.alat = 10;
        c.radii = {2.5};
        c.nspin = nspin;
        std::string t = potential ? "<FILE=POTFILE,INPUT=MODERN>\n" : "<FILE=SCFFILE,INPUT=MODERN>\n";
        t += structure_items(c);
        t += record(std::vector<int>{20, 2, 1});
        std::vector<double> r;
        for (int p = 0; p <= 20; ++p) r.push_back(0.125 * p);
        t += record(r);
        for (int s = 1; s <= nspin; ++s) {
            const double scale = s == 1 ? 1.0 : down;
            t += record(std::vector<int>{1});
            std::string line;
            for (double x : r) line += " (" + std::to_string(scale * f(x)) + ",0)";
            t += line + "\n" + record(std::vector<int>{3});
            line.clear();
            for (double x : r) line += " (0," + std::to_string(scale * g(x)) + ")";
            t += line + "\n";
        }
        for (int s = 1; s <= nspin; ++s) {
            t += record(std::vector<double>(21, e));
            t += potential ? "skipped line\n" : record(std::vector<double>(21, 0.0));
        }
        std::vector<double> header = c.translations;
        header.insert(header.end(), c.reciprocal.begin(), c.reciprocal.end());
        header.insert(header.end(), {1, 1, 10});
        header.insert(header.end(), 18, 0.0);
        t += record(header) + record(std::vector<int>{w, 8, 8, 8}) + record(std::vector<double>(6, 0.0));
        if (w < 0) {
            t += "skipped\n";
            for (int s = 0; s < nspin; ++s) t += "skipped\nskipped\n";
            return t;
        }
        t += record(std::vector<double>{0, 0, 0, 1, 0, 0});
        for (int s = 1; s <= nspin; ++s) {
            const double scale = s == 1 ? 1.0 : down;
            t += " (" + std::to_string(0.25 * scale) + ",0) (" + std::to_string(0.5 * scale) + ",0)\n";
            t += " (9,9) (9,9)\n";
        }
        return t;
    }
};

struct Map {
    std::vector<double> d1, d2, values;
    int error = -1;
    std::string why;
    Map(const std::string& path, int component, const Vec3& A, const Vec3& B, const Vec3& C, int s1, int s2)
        : d1(static_cast<std::size_t>(std::max(s1, 0) + 1), -7), d2(static_cast<std::size_t>(std::max(s2, 0) + 1), -7),
          values(d1.size() * d2.size(), -7) {
        VIZ_SCFMAP(d1, d2, values, component, A, B, C, s1, s2, error, path, &why);
    }
};

const double kY00 = 0.5 / std::sqrt(std::numbers::pi);
const double kY10 = std::sqrt(3.0 / (4.0 * std::numbers::pi));

TEST(ScfMap, SpheresSumSplinesTimesHarmonicsAndTheInterstitialSumsPlaneWaves) {
    const DensityFile file;
    TempDir dir;
    const std::string path = dir.file("sc.scf");
    write_text(path, file.text());
    // A line inside the sphere: Y00 f(rho) + Re(Y10 i (i g(rho))) = Y00 f - Y10 cos(theta) g.
    const Vec3 A{0.05, 0.0, 0.05}, B{0.2, 0.0, 0.1}, C{0, 0, 0};
    const Map line(path, 0, A, B, C, 3, 0);
    ASSERT_EQ(line.error, 0) << line.why;
    for (int i = 0; i <= 3; ++i) {
        const Vec3 p = {A[0] + i * (B[0] - A[0]) / 3, 0.0, A[2] + i * (B[2] - A[2]) / 3};
        const double length = std::hypot(p[0], p[2]);
        const double rho = 10 * length;
        // The spline reproduces the cubic f exactly; g is a cubic as well.
        const double expected = kY00 * file.f(rho) - kY10 * (p[2] / length) * file.g(rho);
        EXPECT_NEAR(line.values[static_cast<std::size_t>(i)], expected, 1e-5) << i;
        EXPECT_NEAR(line.d1[static_cast<std::size_t>(i)], i * std::hypot(0.15, 0.05) / 3, 1e-15);
    }
    EXPECT_EQ(line.d2[0], 0.0);

    // Between the spheres, in this cell and in the next one.
    const Map between(path, 0, Vec3{0.5, 0.5, 0.5}, Vec3{1.45, 0.5, 0.5}, Vec3{0, 0, 0}, 1, 0);
    ASSERT_EQ(between.error, 0) << between.why;
    EXPECT_NEAR(between.values[0], 0.25 + 0.5 * std::cos(std::numbers::pi), 1e-5);
    EXPECT_NEAR(between.values[1], 0.25 + 0.5 * std::cos(2 * std::numbers::pi * 0.45), 1e-5);

    // On a nucleus (any lattice point): the first component's value at the
    // first mesh point over 2 sqrt(pi).
    const Map nucleus(path, 0, Vec3{1, -1, 2}, Vec3{0, 0, 0}, Vec3{0, 0, 0}, 0, 0);
    EXPECT_NEAR(nucleus.values[0], file.f(0) * kY00, 1e-6);
}

TEST(ScfMap, SpinComponentsCoreTermClampAndShapes) {
    TempDir dir;
    const std::string path = dir.file("x.scf");
    DensityFile spin;
    spin.nspin = 2;
    spin.down = 0.25;
    write_text(path, spin.text());
    const Vec3 A{0.1, 0, 0}, O{0, 0, 0};
    const Map charge(path, 0, A, O, O, 0, 0), moment(path, 1, A, O, O, 0, 0);
    ASSERT_EQ(moment.error, 0) << moment.why;
    EXPECT_NEAR(charge.values[0], (1 + 0.25) / 2 * kY00 * spin.f(1.0), 1e-6);
    EXPECT_NEAR(moment.values[0], (1 - 0.25) * kY00 * spin.f(1.0), 1e-6);

    // The sort's first radial function is taken out of a density's charge,
    // not of a potential's.
    DensityFile core;
    core.e = 0.3;
    write_text(path, core.text());
    const Map density(path, 0, A, O, O, 0, 0);
    core.potential = true;
    write_text(path, core.text());
    const Map potential(path, 0, A, O, O, 0, 0);
    EXPECT_NEAR(potential.values[0] - density.values[0], 0.3 * kY00, 1e-6);

    // A deep potential near a nucleus is limited to -1000 inside the sphere.
    DensityFile deep;
    deep.potential = true;
    deep.f = [](double r) { return -20000 + r; };
    write_text(path, deep.text());
    EXPECT_EQ(Map(path, 0, A, O, O, 0, 0).values[0], -1000.0);

    // Without plane waves the interstitial is 0; a negative s1 writes
    // nothing, a negative s2 only the first distances.
    DensityFile bare;
    bare.w = -1;
    write_text(path, bare.text());
    EXPECT_EQ(Map(path, 0, Vec3{0.5, 0.5, 0.5}, O, O, 0, 0).values[0], 0.0);
    const Map none(path, 0, A, O, O, -1, 0);
    EXPECT_EQ(none.error, 0);
    EXPECT_EQ(none.d1[0], -7);
    const Map first_only(path, 0, A, Vec3{0.3, 0, 0}, O, 2, -1);
    EXPECT_NEAR(first_only.d1[2], 0.2, 1e-15);
    EXPECT_EQ(first_only.values[0], -7);

    // A damaged copy and too small arrays are refused.
    const std::string whole = spin.text();
    write_text(path, whole.substr(0, whole.size() * 2 / 3));
    EXPECT_EQ(Map(path, 0, A, O, O, 0, 0).error, 1);
    write_text(path, whole);
    std::vector<double> d1(1), d2(1), small(1);
    int error = -1;
    VIZ_SCFMAP(d1, d2, small, 0, A, O, O, 1, 1, error, path);
    EXPECT_EQ(error, 1);
}

}  // namespace
}  // namespace nalbora::readers
