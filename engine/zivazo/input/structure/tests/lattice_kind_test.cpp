// STR_LATKIND and STR_DEFDIRS on the generated reference files.

#include "structure/lattice_kind.h"
#include "structure/read_str.h"
#include "structure_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace zivazo {
namespace {

// The start of each reference path; a kind's short name completes it, such as "str." and "fcc".
// The tests with a folder of their own build the same kind of prefix from dir.
const std::string kReferences = SORVANE_ATOMIC_DATA_DIR "str.";

struct KindCase {
    const char* what;
    // The translations as a file would give them. The ratios b/a and c/a are passed separately, so
    // the same lattice can carry its ratio in the vectors or beside them.
    std::array<Vec3, 3> tran;
    double btoa, ctoa;
    // A position in LATTICE_KIND_NAMES from 1 to 10, or 0 when no reference matches.
    int kind;
};

TEST(LatticeKind, TranslationsAgainstTheTenReferences) {
    // The height of an equilateral triangle with side 1, about 0.866, needed for the second
    // hexagonal vector.
    const double h = std::sqrt(3.0) / 2.0;
    // The order and signs of the vectors are free, but another set of vectors for the same lattice
    // is not recognised. Ratios passed separately and differing from 1 do not have to equal those
    // of the reference, while a ratio written into the vectors does: 1.5 matches and 1.6 does not.
    // The last two rows bracket the tolerance: an error of 4e-6 passes and 4e-5 fails.
    const KindCase cases[] = {
        {"fcc", {{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}}, 1, 1, 4},
        {"fcc reordered, signs flipped", {{{-.5, -.5, 0}, {0, .5, .5}, {-.5, 0, -.5}}}, 1, 1, 4},
        {"fcc by a non-primitive set", {{{0, .5, .5}, {.5, 0, .5}, {1, 0, 0}}}, 1, 1, 0},
        {"cubic cell edges are simple cubic", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1, 1, 7},
        {"bcc", {{{.5, .5, -.5}, {-.5, .5, .5}, {.5, -.5, .5}}}, 1, 1, 1},
        // (1/2,1/2,1/2) is the sum of the three reference translations.
        {"bcc by another primitive set", {{{.5, .5, .5}, {-.5, .5, .5}, {.5, -.5, .5}}}, 1, 1, 0},
        {"bct at another c/a", {{{-.5, .5, .5}, {.5, -.5, .5}, {.5, .5, -.5}}}, 1, 1.6, 2},
        {"bco", {{{-.5, .5, .5}, {.5, -.5, .5}, {.5, .5, -.5}}}, 1.3, 1.7, 3},
        {"fct", {{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}}, 1, 0.8, 5},
        {"fco", {{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}}, 1.1, 0.8, 6},
        {"sct with c/a in the vectors, at the reference's", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.5}}}, 1, 1, 8},
        {"sct with c/a in the vectors, another", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.6}}}, 1, 1, 0},
        {"sco", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 2, 3, 9},
        {"hcp", {{{1, 0, 0}, {-.5, h, 0}, {0, 0, 1}}}, 1, 1.58, 10},
        {"hexagonal with c = a written in the vectors matches no kind", {{{-1, 0, 0}, {.5, -h, 0}, {0, 0, -1}}}, 1, 1, 0},
        {"within the tolerance", {{{0, .5 + 4e-6, .5}, {.5, 0, .5}, {.5, .5, 0}}}, 1, 1, 4},
        {"beyond the tolerance", {{{0, .5 + 4e-5, .5}, {.5, 0, .5}, {.5, .5, 0}}}, 1, 1, 0},
    };
    for (const auto& c : cases) {
        const auto got = STR_LATKIND(kReferences, c.tran, c.btoa, c.ctoa);
        EXPECT_EQ(got.kind, c.kind) << c.what;
        // The number of lines must agree with the kind: a recognised lattice has some, and an
        // unknown one has none.
        if (got.kind != 0) {
            EXPECT_GT(got.nlines, 0) << c.what;
        } else {
            EXPECT_EQ(got.nlines, 0) << c.what;
        }
    }
}

class LatticeKindFiles : public testing::ProjectFolder {};

