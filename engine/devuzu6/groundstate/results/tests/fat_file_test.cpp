#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"
#include "free_tokens.h"
#include "results/fat_file.h"
#include "tb_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace devuzu6 {
namespace {

namespace fs = std::filesystem;
using testing::Site;

// Two atoms of a chain along x (tau 0 and 0.5), two bands, on the line
// Gamma-X with four divisions.
struct FatRun {
    fs::path dir = engine::testing::unique_temp_path("results_fat");
    std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0, 0}};
    testing::ModelFixture f{1, 1, tau, {{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}}, {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}}};
    std::unique_ptr<TbBandPass> pass;
    bands::WriterStructure ws;
    FatFileSettings fat;
    FatRun() {
        fs::create_directories(dir);
        f.t(1, 0) = -0.1;
        f.t(2, 0) = 0.1;
        f.s(1, 0) = f.s(2, 0) = 1.0;
        for (int a = 1; a <= 2; ++a)
            for (int n = 1; n <= 2; ++n) f.t(a, n) = -0.2;
        TbBandSettings s;
        for (int i = 0; i <= 4; ++i) s.kmain.push_back({0.125 * i, 0, 0});
        s.vectors = dir / "vectors";
        s.projections = dir / "projections";
        pass = std::make_unique<TbBandPass>(s, *f.model);
        pass->run();
        ws.natom = 2;
        ws.nsort = 1;
        ws.is = {1, 1};
        ws.lmaxb = {0};
        ws.natsort = {2};
        ws.sortname = {"A"};
        fat.file = dir / "case.fat";
        fat.ndivdir = 4;
        fat.dirs = {{{0, 0, 0}, {0.5, 0, 0}, 'G', 'X'}};
        fat.structure = &ws;
        fat.channels.flag = {{1}, {1}};
        fat.channels.nprinc = {{1}, {1}};
    }
    ~FatRun() { fs::remove_all(dir); }
};

// The head of the file and the data: per k-point its vector and the
// energies, then per atom the projection record of the band pass, the
// weight |c_a|^2 of each band on the atom, adding up to one over the atoms.
TEST(OlderFatFile, LinesRecordsAndProjections) {
    FatRun r;
    WRIFAT(r.fat, *r.pass);
    const std::string text = engine::testing::read_file(r.fat.file);
    const std::string head = " <FILE=FATFILE,INPUT=MODERN>\n" + std::string(52, '*') +
                             "\n <SECTION=CTRL>               ! CONTROL PARAMETERS:\n"
                             " nDivDir=  4                   ! # of divisions                        \n"
                             " <SECTION=DIRS>               ! HIGH-SYMMETRY LINES:\n"
                             "          1                ! # of directions in BZ\n"
                             " G-X\n"
                             "  0.00000E+00, 0.00000E+00, 0.00000E+00, 0.50000E+00, 0.00000E+00, 0.00000E+00\n"
                             " <SECTION=DATA>              ! FAT BANDS DATA:\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::vector<std::string> tok = testing::tokens_after(text, "<SECTION=DATA>");
    // natom nsort nspin norbs is(2) lmaxb na, nkap last first NB nk ndir ndivdir EF.
    const std::vector<std::string> record1{"2", "1", "1", "1", "1", "1", "0", "2", "1", "2", "1", "2", "5", "1", "4"};
    for (std::size_t i = 0; i < record1.size(); ++i) EXPECT_EQ(tok[i], record1[i]) << i;
    // sort label, the k-line labels, flags, quantum numbers.
    std::size_t at = 16;
    EXPECT_EQ(tok[at++], "A");
    EXPECT_EQ(tok[at++], "G");
    EXPECT_EQ(tok[at++], "X");
    at += 4;
    for (int ik = 1; ik <= 5; ++ik) {
        EXPECT_DOUBLE_EQ(std::stod(tok[at]), 0.125 * (ik - 1));
        at += 3;
        for (int j = 1; j <= 2; ++j) EXPECT_DOUBLE_EQ(std::stod(tok[at++]), r.pass->energy(j, ik, MESH_MAIN));
        std::array<std::array<double, 2>, 2> w{};
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) w[a][b] = testing::real_part(tok[at++]);
        for (int b = 1; b <= 2; ++b) {
            const std::vector<cplx> z = r.pass->read_vector(ik, 1, 1, b);
            EXPECT_NEAR(w[0][b - 1], std::norm(z[0]), 1e-14);
            EXPECT_NEAR(w[1][b - 1], std::norm(z[1]), 1e-14);
            EXPECT_NEAR(w[0][b - 1] + w[1][b - 1], 1.0, 1e-12);
        }
    }
    EXPECT_EQ(at, tok.size());
}

// Eleven k-lines give two lines of labels, twenty fields and two; none
// gives an empty line.
TEST(OlderFatFile, KLineLabelsTwentyToALine) {
    FatRun r;
    for (std::size_t n : {11u, 0u}) {
        r.fat.dirs.assign(n, {{0, 0, 0}, {0.5, 0, 0}, 'G', 'X'});
        WRIFAT(r.fat, *r.pass);
        const std::string text = engine::testing::read_file(r.fat.file);
        std::string first;
        for (int i = 0; i < 10; ++i) first += " G X";
        if (n == 11) {
            EXPECT_NE(text.find("\nA         \n" + first + "\n G X\n"), std::string::npos) << text.substr(0, 2000);
        } else {
            EXPECT_NE(text.find("\nA         \n\n"), std::string::npos) << text.substr(0, 2000);
            EXPECT_NE(text.find("          0                ! # of directions in BZ\n <SECTION=DATA>"), std::string::npos);
        }
    }
}

// A missing projection file stops the writer and leaves the old FATFILE.
TEST(OlderFatFile, MissingProjectionFileLeavesTheOldFile) {
    FatRun r;
    { std::ofstream(r.fat.file) << "old\n"; }
    fs::remove(r.pass->settings().projections);
    EXPECT_THROW(WRIFAT(r.fat, *r.pass), engine::RunStop);
    EXPECT_EQ(engine::testing::read_file(r.fat.file), "old\n");
}

}  // namespace
}  // namespace devuzu6
