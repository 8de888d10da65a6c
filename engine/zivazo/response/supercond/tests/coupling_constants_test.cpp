#include <gtest/gtest.h>

#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "engine/testing/read_file.h"
#include "supercond/coupling_constants.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <cmath>
#include <numbers>

namespace {

using namespace supercond;
using cplx = std::complex<double>;
using engine::testing::run_until_stop;

std::vector<zivazo::OutputUnit> unit_table() {
    zivazo::EngineFileTable t;
    zivazo::INIT_FILE_GROUPS(t);
    return t.output_units;
}

// An Einstein solid: one atom of mass M, three modes of frequency w0 at each
// of three q-points (weights summing to 2), Cartesian unit eigenvectors, and
// a coupling c times the unit matrix in channels 0 and 1 (L = 0).
struct Einstein {
    double M = 26.98, w0 = 0.03, c = 0.02;
    PhononSpectrum spectrum;
    CouplingInput in;
    Einstein() {
        spectrum.natom = 1;
        in.L = 0;
        in.mass = {M};
        in.sort = {1};
        in.sort_names = {"Al"};
        in.weight = {0.5, 1.0, 0.5};
        in.qpoint = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}};
        in.harmnorm = {1.0, 1.0};
        for (std::size_t q = 0; q < 3; ++q) {
            for (int l = 0; l < 3; ++l) spectrum.omega.push_back(w0);
            for (int l = 0; l < 3; ++l)
                for (int a = 0; a < 3; ++a) spectrum.phnvec.push_back(a == l ? 1.0 : 0.0);
            for (int ch = 0; ch < 2; ++ch)
                for (int b = 0; b < 3; ++b)
                    for (int a = 0; a < 3; ++a) in.W.push_back(a == b ? c : 0.0);
        }
    }
};

TEST(CouplingConstants, EinsteinSolidClosedForms) {
    Einstein e;
    SuperconductivitySettings sup;
    sup.mustar = 0.1;
    sup.dos = 2.5;
    std::vector<std::string> log;
    const auto units = unit_table();
    const CouplingResult r = SUP_WIDTH(e.spectrum, e.in, sup, units, 4, [&](const std::string& l) { log.push_back(l); });
    // lambda = 3 c F / M (R / w0)^2, eta = 3 c, omega_log = 11605 w0.
    const double F = 0.0010975202249018873, R = 13.6058;  // 1/911.14494 as the engine holds it
    const double lam = 3 * e.c * F / e.M * std::pow(R / e.w0, 2);
    EXPECT_NEAR(r.lam, lam, 1e-12 * lam);
    EXPECT_NEAR(r.ETA[1].real(), 3 * e.c, 1e-15);
    EXPECT_NEAR(r.estimates.omega_log, 11605.0 * e.w0, 1e-9);
    EXPECT_NEAR(r.estimates.tc, allen_dynes_tc(lam, 11605.0 * e.w0, 0.1), 1e-9);
    // per-mode linewidth: t pi D R / 2 with t = c F / M
    EXPECT_NEAR(r.gamma[1].real(), e.c * F / e.M * std::numbers::pi * 2.5 / 2 * R, 1e-15);
    ASSERT_GE(log.size(), 12u);
    EXPECT_EQ(log[0].substr(0, 37), " TOTAL LAMBDA - COUPLING CONSTANT  = ");
    EXPECT_EQ(log[3].substr(log[3].size() - 3), "K  ");
    EXPECT_NE(log.back().find("; Symmetry=     s    "), std::string::npos) << log.back();
    EXPECT_NE(log[log.size() - 2].find("; Symmetry=     s(e) "), std::string::npos);
    // The per-sort partial equals the total for a single atom.
    EXPECT_NE(log[10].find("Partial lambda_tot found ="), std::string::npos);
}

