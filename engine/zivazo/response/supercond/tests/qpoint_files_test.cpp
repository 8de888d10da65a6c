/*
 * Checks the lookup and the readers of the per-q-point phonon and coupling files against text
 * built in memory. The two builders give matrix entries values that depend on their indices, so a
 * test can recompute what belongs at a given place and notice swapped indices. The fixture writes
 * the text to a directory of its own, the reader runs inside run_until_stop, and the test then
 * looks at the returned data, the printed lines and the stop message. Damaged files are made by
 * editing good ones, so the punctuation and line order of the builders matter to those tests.
 */
#include <gtest/gtest.h>

#include "engine/testing/run_until_stop.h"
#include "numtext/numtext.h"
#include "supercond/qpoint_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using namespace supercond;
using cplx = std::complex<double>;

std::string field(cplx z) { return zivazo::CMPL_TO_CHAR(z, 1e-7); }

// The real part holds atom i in the tens, component a in the units and component b in the tenths;
// the imaginary part adds atom j. For a=1, i=2, b=0, j=1 this gives (22.1, -0.49), so an entry
// stored under a wrong pair differs from the expected one. Components count from 0, atoms from 1.
cplx element(int a, int i, int b, int j) { return {a + 1 + 10.0 * i + 0.1 * (b + 1), 0.01 * j - 0.5 * a}; }

// A PHNFILE of natom atoms in the layout the phonon run writes; `cut`
// drops that many lines from the end of the matrix section.
std::string phonon_file(int natom, const Vec3d& q, int cut = 0) {
    std::ostringstream out;
    out << " <FILE=PHNFILE,INPUT=MODERN>\n" << std::string(52, '*') << "\n";
    out << " <SECTION=QPNT>" << std::string(30, ' ') << "! Q-POINT:\n";
    out << " " << q[0] << " , " << q[1] << " , " << q[2] << "\n";
    out << " <SECTION=DMAT>" << std::string(30, ' ') << "! DYN.MATRIX (Ry/a.u^2):\n";
    std::vector<std::string> rows;
    // Each atom pair takes four lines, a heading and one line for each component a, so natom=2
    // gives 16 rows.
    for (int i = 1; i <= natom; ++i)
        for (int j = 1; j <= natom; ++j) {
            rows.push_back("! Elements: atom # " + std::to_string(i) + " Cu         and # " + std::to_string(j) + " Cu");
            for (int a = 0; a < 3; ++a)
                rows.push_back(" " + field(element(a, i, 0, j)) + "," + field(element(a, i, 1, j)) + "," +
                               field(element(a, i, 2, j)));
        }
    // cut must not exceed 4 * natom * natom: the subtraction is unsigned and would wrap to a huge
    // size.
    rows.resize(rows.size() - static_cast<std::size_t>(cut));
    for (const auto& r : rows) out << r << "\n";
    // A cut file leaves out the next section too, so the reader meets the end of the file inside
    // DMAT and not another heading.
    if (cut == 0) out << " <SECTION=PHNS>" << std::string(30, ' ') << "! PHONON SPECTRUM:\n!    P H O N O N\n 1 , 2 , 3\n";
    return out.str();
}

class QPointFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in several
        // processes out of each other's files.
        dir = fs::temp_directory_path() / ("qpoint_files_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it. Writing the same name again replaces the old text.
        std::ofstream((dir / name).string()) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(QPointFiles, CandidateNamesWidestFirst) {
    const auto seven = qpoint_file_candidates("phn", 7, "too large");
    // Widths run from six digits down to the number's own length, so 7 gives six names and 123456
    // gives one.
    EXPECT_EQ(seven, (std::vector<std::string>{"phn000007", "phn00007", "phn0007", "phn007", "phn07", "phn7"}));
    EXPECT_EQ(qpoint_file_candidates("phn", 123456, "too large"), std::vector<std::string>{"phn123456"});
    const auto s = run_until_stop([] { qpoint_file_candidates("phn", 1000000, "<READDYN> :: IPNT>999999 NOT ASSUMED!"); });
    EXPECT_EQ(s.message, "<READDYN> :: IPNT>999999 NOT ASSUMED!");

    const std::string base = (dir / "phn").string();
    write("phn7", "x");
    write("phn07", "x");
    // Both phn7 and phn07 exist here; the longer name wins because wider names are tried first.
    EXPECT_EQ(find_qpoint_file(base, 7, "PHNFILE", ""), base + "07");
    // A q-point without its file stops the run, naming it and every name tried.
    const auto missing = run_until_stop([&] { find_qpoint_file(base, 8, "PHNFILE", ""); });
    EXPECT_TRUE(missing.stopped);
    EXPECT_NE(missing.printed.find("File not found for q-point      8"), std::string::npos) << missing.printed;
    EXPECT_NE(missing.printed.find("No PHNFILE for q-point 8"), std::string::npos) << missing.printed;
    EXPECT_NE(missing.printed.find(base + "000008, "), std::string::npos) << missing.printed;
    EXPECT_NE(missing.printed.find(base + "8"), std::string::npos);
}

TEST_F(QPointFiles, PhononFileRoundTrip) {
    const Vec3d q{0.5, 0.25, -0.125};
    const std::string name = write("phn1", phonon_file(2, q));
    const auto s = run_until_stop([&] {
        const PhononFileData d = read_phonon_file(name, 2, q);
        // Exact comparison works because these three components print in full with the stream's
        // default six digits and are exact in binary.
        EXPECT_EQ(d.q, q);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) EXPECT_EQ(d.D[pair_index(a, i, b, j, 2)], element(a, i, b, j)) << a << i << b << j;
    });
    EXPECT_FALSE(s.stopped) << s.message;
    EXPECT_EQ(s.lines(), std::vector<std::string>{" Reading " + name});
    // Another q-vector is reported and read on.
    const auto other = run_until_stop([&] { read_phonon_file(name, 2, {0.5, 0.25, 0}); });
    EXPECT_FALSE(other.stopped);
    EXPECT_NE(other.printed.find(" Q-POINTS MISMATCH\n Point read: "), std::string::npos) << other.printed;
}

