// JEYFILE and JHIFILE: layout, the per-frequency exchange sums, the
// Cartesian form of the tensors and the rewrite between frames.
//
// Independent check of the tensor basis: the isotropic coupling of two
// moments, S1 . S2 = sum_mu (-1)^mu S1_mu S2_-mu, is the spherical tensor
// TS(mu, nu) = (-1)^mu delta(mu, -nu); its Cartesian form is the unit
// matrix.

#include "susceptibility/exchange_files.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "numtext/numtext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace susceptibility {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream f(p);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
}
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

class ExchangeFiles : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("exchange_files");
    ChiRecordFiles files{[this](RecordKind k, int iq) {
        return dir / (std::string(record_routine(k)) + "_" + std::to_string(iq));
    }};
    ChiChannels channels;
    ChiArrays arrays;
    ExchangeSetup setup;

    void SetUp() override {
        fs::create_directories(dir);
        CorrelatedShells cs;
        cs.nspin = 2;
        cs.lmaxb = {1, 1};
        cs.corrat = {true, true};
        cs.corrl = {{false, true}, {false, true}};
        channels = ChiChannels(cs);
        ChiDims d;
        d.natom = 2;
        d.nspin = 2;
        d.lmxb = 1;
        d.nlbk = 10;
        d.nchi = channels.nchi();
        d.nomgchi = 1;
        arrays.CHI_ALLOCATE('A', d, ChiFlags{1, 0, 0, 0, 1}, nullptr);
        setup.shells = {{1, 1, exchange_label("Fe", 1, 4, 1), {}, {}}, {2, 1, exchange_label("Co", 2, 4, 1), {}, {}}};
        setup.tjey = setup.tjhi = 1;
        setup.nomgchi = 1;
        setup.wchi = {0.0, 0.05};
        setup.qpnt = {{0.25, 0.0, 0.5}, {0.5, 0.5, 0.0}};
        setup.inpsys_local = setup.outsys_local = false;
        setup.names = [this](bool jhi, int iq) { return dir / ((jhi ? "jhi_" : "jey_") + std::to_string(iq)); };
        setup.local_density = [](int, int, int, int) { return cplx{}; };
        // Isotropic exchange of strength (1 + j) between every pair of
        // atoms for every kind pair, at frequency j.
        for (int j = 0; j <= 1; ++j)
            for (int a = 1; a <= 2; ++a)
                for (int b = 1; b <= 2; ++b)
                    for (int i = 1; i <= 3; ++i)
                        for (int ip = 1; ip <= 3; ++ip)
                            for (int mu = -1; mu <= 1; ++mu)
                                arrays.jey(mu, a, -mu, b, i, ip, j) = (mu == 0 ? 1.0 : -1.0) * (1.0 + j) * (i + 3 * ip);
    }
    void TearDown() override { fs::remove_all(dir); }
};

std::string row(cplx a, cplx b, cplx c, char letter) {
    return " " + zivazo::CMPL_TO_CHAR(a, 1e-7) + " " + zivazo::CMPL_TO_CHAR(b, 1e-7) + " " + zivazo::CMPL_TO_CHAR(c, 1e-7) +
           " ! " + letter;
}

