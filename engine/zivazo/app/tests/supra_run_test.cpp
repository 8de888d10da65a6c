// The supra run end to end on examples/supra-spring: a spring-model fcc
// metal whose coupling matrix is a fixed multiple of its dynamical matrix,
// so that every mode couples with the same lambda(q nu) = 0.3 and the totals
// have closed forms.  The frequency moments and Tc come from the example's
// reference.py (mpmath eigenvalues of the model, the Allen-Dynes formula).

#include "engine_runs.h"

#include "engine/testing/command_output.h"
#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void copy_supra_example(const Folder& run) {
    for (const auto& entry : fs::directory_iterator(fs::path(SORVANE_EXAMPLES_DIR) / "supra-spring"))
        if (entry.is_regular_file()) run.write(entry.path().filename().string(), read_file(entry.path()));
}

// PHNFILE of the example's model (springs K = 0.03 Ry/bohr^2 to the twelve
// fcc neighbours) at q, in units of 2 pi / a.
std::string spring_phnfile(const std::array<double, 3>& q) {
    double d[3][3] = {};
    for (int s1 : {-1, 1})
        for (int s2 : {-1, 1})
            for (const std::array<double, 3>& r : {std::array<double, 3>{.5 * s1, .5 * s2, 0}, {.5 * s1, 0, .5 * s2}, {0, .5 * s1, .5 * s2}}) {
                const double f = 0.03 * (1 - std::cos(2 * std::numbers::pi * (q[0] * r[0] + q[1] * r[1] + q[2] * r[2]))) / 0.5;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) d[a][b] += f * r[static_cast<std::size_t>(a)] * r[static_cast<std::size_t>(b)];
            }
    std::string text = " <FILE=PHNFILE,INPUT=MODERN>\n <SECTION=QPNT>\n " + std::to_string(q[0]) + " , " + std::to_string(q[1]) +
                       " , " + std::to_string(q[2]) + "\n <SECTION=DMAT>\n! Elements: atom # 1 and # 1\n";
    for (auto& row : d)
        text += " (" + std::to_string(row[0]) + ",0),(" + std::to_string(row[1]) + ",0),(" + std::to_string(row[2]) + ",0)\n";
    return text;
}

// The linearised isotropic Eliashberg equations (supercond's
// tests/reference/eliashberg.py, numpy) on the run's alpha^2F, ELIFILE's
// first section: 2 int a2F/w dw gives the run's total lambda back (to 3 %:
// on the 4x4x4 mesh the tetrahedra take the 1/omega of the integrand over
// whole cells, the point sum at the points without Gamma's modes; 1.9 % for
// the spring model, 2.4 % for aluminium), and the
// equations' Tc at the same mu* lies above the run's Allen-Dynes estimate,
// which leaves out the strong-coupling factors and the shape of the spectrum.
void expect_eliashberg_above(const fs::path& elifile, double lambda, double tc, double mustar, double lambda_tolerance) {
    const auto solved = engine::testing::command_output(std::string(SORVANE_PYTHON) + " " + ELIASHBERG_SCRIPT + " '" +
                                                        elifile.string() + "' " + std::to_string(mustar));
    ASSERT_EQ(solved.status, 0) << solved.text;
    const auto lam = solved.rows_of("lambda"), eliashberg = solved.rows_of("tc");
    ASSERT_EQ(lam.size(), 1u) << solved.text;
    ASSERT_EQ(eliashberg.size(), 1u) << solved.text;
    EXPECT_NEAR(lam[0].at(0) / lambda, 1.0, lambda_tolerance) << solved.text;
    EXPECT_GT(eliashberg[0].at(0), tc) << solved.text;
}

