#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "readers/chi_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// One atom with the s and p moments flagged: n_a = 4, 16 pairs in the order
// (l1, m1, l2, m2): s-s (0), s-p (1..3), p-s (4, 8, 12), p-p (the rest).
// Every block of q-point 1, frequency w and codes (a, b) holds the diagonal
// matrix diag(p) for the codes (2, 2) and zeros otherwise, with the totals
// (w + 1, 0) and (0, -w).
std::string chi_file(const std::function<double(int pair)>& diag) {
    std::string t = "<SECTION=DATA>\n";
    t += record(std::vector<int>{1, 1, 1, 1}) + record(std::vector<int>{1}) + record(std::vector<int>{1}) +
         record(std::vector<int>{0}) + record(std::vector<double>{0.0, 0.1}) + record(std::vector<int>{1, 1});
    t += name_lines({"Fe"}) + record(std::vector<int>{1, 1}) + record(std::vector<int>{1, 2});
    for (int w = 0; w <= 1; ++w)
        for (int a = -1; a <= 2; ++a)
            for (int b = -1; b <= 2; ++b) {
                t += " 1 1 0.0 0.5 0.5 0.5\n";
                std::string line = " (" + std::to_string(w + 1) + ",0) (0," + std::to_string(-w) + ")";
                for (int col = 0; col < 16; ++col)
                    for (int row = 0; row < 16; ++row)
                        line += row == col && a == 2 && b == 2 ? " (" + std::to_string(diag(row)) + ",0.5)" : " (0,0)";
                t += line + "\n";
            }
    return t;
}

// Pair index of (l1, m1, l2, m2) for the s and p moments.
int pair(int l1, int m1, int l2, int m2) {
    const auto orbital = [](int l, int m) { return l == 0 ? 0 : 1 + m + 1; };
    return orbital(l1, m1) * 4 + orbital(l2, m2);
}

struct Spectrum {
    std::vector<double> totals = std::vector<double>(2, -9), elements;
    int npair = 0, nq = 0, nfreq = 0, natom = 0, error = -1;
    std::string why;
    Spectrum(const std::string& path, const std::vector<int>& chosen, int ncol, double angle, int inversion,
             int harmonics, int part = 1) {
        elements.assign(static_cast<std::size_t>(2 * ncol), -9);
        const std::vector<double> axis = {0, 0, 1}, angles = {angle};
        const std::vector<int> inversions = {inversion};
        ChiSelection s;
        s.part = part;
        s.harmonics = harmonics;
        s.ncol = ncol;
        s.chosen = chosen;
        VIZ_CHIQW({axis, angles, inversions}, s, totals, elements, npair, nq, nfreq, natom, error, path, &why);
    }
};

std::vector<int> choose(const std::vector<int>& pairs) {
    std::vector<int> c(16, 0);
    for (int p : pairs) c[static_cast<std::size_t>(p)] = 1;
    return c;
}

TEST(ChiSpectrum, RotationsAndCubicHarmonicsOfTheDiagonal) {
    TempDir dir;
    const std::string path = dir.file("Fe.chi");
    write_text(path, chi_file([](int p) { return 1.0 + 0.1 * p; }));
    // No rotation, spherical harmonics: the file's diagonal, in the
    // extraction order s-s, s-p, p-s, p-p.
    const std::vector<int> chosen = choose({0, pair(0, 0, 1, 1), pair(1, -1, 0, 0), pair(1, 1, 1, 0)});
    const Spectrum plain(path, chosen, 4, 0.0, 0, 2);
    ASSERT_EQ(plain.error, 0) << plain.why;
    EXPECT_EQ(plain.npair, 16);
    EXPECT_EQ(plain.totals[1], 2.0);
    for (int w = 0; w < 2; ++w) {
        EXPECT_NEAR(plain.elements[4 * w + 0], 1.0, 1e-6);
        EXPECT_NEAR(plain.elements[4 * w + 1], 1.0 + 0.1 * pair(0, 0, 1, 1), 1e-6);
        EXPECT_NEAR(plain.elements[4 * w + 2], 1.0 + 0.1 * pair(1, -1, 0, 0), 1e-6);
        EXPECT_NEAR(plain.elements[4 * w + 3], 1.0 + 0.1 * pair(1, 1, 1, 0), 1e-6);
    }
    // About z by alpha the pair (m1, m2) of a diagonal element takes the
    // phase exp(2i(m1 - m2) alpha); the s-s element never changes, with the
    // inversion and in cubic harmonics neither.
    const double alpha = 0.3;
    const Spectrum turned(path, chosen, 4, alpha, 1, 2, 2);
    ASSERT_EQ(turned.error, 0) << turned.why;
    EXPECT_EQ(turned.totals[1], 0.0);  // part 2: the real part of c2
    const std::complex<double> z(1.0 + 0.1 * pair(1, 1, 1, 0), 0.5);
    EXPECT_NEAR(turned.elements[3], (z * std::polar(1.0, 2 * alpha)).real(), 1e-6);
    EXPECT_NEAR(turned.elements[0], 1.0, 1e-6);
    EXPECT_NEAR(Spectrum(path, choose({0}), 1, alpha, 1, 1).elements[0], 1.0, 1e-6);
}

TEST(ChiSpectrum, CubicHarmonicsOfAUnitPBlock) {
    TempDir dir;
    const std::string path = dir.file("Fe.chi");
    // A unit diagonal without imaginary part on the p-p pairs.
    std::string text = chi_file([](int) { return 1.0; });
    for (std::size_t at = text.find(",0.5)"); at != std::string::npos; at = text.find(",0.5)")) text.replace(at, 5, ",0)");
    write_text(path, text);
    // In cubic harmonics x, y, z stand where m = -1, 0, 1 stand.  With
    // x = (Y-1 - Y1)/sqrt2, y = i(Y-1 + Y1)/sqrt2, z = Y0 the element of
    // (i1, i2) is (sum_m conj T(i1,m)^2)(sum_m T(i2,m)^2): 1 for x and z, -1
    // for y on either side.
    const std::vector<int> chosen = choose({pair(1, -1, 1, -1), pair(1, -1, 1, 0), pair(1, 0, 1, 0), pair(1, 1, 1, 1)});
    const Spectrum cubic(path, chosen, 4, 0.0, 0, 1);
    ASSERT_EQ(cubic.error, 0) << cubic.why;
    EXPECT_NEAR(cubic.elements[0], 1.0, 1e-12);   // (x, x)
    EXPECT_NEAR(cubic.elements[1], -1.0, 1e-12);  // (x, y)
    EXPECT_NEAR(cubic.elements[2], 1.0, 1e-12);   // (y, y)
    EXPECT_NEAR(cubic.elements[3], 1.0, 1e-12);   // (z, z)

    write_text(path, "no data\n");
    EXPECT_EQ(Spectrum(path, chosen, 4, 0.0, 0, 1).error, 1);
}

}  // namespace
}  // namespace nalbora::readers