TEST_F(ExchangeFiles, JeyfileLayoutAndSumsOfEachFrequency) {
    CHI_WRITEJEY("jmat", 1, setup, arrays, channels, files);
    const auto lines = read_lines(setup.names(false, 1));
    // Two header lines, JNOT (head, q, frequency, 4 pairs x 5 blocks x 5
    // lines), JMAT (head, q, 2 x (frequency, 4 pairs x 6 blocks x 5 lines)).
    ASSERT_EQ(lines.size(), 2u + 3u + 100u + 2u + 2u * (1u + 120u));
    EXPECT_EQ(lines[0], "<FILE=JEYFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[1], std::string(59, '*'));
    EXPECT_EQ(lines[2], " <SECTION=JNOT>               ! Jmat(0,0) DATA:");
    EXPECT_EQ(lines[3], "   0.000000       0.000000       0.000000              ! q-vector");
    EXPECT_EQ(lines[5], " cState = Fe@1::4p        ; cState = Fe@1::4p        !spn-spn");
    EXPECT_EQ(lines[6], "!           x                       y                       z");
    const std::size_t jmat = 105;
    EXPECT_EQ(lines[jmat], " <SECTION=JMAT>               ! Jmat(Q,W) DATA:");
    EXPECT_EQ(lines[jmat + 1], "  0.2500000       0.000000      0.5000000              ! q-vector");
    EXPECT_EQ(lines[jmat + 2], "   0.000000                                            ! Frequency");
    // Frequency 1: its own sums, (1 + 1) times the isotropic unit matrix
    // for spin-spin (kinds 1, 1: 1 + 3 = 4), summed in tot-tot.
    const std::size_t f1 = jmat + 2 + 121;
    EXPECT_EQ(lines[f1], "  0.5000000E-01                                        ! Frequency");
    EXPECT_EQ(lines[f1 + 1], " cState = Fe@1::4p        ; cState = Fe@1::4p        !spn-spn");
    EXPECT_EQ(lines[f1 + 3], row(8.0, 0.0, 0.0, 'x'));
    EXPECT_EQ(lines[f1 + 5], row(0.0, 0.0, 8.0, 'z'));
    // lsd-lsd is kinds (3, 3): 3 + 9; tot-tot adds 4 + 7 + 5 + 8 + 12.
    EXPECT_EQ(lines[f1 + 21], " cState = Fe@1::4p        ; cState = Fe@1::4p        !lsd-lsd");
    EXPECT_EQ(lines[f1 + 24], row(0.0, 24.0, 0.0, 'y'));
    EXPECT_EQ(lines[f1 + 26], " cState = Fe@1::4p        ; cState = Fe@1::4p        !tot-tot");
    EXPECT_EQ(lines[f1 + 28], row(72.0, 0.0, 0.0, 'x'));
    // Frequency 0 carries its own, half as large.
    EXPECT_EQ(lines[jmat + 5], row(4.0, 0.0, 0.0, 'x'));
    // The second pair is (Fe, Co).
    EXPECT_EQ(lines[f1 + 31], " cState = Fe@1::4p        ; cState = Co@2::4p        !spn-spn");
    EXPECT_FALSE(fs::exists(setup.names(false, 1).string() + ".tmp"));

    // Other q indices hold JMAT alone.
    CHI_WRITEJEY("jmat", 2, setup, arrays, channels, files);
    const auto two = read_lines(setup.names(false, 2));
    ASSERT_EQ(two.size(), 2u + 2u + 2u * 121u);
    EXPECT_EQ(two[2], " <SECTION=JMAT>               ! Jmat(Q,W) DATA:");
}

// JHIFILE: the chi0 record of each frequency between the moment matrix
// elements; a single spin channel is refused, naming the run keyword.
TEST_F(ExchangeFiles, JhifileReadsEachFrequencysRecord) {
    // An s-like vertex: spin component 0 of kind 1 on the m = m' = -1
    // element of the up-up channel of every atom.
    std::fill(arrays.Dmag.begin(), arrays.Dmag.end(), cplx{});
    for (int a = 1; a <= 2; ++a)
        arrays.dmag(lblock_slot(1, -1, -1), a, 1, 1, 0, 1) = 1.0;
    const int c1 = channels(1, -1, -1, 1, 1, 1), c2 = channels(1, -1, -1, 2, 1, 1);
    for (int j = 0; j <= 1; ++j) {
        std::fill(arrays.chi0q.begin(), arrays.chi0q.end(), cplx{});
        arrays.chi0(c1, c2) = cplx(0.5 * (j + 1), 0.25);
        files.CHI_CHIFILES(1, j, 'W', arrays);
    }
    CHI_WRITEJEY("jchi", 1, setup, arrays, channels, files);
    const auto lines = read_lines(setup.names(true, 1));
    ASSERT_EQ(lines.size(), 2u + 2u + 2u * (1u + 100u));
    EXPECT_EQ(lines[0], "<FILE=JHIFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[2], " <SECTION=JCHI>               ! J(Q,W) DATA:");
    // Pair (Fe, Co) of frequency 1: the zz element of Chi_SS is chi0(c1, c2).
    const std::size_t f1 = 4 + 101;
    EXPECT_EQ(lines[f1 + 26], " cState = Fe@1::4p        ; cState = Co@2::4p        ! Chi_SS");
    EXPECT_EQ(lines[f1 + 26 + 4], row(0.0, 0.0, cplx(1.0, 0.25), 'z'));
    EXPECT_EQ(lines[4 + 26 + 4], row(0.0, 0.0, cplx(0.5, 0.25), 'z'));

    setup.nspin = 1;
    const auto stop = engine::testing::run_until_stop([&] { CHI_WRITEJEY("jchi", 1, setup, arrays, channels, files); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("run keyword chijey needs two spin channels"), std::string::npos) << stop.printed;
}

// The rewrite from the global frame into local output frames gives what
// the writer writes with those frames; from local to the same local frames
// the values come back; a section of another word is copied as it was.
TEST_F(ExchangeFiles, RewriteCarriesTheBlocksIntoTheOutputFrames) {
    // Distinct tensors per element, so that a transpose or a wrong side of
    // the rotation shows.
    for (std::size_t i = 0; i < arrays.jeyq.size(); ++i) arrays.jeyq[i] = cplx(0.01 * double(i % 97), -0.003 * double(i % 13));
    ShellFrame quarter;
    quarter.axis = {0.0, 0.0, 1.0};
    quarter.angle = std::numbers::pi / 2;
    quarter.local = 1.0;
    ShellFrame tilted;
    tilted.axis = {1.0, 1.0, 0.0};
    tilted.angle = 0.7;
    tilted.inversion = 1.0;
    tilted.local = 1.0;

    CHI_WRITEJEY("jmat", 1, setup, arrays, channels, files);
    const fs::path path = setup.names(false, 1);
    ExchangeSetup framed = setup;
    framed.outsys_local = true;
    framed.shells[0].out = quarter;
    framed.shells[1].out = tilted;
    framed.names = [this](bool, int) { return dir / "direct"; };
    CHI_WRITEJEY("jmat", 1, framed, arrays, channels, files);

    ExchangeSetup rewrite = framed;
    rewrite.inpsys_local = false;
    rewrite.names = setup.names;
    const auto r1 = engine::testing::run_until_stop([&] { CHI_READJEY("jnot", 1, rewrite); });
    ASSERT_FALSE(r1.stopped) << r1.printed;
    const auto r2 = engine::testing::run_until_stop([&] { CHI_READJEY("jmat", 1, rewrite); });
    ASSERT_FALSE(r2.stopped) << r2.printed;
    const auto got = read_lines(path), want = read_lines(dir / "direct");
    ASSERT_EQ(got.size(), want.size());
    auto values = [](const std::string& l) {
        std::vector<cplx> v;
        std::istringstream in(l);
        for (char ch; in >> ch;)
            if (ch == '(') {
                double re, im;
                char comma;
                in >> re >> comma >> im;
                v.push_back({re, im});
            }
        return v;
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto a = values(got[i]), b = values(want[i]);
        ASSERT_EQ(a.size(), b.size()) << "line " << i + 1;
        if (a.empty()) {
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
        }
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(std::abs(a[k] - b[k]), 0.0, 3e-7) << "line " << i + 1;
    }
    // Local to the same local frames: unchanged to the text's rounding.
    ExchangeSetup same = framed;
    same.inpsys_local = true;
    same.shells[0].in = quarter;
    same.shells[1].in = tilted;
    CHI_READJEY("jmat", 1, same);
    const auto again = read_lines(dir / "direct");
    for (std::size_t i = 0; i < again.size(); ++i) {
        const auto a = values(again[i]), b = values(want[i]);
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(std::abs(a[k] - b[k]), 0.0, 3e-7) << "line " << i + 1;
    }
    // A JHIFILE rewritten for "jmat" has no such section: copied as it was.
    for (int j = 0; j <= 1; ++j) files.CHI_CHIFILES(1, j, 'W', arrays);
    CHI_WRITEJEY("jchi", 1, setup, arrays, channels, files);
    const std::string jhi = slurp(setup.names(true, 1));
    ExchangeSetup wrong = setup;
    wrong.names = [&](bool, int) { return setup.names(true, 1); };
    CHI_READJEY("jmat", 1, wrong);
    EXPECT_EQ(slurp(setup.names(true, 1)), jhi);
}

// A record the rewrite cannot read stops naming the file and the line and
// leaves the file as it was; "jnot" beyond the first q index and a missing
// file.
TEST_F(ExchangeFiles, MalformedRecordsLeaveTheFileAsItWas) {
    CHI_WRITEJEY("jmat", 1, setup, arrays, channels, files);
    const fs::path path = setup.names(false, 1);
    auto lines = read_lines(path);
    struct Case {
        std::size_t line;  // 0-based
        std::string text;
        std::string why;
    };
    const Case cases[] = {
        {110, " (1.0,2.0) (oops) (3.0,4.0) ! x", "three complex numbers"},
        {108, " Spin = Fe@1::4p ; cState = Fe@1::4p !spn-spn", "\"cState = ... ; cState = ...\" line is expected"},
        {108, " cState = Fe@1::4p ; cState = Co@2::4p !spn-spn", "atom 2, l = 1 where atom 1, l = 1 is expected"},
        {109, "   x   y   z", "column head"},
    };
    ExchangeSetup rot = setup;
    rot.outsys_local = true;
    rot.shells[0].out.local = 1.0;
    rot.shells[0].out.angle = 0.3;
    for (const Case& c : cases) {
        std::vector<std::string> bad = lines;
        bad[c.line] = c.text;
        {
            std::ofstream f(path, std::ios::trunc);
            for (const auto& l : bad) f << l << '\n';
        }
        const std::string before = slurp(path);
        const auto stop = engine::testing::run_until_stop([&] { CHI_READJEY("jmat", 1, rot); });
        EXPECT_TRUE(stop.stopped) << c.why;
        EXPECT_NE(stop.printed.find("Line " + std::to_string(c.line + 1) + " of the exchange file " + path.string()),
                  std::string::npos)
            << stop.printed;
        EXPECT_NE(stop.printed.find(c.why), std::string::npos) << stop.printed;
        EXPECT_EQ(slurp(path), before);
        EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    }
    // The file cut inside a block.
    {
        std::ofstream f(path, std::ios::trunc);
        for (std::size_t i = 0; i < 110; ++i) f << lines[i] << '\n';
    }
    const auto cut = engine::testing::run_until_stop([&] { CHI_READJEY("jmat", 1, rot); });
    EXPECT_NE(cut.printed.find("the file ends inside a block"), std::string::npos) << cut.printed;

    const std::string kept = slurp(path);
    EXPECT_FALSE(engine::testing::run_until_stop([&] { CHI_READJEY("jnot", 2, rot); }).stopped);
    EXPECT_EQ(slurp(path), kept);
    const auto missing = engine::testing::run_until_stop([&] { CHI_READJEY("jmat", 5, rot); });
    EXPECT_EQ(missing.message, "<CHI_READJEY> :: FILE MUST EXIST!");
}

// The on-site tensors: the trace of the local density matrix with the
// moment products of the shell, the five kind pairs from the five product
// kinds (spin-spin, spin-orbital, orbital-spin, orbital-orbital, total);
// the mixed pairs with the third kind and two different shells stay zero.
TEST_F(ExchangeFiles, OnSiteTensorsTraceTheDensityWithTheMomentProducts) {
    // Density: 0.5 on the m = m' elements of spin up, spin block 1.
    setup.local_density = [](int e, int, int s, int block) {
        for (int m = -1; m <= 1; ++m)
            if (e == lblock_slot(1, m, m) - 1 && s == 1 && block == 1) return cplx{0.5};
        return cplx{};
    };
    const ChiDims& d = arrays.dims();
    auto smag = [&](int slot, int atom, int s1, int s2, int m1, int m2, int v) -> cplx& {
        const std::size_t ns = 2;
        return arrays.Smag[std::size_t(slot - 1) +
                           std::size_t(d.nlbk) * (std::size_t(atom - 1) + 2 * (std::size_t(s1 - 1) + ns * (std::size_t(s2 - 1) + ns * (std::size_t(m1 + 1) + 3 * (std::size_t(m2 + 1) + 3 * std::size_t(v - 1))))))];
    };
    std::fill(arrays.Smag.begin(), arrays.Smag.end(), cplx{});
    for (int v = 1; v <= 5; ++v)
        for (int m = -1; m <= 1; ++m)
            for (int mu = -1; mu <= 1; ++mu) {
                // An isotropic product of kind v on every diagonal element,
                // and an off-diagonal element the density does not reach.
                smag(lblock_slot(1, m, m), 1, 1, 1, mu, -mu, v) = (mu == 0 ? 1.0 : -1.0) * v;
                smag(lblock_slot(1, -1, 1), 1, 1, 1, mu, -mu, v) = 100.0;
                smag(lblock_slot(1, m, m), 1, 2, 2, mu, -mu, v) = 100.0;
            }
    const MomentTensors t = CHI_JEYLOC(setup.shells[0], setup.shells[0], arrays, setup);
    struct Pair {
        int a, b, v;
    };
    for (const Pair p : {Pair{1, 1, 1}, Pair{1, 2, 2}, Pair{2, 1, 3}, Pair{2, 2, 4}, Pair{3, 3, 5}, Pair{1, 3, 0},
                         Pair{3, 1, 0}, Pair{2, 3, 0}, Pair{3, 2, 0}})
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                // Three elements of 0.5 each; the Cartesian form of the
                // isotropic tensor is the unit matrix.
                const double want = i == j ? 1.5 * p.v : 0.0;
                EXPECT_NEAR(std::abs(t.TC[tensor_at(i, j, p.a, p.b)] - want), 0.0, 1e-14) << p.a << p.b << " " << i << j;
            }
    const MomentTensors other = CHI_JEYLOC(setup.shells[0], setup.shells[1], arrays, setup);
    for (const cplx x : other.TC) EXPECT_EQ(x, cplx{});
}

}  // namespace
}  // namespace susceptibility
