/*
 * Checks the phonon eigenproblem on an fcc crystal of central springs, then the frequency file
 * written from it. spring_fcc supplies the 3x3 matrix of one q-point; SUP_FATEIG turns it and the
 * masses into frequencies in eV and eigenvectors, while SUP_WRIOMG handles a list of q-points,
 * writes the file and returns the spectrum. The unit of the file comes from the file already on
 * disk, so the order of writes and calls in the last test matters.
 */
#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "supercond/phonon_frequencies.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using namespace supercond;
using cplx = std::complex<double>;

// fcc with nearest-neighbour central springs K (Ry/bohr^2), lattice constant 1.
std::vector<cplx> spring_fcc(const Vec3d& q, double K) {
    std::vector<cplx> D(9);
    for (int s1 : {-1, 1})
        for (int s2 : {-1, 1})
            for (int plane = 0; plane < 3; ++plane) {
                // Two signs and three planes give the twelve neighbours, each with two components
                // of ±0.5 and one of zero.
                Vec3d R{0, 0, 0};
                R[static_cast<std::size_t>(plane)] = 0.5 * s1;
                R[static_cast<std::size_t>((plane + 1) % 3)] = 0.5 * s2;
                const double qr = 2 * std::numbers::pi * (q[0] * R[0] + q[1] * R[1] + q[2] * R[2]);
                // The divisor 0.5 is the squared bond length, 0.25 + 0.25. Opposite neighbours
                // cancel the imaginary parts, which leaves 1 - cos; it vanishes at q = 0. At (1,
                // 0, 0) the eight neighbours with an x component each have the factor 2, so the xx
                // element is 8K and yy and zz are 4K.
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        D[static_cast<std::size_t>(a + 3 * b)] += K * (1 - std::cos(qr)) * R[static_cast<std::size_t>(a)] *
                                                                  R[static_cast<std::size_t>(b)] / 0.5;
            }
    return D;
}

std::vector<zivazo::OutputUnit> unit_table() {
    zivazo::EngineFileTable t;
    zivazo::INIT_FILE_GROUPS(t);
    return t.output_units;
}

// Reference: tests/reference/spring_fcc.py (CODATA constants); the engine's
// conversion constants sit 1.72e-4 above them.
TEST(PhononFrequencies, SpringModelAtXAgainstTheClosedForm) {
    const double M = 26.9815385, K = 0.05;
    const std::vector<double> mass{M};
    std::vector<double> omega(3);
    std::vector<cplx> vec(9);
    SUP_FATEIG(1, spring_fcc({1, 0, 0}, K), mass, omega, vec, 1);
    // Sorting frees the comparison from the order of the modes. The two transverse ones come
    // first, and the longitudinal one is sqrt(2) times higher because its matrix element is 8K
    // against 4K.
    std::sort(omega.begin(), omega.end());
    const double engine_over_codata = 1.0001720940770773;
    EXPECT_NEAR(omega[0], 0.03880049452219734 * engine_over_codata, 1e-12);
    EXPECT_NEAR(omega[1], 0.03880049452219734 * engine_over_codata, 1e-12);
    EXPECT_NEAR(omega[2], 0.05487218558007445 * engine_over_codata, 1e-12);
    // Gamma: three zero modes; an attractive spring gives unstable (negative) ones.
    SUP_FATEIG(1, spring_fcc({0, 0, 0}, K), mass, omega, vec, 1);
    for (double w : omega) EXPECT_EQ(w, 0.0);
    // Reversing the sign of K makes the eigenvalues negative; the frequency then carries a minus
    // sign in place of an imaginary root.
    SUP_FATEIG(1, spring_fcc({1, 0, 0}, -K), mass, omega, vec, 1);
    for (double w : omega) EXPECT_LT(w, 0.0);
}

// The eigenvectors diagonalise the mass-scaled matrix: D e = (omega/c)^2 M e.
TEST(PhononFrequencies, EigenvectorsSolveTheProblemAtAGeneralPoint) {
    const double M = 63.546;
    // No component is zero and no two are equal in size, so the matrix has off-diagonal elements
    // and the eigenvectors are not simply the axes.
    const Vec3d q{0.3, 0.1, -0.2};
    const auto D = spring_fcc(q, 0.03);
    std::vector<double> omega(3);
    std::vector<cplx> e(9);
    SUP_FATEIG(1, D, std::vector<double>{M}, omega, e, 1);
    for (int l = 0; l < 3; ++l) {
        // Undoes the conversion to a frequency. Squaring drops the sign, which is harmless only
        // because K is positive here and no mode is unstable.
        const double lambda = std::pow(omega[static_cast<std::size_t>(l)] / 0.0430253220124, 2);
        for (int a = 0; a < 3; ++a) {
            cplx De = 0;
            // Matrix and eigenvectors are both stored by columns: b + 3 * l is component b of mode
            // l.
            for (int b = 0; b < 3; ++b) De += D[static_cast<std::size_t>(a + 3 * b)] * 109.752 / M * e[static_cast<std::size_t>(b + 3 * l)];
            EXPECT_NEAR(std::abs(De - lambda * e[static_cast<std::size_t>(a + 3 * l)]), 0.0, 1e-9) << l << a;
        }
    }
}