TEST_F(QPointFiles, DamagedPhononFilesStop) {
    const Vec3d q{0, 0, 0};
    std::string no_q = phonon_file(1, q);
    // The replacement has the same length, so the q-vector line stays in place but no longer has a
    // heading that announces it.
    no_q.replace(no_q.find("QPNT"), 4, "QPTX");
    std::string bad_row = phonon_file(1, q);
    // The comma between the first two fields becomes ",x,", which puts a word where the second
    // number should start.
    bad_row.replace(bad_row.find("),(") + 1, 1, ",x,");  // a field that is no number
    std::string nan_row = phonon_file(1, q);
    {
        const std::size_t at = nan_row.find("),(") + 3;  // the second field's real part becomes NaN
        nan_row.replace(at, nan_row.find(',', at) - at, "NaN");
    }
    struct Case {
        std::string text, says;
    };
    // Record 17 in the cut case: two atoms give 16 rows, and with the section line counted as the
    // first record the dropped last row is number 1 + 16.
    const Case cases[] = {
        {"<FILE=PHNFILE>\n", "<PHNFILE> format not recognized!"},
        {no_q, "has no section <SECTION=QPNT>."},
        {phonon_file(1, q).substr(0, phonon_file(1, q).find(" <SECTION=DMAT>")), "has no section <SECTION=DMAT>."},
        {phonon_file(2, q, 1), "ends inside section DMAT: its record 17 is missing"},
        {bad_row, "holds fewer than 3 numbers"},
        {nan_row, "holds a value that is not a finite number."},
    };
    for (const Case& c : cases) {
        const std::string name = write("phn1", c.text);
        // The atom count has to fit the file: the case that names record 17 was built for two
        // atoms, the others are read with one. Another two-atom case would need this choice
        // extended.
        const auto s = run_until_stop([&] { read_phonon_file(name, c.says.find("17") != std::string::npos ? 2 : 1, q); });
        EXPECT_TRUE(s.stopped) << c.says;
        // The text may be printed before the stop or carried as its message, so both are searched.
        EXPECT_NE((s.printed + s.message).find(c.says), std::string::npos) << s.printed << s.message;
    }
}

// An EPIFILE for orbital moments up to L, one atom.
std::string coupling_file(int L, const Vec3d& q, const std::array<double, 4>& fermi) {
    std::ostringstream out;
    out << " <FILE=EPIFILE,INPUT=MODERN>\n" << std::string(52, '*') << "\n";
    out << " <SECTION=QPNT>" << std::string(30, ' ') << "! Q-POINT:\n";
    out << " " << q[0] << " , " << q[1] << " , " << q[2] << "\n";
    out << " <SECTION=EPIM>" << std::string(30, ' ') << "! EPI.MATRIX (Ry/a.u^2):\n";
    // The first number is read back as dos; the other three are the velocities, and the transport
    // traces are divided by their sum.
    out << " " << fermi[0] << " " << fermi[1] << " " << fermi[2] << " " << fermi[3] << "\n";
    for (int h = 0; h <= (L + 1) * (L + 1); ++h) out << " " << 0.5 + h;
    out << "\n! Elements: atom # 1 Cu and # 1 Cu\n";
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            out << "! Hopfield matrix (x,y) is given by ---->\n";
            out << " " << field({1.0 * a, 1.0 * b}) << " !     s(e) \n";
            out << " " << field({10.0 + a, 0}) << " !     s    \n";
            for (int l = 1; l <= L; ++l) {
                out << "! labels\n";
                for (int m = 0; m < 2 * l + 1; ++m) {
                    // The value 100 l + 10 m + mp shows its own row and column, so a transposed
                    // block is noticed.
                    for (int mp = 0; mp < 2 * l + 1; ++mp) out << " " << field({100.0 * l + 10 * m + mp, 0});
                    out << " ! row\n";
                }
            }
        }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int mtx = 0; mtx < 3; ++mtx) {
                out << "! Transport matrix (x,y) <...>\n!           x            y            z\n";
                for (int r = 0; r < 3; ++r) {
                    // The diagonal gives the traces 3, 6 and 9 for the three matrices; the 7 off
                    // the diagonal would change a trace if it were summed in.
                    for (int c = 0; c < 3; ++c) out << (c ? "," : " ") << field({r == c ? 1.0 + mtx : 7.0, 0});
                    out << " ! x\n";
                }
            }
    return out.str();
}

