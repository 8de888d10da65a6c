/*
 * Checks the transport coupling of SUP_WRITRA against closed forms for a one-atom model with a
 * single frequency, and the relations between the columns that SUP_WRISPE writes for a spring
 * model. Each call runs inside run_until_stop, which hands back the printed text and the stop
 * message for the tests to search. Result files go to a directory named after the process id and
 * are read back line by line.
 */
#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "supercond/transport_coupling.h"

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
using engine::testing::run_until_stop;

// One atom, three modes of w0 at two q-points (weights 1 each), Cartesian
// unit eigenvectors, component c of the transport blocks k[c] times the unit matrix.
struct Model {
    double M = 40.0, w0 = 0.025;
    PhononSpectrum spectrum;
    TransportInput in;
    // k holds out1, out2, in and tr in that order; both q-points get the same blocks, which is
    // what lets the sums be written in closed form.
    explicit Model(std::array<double, 4> k) {
        spectrum.natom = 1;
        in.mass = {M};
        in.weight = {1.0, 1.0};
        in.qpoint = {{0, 0, 0}, {0.5, 0, 0}};
        for (int q = 0; q < 2; ++q) {
            for (int l = 0; l < 3; ++l) spectrum.omega.push_back(w0);
            for (int l = 0; l < 3; ++l)
                for (int a = 0; a < 3; ++a) spectrum.phnvec.push_back(a == l ? 1.0 : 0.0);
            for (int c = 0; c < 4; ++c)
                for (int b = 0; b < 3; ++b)
                    for (int a = 0; a < 3; ++a) in.T.push_back(a == b ? k[static_cast<std::size_t>(c)] : 0.0);
        }
    }
};

std::vector<zivazo::OutputUnit> unit_table() {
    zivazo::EngineFileTable t;
    zivazo::INIT_FILE_GROUPS(t);
    return t.output_units;
}

