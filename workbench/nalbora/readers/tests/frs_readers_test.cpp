/*
 * Writes small Fermi-surface files with known energies to a temporary directory and checks what
 * VIZ_FRSGRID, VIZ_FRSINFO and VIZ_FRSDATA read from them. frs_file builds the text from an energy
 * function, so the expected numbers follow from the same formula. The grid call gives a band
 * window for a level; the data call takes such a window and fills arrays the caller has sized
 * beforehand. In each test the error code starts at -1, so a call that leaves it untouched cannot
 * pass for success.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "readers/frs_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// A Fermi-surface file: a cube of (n1+1)(n2+1)(n3+1) points along the
// k-axes with spacing `step`; energy(point, band, spin) gives each value.
std::string frs_file(int n1, int n2, int n3, int nbnd, int nspin, bool vectors, double step,
                     const std::function<double(int, int, int)>& energy) {
    std::string t = "<FILE=FRSFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n<SECTION=DATA>\n";
    t += " 0.55" + record(std::vector<int>{n1, n2, n3, nbnd, nspin, vectors ? 1 : 0});
    // p numbers the points in file order, i1 fastest: with n1 = 2 the point i1 = 1, i2 = 1 is p =
    // 1 + 3 * 1 = 4. The energy functions rely on this order.
    int p = 0;
    for (int i3 = 0; i3 <= n3; ++i3)
        for (int i2 = 0; i2 <= n2; ++i2)
            for (int i1 = 0; i1 <= n1; ++i1, ++p) {
                t += record(std::vector<double>{i1 * step, i2 * step, i3 * step});
                for (int s = 1; s <= nspin; ++s) {
                    std::vector<double> e;
                    for (int b = 1; b <= nbnd; ++b) e.push_back(energy(p, b, s));
                    t += record(e);
                }
                // Vectors follow the energies of all spins, component outside and spin inside:
                // with two spins, component 1 of spin 1, component 1 of spin 2, then component 2.
                if (vectors)
                    for (int c = 1; c <= 3; ++c)
                        for (int s = 1; s <= nspin; ++s) {
                            // The vector of a band carries its energy, so it can be
                            // followed through the ordering.
                            std::vector<double> v;
                            for (int b = 1; b <= nbnd; ++b) v.push_back(c * 100 + energy(p, b, s));
                            t += record(v);
                        }
            }
    return t;
}

// A failed ASSERT_EQ returns from this helper alone and the calling test runs on, so callers enter
// with window values that differ from the expected ones.
void window(const std::string& path, double level, int spinsel, int& ib1, int& ib2) {
    int error = -1;
    std::string why;
    VIZ_FRSGRID(level, spinsel, ib1, ib2, error, path, &why);
    ASSERT_EQ(error, 0) << why;
}

TEST(FrsReaders, TheBandWindowAtALevel) {
    TempDir dir;
    const std::string path = dir.file("Cu.frs");
    // One spin, six points: band 1 from -0.5 to -0.1, band 2 from -0.1 to
    // 0.3, band 3 from 0.3 to 0.7.
    write_text(path, frs_file(2, 1, 0, 3, 1, false, 0.1, [](int p, int b, int) {
                   return -0.5 + 0.4 * (b - 1) + 0.08 * p;
               }));
    struct Case {
        double level;
        int ib1, ib2;
    };
    // Level 0.0 lies in band 2 alone and 0.31 in band 3 alone. A level outside all bands still
    // gives one band, not an empty window: the top one for 9.0, the bottom one for -9.0.
    for (const Case& c : {Case{0.0, 2, 2}, Case{-0.2, 1, 1}, Case{0.31, 3, 3}, Case{9.0, 3, 3}, Case{-9.0, 1, 1}}) {
        int ib1 = -5, ib2 = -5;
        window(path, c.level, 0, ib1, ib2);
        EXPECT_EQ(ib1, c.ib1) << c.level;
        EXPECT_EQ(ib2, c.ib2) << c.level;
    }
    double efermi = 0;
    int n1 = 0, n2 = 0, n3 = 0, nbnd = 0, nspin = 0, error = -1;
    VIZ_FRSINFO(efermi, n1, n2, n3, nbnd, nspin, error, path);
    EXPECT_EQ(error, 0);
    EXPECT_EQ((std::vector<int>{n1, n2, n3, nbnd, nspin}), (std::vector<int>{2, 1, 0, 3, 1}));
    EXPECT_EQ(efermi, 0.55);
}

TEST(FrsReaders, BothSpinsShareCombinedNumbers) {
    TempDir dir;
    const std::string path = dir.file("Fe.frs");
    // Six bands per spin at two points, written in descending order; the
    // second point lies 0.06 higher.  First spin: bands 3 to 5 meet level 0;
    // second spin: bands 2 to 4.
    const auto energy = [](int p, int b_desc, int s) {
        const std::vector<double> base = s == 1 ? std::vector<double>{-0.5, -0.4, -0.05, -0.03, -0.01, 0.5}
                                                : std::vector<double>{-0.5, -0.04, -0.03, -0.02, 0.4, 0.5};
        // Band 1 of the file is the highest: b_desc = 1 picks base[5] = 0.5, b_desc = 6 picks
        // base[0] = -0.5. The expected windows count from the lowest band, so they hold only if
        // each record is reordered.
        return base[static_cast<std::size_t>(6 - b_desc)] + 0.06 * p;
    };
    write_text(path, frs_file(1, 0, 0, 6, 2, true, 0.25, energy));
    int ib1 = 0, ib2 = 0;
    window(path, 0.0, 0, ib1, ib2);
    EXPECT_EQ(ib1, 4);  // min(2*3-1, 2*2)
    EXPECT_EQ(ib2, 9);  // max(2*5-1, 2*4)
    // With one spin selected the window comes in that spin's own band numbers, not in combined
    // ones.
    window(path, 0.0, 2, ib1, ib2);
    EXPECT_EQ(ib1, 2);
    EXPECT_EQ(ib2, 4);

    // Combined numbers 4 to 9 are six bands at two points each, hence 12 entries; a1 needs n1 + 1
    // = 2 places.
    std::vector<double> a1(2), a2(1), a3(1), e(12, -7), vx(12), vy(12), vz(12);
    int n1 = 0, n2 = 0, n3 = 0, error = -1;
    std::string why;
    VIZ_FRSDATA(4, 9, 0, n1, n2, n3, a1, a2, a3, e, vx, vy, vz, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    // Entries: first spin bands 3..5 (combined 5, 7, 9), then second spin
    // bands 2..4 (combined 4, 6, 8); point index fastest; each vector stayed
    // with its energy through the ordering.
    const std::vector<double> want = {-0.05, 0.01, -0.03, 0.03, -0.01, 0.05,
                                      -0.04, 0.02, -0.03, 0.03, -0.02, 0.04};
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(e[k], want[k], 1e-15) << k;
        // Component c was written as c * 100 + energy; the wider tolerance allows for rounding at
        // that size.
        EXPECT_NEAR(vx[k], 100 + want[k], 1e-12) << k;
        EXPECT_NEAR(vz[k], 300 + want[k], 1e-12) << k;
    }
    EXPECT_DOUBLE_EQ(a1[1], 0.25);
    EXPECT_EQ(a2[0], 0.0);
}

TEST(FrsReaders, DefaultVectorsAxesAndDamagedFiles) {
    TempDir dir;
    const std::string path = dir.file("x.frs");
    write_text(path, frs_file(10, 0, 0, 1, 1, false, 0.05, [](int p, int, int) { return p * 0.01; }));
    // This file carries no vectors. The arrays start at 9, so the default (0, 0, 1) must have been
    // stored by the call.
    std::vector<double> a1(11), a2(1), a3(1), e(11), vx(11, 9), vy(11, 9), vz(11, 9);
    int n1 = 0, n2 = 0, n3 = 0, error = -1;
    VIZ_FRSDATA(1, 1, 1, n1, n2, n3, a1, a2, a3, e, vx, vy, vz, error, path);
    ASSERT_EQ(error, 0);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(a1[static_cast<std::size_t>(i)], 0.05 * i, 1e-15);
    EXPECT_EQ(vx, std::vector<double>(11, 0.0));
    EXPECT_EQ(vz, std::vector<double>(11, 1.0));

    // One band at eleven points needs eleven places, so five must give an error.
    std::vector<double> small(5);
    VIZ_FRSDATA(1, 1, 1, n1, n2, n3, a1, a2, a3, small, vx, vy, vz, error, path);
    EXPECT_EQ(error, 1);

    const std::string whole = frs_file(1, 1, 1, 2, 1, true, 0.1, [](int, int b, int) { return b * 0.1; });
    // In turn: a text cut among its points, one without the data marker, and one whose header
    // names 3 spins and is followed by no points.
    for (const std::string& bad : {whole.substr(0, whole.size() / 2), std::string("no marker\n1 2 3\n"),
                                   std::string("<section=data>\n 0.5 1 1 1 2 3 0\n")}) {
        write_text(path, bad);
        int ib1 = 1, ib2 = 1;
        VIZ_FRSGRID(0.0, 0, ib1, ib2, error, path);
        EXPECT_EQ(error, 1) << bad;
    }
}

}  // namespace
}  // namespace nalbora::readers
