// The generator program run for a light, a 3d and a 4f element: the files it
// writes hold the atoms' charges, the configuration rows their eigenvalues,
// and its log the total energies.

#include "atomdata/library_files.h"

#include "platform/child_process.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace atomdata {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Generator, WritesTheFilesOfTheElementsAsked) {
    const fs::path dir = fs::temp_directory_path() / ("atomic-data-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    platform::ChildProcess child;
    child.start(MAKE_ATOMIC_DATA, {dir.string(), (dir / "atomic-data.log").string(), "3", "26", "64"});
    const std::string shown = child.read_all();
    ASSERT_TRUE(child.wait().success()) << shown;

    const std::string log = read(dir / "atomic-data.log");
    for (const char* head : {"Li (Z = 3): total energy", "Fe (Z = 26): total energy", "Gd (Z = 64): total energy"}) {
        EXPECT_NE(log.find(head), std::string::npos) << head;
        EXPECT_NE(shown.find(head), std::string::npos) << head;
    }
    EXPECT_NE(log.find("4f7/2"), std::string::npos);

    const int zs[] = {3, 26, 64};
    const char* symbols[] = {"li", "fe", "gd"};
    for (int k = 0; k < 3; ++k) {
        // The charge check of the density reader: Simpson in ln r over points 0..420.
        std::istringstream in(read(dir / (std::string("den.") + symbols[k])));
        std::string title;
        std::getline(in, title);
        int a, b, points;
        ASSERT_TRUE(in >> a >> b >> points);
        ASSERT_EQ(points, 421);
        std::vector<double> rho(422), f(421), q(421);
        for (int j = 1; j <= 421; ++j) ASSERT_TRUE(in >> rho[j]);
        rho[0] = rho[1];
        for (int i = 1; i < 421; ++i) {
            const double r = library_radius(i);
            f[i] = 12.566370614359172 * r * r * r * rho[i];
        }
        radial::LIB_SIMPSON(1.0 / 32.0, f, q);
        EXPECT_NEAR(q.back(), zs[k], 2e-5 * zs[k]) << symbols[k];
        const std::string lmt = read(dir / (std::string("lmt.") + symbols[k]));
        EXPECT_NE(lmt.find("<subsection=conf"), std::string::npos);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace atomdata