TEST(TransportCoupling, ClosedFormsAndTheConsistencyOfTr) {
    // tr = out1 + out2 - 2 in: no consistency line
    Model m({0.03, 0.01, 0.005, 0.03});
    SuperconductivitySettings sup;
    sup.vel = {0.5, 0.25, 0.25};
    std::vector<std::string> log;
    const auto units = unit_table();
    const fs::path dir = fs::temp_directory_path() / ("transport_coupling_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SupraResultFile file{(dir / "case.tra").string(), 2};
    TransportFileState state;
    const auto s = run_until_stop([&] {
        const TransportResult r = SUP_WRITRA(m.spectrum, m.in, sup, file, units, state, [&](const std::string& l) { log.push_back(l); });
        // per mode: a = k F / M, lambda = a (R / w0)^2; three modes, weights summing to 1 (in: 2)
        const double F = 0.0010975202249018873, R = 13.6058;
        // 544.232 squared times F / 40 gives about 8.127, so S[0] is near 0.09 * 8.127 = 0.731 and
        // S[2] near 0.03 * 8.127 = 0.244.
        const double per = F / m.M * std::pow(R / m.w0, 2);
        EXPECT_NEAR(r.S[0].real(), 3 * 0.03 * per, 1e-12);
        EXPECT_NEAR(r.S[2].real(), 2 * 3 * 0.005 * per, 1e-12);
        EXPECT_NEAR(r.trwidth[0].real(), 0.03 * F / m.M * std::numbers::pi * 1.0 / 2 * R, 1e-15);
    });
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_EQ(s.printed.find("ERROR IN LAMBDA(TR)"), std::string::npos);
    // An ASSERT, since log[8] and log[9] are read below.
    ASSERT_EQ(log.size(), 11u);
    double w = 0;
    // The number starts after a label of 28 characters, so the label width is part of what is
    // checked; 0.025 * 241.807 gives 6.045.
    std::istringstream(log[8].substr(28)) >> w;
    EXPECT_NEAR(w, m.w0 * 241.807, 1e-4);  // <omega>_tr of an Einstein spectrum, THz
    std::istringstream(log[9].substr(28)) >> w;
    EXPECT_NEAR(w, m.w0 * 11605.0, 1e-4);
    std::istringstream text(engine::testing::read_file(file.path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // Five header lines, then nine for each of the two q-points, 23 in all.
    ASSERT_EQ(lines.size(), 5u + 2u * 9u);
    EXPECT_EQ(lines[4], " <SECTION=DATA>               ! Linewidths:");
    fs::remove_all(dir);

    // An inconsistent tr component is reported; a zero one stops.
    Model bad({0.03, 0.01, 0.005, 0.05});
    // The relation would need 0.03 + 0.01 - 2 * 0.005 = 0.03, but tr is 0.05 here.
    auto r2 = run_until_stop([&] { SUP_WRITRA(bad.spectrum, bad.in, sup, {}, units, state, [](const std::string&) {}); });
    EXPECT_NE(r2.printed.find(" ERROR IN LAMBDA(TR):"), std::string::npos);
    // 0.01 + 0.01 - 2 * 0.01 = 0, so this model is consistent and the stop comes from the zero
    // itself.
    Model zero({0.01, 0.01, 0.01, 0.0});
    r2 = run_until_stop([&] { SUP_WRITRA(zero.spectrum, zero.in, sup, {}, units, state, [](const std::string&) {}); });
    EXPECT_TRUE(r2.stopped);
    EXPECT_NE(r2.message.find("lambda(tr)"), std::string::npos);
}

}  // namespace

#include "spring_models.h"
#include "supercond/eliashberg_file.h"

namespace {

TEST(TransportSpectra, ColumnsAndTheirRelations) {
    supercond::testing::CubicSprings model(4, 0.1, 0.02);
    const auto units = unit_table();
    // out1, out2, in, tr proportional to 3, 2, 1 and 3 + 2 - 2 on every mode
    TransportResult tr;
    // Four widths per mode, stored next to each other in the order out1, out2, in, tr.
    for (std::size_t k = 0; k < model.spectrum.omega.size(); ++k)
        for (double x : {3.0, 2.0, 1.0, 3.0}) tr.trwidth.push_back(1e-4 * x);
    SuperconductivitySettings sup;
    const fs::path dir = fs::temp_directory_path() / ("transport_spectra_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SupraResultFile file{(dir / "case.spe").string(), 2};
    // The run finds its settings in the file that later holds its results. The unnamed stream is
    // closed at the end of this statement, so the text is written out before the call.
    std::ofstream(file.path) << " <FILE=SPEFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =K\n nEnrSPE=20\n";
    SpectralFileState state;
    const auto s = run_until_stop([&] { SUP_WRISPE(model.spectrum, model.mesh, tr, sup, file, units, state); });
    ASSERT_FALSE(s.stopped) << s.message;
    EXPECT_EQ(s.printed.find("ERROR IN SPECTRAL FUNCTIONS"), std::string::npos);
    std::istringstream text(engine::testing::read_file(file.path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // nEnrSPE=20 means 20 intervals and so 21 energies, after 8 header lines.
    ASSERT_EQ(lines.size(), 8u + 21u);
    for (std::size_t i = 8; i < lines.size(); ++i) {
        double E, R4, T4, RP, P;
        std::istringstream(lines[i]) >> E >> R4 >> T4 >> RP >> P;
        // tr = out1 + out2 - 2 in, P = out1 + out2 + 2 in: P = T4 * (3 + 2 + 2) / 3
        EXPECT_NEAR(P, T4 * 7.0 / 3.0, 2e-3 * std::abs(P) + 1e-8) << lines[i];
        EXPECT_NE(lines[i].find("! om|a2p*F|a2m*F"), std::string::npos);
    }
    // Two components are non-zero but they cancel, 0.5 - 0.5 + 0 = 0, and the call must report a
    // zero velocity.
    sup.vel = {0.5, -0.5, 0.0};
    const auto v0 = run_until_stop([&] { SUP_WRISPE(model.spectrum, model.mesh, tr, sup, file, units, state); });
    EXPECT_NE(v0.message.find("Fermi velocities V is zero"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
