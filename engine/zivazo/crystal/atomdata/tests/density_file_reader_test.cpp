// The reader of the library's density files, as the set-up steps call it.

#include "atomdata/density_file_reader.h"
#include "atomdata/library_mesh.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace atomdata {
namespace {

using engine::testing::run_until_stop;

// The charge is rounded to the nearest Z: 25.5 gives 26, iron, and −0.4 gives 0, whose symbol in
// file names is e. Blanks at the end of the prefix are dropped. A charge beyond the element table
// must stop the run and print the caller's name.
TEST(DensityFileReader, FileNamesRoundTheChargeToTheElement) {
    const struct {
        const char* prefix;
        double znuc;
        const char* name;
    } cases[] = {
        {"/data/den.", 25.5, "/data/den.fe"}, {"/data/den.", 26.4, "/data/den.fe"}, {"/data/den.", -0.4, "/data/den.e"},
        {"/data/den.  ", 1.0, "/data/den.h"}, {"/data/den.", 8.0, "/data/den.o"},   {"/data/den.", 103.0, "/data/den.lw"},
    };
    for (const auto& c : cases) EXPECT_EQ(atomic_density_file(c.prefix, c.znuc, "MAKESMT"), c.name) << c.znuc;
    const auto r = run_until_stop([] { atomic_density_file("d/den.", 140.0, "MAKESCF"); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("<MAKESCF>"), std::string::npos) << r.printed;
}

// The directory is created before a test and removed after it, so no density file carries over
// from one test to the next.
class DensityFileReaderTest : public ::testing::Test {
protected:
    std::filesystem::path dir = engine::testing::unique_temp_path("atomdata_den_test");
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The hydrogen 1s density, values spread three to a line.
    std::string write_hydrogen(int count, int values) {
        const auto path = (dir / "den.h").string();
        std::ofstream f(path);
        // count is what the header claims and values is how many numbers follow; they are separate
        // so that a test can make them disagree.
        f << " hydrogen 1s\n 1 1 " << count << "\n";
        for (int i = 1; i <= values; ++i)
            f << " " << std::exp(-2.0 * library_radius(i)) / std::numbers::pi << (i % 3 == 0 ? "\n" : "");
        f << "\n";
        return path;
    }
};

TEST_F(DensityFileReaderTest, ReadsTheValuesOverAnyNumberOfLines) {
    const auto path = write_hydrogen(LIBRARY_POINTS, LIBRARY_POINTS);
    const auto rho = read_atomic_density(path, "MAKESMT");
    // Indices follow the file's j from 1, so 421 values need 422 slots; slot 0 repeats the first
    // value.
    ASSERT_EQ(rho.size(), static_cast<std::size_t>(LIBRARY_POINTS + 1));
    EXPECT_EQ(rho[0], rho[1]);
    // The last point lies at r = 60, where the density is about 2e-53, so only a ratio can test
    // it. The stream writes six significant digits, hence the tolerance of 1e-5.
    EXPECT_NEAR(rho[LIBRARY_POINTS] / (std::exp(-120.0) / std::numbers::pi), 1.0, 1e-5);
    EXPECT_NEAR(rho[1], std::exp(-2.0 * library_radius(1)) / std::numbers::pi, 1e-6);
}

TEST_F(DensityFileReaderTest, CountsAndValuesAreListDirected) {
    // Counts over two lines with a comment after them on the same record,
    // values with separators, repeat counts and Fortran exponents.
    const auto path = (dir / "den.e").string();
    // The repeat counts expand to 2 + 418 + 1 = 421 values, so j = 3 to 420 hold 0.25 and j = 421
    // holds 0.01. The temporary stream closes at the end of this statement, before the file is
    // read.
    std::ofstream(path) << "title\n 0,\n 1 421 counts end here\n 2*0.5D0, 418*0.25\n1.0d-2\n";
    const auto rho = read_atomic_density(path, "MAKESMT");
    EXPECT_EQ(rho[0], 0.5);
    EXPECT_EQ(rho[2], 0.5);
    EXPECT_EQ(rho[3], 0.25);
    EXPECT_EQ(rho[420], 0.25);
    EXPECT_EQ(rho[421], 0.01);
}

TEST_F(DensityFileReaderTest, BadFilesStopNamingTheFileAndTheCaller) {
    struct Case {
        // The first case has all its values under a wrong header count, the second a correct
        // header with too few values.
        int count, values;
        const char* expected;
    } cases[] = {
        {420, LIBRARY_POINTS, "Declared # =         421; # read =         420"},
        {LIBRARY_POINTS, 300, "fewer than 421"},
    };
    for (const char* routine : {"MAKESMT", "MAKESCF"})
        for (const auto& c : cases) {
            const auto path = write_hydrogen(c.count, c.values);
            const auto r = run_until_stop([&] { read_atomic_density(path, routine); });
            ASSERT_TRUE(r.stopped);
            EXPECT_NE(r.printed.find(c.expected), std::string::npos) << r.printed;
            EXPECT_NE(r.printed.find(path), std::string::npos);
            EXPECT_NE(r.printed.find(std::string("Terminated in <") + routine + ">:"), std::string::npos) << r.printed;
        }
    const auto r = run_until_stop([&] { read_atomic_density((dir / "den.xx").string(), "MAKESCF"); });
    // This check is fatal because lines().at(0) below needs printed output.
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines().at(0), "Terminated in <MAKESCF>:");
    EXPECT_NE(r.printed.find("cannot be found. Check path to the atomic data"), std::string::npos);
}

}  // namespace
}  // namespace atomdata
