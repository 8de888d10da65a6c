// PHNFILE and EPIFILE as the phonon run writes them, read back by the
// supra run's readers.

#include "phonon_ptb/qpoint_writers.h"

#include "engine/testing/run_until_stop.h"
#include "phonon_ptb/phonon_modes.h"
#include "spring_model.h"
#include "supercond/qpoint_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace phonon_ptb {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using namespace phonon_ptb::testing;

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newline that ends the text adds no empty last element, so the size equals the number of
// lines written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Gives each test an empty working directory of its own. Process number and test name are both
// part of the path, so tests running at the same time do not meet in one directory.
class QPointWriters : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qpoint_writers_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        home = fs::current_path();
        fs::current_path(dir);  // the file names are relative, as in a run
    }
    void TearDown() override {
        // The process leaves the directory before it is deleted; otherwise later tests would start
        // from a working directory that no longer exists.
        fs::current_path(home);
        fs::remove_all(dir);
    }
    static std::string base(const std::string& key) { return key; }
    fs::path dir, home;
};

// The spring model's matrix, modes and names for a PHNFILE.
struct PhononCase {
    int natom;
    Vec3 q;
    std::vector<cplx> D;
    std::vector<double> freq;
    std::vector<cplx> pol;
    std::vector<int> isort;
    std::vector<std::string> names{"Cu", "Aluminium-27"};  // the second is cut to 10 characters
    // D and isort are built in the initialiser list, because the eigenvalue call in the body reads
    // both to fill freq and pol.
    explicit PhononCase(int n, Vec3 qv) : natom(n), q(qv), D(spring_matrix(n, qv)), isort(sorts_of(n)) {
        PHN_DYNEIG(1, natom, D, isort, masses(), q, freq, pol);
    }
    // The content views the matrix D rather than owning it, so the case must outlive what is
    // returned here.
    PhononFileContent content() const { return {{q, natom, isort, names}, D, freq, pol}; }
};

TEST_F(QPointWriters, PhononFileRoundTrip) {
    // One atom gives the smallest file, with a single pair block; four atoms bring in the second
    // sort and off-diagonal pairs.
    for (const int natom : {1, 4}) {
        const PhononCase c(natom, natom == 1 ? Vec3{1, 0, 0} : Vec3{.2, .3, .1});
        WRIPHN(1, base("phn"), "12", c.content());
        const fs::path file = dir / "phn12";
        ASSERT_TRUE(fs::exists(file));
        supercond::PhononFileData d;
        const auto s = run_until_stop([&] { d = supercond::read_phonon_file(file.string(), natom, c.q); });
        ASSERT_FALSE(s.stopped) << s.printed << s.message;
        // The reader is given the same atom count and q-vector as the writer, so it should have no
        // mismatch to report.
        EXPECT_EQ(s.printed.find("MISMATCH"), std::string::npos);
        ASSERT_EQ(d.D.size(), c.D.size());
        for (std::size_t k = 0; k < c.D.size(); ++k) EXPECT_NEAR(std::abs(d.D[k] - c.D[k]), 0.0, 1e-7) << k;

        // The layout: pair blocks, four spectra of 3 natom values, one
        // polarization block per mode.
        const std::vector<std::string> L = lines_of(read(file));
        const std::size_t pairs = static_cast<std::size_t>(natom * natom), n = 3 * static_cast<std::size_t>(natom);
        // Five lines up to the DMAT title, four per pair, then the spectra and the modes under a
        // title each. One atom gives 5 + 4 + 1 + 8 + 1 + 6 = 25 lines, four atoms 5 + 64 + 1 + 20
        // + 1 + 60 = 151.
        ASSERT_EQ(L.size(), 5 + 4 * pairs + 1 + 4 * (1 + n / 3) + 1 + n * (1 + static_cast<std::size_t>(natom)));
        EXPECT_EQ(L[0], " <FILE=PHNFILE,INPUT=MODERN>");
        EXPECT_EQ(L[2], " <SECTION=QPNT>                              ! Q-POINT:");
        EXPECT_EQ(L[5], "! Elements: atom # 1 Cu         and # 1 Cu        ");
        if (natom == 4) {
            // The blocks run over the second atom first, so the fourth block is the pair 1 and 4.
            EXPECT_EQ(L[5 + 4 * 3], "! Elements: atom # 1 Cu         and # 4 Aluminium-");
        }
        const std::size_t phns = 5 + 4 * pairs;
        EXPECT_EQ(L[phns], " <SECTION=PHNS>                              ! PHONON SPECTRUM:");
        const char* units[] = {"(eV)", "(K)", "(sm**(-1))", "(THz)"};
        const double factors[] = {1.0, 11605.0, 8065.7998046875, 241.8070068359375};
        for (std::size_t u = 0; u < 4; ++u) {
            const std::size_t title = phns + 1 + u * (1 + n / 3);
            EXPECT_EQ(L[title], "!    P H O N O N     S P E C T R U M " + std::string(units[u]));
            for (std::size_t l = 0; l < n; ++l) {
                // A row is one blank, then fields of 12 characters with " , " between them: the
                // fields start at columns 1, 16 and 31.
                const std::string field = L[title + 1 + l / 3].substr(1 + 15 * (l % 3), 12);
                // Five printed digits after "0." leave a rounding error of at most 5e-6 on a
                // mantissa of at least 0.1, a relative 5e-5. The tiny constant covers a frequency
                // of exactly zero.
                EXPECT_NEAR(std::stod(field), c.freq[l] * factors[u], 5e-5 * std::abs(c.freq[l] * factors[u]) + 1e-30)
                    << units[u] << " " << field;
            }
        }
        if (natom == 1) {  // X: the closed form sqrt(8 kappa / M) for the L mode, in THz
            const double wl = std::sqrt(8 * KAPPA / MASS_A) * std::sqrt(kMassScaleSingle) * kEigenToEv * kEvToTerahertz;
            // Three spectra of two lines each come before the THz title, and its row follows.
            // Column 31 is the third value, where the L mode is expected.
            EXPECT_NEAR(std::stod(L[phns + 1 + 3 * 2 + 1].substr(31, 12)), wl, 1e-4 * wl);
        }
        const std::size_t dpol = phns + 1 + 4 * (1 + n / 3);
        EXPECT_EQ(L[dpol], " <SECTION=DPOL>                              ! POLARIZATIONS:");
        EXPECT_EQ(L[dpol + 1].substr(0, 14), "! Omega(qj) = ");
        // The label takes 14 characters and the number 12, so the unit starts at column 26.
        EXPECT_EQ(L[dpol + 1].substr(26), " sm**(-1)");
        // A leading blank, three numbers of 23 characters and two commas make 72.
        EXPECT_EQ(L[dpol + 2].size(), 1u + 3 * 23 + 2);
    }
}

