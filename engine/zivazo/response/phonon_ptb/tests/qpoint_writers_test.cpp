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

// A file that cannot be opened reads as an empty string, so tests that need the file check for its
// existence or its content separately.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// getline drops the line ends, and a final newline adds no empty entry, so the size of the result
// is the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Each test runs inside its own directory, named after the process and the test, so tests running
// at the same time do not see each other's files and a directory listing shows just what the test
// itself wrote.
class QPointWriters : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qpoint_writers_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The old working directory must be saved before the change below, since TearDown returns
        // to it.
        home = fs::current_path();
        fs::current_path(dir);  // the file names are relative, as in a run
    }
    void TearDown() override {
        // Leave the directory before deleting it; otherwise the process would be left standing in
        // a directory that is gone, and some platforms refuse the removal.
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
    // The matrix and the sorts are built in the initialiser list because the body diagonalises
    // them: PHN_DYNEIG fills freq and pol from D. A test that changes D afterwards keeps the modes
    // of the unchanged matrix.
    explicit PhononCase(int n, Vec3 qv) : natom(n), q(qv), D(spring_matrix(n, qv)), isort(sorts_of(n)) {
        PHN_DYNEIG(1, natom, D, isort, masses(), q, freq, pol);
    }
    PhononFileContent content() const { return {{q, natom, isort, names}, D, freq, pol}; }
};

// Writes a matrix with its modes, reads it back through the other run's reader, then checks the
// text line by line. The single atom at X has a closed form for one mode; four atoms at a general
// q exercise the pair order, the second name and spectra longer than one line.
TEST_F(QPointWriters, PhononFileRoundTrip) {
    for (const int natom : {1, 4}) {
        const PhononCase c(natom, natom == 1 ? Vec3{1, 0, 0} : Vec3{.2, .3, .1});
        WRIPHN(1, base("phn"), "12", c.content());
        const fs::path file = dir / "phn12";
        ASSERT_TRUE(fs::exists(file));
        supercond::PhononFileData d;
        const auto s = run_until_stop([&] { d = supercond::read_phonon_file(file.string(), natom, c.q); });
        ASSERT_FALSE(s.stopped) << s.printed << s.message;
        // Looked for apart from the stop, so that a mismatch which is printed without stopping the
        // reader also fails the test.
        EXPECT_EQ(s.printed.find("MISMATCH"), std::string::npos);
        ASSERT_EQ(d.D.size(), c.D.size());
        // Rounding to seven decimals moves a real or imaginary part by at most 5e-8, hence a
        // complex element by at most about 7.1e-8, which is inside the bound.
        for (std::size_t k = 0; k < c.D.size(); ++k) EXPECT_NEAR(std::abs(d.D[k] - c.D[k]), 0.0, 1e-7) << k;

        // The layout: pair blocks, four spectra of 3 natom values, one
        // polarization block per mode.
        const std::vector<std::string> L = lines_of(read(file));
        const std::size_t pairs = static_cast<std::size_t>(natom * natom), n = 3 * static_cast<std::size_t>(natom);
        // For one atom this is 5 + 4 + 1 + 8 + 1 + 6 = 25 lines, for four atoms 5 + 64 + 1 + 20 +
        // 1 + 60 = 151. A pair block is a title and three rows; a spectrum is a title and n / 3
        // lines of three values, n being a multiple of 3.
        ASSERT_EQ(L.size(), 5 + 4 * pairs + 1 + 4 * (1 + n / 3) + 1 + n * (1 + static_cast<std::size_t>(natom)));
        EXPECT_EQ(L[0], " <FILE=PHNFILE,INPUT=MODERN>");
        EXPECT_EQ(L[2], " <SECTION=QPNT>                              ! Q-POINT:");
        EXPECT_EQ(L[5], "! Elements: atom # 1 Cu         and # 1 Cu        ");
        if (natom == 4) {
            // The fourth pair block is (1, 4), so the second atom runs fastest; a swapped pair
            // loop would put atoms 4 and 1 elsewhere and fail here.
            EXPECT_EQ(L[5 + 4 * 3], "! Elements: atom # 1 Cu         and # 4 Aluminium-");
        }
        const std::size_t phns = 5 + 4 * pairs;
        EXPECT_EQ(L[phns], " <SECTION=PHNS>                              ! PHONON SPECTRUM:");
        const char* units[] = {"(eV)", "(K)", "(sm**(-1))", "(THz)"};
        // The last two factors are 8065.8 and 241.807 rounded to single precision; with the short
        // decimals the expected values would differ in about the eighth digit.
        const double factors[] = {1.0, 11605.0, 8065.7998046875, 241.8070068359375};
        for (std::size_t u = 0; u < 4; ++u) {
            // Each spectrum takes 1 + n / 3 lines, so for four atoms (n = 12) the titles stand 1,
            // 6, 11 and 16 lines after the section line.
            const std::size_t title = phns + 1 + u * (1 + n / 3);
            EXPECT_EQ(L[title], "!    P H O N O N     S P E C T R U M " + std::string(units[u]));
            for (std::size_t l = 0; l < n; ++l) {
                // Three fields of 15 columns follow a leading blank, and the number takes the
                // first 12 columns of its field: they start at columns 1, 16 and 31.
                const std::string field = L[title + 1 + l / 3].substr(1 + 15 * (l % 3), 12);
                // The bound is relative because the four units differ by orders of magnitude;
                // 1e-30 keeps it above zero for a vanishing frequency.
                EXPECT_NEAR(std::stod(field), c.freq[l] * factors[u], 5e-5 * std::abs(c.freq[l] * factors[u]) + 1e-30)
                    << units[u] << " " << field;
            }
        }
        if (natom == 1) {  // X: the closed form sqrt(8 kappa / M) for the L mode, in THz
            const double wl = std::sqrt(8 * KAPPA / MASS_A) * std::sqrt(kMassScaleSingle) * kEigenToEv * kEvToTerahertz;
            // The fourth spectrum, with two lines per spectrum for one atom, and its third field:
            // the L mode is the last of the three.
            EXPECT_NEAR(std::stod(L[phns + 1 + 3 * 2 + 1].substr(31, 12)), wl, 1e-4 * wl);
        }
        const std::size_t dpol = phns + 1 + 4 * (1 + n / 3);
        EXPECT_EQ(L[dpol], " <SECTION=DPOL>                              ! POLARIZATIONS:");
        EXPECT_EQ(L[dpol + 1].substr(0, 14), "! Omega(qj) = ");
        // The title text has 14 characters and the number 12, so the unit starts at column 26.
        EXPECT_EQ(L[dpol + 1].substr(26), " sm**(-1)");
        // One blank, three complex numbers of 23 characters each, such as "( 0.5000000,
        // 0.0000000)", and two closing characters.
        EXPECT_EQ(L[dpol + 2].size(), 1u + 3 * 23 + 2);
    }
}

