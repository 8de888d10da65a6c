#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "readers/opt_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// An optics file on the given frequencies with the interband tensor
// im(w) * unit matrix and the plasma frequencies `omega` (row by row).
std::string opt_file(const std::vector<double>& w, const std::function<double(double)>& im, const Tensor9& omega) {
    std::string t = "<FILE=OPTFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n<SECTION=DATA>\n";
    t += record(std::vector<int>{static_cast<int>(w.size()) - 1}) ;
    t.pop_back();
    t += record(std::vector<double>{w.front(), w.back(), 0, 0});
    std::vector<double> columns;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) columns.push_back(omega[static_cast<std::size_t>(3 * i + j)]);
    t += record(columns) + record(std::vector<double>(9, 0.0));
    for (double x : w) {
        std::vector<double> row = {x};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) row.push_back(i == j ? im(x) : 0.0);
        t += record(row);
    }
    return t;
}

struct Optics {
    std::size_t points;
    std::vector<double> w, dim, dre, iim, ire, sigma, refl, loss;
    int n = -1, error = -1;
    std::string why;
    Optics(const std::string& path, std::size_t p, const Tensor9& omega, double gamma, double& cutoff)
        : points(p), w(p), dim(9 * p), dre(9 * p), iim(9 * p), ire(9 * p), sigma(9 * p), refl(9 * p), loss(9 * p) {
        VIZ_OPTDATA(n, omega, gamma, cutoff, {w, dim, dre, iim, ire, sigma, refl, loss}, error, path, &why);
    }
    std::size_t at(std::size_t k, int i, int j) const { return k + points * static_cast<std::size_t>(i + 3 * j); }
};

std::vector<double> linear(double from, double to, int n) {
    std::vector<double> w;
    for (int k = 0; k <= n; ++k) w.push_back(from + (to - from) * k / n);
    return w;
}

// The Kramers-Kronig transform of Im eps = 1 on [a, b]:
// Re eps - 1 = (1/pi) ln |(b^2 - w^2) / (a^2 - w^2)|.
double box_real(double a, double b, double w) {
    return std::log(std::fabs((b * b - w * w) / (a * a - w * w))) / std::numbers::pi;
}

TEST(OptReaders, KramersKronigOfABoxOnLinearAndLogarithmicMeshes) {
    TempDir dir;
    const std::string path = dir.file("x.opt");
    const auto box = [](double x) { return x >= 0.5 && x <= 1.0 ? 1.0 : 0.0; };
    std::vector<double> log_mesh;
    for (int k = 0; k <= 400; ++k) log_mesh.push_back(0.01 * std::pow(200.0, k / 400.0));
    for (const std::vector<double>& mesh : {linear(0.0, 2.0, 400), log_mesh}) {
        write_text(path, opt_file(mesh, box, {}));
        double cutoff = 0;
        const Optics o(path, mesh.size(), {}, 0.0, cutoff);
        ASSERT_EQ(o.error, 0) << o.why;
        EXPECT_EQ(cutoff, mesh.back());
        for (double target : {0.2, 0.3, 1.5}) {
            std::size_t k = 0;
            while (mesh[k] < target) ++k;
            EXPECT_NEAR(o.ire[o.at(k, 0, 0)], box_real(0.5, 1.0, mesh[k]), 0.03) << mesh[k];
            EXPECT_NEAR(o.ire[o.at(k, 0, 1)], 0.0, 1e-15);
        }
    }
}