// The dynamical matrices on the 4x4x4 mesh itself, or on a coarse 2x2x2
// mesh (Gamma, L, X) interpolated onto it; the coupling files are on the
// 4x4x4 mesh of PNTFILE's list either way, and must be found there: on the
// coarse mesh's tables the k-points would take the files of other q-points.
TEST(ZivazoSupraRun, SpringExampleGivesItsClosedForms) {
    for (const bool coarse : {false, true}) {
        Folder run("supra");
        copy_supra_example(run);
        if (coarse) {
            for (int iq = 4; iq <= 8; ++iq) fs::remove(run.path("phn" + std::to_string(iq)));
            run.write("phn1", spring_phnfile({0, 0, 0}));
            run.write("phn2", spring_phnfile({-.5, .5, .5}));
            run.write("phn3", spring_phnfile({0, 0, 1}));
            run.write("al.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n ncdiv(:)= 2 2 2\n");
        }
        EngineRun child(run, "al", "al.ctr");
        ASSERT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        EXPECT_NE(out.find("\n Finished\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("MISMATCH"), std::string::npos) << out;
        // 3 modes at each of 64 nodes, Gamma's 3 below the threshold: 0.3 * 3 * 63/64
        const auto lambda = numbers_after(out, " TOTAL LAMBDA - COUPLING CONSTANT  =");
        ASSERT_EQ(lambda.size(), 1u) << out;
        EXPECT_NEAR(lambda[0], 0.3 * 3 * 63 / 64, 1e-7) << "coarse " << coarse;
        // reference.py: omega_log 328.0306 K, <omega^2>^(1/2) 351.5999 K, Tc 18.68424 K;
        // the spring model is linear between the 2x2x2 nodes at the 4x4x4 ones
        const auto wlog = numbers_after(out, " Estimated exp<ln(omega)> =");
        ASSERT_FALSE(wlog.empty()) << out;
        EXPECT_NEAR(wlog[0], 328.0306, 2e-4);
        EXPECT_NEAR(numbers_after(out, " Estimated <omega^2>^1/2  =").at(0), 351.5999, 2e-4);
        const double tc = numbers_after(out, " Estimated Tc             =").at(0);
        EXPECT_NEAR(tc, 18.68424, 2e-5);
        if (!coarse) expect_eliashberg_above(run.path("al.eli"), lambda[0], tc, 0.1, 3e-2);
        // X and L: sqrt(8K/M) in the engine's units, 10.2794 THz
        EXPECT_NEAR(numbers_after(out, " Maximal frequency =").at(0), 10.2794, 1e-4);
        for (const char* kind : {"fat", "omg", "pds", "fre", "lwd", "eli", "tra", "spe", "res"}) {
            std::string upper = kind;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(read_file(run.path(std::string("al.") + kind)).rfind(" <FILE=" + upper + "FILE,INPUT=MODERN>", 0), 0u) << kind;
        }
        // lambda(q) on the 4x4x4 nodes of the reciprocal cell: 3 x 0.3 but at Gamma
        const auto lam = read_file(run.path("al.lam"));
        EXPECT_EQ(lam.rfind("<FILE=LAMFILE,INPUT=MODERN>\n", 0), 0u);
        EXPECT_NE(lam.find("\n -0.25000      0.25000      0.25000      0.9000000  0.9000000\n"), std::string::npos) << lam;
        EXPECT_NE(lam.find("\n   0.0000       0.0000       0.0000      0.0000000  0.0000000\n"), std::string::npos) << lam;
        if (coarse) continue;
        // The README's LAMFILE recipe: its lines as al.lam give the Hopfield
        // trace on the 3^3 nodes of a 2x2x2 cell, below those lines.
        run.write("al.lam", "<FILE=LAMFILE,INPUT=MODERN>\n<section=ctrl>\n nrdiv(:)= 2 2 2\n output=TrEtaQ\n");
        EngineRun again(run, "al", "al.ctr");
        ASSERT_EQ(again.wait(), 0) << again.out();
        const auto lines = text_lines(read_file(run.path("al.lam")));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "<FILE=LAMFILE,INPUT=MODERN>");
        EXPECT_EQ(lines[2], " nrdiv(:)= 2 2 2");
        EXPECT_EQ(lines[3], " output=TrEtaQ");
        const auto data = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("<SECTION=DATA>", 0) == 0; });
        ASSERT_NE(data, lines.end());
        EXPECT_NE(data->find("TrEta(q)"), std::string::npos) << *data;
        EXPECT_EQ(lines.end() - data - 1, 27);
    }
}