// Exponent-form and cut parts read back: -2.5e7 is written " -0.25E+08"
// (the sign next to the number, or the text would not read), 3e-8 as zero.
TEST_F(QPointWriters, LargeAndTinyPartsReadBack) {
    PhononCase c(1, {1, 0, 0});
    // Components count from 0 and atoms from 1, so this is element (x,y) of atom 1 with itself.
    c.D[at(0, 1, 1, 1, 1)] = cplx(-2.5e7, 3e-8);
    c.D[at(1, 1, 0, 1, 1)] = cplx(1.5e8, -12.5);
    WRIPHN(1, "phn", "1", c.content());
    const std::string text = read(dir / "phn1");
    // Each part has ten columns. -2.5e7 does not fit there in fixed form and goes to two digits
    // with an exponent, 3e-8 vanishes at seven decimals, and -12.5 keeps its width by giving up
    // one decimal.
    EXPECT_NE(text.find("( -0.25E+08, 0.0000000)"), std::string::npos) << text;
    EXPECT_NE(text.find("(  0.15E+09,-12.500000)"), std::string::npos) << text;
    supercond::PhononFileData d;
    const auto s = run_until_stop([&] { d = supercond::read_phonon_file("phn1", 1, c.q); });
    ASSERT_FALSE(s.stopped) << s.printed << s.message;
    // Exact equality holds because -0.25E+08 and 0.15E+09 stand for these values without rounding;
    // the lost 3e-8 comes back as 0.
    EXPECT_EQ(d.D[at(0, 1, 1, 1, 1)], cplx(-2.5e7, 0));
    EXPECT_EQ(d.D[at(1, 1, 0, 1, 1)], cplx(1.5e8, -12.5));
}

