// HIQ_WRITEHIQ: the text of HIQFILE and its replacement of the old file.

#include "chiq/hiq_writer.h"

#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace chiq {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The values of a run of data lines.
std::vector<double> values(const std::vector<std::string>& lines, std::size_t from, std::size_t count) {
    std::vector<double> v;
    for (std::size_t i = from; i < from + count; ++i) {
        std::istringstream in(lines[i]);
        for (double x; in >> x;) v.push_back(x);
    }
    return v;
}

class HiqWriter : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("hiq_writer");
    std::vector<std::complex<double>> tmat;
    HiqArrays hiq{HiqSizes{2, 2, 1, 1, 0}};
    HiqFileInputs in;
    void SetUp() override {
        fs::create_directories(dir);
        // Two operations: the identity, and one that scales the extra
        // harmonic by 2 and turns the s harmonic's sign.
        tmat.assign(2 * 48, {});
        tmat[0] = 1.0;
        tmat[1] = 1.0;
        tmat[2] = 2.0;
        tmat[3] = -1.0;
        for (int n = 1; n <= 4; ++n)
            for (int m = 1; m <= 4; ++m)
                for (int j = 0; j <= 1; ++j) {
                    hiq.rehi(n, m, 1, j) = 0.001 * (n + 10 * m) + j;
                    hiq.imhi(n, m, 1, j) = -0.002 * (n + 10 * m);
                    hiq.hilm(n, m, 1, j, 0) = 0.5 * n;
                    hiq.hilm(n, m, 1, j, 1) = 0.25 * m;
                    for (int b = 1; b <= 3; ++b)
                        for (int c = 1; c <= 3; ++c) {
                            hiq.imtr(n, m, 1, j, 1, b, c) = b;
                            hiq.imtr(n, m, 1, j, 2, b, c) = c;
                            hiq.imtr(n, m, 1, j, 3, b, c) = 0.5;
                        }
                }
        in.path = (dir / "chain.hiq").string();
        in.lwave = 0;
        in.tbharm = 1;
        in.meshkind = 0;
        in.wbnd = 0.5;
        in.window = 0.4;
        in.wmesh = {0.0, 0.01};
        in.ndiv = {30, 1, 1};
        in.ndiw = {60, 1, 1};
        in.ndivq = {4, 0, 0};
        in.qmap.assign(5, 1);
        in.qop = {1, 2, 1, 2, 1};
        in.qweight = {1.0};
        in.harm_trans = tmat;
        in.slot = [](int g) { return g; };
        in.ngrp = 2;
        in.harmnorm = {4.0, 0.0};
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(HiqWriter, ControlPartAndSections) {
    std::ofstream(in.path) << "<FILE=HIQFILE,INPUT=MODERN>\n<section=ctrl>\nl-wave = s\nnomgchi = 1\n";
    HIQ_WRITEHIQ(hiq, in);
    EXPECT_FALSE(fs::exists(in.path + ".tmp"));
    const auto L = lines_of(engine::testing::read_file(in.path));
    const std::vector<std::string> head = {
        " <FILE=HIQFILE,INPUT=MODERN>",
        "****************************************************",
        " <SECTION=CTRL>               ! CONTROL PARAMETERS:",
        " L-wave =s                    ! spd-wave symmetry key                 ",
        " TBHarm =tbcub                ! FS-harmonics: tbcub/tbhex/cubic/fscub ",
        " nOmgCHI=    1                ! Frequency mesh for chi(q,w)           ",
        " WminCHI= 0.0000000E+00       ! Min.Frequency (Ry)  for chi(q,w)      ",
        " WmaxCHI= 0.1000000E-01       ! Max.Frequency (Ry)  for chi(q,w)      ",
        " WbndCHI= 0.5000000E+00       ! Effective bandwidth for the mesh      ",
        " MeshCHI= Linear              ! Frequency mesh: linear/log            ",
        " nDiv(:)=  30    1    1       ! Tetrahedron mesh                      ",
        " nDiw(:)=  60    1    1       ! Tetrahedron mesh for weights          ",
        " Window = 0.4000000E+00       ! Select bands window for chi(q,w)      ",
        " <SECTION=REHI>       ! Re[hi(q,w)] DATA:",
        "  0.0000000E+00                                        ! Frequency",
        "  0.00000E+00",
    };
    ASSERT_GT(L.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(L[i], head[i]) << i;

    // Per q point (five fractions along the one direction): the q line and
    // four records (spin pairs 11, 12, 21, 22) of 2 x 2 values and their
    // sum, five values to a line.
    const std::size_t block = 1 + 4 * 1;
    for (int p = 0; p <= 4; ++p) EXPECT_EQ(values(L, 15 + block * std::size_t(p), 1), std::vector<double>{0.25 * p});
    const auto rec12 = values(L, 17, 1);  // s1 = 1, s2 = 2: n = 1, 3; n' = 2, 4
    ASSERT_EQ(rec12.size(), 5u);
    const double r[4] = {hiq.rehi(1, 2, 1, 0), hiq.rehi(3, 2, 1, 0), hiq.rehi(1, 4, 1, 0), hiq.rehi(3, 4, 1, 0)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rec12[std::size_t(i)], r[i], 1e-8);
    EXPECT_NEAR(rec12[4], r[0] + r[1] + r[2] + r[3], 1e-8);

    // The sections in order, two HI-L for l-wave s.
    std::vector<std::string> sections;
    for (const auto& l : L)
        if (l.rfind(" <SECTION=", 0) == 0) sections.push_back(l);
    ASSERT_EQ(sections.size(), 6u);
    EXPECT_EQ(sections[3], " <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA:      s(e) ");
    EXPECT_EQ(sections[4].substr(0, 40), " <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA: ");
    EXPECT_EQ(sections[5], " <SECTION=IMTR>       ! Im[hi_tr(q,w)] DATA:");
}

// HI-L: the extra harmonic scaled by |D0|^2 of the point's operation and by
// 1 / norm; the s harmonic by D^2 and unscaled for a zero norm; IMTR
// holds T1 + T2 - 2 T3 with nine values per band pair and no sum.
TEST_F(HiqWriter, HarmonicAndTensorRecords) {
    HIQ_WRITEHIQ(hiq, in);
    const auto L = lines_of(engine::testing::read_file(in.path));
    auto section = [&](const std::string& start) {
        for (std::size_t i = 0; i < L.size(); ++i)
            if (L[i].rfind(start, 0) == 0) return i;
        return L.size();
    };
    // A frequency block: its line, then per q point the q line and four
    // one-line records.
    const std::size_t block = 1 + 5 * 5;
    const std::size_t e = section(" <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA:      s(e)");
    ASSERT_LT(e + 2 * block, L.size());
    // Record (1, 1) at point 0 (operation 1) and point 1 (operation 2).
    EXPECT_NEAR(values(L, e + 3, 1)[0], 0.5 / 4.0, 1e-8);
    EXPECT_NEAR(values(L, e + 8, 1)[0], 4.0 * 0.5 / 4.0, 1e-8);
    const std::size_t s = e + 1 + 2 * block;
    EXPECT_EQ(L[s].substr(0, 40), " <SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA: ");
    EXPECT_NEAR(values(L, s + 3, 1)[0], 0.25, 1e-8);
    EXPECT_NEAR(values(L, s + 8, 1)[0], 0.25, 1e-8);
    // IMTR record (1, 1): 36 values on eight lines, c outer, b1 inner.
    const std::size_t t = section(" <SECTION=IMTR>");
    ASSERT_LT(t + 11, L.size());
    const auto tr = values(L, t + 3, 8);
    ASSERT_EQ(tr.size(), 36u);
    for (int c = 1; c <= 3; ++c)
        for (int b = 1; b <= 3; ++b)
            EXPECT_NEAR(tr[static_cast<std::size_t>(4 * (b - 1) + 12 * (c - 1))], b + c - 1.0, 1e-8) << b << c;
    EXPECT_EQ(values(L, t + 10, 1).size(), 1u);
    EXPECT_EQ(values(L, t + 11, 1).size(), 5u);  // the next record starts on a new line
}

// The run-log lists and table, printed when no q-mesh division is 0: the
// q-mesh integral over the points below the upper ends (here the one point
// 0), the weighted sum over the irreducible points averaged over pairs of
// group elements, and the table of the harmonics on the q-mesh.
TEST_F(HiqWriter, RunLogIntegrals) {
    in.ndivq = {1, 1, 1};
    in.recip = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    in.qmap.assign(8, 1);
    in.qop.assign(8, 1);
    in.ngrp = 1;
    std::ostringstream log;
    in.log = &log;
    HIQ_WRITEHIQ(hiq, in);
    // sum over both frequencies and the 16 band pairs of 0.25 m.
    const std::string value = "  0.2000000E+02     s          s    \n";
    EXPECT_EQ(log.str(), " Integral over q-space \n" + value + " Integral over irreducible q-points \n" + value +
                             "                s     \n      s     1.0000000 \n");
    // With two elements whose s matrices are +1 and -1 the pair average
    // cancels.
    in.ngrp = 2;
    log.str("");
    HIQ_WRITEHIQ(hiq, in);
    EXPECT_NE(log.str().find(" Integral over irreducible q-points \n  0.0000000E+00"), std::string::npos) << log.str();
}

}  // namespace
}  // namespace chiq
