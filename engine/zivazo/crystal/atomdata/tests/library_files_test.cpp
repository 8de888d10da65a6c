// The files of the library, read back the way the engine reads them.

#include "atomdata/density_file_reader.h"
#include "atomdata/elements.h"
#include "atomdata/free_atom.h"
#include "atomdata/library_files.h"

#include "engine/testing/unique_temp_path.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

namespace atomdata {
namespace {

// The charge check of the set-up: the file read by the engine's reader, then
// Simpson in ln r over the points 0..420 of the library mesh, the first point
// repeated at r = 0.
double charge_of_density_file(const std::string& text, int& points) {
    const std::filesystem::path path = engine::testing::unique_temp_path("atomdata_den_roundtrip");
    std::ofstream(path) << text;
    const std::vector<double> rho = read_atomic_density(path.string(), "MAKESMT");
    std::filesystem::remove(path);
    points = static_cast<int>(rho.size()) - 1;
    std::vector<double> f(points), q(points);
    for (int i = 0; i < points; ++i) {
        const double r = i == 0 ? 0.0 : library_radius(i);
        f[i] = 12.566370614359172 * r * r * rho[i] * r;
    }
    radial::LIB_SIMPSON(1.0 / 32.0, f, q);
    return q.back();
}

TEST(LibraryFiles, ElementSymbolsAreTheEngineTableWithoutPadding) {
    const std::pair<int, const char*> cases[] = {{0, "e"}, {1, "h"}, {8, "o"}, {26, "fe"}, {102, "no"}, {103, "lw"}};
    for (const auto& [z, symbol] : cases) EXPECT_EQ(element_symbol(z), symbol) << z;
    EXPECT_THROW(element_symbol(104), std::out_of_range);
}

TEST(LibraryFiles, DensityFilesHoldTheNuclearCharge) {
    // A light, a 3d and a 4f element.
    for (int z : {3, 26, 64}) {
        const FreeAtom a = solve_free_atom(z, atom_levels(z, 2), FreeAtomSettings{});
        int points = 0;
        EXPECT_NEAR(charge_of_density_file(density_file_text(a), points), z, 2e-5 * z) << z;
        EXPECT_EQ(points, 421);
    }
    const FreeAtom empty = solve_free_atom(0, {}, FreeAtomSettings{});
    int points = 0;
    EXPECT_EQ(charge_of_density_file(density_file_text(empty), points), 0.0);
}

TEST(LibraryFiles, ConfigurationRowsCarryTwiceJAndTheEigenvalues) {
    const FreeAtom a = solve_free_atom(26, atom_levels(26, 2), FreeAtomSettings{});
    const std::string text = lmt_file_text(a);
    std::istringstream in(text.substr(text.find("<subsection=conf")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // column heads
    int rows = 0;
    double electrons = 0.0;
    while (std::getline(in, line)) {
        std::istringstream fields(line.substr(9));
        int n, l, j2, unused;
        double occupation, energy;
        ASSERT_TRUE(fields >> n >> l >> j2 >> unused >> occupation >> energy) << line;
        EXPECT_TRUE(j2 == 2 * l + 1 || (l > 0 && j2 == 2 * l - 1)) << line;
        EXPECT_LE(occupation, j2 + 1.0 + 1e-9);
        bool found = false;
        for (const AtomLevel& lv : a.levels)
            if (lv.n == n && lv.l == l && lv.j2 == j2) {
                EXPECT_NEAR(energy, lv.energy, 1e-5);
                found = true;
            }
        EXPECT_TRUE(found) << line;
        electrons += occupation;
        ++rows;
    }
    EXPECT_EQ(rows, 10);  // 1s, 2s, 2p × 2, 3s, 3p × 2, 3d × 2, 4s
    EXPECT_NEAR(electrons, 26.0, 1e-4);
}

// The f and g orbitals of an atom whose f and g shells are empty follow the
// centre of their occupied weight (choice 3); every orbital of an occupied
// shell, and the s, p and d orbitals, keep the fixed logarithmic derivative.
TEST(LibraryFiles, EmptyFAndGShellsFollowTheirBandCentre) {
    const std::pair<int, const char*> cases[] = {{12, "mnu(:) = 1 1 1 3 3\n"}, {64, "mnu(:) = 1 1 1 1 3\n"}};
    for (const auto& [z, line] : cases) {
        const FreeAtom a = solve_free_atom(z, atom_levels(z, 2), FreeAtomSettings{});
        EXPECT_NE(lmt_file_text(a).find(line), std::string::npos) << z << "\n" << lmt_file_text(a);
    }
}

// A channel outside the basis never takes the nodes of a filled shell that
// stays in the core: from hafnium to radon the f channel is 5f (empty, so
// it follows its occupied centre), not the 4f core shell; the lanthanides
// keep 4f, a basis shell, and barium its empty 4f.
TEST(LibraryFiles, TailChannelsLieAboveTheFilledCoreShellsOfTheirL) {
    struct Case {
        int z;
        const char* mqn;
        const char* mnu;
    };
    const Case cases[] = {
        {79, "mqn(:) = 6 6 5 5 5\n", "mnu(:) = 1 1 1 3 3\n"},  // Au
        {72, "mqn(:) = 6 6 5 5 5\n", "mnu(:) = 1 1 1 3 3\n"},  // Hf, the first after the 4f series
        {86, "mqn(:) = 6 6 5 5 5\n", "mnu(:) = 1 1 1 3 3\n"},  // Rn
        {71, "mqn(:) = 6 6 5 4 5\n", "mnu(:) = 1 1 1 1 3\n"},  // Lu: 4f filled, but in the basis
        {56, "mqn(:) = 6 6 5 4 5\n", "mnu(:) = 1 1 1 3 3\n"},  // Ba: 4f empty
        {29, "mqn(:) = 4 4 3 4 5\n", "mnu(:) = 1 1 1 3 3\n"},  // Cu
    };
    for (const Case& c : cases) {
        const std::string text = lmt_file_text(solve_free_atom(c.z, atom_levels(c.z, 2), FreeAtomSettings{}));
        EXPECT_NE(text.find(c.mqn), std::string::npos) << c.z << "\n" << text;
        EXPECT_NE(text.find(c.mnu), std::string::npos) << c.z << "\n" << text;
    }
}

}  // namespace
}  // namespace atomdata
