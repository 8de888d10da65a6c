#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "readers/pdos_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;
using cplx = std::complex<double>;
const double kPi = std::numbers::pi;

// A density-of-states file of one atom (sort lmax 2), two spin channels,
// spin-diagonal blocks, on the mesh -1..1 Ry in 100 intervals.  At mesh
// point i the l = 1 block of spin s is diagonal with -i*pi*g(s, m, i) (so
// its projected DOS is g), the l = 0 and l = 2 blocks are -i*pi*0.5.
double g(int s, int m, int i) { return 0.1 * s + 0.01 * (m + 2) + 0.001 * i; }

// Without blocks the control part says "none", or "atom" (atom characters
// give no partial densities of states).
std::string pdos_file(bool blocks, const std::string& without = "none") {
    std::string t = "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n";
    t += blocks ? " fatdata = true\n" : " fatdata = " + without + "\n";
    t += "<SECTION=DATA>\n";
    t += record(std::vector<int>{1, 1, 2, 1}) + record(std::vector<int>{1}) + record(std::vector<int>{2}) +
         record(std::vector<int>{0}) + record(std::vector<double>{0.1, -1.0, 1.0}) + record(std::vector<int>{100});
    t += name_lines({"Fe"}) + record(std::vector<int>{1, 1, 1}) + record(std::vector<int>{4, 4, 3});
    for (int i = 0; i <= 100; ++i) {
        const double e = -1.0 + 0.02 * i;
        t += record(std::vector<double>{e, i * 0.1, i * 0.2, 1.0 + i, 2.0 + i});
        if (!blocks) continue;
        for (int s = 1; s <= 2; ++s)
            for (int l = 0; l <= 2; ++l) {
                const int n = 2 * l + 1;
                std::string line;
                for (int col = 0; col < n; ++col)
                    for (int row = 0; row < n; ++row) {
                        double im = 0;
                        if (row == col) im = l == 1 ? -kPi * g(s, row - 1, i) : -kPi * 0.5;
                        line += " (0.0," + std::to_string(im) + ")";
                    }
                t += line + "\n";
            }
    }
    return t;
}

TEST(PdosReaders, TheWindowOnTheMesh) {
    TempDir dir;
    const std::string path = dir.file("Fe.dos");
    write_text(path, pdos_file(true));
    struct Case {
        double emin, emax;
        int ie1, ie2;
    };
    for (const Case& c : {Case{-0.51, 0.51, 25, 75}, Case{-0.49, 0.49, 26, 74}, Case{2.0, 3.0, 100, 100},
                          Case{-3.0, -2.0, 0, 0}}) {
        int ie1 = -1, ie2 = -1, error = -1;
        std::string why;
        VIZ_PDOSINFO(c.emin, c.emax, ie1, ie2, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(ie1, c.ie1) << c.emin;
        EXPECT_EQ(ie2, c.ie2) << c.emax;
    }
}

struct Pdos {
    std::vector<double> e, tos, dos, pdos;
    int natom = 0, error = -1;
    std::string why;
    Pdos(const std::string& path, int ie1, int ie2, const std::vector<int>& selection, std::size_t selected, int kind,
         double angle, std::size_t room_less = 0) {
        const std::size_t nwin = static_cast<std::size_t>(ie2 - ie1 + 1);
        e.assign(nwin, 0);
        tos.assign(2 * nwin, 0);
        dos.assign(2 * nwin, 0);
        pdos.assign(selected * nwin - room_less, -7);
        const std::vector<double> direction = {0, 0, 1}, angles = {angle};
        const std::vector<int> inversion = {0};
        VIZ_PDOS({direction, angles, inversion}, natom, e, tos, dos, pdos, ie1, ie2, selection, 3, kind, error, path,
                 &why);
    }
};

// Selection (lmax 3): 16 entries per atom and spin channel.
std::vector<int> select(const std::vector<std::pair<int, int>>& lm_spin1, const std::vector<std::pair<int, int>>& lm_spin2) {
    std::vector<int> s(32, 0);
    for (const auto& [l, m] : lm_spin1) s[static_cast<std::size_t>(l * (l + 1) + m)] = 1;
    for (const auto& [l, m] : lm_spin2) s[16 + static_cast<std::size_t>(l * (l + 1) + m)] = 1;
    return s;
}

TEST(PdosReaders, ProjectedDensitiesInSphericalAndCubicHarmonics) {
    TempDir dir;
    const std::string path = dir.file("Fe.dos");
    write_text(path, pdos_file(true));
    // Spherical harmonics, a frame turned about z (it leaves a diagonal block
    // diagonal): the projected DOS is g itself; channel 2 follows channel 1;
    // l = 3 is above the sort's limit and gives 0.
    const std::vector<int> selection = select({{1, -1}, {1, 1}, {3, 0}}, {{1, 0}});
    const Pdos p(path, 25, 27, selection, 4, 2, 0.7);
    ASSERT_EQ(p.error, 0) << p.why;
    EXPECT_EQ(p.natom, 1);
    EXPECT_NEAR(p.e[0], -0.5, 1e-12);
    EXPECT_EQ(p.tos[1 + 2 * 2], 27 * 0.2);  // channel 2 at the third window point
    EXPECT_EQ(p.dos[0], 26.0);
    for (int j = 0; j < 3; ++j) {
        const int i = 25 + j;
        EXPECT_NEAR(p.pdos[0 * 3 + j], g(1, -1, i), 1e-6);
        EXPECT_NEAR(p.pdos[1 * 3 + j], g(1, 1, i), 1e-6);
        EXPECT_EQ(p.pdos[2 * 3 + j], 0.0);
        EXPECT_NEAR(p.pdos[3 * 3 + j], g(2, 0, i), 1e-6);
    }
    // Cubic harmonics: p_x and p_y carry the mean of m = -1 and m = 1, p_z
    // the m = 0 value.
    const Pdos cubic(path, 30, 30, select({{1, -1}, {1, 0}, {1, 1}}, {}), 3, 1, 0.0);
    ASSERT_EQ(cubic.error, 0) << cubic.why;
    EXPECT_NEAR(cubic.pdos[0], (g(1, -1, 30) + g(1, 1, 30)) / 2, 1e-6);
    EXPECT_NEAR(cubic.pdos[1], (g(1, -1, 30) + g(1, 1, 30)) / 2, 1e-6);
    EXPECT_NEAR(cubic.pdos[2], g(1, 0, 30), 1e-6);
}

TEST(PdosReaders, NoBlocksTooSmallOutputsAndBadWindows) {
    TempDir dir;
    const std::string path = dir.file("Fe.dos");
    for (const char* without : {"none", "atom"}) {
        write_text(path, pdos_file(false, without));
        const Pdos none(path, 10, 11, select({{1, 0}}, {}), 1, 2, 0.0);
        ASSERT_EQ(none.error, 0) << without << ": " << none.why;
        EXPECT_EQ(none.pdos, std::vector<double>(2, 0.0));
    }
    write_text(path, pdos_file(true));
    EXPECT_EQ(Pdos(path, 10, 11, select({{1, 0}}, {}), 1, 2, 0.0, 1).error, 1);
    EXPECT_EQ(Pdos(path, 11, 10, select({{1, 0}}, {}), 1, 2, 0.0).error, 1);
    write_text(path, "<SECTION=DATA>\n 1 1 1 1\n");
    EXPECT_EQ(Pdos(path, 0, 0, select({{1, 0}}, {}), 1, 2, 0.0).error, 1);
}

}  // namespace
}  // namespace nalbora::readers