TEST(OptReaders, DrudePartsConductivityReflectivityAndLoss) {
    TempDir dir;
    const std::string path = dir.file("x.opt");
    const std::vector<double> mesh = linear(0.0, 2.0, 200);
    Tensor9 omega{};
    omega[0] = 0.5;
    omega[4] = 0.5;
    omega[8] = 0.3;
    write_text(path, opt_file(mesh, [](double) { return 0.0; }, omega));
    double cutoff = 3.0;
    const double gamma = 0.001;
    const Optics o(path, mesh.size(), omega, gamma, cutoff);
    ASSERT_EQ(o.error, 0) << o.why;
    EXPECT_EQ(cutoff, 3.0);
    // Im: gamma Omega^2 / (w (w^2 + gamma^2)); the point w = 0 takes the next
    // point's value.  Re: 1 - Omega^2 / (w^2 + gamma^2), also at w = 0.
    const double w1 = mesh[1];
    EXPECT_NEAR(o.dim[o.at(1, 0, 0)], gamma * 0.25 / (w1 * (w1 * w1 + gamma * gamma)), 1e-12);
    EXPECT_EQ(o.dim[o.at(0, 0, 0)], o.dim[o.at(1, 0, 0)]);
    EXPECT_NEAR(o.dre[o.at(0, 2, 2)], 1 - 0.09 / (gamma * gamma), 1e-9);
    EXPECT_NEAR(o.dre[o.at(50, 0, 1)], 0.0, 1e-15);
    EXPECT_NEAR(o.sigma[o.at(1, 0, 0)], w1 * o.dim[o.at(1, 0, 0)] / (4 * std::numbers::pi), 1e-15);
    // A diagonal tensor: loss -Im(1/eps), reflectivity |(sqrt eps - 1)/(sqrt eps + 1)|^2.
    for (std::size_t k : {std::size_t(10), std::size_t(150)}) {
        const std::complex<double> eps(o.dre[o.at(k, 0, 0)] + o.ire[o.at(k, 0, 0)], o.dim[o.at(k, 0, 0)]);
        EXPECT_NEAR(o.loss[o.at(k, 0, 0)], -(1.0 / eps).imag(), 1e-10);
        EXPECT_NEAR(o.loss[o.at(k, 0, 1)], 0.0, 1e-15);
        const std::complex<double> n = std::sqrt(eps);
        EXPECT_NEAR(o.refl[o.at(k, 0, 0)], std::norm((n - 1.0) / (n + 1.0)), 1e-12);
    }
    // Below the plasma frequency a metal reflects almost everything.
    EXPECT_GT(o.refl[o.at(10, 0, 0)], 0.9);

    // No plasma frequency and no interband data: Re eps is the unit matrix,
    // sigma, reflectivity and loss vanish.
    write_text(path, opt_file(mesh, [](double) { return 0.0; }, {}));
    double none_cutoff = 0;
    const Optics plain(path, mesh.size(), {}, gamma, none_cutoff);
    ASSERT_EQ(plain.error, 0);
    for (std::size_t k : {std::size_t(0), std::size_t(100)}) {
        EXPECT_NEAR(plain.dre[plain.at(k, 1, 1)] + plain.ire[plain.at(k, 1, 1)], 1.0, 1e-12);
        EXPECT_NEAR(plain.dre[plain.at(k, 1, 2)] + plain.ire[plain.at(k, 1, 2)], 0.0, 1e-12);
        EXPECT_EQ(plain.sigma[plain.at(k, 1, 1)], 0.0);
        EXPECT_NEAR(plain.refl[plain.at(k, 1, 1)], 0.0, 1e-15);
        EXPECT_NEAR(plain.loss[plain.at(k, 1, 1)], 0.0, 1e-15);
    }
}

TEST(OptReaders, HeadAndRefusedFiles) {
    TempDir dir;
    const std::string path = dir.file("x.opt");
    Tensor9 omega{};
    omega[1] = 0.2;  // Omega(1,2)
    write_text(path, opt_file({0.0}, [](double) { return 0.0; }, omega));
    int n = -1, error = -1;
    double first = -1, last = -1;
    Tensor9 got{};
    VIZ_OPTINFO(n, first, last, got, error, path);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got[1], 0.2);
    EXPECT_EQ(got[3], 0.0);
    double cutoff = 0;
    EXPECT_EQ(Optics(path, 1, omega, 0.001, cutoff).error, 1);  // no interval
    write_text(path, opt_file({1.0, 1.0}, [](double) { return 0.0; }, omega));
    EXPECT_EQ(Optics(path, 2, omega, 0.001, cutoff).error, 1);  // no width
    write_text(path, opt_file(linear(0, 1, 10), [](double) { return 0.0; }, omega));
    EXPECT_EQ(Optics(path, 5, omega, 0.001, cutoff).error, 1);  // too small arrays
    // Two lines per high-symmetry direction stand before the data: with 60
    // directions the data header is far beyond line 100 and still found.
    std::string text = opt_file({0.0}, [](double) { return 0.0; }, omega);
    std::string dirs = "<SECTION=DIRS>\n 60\n";
    for (int d = 0; d < 60; ++d) dirs += " G-X\n 0.0, 0.0, 0.0, 0.5, 0.0, 0.0\n";
    text.insert(text.find("<SECTION=DATA>"), dirs);
    write_text(path, text);
    VIZ_OPTINFO(n, first, last, got, error, path);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got[1], 0.2);
}

}  // namespace
}  // namespace nalbora::readers
