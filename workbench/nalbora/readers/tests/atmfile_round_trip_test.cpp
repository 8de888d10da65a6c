// The atomic-data file of Cu3Au as the engine's set-up step writes it, read
// back by the atomic-data, count and site readers.
#include <gtest/gtest.h>

#include "engine_files.h"
#include "readers/lattice_sites.h"
#include "readers/scf_structure.h"
#include "result_writer.h"
#include "scfsetup/atmfile.h"

namespace nalbora::readers {
namespace {

struct Cu3AuAtoms : ::testing::Test {
    testing::TempDir dir;
    std::string path = dir.file("cu3au.atm");
    void SetUp() override { scfsetup::MAKEATM(2, path, testing::cu3au_atoms()); }
};

TEST_F(Cu3AuAtoms, ShellsLabelsAndStructure) {
    int natom = 0, nsort = 0, nspin = 0, nblock = 0, error = -1;
    std::string why;
    VIZ_SCFDIMS(natom, nsort, nspin, nblock, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    ASSERT_EQ((std::array{natom, nsort, nspin, nblock}), (std::array{4, 2, 2, 1}));

    // The atoms view asks for s, p, d and f; a smaller limit drops the rest.
    for (const int L : {3, 1}) {
        SCOPED_TRACE(L);
        const auto width = static_cast<std::size_t>(L + 1);
        std::vector<int> sorts(4), flags(width * 4, -1), numbers(width * 4, -1);
        std::vector<double> charges(2), ratios(2), radii(2);
        std::vector<char> labels(40);
        VIZ_ATMDATA(natom, nsort, nspin, nblock, L, sorts, charges, ratios, radii, labels, flags, numbers, error, path,
                    &why);
        ASSERT_EQ(error, 0) << why;
        EXPECT_EQ(sorts, (std::vector<int>{1, 2, 2, 2}));
        EXPECT_EQ(charges, (std::vector<double>{79, 29}));
        EXPECT_EQ(ratios, (std::vector<double>{1, 1}));
        EXPECT_EQ(radii, (std::vector<double>{2.6, 2.4}));
        EXPECT_EQ(std::string(labels.begin(), labels.end()), "Au        Cu        Cu        Cu        ");
        for (std::size_t a = 0; a < 4; ++a) {
            const int sort = sorts[a];
            const int lmax = sort == 1 ? 3 : 2;
            for (std::size_t l = 0; l < width; ++l) {
                SCOPED_TRACE("atom " + std::to_string(a + 1) + " l " + std::to_string(l));
                const bool carried = static_cast<int>(l) <= lmax;
                EXPECT_EQ(flags[a * width + l], carried ? 1 : 0);
                EXPECT_EQ(numbers[a * width + l], carried ? testing::cu3au_principal(static_cast<int>(l), sort) : 0);
            }
        }
    }
}

// Au at the corner and Cu on the three face centres: the unit cube holds
// eight Au and six Cu sites.
TEST_F(Cu3AuAtoms, SitesOfTheUnitCube) {
    const Vec3 A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, D{0, 0, 1};
    int count = 0, natom = 0, nsort = 0, error = -1;
    std::string why;
    std::vector<double> positions(3 * 14), radii(14);
    std::vector<int> atoms(14);
    VIZ_SCFSITES(A, B, C, D, positions, radii, atoms, count, natom, nsort, 1, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    ASSERT_EQ(count, 14);
    VIZ_SCFSITES(A, B, C, D, positions, radii, atoms, count, natom, nsort, 0, error, path, &why);
    ASSERT_EQ(error, 0) << why;
    int gold = 0;
    for (int s = 0; s < 14; ++s) {
        const bool au = atoms[static_cast<std::size_t>(s)] == 1;
        gold += au ? 1 : 0;
        EXPECT_NEAR(radii[static_cast<std::size_t>(s)], (au ? 2.6 : 2.4) / testing::kCu3AuAlat, 1e-14);
    }
    EXPECT_EQ(gold, 8);
}

}  // namespace
}  // namespace nalbora::readers