// Each write replaces the file as a whole; a write that stops keeps the
// previous file, and the name pieces are checked before anything is written.
TEST_F(QPointWriters, ReplacesSafelyAndChecksNames) {
    PhononCase c(1, {.5, .5, .5});
    WRIPHN(1, base("phn"), "3", c.content());
    const std::string first = read(dir / "phn3");
    PhononCase other(1, {1, 0, 0});
    // With its padding dropped, the label names the same file phn3, so this write replaces the one
    // before it; a kept blank would have stopped the run.
    WRIPHN(1, base("phn"), "3   ", other.content());  // trailing padding of the Qvector field
    const std::string second = read(dir / "phn3");
    EXPECT_NE(first, second);
    EXPECT_NE(second.find(" 0.1000000E+01 ,  0.0000000E+00 ,  0.0000000E+00"), std::string::npos);

    // Only the imaginary part is infinite, which must be enough to stop the write. The element is
    // component z of atom 1 against x of atom 1, the pair the message names.
    c.D[at(2, 1, 0, 1, 1)] = cplx(0, std::numeric_limits<double>::infinity());
    const auto bad = run_until_stop([&] { WRIPHN(1, base("phn"), "3", c.content()); });
    EXPECT_TRUE(bad.stopped);
    EXPECT_NE(bad.printed.find("Terminated in <WRIPHN>"), std::string::npos) << bad.printed;
    EXPECT_NE(bad.printed.find("DYNQ) element of atoms 1 and 1, components (z,x) is not a finite number."),
              std::string::npos) << bad.printed;
    // The stopped write must leave the earlier contents unchanged, character for character.
    EXPECT_EQ(read(dir / "phn3"), second);

    WRIPHN(0, base("phn"), "4", other.content());  // not a dynmat run
    EXPECT_FALSE(fs::exists(dir / "phn4"));

    struct Name {
        std::string value, qvector, says;
    };
    // Each entry spoils one piece and names the piece the message must blame. A slash, two dots, a
    // blank and an empty text are tried for both; the blank in the label is a leading one, since
    // trailing ones are allowed.
    const Name names[] = {
        {"out/phn", "5", "phnfile"}, {base("p..n"), "5", "phnfile"}, {base("ph n"), "5", "phnfile"},
        {"", "5", "phnfile"},                 {base("phn"), "5/6", "Qvector"}, {base("phn"), "..", "Qvector"},
        {base("phn"), " 5", "Qvector"},       {base("phn"), "", "Qvector"},
    };
    for (const Name& n : names) {
        const auto s = run_until_stop([&] { WRIPHN(1, n.value, n.qvector, other.content()); });
        EXPECT_TRUE(s.stopped) << n.value << "|" << n.qvector;
        EXPECT_NE(s.printed.find("The " + n.says + " \""), std::string::npos) << s.printed;
        EXPECT_NE(s.printed.find("must not be empty or hold '/', '..' or a blank."), std::string::npos);
    }
    // A single entry shows that no refused name produced a file and that the replacements left no
    // temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);  // phn3 only
}

}  // namespace
}  // namespace phonon_ptb