// Each write replaces the file as a whole; a write that stops keeps the
// previous file, and the name pieces are checked before anything is written.
TEST_F(QPointWriters, ReplacesSafelyAndChecksNames) {
    PhononCase c(1, {.5, .5, .5});
    WRIPHN(1, base("phn"), "3", c.content());
    const std::string first = read(dir / "phn3");
    PhononCase other(1, {1, 0, 0});
    // The blanks after the 3 are dropped, so this write lands on phn3 again and not on a second
    // file.
    WRIPHN(1, base("phn"), "3   ", other.content());  // trailing padding of the Qvector field
    const std::string second = read(dir / "phn3");
    EXPECT_NE(first, second);
    EXPECT_NE(second.find(" 0.1000000E+01 ,  0.0000000E+00 ,  0.0000000E+00"), std::string::npos);

    // Just the imaginary part is infinite, so a check of the real parts alone would let it
    // through. Indices 2 and 0 are the (z,x) of the message.
    c.D[at(2, 1, 0, 1, 1)] = cplx(0, std::numeric_limits<double>::infinity());
    const auto bad = run_until_stop([&] { WRIPHN(1, base("phn"), "3", c.content()); });
    EXPECT_TRUE(bad.stopped);
    EXPECT_NE(bad.printed.find("Terminated in <WRIPHN>"), std::string::npos) << bad.printed;
    EXPECT_NE(bad.printed.find("DYNQ) element of atoms 1 and 1, components (z,x) is not a finite number."),
              std::string::npos) << bad.printed;
    // Byte for byte the second content, so the failed write touched neither the end nor the
    // beginning of the file.
    EXPECT_EQ(read(dir / "phn3"), second);

    WRIPHN(0, base("phn"), "4", other.content());  // not a dynmat run
    EXPECT_FALSE(fs::exists(dir / "phn4"));

    struct Name {
        std::string value, qvector, says;
    };
    // The last member is the word the message must use, which shows which of the two name pieces
    // was refused. A leading blank in " 5" is an error, although trailing blanks are dropped.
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
    // Counting every entry also catches a temporary file left over from the failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);  // phn3 only
}

}  // namespace
}  // namespace phonon_ptb