TEST(PhononFrequencies, SmallElementsCountAsZeroAndFailuresStop) {
    std::vector<cplx> D(9);
    // Sits exactly on the threshold and still counts as zero; 1.1e-5 below is the first value
    // tried that gives a frequency.
    D[0] = 1e-5;
    std::vector<double> omega(3);
    std::vector<cplx> e(9);
    SUP_FATEIG(1, D, std::vector<double>{1.0}, omega, e, 1);
    for (double w : omega) EXPECT_EQ(w, 0.0);
    D[0] = 1.1e-5;
    SUP_FATEIG(1, D, std::vector<double>{1.0}, omega, e, 1);
    EXPECT_GT(*std::max_element(omega.begin(), omega.end()), 0.0);
    D[4] = std::nan("");
    // The last argument is the number of the q-point, used to say where the diagonalisation
    // failed.
    const auto s = run_until_stop([&] { SUP_FATEIG(1, D, std::vector<double>{1.0}, omega, e, 7); });
    EXPECT_TRUE(s.stopped);
    EXPECT_NE(s.printed.find("at q-point 7"), std::string::npos) << s.printed << s.message;
}

TEST(PhononFrequencies, FrequencyFileAndRunOutput) {
    const fs::path dir = fs::temp_directory_path() / ("phonon_frequencies_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<Vec3d> q{{0, 0, 0}, {1, 0, 0}};
    std::vector<cplx> D = spring_fcc(q[0], 0.05);
    const auto X = spring_fcc(q[1], 0.05);
    // The matrices follow one another in the order of q, nine elements each.
    D.insert(D.end(), X.begin(), X.end());
    SupraResultFile file{(dir / "case.omg").string(), 2};
    FrequencyFileState state;
    std::vector<std::string> log;
    auto print = [&](const std::string& l) { log.push_back(l); };
    const auto units = unit_table();
    PhononSpectrum s = SUP_WRIOMG(1, q, D, std::vector<double>{26.9815385}, file, units, state, print);
    // Modes and q-points count from 1 here: the third, highest mode of the second point.
    EXPECT_NEAR(s.omega_at(3, 2), 0.05487218558007445 * 1.0001720940770773, 1e-12);
    std::istringstream in(engine::testing::read_file(file.path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u + 4u);
    EXPECT_EQ(lines[0], " <FILE=OMGFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[4], " <SECTION=DATA>               ! Phonon Spectrum:");
    double w1 = 0, w2 = 0, w3 = 0;
    std::istringstream(lines[8]) >> w1 >> w2 >> w3;
    // No old file names a unit on this first call, so THz is used: about 0.05488 eV times 241.807
    // gives 13.271, and five digits allow an error of 5e-4.
    EXPECT_NEAR(w3, 0.05487218558007445 * 1.0001720940770773 * 241.807, 5e-4);  // THz, five digits
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(0, 21), " Maximal frequency = ");
    EXPECT_EQ(log[1].substr(log[1].size() - 3), "THz");
    // The unit is taken from the old file by its first letter: "Rydberg" is rsm.
    std::ofstream(file.path) << " <FILE=OMGFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =Rydberg\n";
    // Emptied so that log[1] is the maximum line of the coming call and not of the first.
    log.clear();
    SUP_WRIOMG(1, q, D, std::vector<double>{26.9815385}, file, units, state, print);
    EXPECT_EQ(state.unit, 3);
    EXPECT_EQ(log[1].substr(log[1].size() - 3), "rsm");
    std::ofstream(file.path) << " <FILE=OMGFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =meV\n";
    // The old file asks for meV, whose first letter matches no known unit, so the call must stop
    // and not fall back to a default.
    const auto stop = run_until_stop([&] { SUP_WRIOMG(1, q, D, std::vector<double>{26.9815385}, file, units, state, print); });
    EXPECT_NE(stop.message.find("<OMGFILE> Units not recognized"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