TEST_F(LatticeKindFiles, MissingReferencesAreSkippedAndTheFirstMatchWins) {
    const std::array<Vec3, 3> fcc{{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};
    const std::string prefix = (dir / "str.").string();
    // The folder is still empty. Missing references count as no match and do not stop the run.
    EXPECT_EQ(STR_LATKIND(prefix, fcc, 1, 1).kind, 0);

    // The fcc reference also placed under the name of bcc: kind 1 comes first.
    std::filesystem::copy_file(kReferences + "fcc", dir / "str.fcc");
    EXPECT_EQ(STR_LATKIND(prefix, fcc, 1, 1).kind, 4);
    // Now two references hold the same lattice. The search goes by rising kind number, so the copy
    // under the bcc name hides the real fcc entry.
    std::filesystem::copy_file(kReferences + "fcc", dir / "str.bcc");
    const auto got = STR_LATKIND(prefix, fcc, 1, 1);
    EXPECT_EQ(got.kind, 1);
    EXPECT_EQ(got.nlines, 5);
    // The lines are read from the file that carries the name of the kind. That file is the fcc
    // copy here, so kind 1 yields the five fcc lines, beginning with L-G.
    EXPECT_EQ(STR_DEFDIRS(prefix, 1, got.nlines)[0].labels, (std::array<char, 2>{'L', 'G'}));
}

TEST_F(LatticeKindFiles, BrokenReferenceStops) {
    // TRAN has one row instead of three. A reference that is present but incomplete must stop the
    // run, unlike one that is missing.
    testing::write_file(dir / "str.bcc", "<FILE=STRFILE,INPUT=MODERN>\n <SECTION=TRAN>\n  1,0,0\n");
    const std::array<Vec3, 3> scc{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    auto o = testing::capture([&] { STR_LATKIND((dir / "str.").string(), scc, 1, 1); });
    EXPECT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find("has no complete section TRAN."), std::string::npos) << o.printed;
}

// Each reference file is itself a structure file: read as one it is
// recognised as its own kind, and its default lines run inside the first
// Brillouin zone (no point is closer to another reciprocal lattice vector
// than to the origin).
TEST_F(LatticeKindFiles, ReferenceFilesAreConsistentStructures) {
    // Kind 0 means no match and has no file, so the loop starts at 1.
    for (int kind = 1; kind <= 10; ++kind) {
        const std::string name(LATTICE_KIND_NAMES[static_cast<std::size_t>(kind)]);
        // All kinds use the same project file name. Without the overwrite option the second copy
        // would fail, because the first file is still there.
        std::filesystem::copy_file(kReferences + name, file("str"), std::filesystem::copy_options::overwrite_existing);
        StructureFiles f = files();
        StructureRecord s;
        auto o = testing::capture([&] { READSTR(f, StructureSettings{1, 1.0}, s); });
        ASSERT_FALSE(o.stopped) << name << o.printed;
        EXPECT_EQ(s.lattice_kind, kind) << name;
        ASSERT_GT(s.ndirs, 0) << name;
        for (const auto& line : s.dirs) {
            for (const auto& k : line.points) {
                // Five values for each index give 125 vectors around the origin. The zero vector
                // is among them and passes, since both sides are then 0.
                for (int n1 = -2; n1 <= 2; ++n1)
                    for (int n2 = -2; n2 <= 2; ++n2)
                        for (int n3 = -2; n3 <= 2; ++n3) {
                            Vec3 G{};
                            for (std::size_t j = 0; j < 3; ++j)
                                G[j] = n1 * s.rlat[0][j] + n2 * s.rlat[1][j] + n3 * s.rlat[2][j];
                            // A point k is no closer to G than to the origin when 2 k.G is at most
                            // G.G. For k = (0.5,0,0) and G = (1,0,0) both sides are 1, so the
                            // point lies on the zone face. The 1e-9 keeps rounding from rejecting
                            // such points.
                            EXPECT_LE(2.0 * dot(k, G), dot(G, G) + 1e-9)
                                << name << " point " << line.labels[0] << "-" << line.labels[1] << " beyond G=("
                                << n1 << "," << n2 << "," << n3 << ")";
                        }
            }
        }
    }
}

}  // namespace
}  // namespace zivazo
