/*
 * Writes small fat-band files whose energies and weights follow two formulas, reads them back
 * through VIZ_BNDINFO and VIZ_BANDS, and compares the results with the same formulas. fat_file
 * builds the text, select sets the orbital flags, and Bands sizes the output arrays and makes the
 * call, leaving the error flag for the test to check.
 */
#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "readers/band_readers.h"
#include "result_writer.h"

namespace nalbora::readers {
namespace {

using namespace testing;

// A fat-band file: one atom (sort lmax 1), two spin channels, collinear
// blocks, three bands, two k-points.  Band b of spin s at k-point k lies at
// energy(s, b, k); the l = 1 block of (s, b, k) is diagonal with the weight
// w(s, b, m, k) (a complex value of that modulus), the l = 0 block 0.25.
double energy(int s, int b, int k) { return -0.6 + 0.5 * b + 0.01 * s + 0.05 * k; }
// The steps are graded so that no two index sets share a value: k adds at most 0.0002, m at most
// 0.006 and b at most 0.06, against 0.1 per spin. Even the smallest step is far above the 1e-6
// tolerance of the checks.
double w(int s, int b, int m, int k) { return 0.1 * s + 0.02 * b + 0.003 * (m + 1) + 0.0001 * k; }

std::string fat_file(const std::string& mode) {
    std::string t = "<FILE=FATFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n fatdata=" + mode + "\n<SECTION=DATA>\n";
    t += record(std::vector<int>{1, 1, 2, 1}) + record(std::vector<int>{1}) + record(std::vector<int>{1}) +
         record(std::vector<int>{0}) + record(std::vector<int>{0, 3, 1, 3, 2, 1, 10}) + record(std::vector<double>{0.3});
    t += name_lines({"Cu"}) + " G X\n" + record(std::vector<int>{1, 1}) + record(std::vector<int>{1, 2});
    for (int k = 1; k <= 2; ++k) {
        std::vector<double> rec = {0.1 * k, 0, 0};
        for (int s = 1; s <= 2; ++s)
            for (int b = 1; b <= 3; ++b) rec.push_back(energy(s, b, k));
        t += record(rec);
        if (mode == "atom") {
            t += record(std::vector<double>(6, 0.5));
            continue;
        }
        if (mode == "none") continue;
        for (int l = 0; l <= 1; ++l) {
            std::string line;
            for (int s = 1; s <= 2; ++s)
                for (int b = 1; b <= 3; ++b)
                    for (int col = 0; col < 2 * l + 1; ++col)
                        for (int row = 0; row < 2 * l + 1; ++row) {
                            // The phase 0.4 gives the weight an imaginary part, so a reader that
                            // returned the real part instead of the modulus would fail. Row 0
                            // stands for m = -1.
                            const std::complex<double> z =
                                row != col ? 0.0 : l == 0 ? std::complex<double>(0.25) : std::polar(w(s, b, row - 1, k), 0.4);
                            line += " (" + std::to_string(z.real()) + "," + std::to_string(z.imag()) + ")";
                        }
            t += line + "\n";
        }
    }
    return t;
}

TEST(BandReaders, TheBandsThatMeetAWindow) {
    TempDir dir;
    const std::string path = dir.file("Cu.fat");
    write_text(path, fat_file("true"));
    // Bands lie at about -0.05..0.01 (1), 0.45..0.51 (2), 0.95..1.01 (3).
    struct Case {
        double emin, emax;
        int ib1, ib2;
    };
    // Windows below, above and between the bands still give one band: the first, the last and the
    // one beneath the gap. The last window starts exactly at the top of band 1, -0.6 + 0.5 + 0.02
    // + 0.1 = 0.02, and expects band 2 alone, so touching the lower edge does not count.
    for (const Case& c : {Case{-2, -1, 1, 1}, Case{2, 3, 3, 3}, Case{0.2, 0.3, 1, 1}, Case{0.0, 0.6, 1, 2},
                          Case{energy(2, 1, 2), 0.6, 2, 2}}) {
        int ib1 = -1, ib2 = -1, error = -1;
        std::string why;
        VIZ_BNDINFO(c.emin, c.emax, ib1, ib2, error, path, &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(ib1, c.ib1) << c.emin << " " << c.emax;
        EXPECT_EQ(ib2, c.ib2) << c.emin << " " << c.emax;
    }
}

struct Bands {
    std::vector<double> e, weights, k;
    int natom = 0, error = -1;
    std::string why;
    Bands(const std::string& path, int ib1, int ib2, const std::vector<int>& selection, std::size_t selected,
          std::size_t less = 0) {
        const std::size_t nb = static_cast<std::size_t>(ib2 - ib1 + 1);
        e.assign(2 * nb * 2, 0);
        // `selected` must equal the number of flags set in `selection`; `less` shortens the array
        // on purpose. The fill of -7 keeps an unwritten weight from passing as zero.
        weights.assign(nb * 2 * selected - less, -7);
        k.assign(6, 0);
        const std::vector<double> direction = {1, 1, 0}, angle = {0.0};
        const std::vector<int> inversion = {0};
        VIZ_BANDS({direction, angle, inversion}, natom, e, weights, k, ib1, ib2, selection, 3, 2, error, path, &why);
    }
};

std::vector<int> select(const std::vector<std::pair<int, int>>& first, const std::vector<std::pair<int, int>>& second) {
    std::vector<int> s(32, 0);
    // Orbitals are numbered l(l + 1) + m: (1, -1) is 1, (1, 1) is 3 and (2, 0) is 6. The second
    // spin starts at 16.
    for (const auto& [l, m] : first) s[static_cast<std::size_t>(l * (l + 1) + m)] = 1;
    for (const auto& [l, m] : second) s[16 + static_cast<std::size_t>(l * (l + 1) + m)] = 1;
    return s;
}

TEST(BandReaders, WeightsOfTheSelectedOrbitals) {
    TempDir dir;
    const std::string path = dir.file("Cu.fat");
    write_text(path, fat_file("true"));
    // Entries: (spin 1, l 1, m 1), (spin 1, l 2, m 0) above the sort's
    // limit, (spin 2, l 1, m -1).
    const Bands b(path, 2, 3, select({{1, 1}, {2, 0}}, {{1, -1}}), 3);
    ASSERT_EQ(b.error, 0) << b.why;
    EXPECT_EQ(b.k[3], 0.2);
    const std::size_t nb = 2, nk = 2;
    for (std::size_t k = 0; k < nk; ++k)
        for (std::size_t band = 0; band < nb; ++band) {
            const int bb = static_cast<int>(band) + 2, kk = static_cast<int>(k) + 1;
            EXPECT_EQ(b.e[0 + 2 * (band + nb * k)], energy(1, bb, kk));
            EXPECT_EQ(b.e[1 + 2 * (band + nb * k)], energy(2, bb, kk));
            EXPECT_NEAR(b.weights[band + nb * k + nb * nk * 0], w(1, bb, 1, kk), 1e-6);
            // An orbital above the sort's limit keeps its place in the output with weight zero;
            // dropping it would shift the entry after it.
            EXPECT_EQ(b.weights[band + nb * k + nb * nk * 1], 0.0);
            EXPECT_NEAR(b.weights[band + nb * k + nb * nk * 2], w(2, bb, -1, kk), 1e-6);
        }
    // Refused: a weight array one element short, then a band range that ends beyond the third
    // band.
    EXPECT_EQ(Bands(path, 2, 3, select({{1, 1}}, {}), 1, 1).error, 1);
    EXPECT_EQ(Bands(path, 3, 4, select({{1, 1}}, {}), 1).error, 1);
    for (const char* mode : {"none", "atom"}) {
        write_text(path, fat_file(mode));
        const Bands none(path, 1, 3, select({{1, 0}}, {}), 1);
        ASSERT_EQ(none.error, 0) << none.why;
        EXPECT_EQ(none.weights, std::vector<double>(6, 0.0)) << mode;
    }
}

}  // namespace
}  // namespace nalbora::readers