// A PHNFILE or EPIFILE whose q-vector is not the mesh point it stands for
// is reported ("Q-POINTS MISMATCH") and read on; its values enter the sums,
// so the run ends with status 3 naming the file instead of a normal end.
TEST(ZivazoSupraRun, FilesOfAnotherQPointEndTheRunWithStatusThree) {
    for (const char* file : {"phn2", "epi2"}) {
        Folder run("supra");
        copy_supra_example(run);
        std::string text = read_file(run.path(file));
        const std::string section = "<SECTION=QPNT>";
        const auto line = text.find('\n', text.find(section)) + 1;
        text.replace(line, text.find('\n', line) - line, " 0.1000000000 , 0.2000000000 , 0.3000000000");
        run.write(file, text);
        EngineRun child(run, "al", "al.ctr");
        EXPECT_EQ(child.wait(), 3) << file << "\n" << child.out();
        const std::string out = child.out();
        EXPECT_NE(out.find(" Q-POINTS MISMATCH"), std::string::npos) << out;
        EXPECT_NE(out.find("Warning from <SUPRA>:\n1 PHNFILE/EPIFILE read with a q-vector that is not their mesh point"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(std::string(file) + ";\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n Finished\n"), std::string::npos) << out;
    }
}

// FATFILE alone: the run ends after SetFat; the file echoes its task part
// and carries, per point, the frequencies in THz and with FatData on every
// mode's weight 2 gamma (gamma = pi N(Ef) lambda omega^2 / (2 x 13.6058) for
// the model's coupling lambda = 0.3) and the nine products of the spherical
// components of its displacement, whose diagonal sums to |e|^2 = 1.
TEST(ZivazoSupraRun, FatBandFile) {
    for (const bool fatdata : {true, false}) {
        Folder run("supra-fat");
        copy_supra_example(run);
        run.write("al.ctr", "al\nini+str+lrt+sup+pnt\nsupra: fat\n");
        run.write("al.fat", std::string("<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\n FatData= ") + (fatdata ? "true" : "none") +
                                "\n K-grid = Gbas\n");
        EngineRun child(run, "al", "al.ctr");
        ASSERT_EQ(child.wait(), 0) << child.out();
        EXPECT_NE(child.out().find("\n Lift=1\n"), std::string::npos) << child.out();
        const auto lines = text_lines(read_file(run.path("al.fat")));
        ASSERT_GT(lines.size(), 30u);
        EXPECT_EQ(lines[0], " <FILE=FATFILE,INPUT=MODERN>");
        EXPECT_EQ(lines[3].substr(0, 14), " K-grid = Gbas");
        EXPECT_EQ(lines[7].substr(0, 14), std::string(" FatData= ") + (fatdata ? "true" : "none"));
        const auto data = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), " <SECTION=DATA>              ! FAT BANDS DATA:") - lines.begin());
        ASSERT_LT(data, lines.size());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("<SECTION=KLST>") != std::string::npos; }), 0);
        // head, sort names, labels, two records of ones, then the points
        const std::size_t first = data + 6;
        const std::size_t per_point = fatdata ? 3 : 1;
        ASSERT_EQ(lines.size(), first + 8 * per_point);
        // point 2: (-1/4, 1/4, 1/4), two transverse modes and one longitudinal
        std::array<double, 6> f{};
        ASSERT_EQ(kernels::read_values(lines[first + per_point], std::span<double>(f)), kernels::ListStatus::ok);
        EXPECT_NEAR(f[0], -0.25, 1e-15);
        EXPECT_NEAR(f[5], 7.2686335, 1e-6);  // sqrt(2) times the transverse 5.1397 / sqrt(2)
        if (!fatdata) continue;
        std::array<std::complex<double>, 3> w{};
        ASSERT_EQ(kernels::read_values(lines[first + per_point + 1], std::span<std::complex<double>>(w)), kernels::ListStatus::ok);
        for (std::size_t l = 0; l < 3; ++l) {
            const double omega = f[3 + l] / 241.807;  // eV
            EXPECT_NEAR(w[l].real(), 2 * std::numbers::pi * 1.0 * 0.3 * omega * omega / (2 * 13.6058) * 241.807, 1e-9) << l;
        }
        std::array<std::complex<double>, 27> p{};
        ASSERT_EQ(kernels::read_values(lines[first + per_point + 2], std::span<std::complex<double>>(p)), kernels::ListStatus::ok);
        for (std::size_t l = 0; l < 3; ++l)
            EXPECT_NEAR((p[9 * l] + p[9 * l + 4] + p[9 * l + 8]).real(), 1.0, 1e-12) << l;
    }
}

