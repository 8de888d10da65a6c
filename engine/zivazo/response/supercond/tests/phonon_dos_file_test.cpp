#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "kernels/list_directed.h"
#include "runcontrol/file_table.h"
#include "spring_models.h"
#include "supercond/phonon_dos_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace supercond;
using cplx = std::complex<double>;
using supercond::testing::CubicSprings;

struct Row {
    double E = 0, tos = 0, dos = 0;
    std::array<cplx, 9> Q{};
};

// The energy rows of a one-atom PDSFILE.
std::vector<Row> rows_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::size_t k = 0;
    while (k < lines.size() && lines[k].find("<SECTION=DATA>") == std::string::npos) ++k;
    k += 5;  // counts, names, two pair records
    std::vector<Row> rows;
    for (; k + 1 < lines.size(); k += 2) {
        Row r;
        kernels::ListDirectedReader a(lines[k]);
        (void)a.next_double(r.E), (void)a.next_double(r.tos), (void)a.next_double(r.dos);
        kernels::ListDirectedReader b(lines[k + 1]);
        for (cplx& z : r.Q) (void)b.next_complex(z);
        rows.push_back(r);
    }
    return rows;
}

class PhononDosFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("phonon_dos_file_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = {(dir / "case.pds").string(), 2};
        zivazo::EngineFileTable t;
        zivazo::INIT_FILE_GROUPS(t);
        units = t.output_units;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    SupraResultFile file;
    std::vector<zivazo::OutputUnit> units;
    CubicSprings model;
    CellSorts sorts{{1}, {"Al"}};
};

TEST_F(PhononDosFile, CountsAllModesAndPartialsAddUpToTheTotal) {
    // The mesh ends a little above the highest frequency (0.0285 eV): the
    // flat top of this spectrum sits on whole tetrahedra.
    std::ofstream(file.path) << " <FILE=PDSFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =eV\n EmaxPDS=0.03\n";
    DosFileState state;
    SUP_WRIPDS(model.spectrum, model.mesh, {}, sorts, file, units, state);
    const auto rows = rows_of(engine::testing::read_file(file.path));
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_NEAR(rows.back().tos, 3.0, 1e-9);  // 3 NATOM modes below the top
    EXPECT_NEAR(rows.front().tos, 0.0, 1e-12);
    for (const Row& r : rows) {
        // The diagonal of each partial is -i pi times a non-negative weight sum;
        // over the components and atoms it is the total density of states.
        double partial = 0;
        for (int a = 0; a < 3; ++a) {
            const cplx d = r.Q[static_cast<std::size_t>(a + 3 * a)];
            EXPECT_NEAR(d.real(), 0.0, 1e-12);
            EXPECT_LE(d.imag(), 1e-15);
            partial += -d.imag() / std::numbers::pi;
        }
        EXPECT_NEAR(partial, r.dos, 1e-9 * (1 + r.dos)) << r.E;
    }
    // A group of the identity and the inversion (D = -1 for l = 1) leaves it unchanged.
    PointOperation identity, inversion;
    identity.atom = inversion.atom = {1};
    for (int a = 0; a < 3; ++a) {
        identity.D[static_cast<std::size_t>(4 * a)] = 1.0;
        inversion.D[static_cast<std::size_t>(4 * a)] = -1.0;
    }
    // (the second call takes its mesh over from the file the first wrote)
    SUP_WRIPDS(model.spectrum, model.mesh, {identity, inversion}, sorts, file, units, state);
    const auto sym = rows_of(engine::testing::read_file(file.path));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(std::abs(sym[i].Q[k] - rows[i].Q[k]), 0.0, 1e-12);
}

TEST_F(PhononDosFile, MeshFromTheOldFileAndNothingWhenNotAskedFor) {
    std::ofstream(file.path) << " <FILE=PDSFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =K\n nEnrPDS=0\n EminPDS=116.05\n";
    DosFileState state;
    SUP_WRIPDS(model.spectrum, model.mesh, {}, sorts, file, units, state);
    const std::string text = engine::testing::read_file(file.path);
    const auto rows = rows_of(text);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].E, 116.05, 1e-9);  // 0.01 eV, written in K
    EXPECT_NE(text.find(" Units  =K  "), std::string::npos);
    EXPECT_EQ(state.unit, 2);
    SupraResultFile off{(dir / "other.pds").string(), 0};
    SUP_WRIPDS(model.spectrum, model.mesh, {}, sorts, off, units, state);
    EXPECT_FALSE(fs::exists(off.path));
}

}  // namespace