TEST(CouplingConstants, GroupAveragingAndNormalisation) {
    Einstein e;
    SuperconductivitySettings sup;
    const auto units = unit_table();
    auto quiet = [](const std::string&) {};
    const CouplingResult plain = SUP_WIDTH(e.spectrum, e.in, sup, units, 4, quiet);
    // Two identity operations average to the same totals.
    e.in.ct = {{1.0, 1.0}, {1.0, 1.0}};
    const CouplingResult averaged = SUP_WIDTH(e.spectrum, e.in, sup, units, 4, quiet);
    EXPECT_NEAR(std::abs(averaged.LAM[1] - plain.LAM[1]), 0.0, 1e-12);
    // A harmonic average P(1) = 4 divides channel 1 by 4, and the moments by it too.
    e.in.ct.clear();
    e.in.harmnorm = {1.0, 4.0};
    const CouplingResult scaled = SUP_WIDTH(e.spectrum, e.in, sup, units, 4, quiet);
    EXPECT_NEAR(scaled.lam, plain.lam / 4, 1e-12);
    EXPECT_NEAR(scaled.estimates.omega_log, plain.estimates.omega_log, 1e-9);
}

TEST(CouplingConstants, ThresholdAndOpenDivision) {
    Einstein e;
    e.spectrum.omega[4] = 0.001;   // 0.24 THz: above the 0.1 THz threshold
    e.spectrum.omega[5] = 0.0002;  // 0.048 THz: below the threshold
    SuperconductivitySettings sup;
    std::vector<std::string> log;
    const auto units = unit_table();
    const CouplingResult r = SUP_WIDTH(e.spectrum, e.in, sup, units, 4, [&](const std::string& l) { log.push_back(l); });
    int skipped = 0;
    for (const auto& l : log) skipped += l.starts_with(" Omegas skipped :");
    EXPECT_EQ(skipped, 1);  // once, in the channel-1 pass
    EXPECT_EQ(r.lambda[5], cplx(0, 0));
    Einstein none;
    none.c = 0;
    for (auto& w : none.in.W) w = 0;
    const auto s = run_until_stop([&] { SUP_WIDTH(none.spectrum, none.in, sup, units, 4, [](const std::string&) {}); });
    EXPECT_TRUE(s.stopped);
    EXPECT_NE(s.message.find("lambda"), std::string::npos) << s.message;
}

}  // namespace

namespace {

TEST(LinewidthFile, LayoutUnitsAndScale) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("linewidth_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Einstein e;
    e.in.harmnorm = {0.0, 2.0};  // channel 0 unscaled, channel 1 halved
    SuperconductivitySettings sup;
    const auto units = unit_table();
    const CouplingResult r = SUP_WIDTH(e.spectrum, e.in, sup, units, 4, [](const std::string&) {});
    SupraResultFile file{(dir / "case.lwd").string(), 2};
    std::ofstream(file.path) << " <FILE=LWDFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =k\n";
    int unit = 4;
    write_linewidth_file(e.spectrum, e.in, r, file, units, unit);
    EXPECT_EQ(unit, 2);
    std::istringstream text(engine::testing::read_file(file.path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // 4 header records, then per harmonic a header and 3 records per q-point
    ASSERT_EQ(lines.size(), 4u + 2u * (1u + 3u * 3u));
    EXPECT_EQ(lines[3].substr(0, 12), " Units  =K  ");
    EXPECT_EQ(lines[4], " <SECTION=DATA>               ! Linewidths: Symmetry      s(e) ");
    EXPECT_NE(lines[5].find("    ! q-point      1"), std::string::npos);
    double w1 = 0, w2 = 0, w3 = 0, treta = 0;
    std::istringstream(lines[6]) >> w1 >> w2 >> w3 >> treta;
    EXPECT_NEAR(w1, r.gamma[0].real() * 2 * 11605.0, 1e-4 * w1);
    EXPECT_NEAR(treta, 3 * e.c, 1e-6);
    double l1 = 0, l2 = 0, l3 = 0, lq = 0;
    std::istringstream(lines[4 + 10 + 3]) >> l1 >> l2 >> l3 >> lq;  // channel 1, q-point 1: halved
    EXPECT_NEAR(l1, r.lambda[9].real() / 2, 1e-4 * l1);
    EXPECT_NEAR(lq, 3 * l1, 1e-4 * lq);
    std::ofstream(file.path) << " <FILE=LWDFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =kelvin\n";
    const auto s = run_until_stop([&] { write_linewidth_file(e.spectrum, e.in, r, file, units, unit); });
    EXPECT_NE(s.message.find("<LWDFILE> Units not recognized"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