namespace phonon_ptb {
namespace {

// T(m, alpha) written out: rows m = -1, 0, +1 are (c, ic, 0), (0, 0, 1), (-c, ic, 0).
cplx T(int m, int alpha) {
    const double c = std::sqrt(0.5);
    static const cplx t[3][3] = {{{c, 0}, {0, c}, {0, 0}}, {{0, 0}, {0, 0}, {1, 0}}, {{-c, 0}, {0, c}, {0, 0}}};
    // Rows are shifted by one: m = -1, 0, 1 are rows 0, 1, 2, while alpha = 0, 1, 2 is x, y, z.
    return t[m + 1][alpha];
}

// Sums of a two-atom cell with every element distinct.
struct CouplingCase {
    // Holds the sums in the (m, m') basis of the displacements, as the writer takes them;
    // cartesian() gives the values the file should hold, computed independently of the writer.
    int natom = 2, L;
    std::vector<int> isort{1, 2};
    std::vector<std::string> names{"Nb", "Se"};
    std::vector<double> norms;
    std::vector<cplx> hop, tra;
    explicit CouplingCase(int lwav) : L(lwav) {
        // Nine component pairs times four atom pairs: 36 elements per slice, the stride that the
        // offsets 36 * s below use.
        const std::size_t np = 9 * 4;
        // One weight more than there are harmonics, (L + 1)^2 + 1 in all: 0.25 and 1.25 for L = 0.
        // Quarters print without loss, so they can be compared exactly after reading.
        for (int k = 0; k <= (L + 1) * (L + 1); ++k) norms.push_back(0.25 + k);
        hop.resize(np * static_cast<std::size_t>(epi_harmonic_count(L) + 1));
        // Three products for each of the 3 x 3 velocity pairs give 27 slices; the product index
        // runs fastest, then the first velocity, then the second.
        tra.resize(np * 27);
        // Sines and cosines with different steps for the real and imaginary parts, so that a
        // swapped index or a lost conjugate changes the result.
        for (std::size_t e = 0; e < hop.size(); ++e) hop[e] = cplx(std::sin(0.7 * e), 0.5 * std::cos(1.3 * e));
        for (std::size_t e = 0; e < tra.size(); ++e) tra[e] = cplx(std::cos(0.3 * e), -0.2 * std::sin(0.9 * e));
    }
    CouplingFileContent content() const {
        return {{{0.25, 0, -0.5}, natom, isort, names}, L, 1.75, {0.125, 0.25, 0.375}, norms, hop, tra};
    }
    // T^T A T of the pair (i, j) of slice s.
    cplx cartesian(const std::vector<cplx>& A, std::size_t s, int a, int i, int b, int j) const {
        // Both factors T enter without conjugation. For the (x,y) element of a lone A(-1, -1) = 1
        // this gives c * ic = 0.5i; conjugating one factor would flip its sign.
        cplx v = 0;
        for (int m = -1; m <= 1; ++m)
            for (int mp = -1; mp <= 1; ++mp) v += T(m, a) * T(mp, b) * A[at(m + 1, i, mp + 1, j, natom) + 36 * s];
        return v;
    }
};

// One displacement sum EPIHOP(-1, -1) = 1 becomes HOP(x,x) = 0.5,
// HOP(y,y) = -0.5, HOP(x,y) = HOP(y,x) = 0.5i.
TEST_F(QPointWriters, HopfieldExampleInCartesianComponents) {
    std::vector<cplx> hop(9 * static_cast<std::size_t>(epi_harmonic_count(0) + 1)), tra(9 * 27);
    // Element 0 is m = m' = -1 in slice 0, the s(e) slice. With T(-1, x) = c and T(-1, y) = ic,
    // the (y,y) element is (ic)^2 = -0.5.
    hop[0] = 1;
    const std::vector<int> isort{1};
    const std::vector<std::string> names{"Al"};
    const std::vector<double> norms{1, 1};
    WRIEPI(1, "epi", "1", {{{0, 0, 0}, 1, isort, names}, 0, 1.0, {1, 1, 1}, norms, hop, tra});
    const std::vector<std::string> L = lines_of(read(dir / "epi1"));
    ASSERT_GT(L.size(), 20u);
    EXPECT_EQ(L[0], " <FILE=EPIFILE,INPUT=MODERN>");
    EXPECT_EQ(L[4], " <SECTION=EPIM>                              ! EPI.MATRIX (Ry/a.u^2):");
    EXPECT_EQ(L[5], "  0.1000000E+01  0.1000000E+01  0.1000000E+01  0.1000000E+01 ");
    EXPECT_EQ(L[7], "! Elements: atom # 1 Al         and # 1 Al        ");
    const std::string expect[] = {"( 0.5000000, 0.0000000)", "( 0.0000000, 0.5000000)", "( 0.0000000, 0.0000000)",
                                  "( 0.0000000, 0.5000000)", "(-0.5000000, 0.0000000)"};
    for (std::size_t k = 0; k < 5; ++k) {  // (x,x), (x,y), (x,z), (y,x), (y,y): title, s(e), then l = 0
        EXPECT_EQ(L[8 + 3 * k].substr(0, 22), std::string("! Hopfield matrix (") + "xxxyy"[k] + "," + "xyzxy"[k]);
        EXPECT_EQ(L[9 + 3 * k], " " + expect[k] + " !     s(e) ") << k;
        // The l = 0 slice was left at zero, so a nonzero value here would mean that the s(e) slice
        // had leaked into it.
        EXPECT_EQ(L[10 + 3 * k].substr(0, 24), " ( 0.0000000, 0.0000000)");
    }
}

TEST_F(QPointWriters, CouplingFileRoundTrip) {
    for (const int L : {0, 1, 2}) {
        SCOPED_TRACE(L);
        const CouplingCase c(L);
        WRIEPI(1, "epi", "7", c.content());
        supercond::CouplingFileData d;
        const auto s = run_until_stop([&] {
            d = supercond::read_coupling_file("epi7", 2, L, true, {0.25, 0, -0.5}, {0.25, 0, -0.5});
        });
        ASSERT_FALSE(s.stopped) << s.printed << s.message;
        EXPECT_EQ(s.printed.find("MISMATCH"), std::string::npos);
        // Density of states, velocities and weights are short binary fractions that seven printed
        // digits hold completely, so they are compared without a tolerance.
        EXPECT_EQ(d.dos, 1.75);
        EXPECT_EQ(d.vel, (Vec3{0.125, 0.25, 0.375}));
        EXPECT_EQ(d.weights, c.norms);
        // The sum of (2l + 1)^2 for l = 0 to L: 1, 10 and 35 for L = 0, 1 and 2. Slice 0 is s(e),
        // so k runs through V inclusive.
        const int V = (L + 1) * (2 * L + 1) * (2 * L + 3) / 3;
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) {
                        const std::size_t e = at(a, i, b, j, 2);
                        for (int k = 0; k <= V; ++k)
                            EXPECT_NEAR(std::abs(d.W[e + 36 * static_cast<std::size_t>(k)] -
                                                 c.cartesian(c.hop, static_cast<std::size_t>(k), a, i, b, j)),
                                        0.0, 1e-7) << e << " " << k;
                        // The reader keeps each matrix's trace over the velocity
                        // directions divided by the velocity sum 0.75.
                        for (int t = 0; t < 3; ++t) {
                            cplx trace = 0;
                            for (int v = 0; v < 3; ++v)
                                trace += 0.5 * c.cartesian(c.tra, static_cast<std::size_t>(t + 3 * v + 9 * v), a, i, b, j);
                            // Three elements rounded by about 7.1e-8 each and divided by 0.75 can
                            // add up to roughly 2.8e-7, so the bound is wider than for the
                            // Hopfield sums.
                            EXPECT_NEAR(std::abs(d.T[e + 36 * static_cast<std::size_t>(t)] - trace / 0.75), 0.0, 5e-7);
                        }
                    }
        if (L == 2) {  // the l = 1 and l = 2 sub-blocks carry their label headers
            const std::string text = read(dir / "epi7");
            const std::string columns = "!" + std::string(11, ' ') + "x" + std::string(23, ' ') + "y" +
                                        std::string(23, ' ') + "z" + std::string(12, ' ');
            EXPECT_NE(text.find("\n! Transport matrix (x,y) <v(k  j)_a*v(k+qj)_b>\n" + columns + "\n"), std::string::npos);
            const std::vector<std::string> lines = lines_of(text);
            // For L = 2 a block is a title, the s(e) line, one line for l = 0, then a label header
            // with three rows for l = 1 and a label header with five rows for l = 2. The headers
            // therefore stand at title + 3 and title + 7, and the next title at title + 13.
            const std::size_t title = 8;  // the first Hopfield block
            EXPECT_EQ(lines[title], "! Hopfield matrix (x,x) is given by ---->");
            // Every column is 24 characters wide after the first character: 73 for l = 1 and 121
            // for l = 2.
            EXPECT_EQ(lines[title + 3].size(), 1 + 3 * 24u);
            EXPECT_EQ(lines[title + 7].size(), 1 + 5 * 24u);
            EXPECT_EQ(lines[title + 13].substr(0, 1), "!");  // next title after 2 + 4 + 6 lines
        }
    }
}

TEST_F(QPointWriters, CouplingFileStopsAndGate) {
    CouplingCase c(1);
    WRIEPI(1, "epi", "2", c.content());
    const std::string kept = read(dir / "epi2");
    // The slice 2 + 3 * 1 + 9 * 0 = 5 is product 3 with velocities y and x, and at(1, 2, 0, 1, 2)
    // is component (y,x) of atoms 2 and 1. All the indices differ from their neighbours' defaults,
    // so the message shows whether the writer decodes each of them properly.
    c.tra[at(1, 2, 0, 1, 2) + 36 * (2 + 3 * 1 + 9 * 0)] = std::numeric_limits<double>::quiet_NaN();
    const auto s = run_until_stop([&] { WRIEPI(1, "epi", "2", c.content()); });
    EXPECT_TRUE(s.stopped);
    EXPECT_NE(s.printed.find("The transport-sum (EPITRA, product 3, velocities yx) element of atoms 2 and 1, "
                             "components (y,x) is not a finite number."),
              std::string::npos) << s.printed;
    // The refused write must leave the earlier file unchanged, as for the phonon file.
    EXPECT_EQ(read(dir / "epi2"), kept);
    const auto name = run_until_stop([&] { WRIEPI(1, "e pi", "2", CouplingCase(1).content()); });
    EXPECT_NE(name.printed.find("The epifile \"e pi\""), std::string::npos) << name.printed;
    WRIEPI(0, "epi", "3", CouplingCase(0).content());  // not an epimat run
    EXPECT_FALSE(fs::exists(dir / "epi3"));
}

}  // namespace
}  // namespace phonon_ptb