// The supra run on the plane-wave reference of fcc Al (a = 7.5 bohr, LDA,
// 15 Ry, 4x4x4 q-mesh): engine/zivazo/response/supercond/tests/reference/qe_al holds
// ph.x's force constants and lambda(q nu) at the broadening 0.025 Ry turned
// into PHNFILE and EPIFILE by its convert.py, and in reference.txt ph.x's
// frequencies and lambda.x's lambda, omega_log and Tc (mu* = 0.1).  The
// engine's frequency scale (109.752) and its mass of Al (26.982 against
// 26.98) put its frequencies 1.3e-4 above ph.x's (omega_log 1.8e-4).  lambda.x takes omega_log
// from its alpha^2F broadened by 0.12 THz Gaussians, which moves it 3e-3
// below the direct sum over the modes that the supra run forms (and that
// convert.py forms from the same per-mode values): omega_log and Tc are
// held to the direct sum at 3e-4 and to lambda.x at 5e-3.
TEST(ZivazoSupraRun, PlaneWaveReferenceOfAluminium) {
    const fs::path qe(SORVANE_SUPRA_QE_DIR);
    Folder run("supra-qe");
    copy_supra_example(run);
    std::string ini = read_file(run.path("al.ini"));
    const auto par = ini.find("par0 = 7.65");
    ASSERT_NE(par, std::string::npos);
    ini.replace(par, 11, "par0 = 7.5");
    run.write("al.ini", ini);
    for (int iq = 1; iq <= 8; ++iq)
        for (const char* kind : {"phn", "epi"}) {
            const std::string name = kind + std::to_string(iq);
            run.write(name, read_file(qe / name));
        }

    // reference.txt: "point n  q1 q2 q3  f1 f2 f3", "lambda.x l w t", "direct l w"
    std::vector<std::array<double, 3>> freq;
    double lam_x = 0, wlog_x = 0, tc_x = 0, lam_direct = 0, wlog_direct = 0;
    for (const std::string& line : text_lines(read_file(qe / "reference.txt"))) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "point") {
            int n = 0;
            std::array<double, 3> q{}, f{};
            in >> n >> q[0] >> q[1] >> q[2] >> f[0] >> f[1] >> f[2];
            freq.push_back(f);
        } else if (tag == "lambda.x") {
            in >> lam_x >> wlog_x >> tc_x;
        } else if (tag == "direct") {
            in >> lam_direct >> wlog_direct;
        }
    }
    ASSERT_EQ(freq.size(), 8u);
    ASSERT_GT(tc_x, 0.0);

    EngineRun child(run, "al", "al.ctr");
    ASSERT_EQ(child.wait(), 0) << child.out();
    const std::string out = child.out();

    // OMGFILE's data: per point a line with q, then one with its
    // frequencies (THz, five significant digits).
    const auto omg = text_lines(read_file(run.path("al.omg")));
    const auto data = std::find_if(omg.begin(), omg.end(),
                                   [](const std::string& l) { return l.find("<SECTION=DATA>") != std::string::npos; });
    ASSERT_NE(data, omg.end());
    std::vector<std::array<double, 3>> got;
    for (auto line = data + 1; line != omg.end() && line + 1 != omg.end(); line += 2) {
        std::array<double, 3> f{};
        ASSERT_EQ(kernels::read_values(*(line + 1), std::span<double>(f)), kernels::ListStatus::ok) << *(line + 1);
        got.push_back(f);
    }
    ASSERT_EQ(got.size(), freq.size()) << read_file(run.path("al.omg"));
    for (std::size_t p = 0; p < freq.size(); ++p)
        for (std::size_t l = 0; l < 3; ++l)
            EXPECT_NEAR(got[p][l] / freq[p][l], 1.0, 3e-4) << "point " << p + 1 << " mode " << l + 1;

    const auto lambda = numbers_after(out, " TOTAL LAMBDA - COUPLING CONSTANT  =");
    ASSERT_EQ(lambda.size(), 1u) << out;
    EXPECT_NEAR(lambda[0] / lam_x, 1.0, 1e-3);
    EXPECT_NEAR(lambda[0] / lam_direct, 1.0, 1e-3);
    const double wlog = numbers_after(out, " Estimated exp<ln(omega)> =").at(0);
    EXPECT_NEAR(wlog / wlog_direct, 1.0, 3e-4);
    EXPECT_NEAR(wlog / wlog_x, 1.0, 5e-3);
    const double tc = numbers_after(out, " Estimated Tc             =").at(0);
    const double mu = 0.1;
    const double tc_direct = wlog_direct / 1.2 * std::exp(-1.04 * (1 + lam_direct) / (lam_direct - mu * (1 + 0.62 * lam_direct)));
    EXPECT_NEAR(tc / tc_direct, 1.0, 1e-3);
    EXPECT_NEAR(tc / tc_x, 1.0, 5e-3);
    expect_eliashberg_above(run.path("al.eli"), lambda[0], tc, mu, 3e-2);
}

}  // namespace