TEST_F(QPointFiles, CouplingFileBlocksAndTraces) {
    const Vec3d q{0.25, 0, 0};
    for (int L : {0, 1}) {
        const std::string name = write("epi1", coupling_file(L, q, {2.0, 0.5, 0.25, 0.25}));
        CouplingFileData d;
        const auto s = run_until_stop([&] { d = read_coupling_file(name, 1, L, true, q, q); });
        ASSERT_FALSE(s.stopped) << s.printed << s.message;
        EXPECT_EQ(d.dos, 2.0);
        ASSERT_EQ(d.weights.size(), static_cast<std::size_t>((L + 1) * (L + 1) + 1));
        EXPECT_EQ(d.weights.back(), 0.5 + (L + 1) * (L + 1));
        // For one atom each channel holds (3 * 1)^2 component pairs, so channel h of a pair lies
        // np * h further on.
        const std::size_t np = 9;
        EXPECT_EQ(d.W[pair_index(2, 1, 1, 1, 1)], cplx(2, 1));             // h = 0
        EXPECT_EQ(d.W[pair_index(2, 1, 1, 1, 1) + np], cplx(12, 0));       // h = 1
        if (L == 1) {
            // block l = 1, element (m, m') = (2, 0) is channel 2 + 2 + 0 = 4... off(1) + 1 + m + 3 m'
            EXPECT_EQ(d.W[pair_index(0, 1, 0, 1, 1) + np * (1 + 1 + 2 + 3 * 0)], cplx(120, 0));
            // Element (0, 2) goes to channel 1 + 1 + 0 + 6 = 8 and holds 100 + 0 + 2 = 102.
            // Together with the check above, this fixes that m runs fastest in storage, although
            // mp runs fastest in the file.
            EXPECT_EQ(d.W[pair_index(0, 1, 0, 1, 1) + np * (1 + 1 + 0 + 3 * 2)], cplx(102, 0));
        }
        // traces 3 (1+1+1), 6, 9 over the velocity sum 1; tr = out1 + out2 - 2 in
        EXPECT_EQ(d.T[pair_index(1, 1, 2, 1, 1)], cplx(3, 0));
        EXPECT_EQ(d.T[pair_index(1, 1, 2, 1, 1) + np * 2], cplx(9, 0));
        EXPECT_EQ(d.T[pair_index(1, 1, 2, 1, 1) + np * 3], cplx(3 + 6 - 18, 0));
    }
    // Velocities summing to zero: the warning twice and no division.
    const std::string name = write("epi1", coupling_file(0, q, {2.0, 0.5, -0.5, 0}));
    CouplingFileData d;
    // The vectors (9, 9, 9) differ from the one in the file, but the false flag turns the
    // comparison off.
    const auto s = run_until_stop([&] { d = read_coupling_file(name, 1, 0, false, {9, 9, 9}, {9, 9, 9}); });
    ASSERT_FALSE(s.stopped);
    int warnings = 0;
    for (const auto& l : s.lines()) warnings += l == " <READEPI>:: Velocities =0 !";
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(s.printed.find("MISMATCH"), std::string::npos);  // no comparison asked for
    EXPECT_EQ(d.T[0], cplx(3, 0));
    // A file cut inside its last transport block stops naming the section.
    std::string cut = coupling_file(0, q, {2.0, 0.5, 0.25, 0.25});
    // rfind gives the heading of the last of the 27 transport blocks, so the 26 before it stay
    // whole.
    cut.resize(cut.rfind("! Transport"));
    const std::string short_name = write("epi2", cut);
    const auto stop = run_until_stop([&] { read_coupling_file(short_name, 1, 0, true, q, q); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("ends inside section EPIM"), std::string::npos) << stop.printed;
}

}  // namespace
