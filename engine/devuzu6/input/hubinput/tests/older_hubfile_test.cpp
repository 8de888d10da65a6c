#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "engine/testing/run_until_stop.h"
#include "hubinput/older_hubfile.h"
#include "keyinput/records.h"

namespace {

using namespace devuzu6::hub;
using engine::testing::run_until_stop;
namespace fs = std::filesystem;

class OlderHub : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("older_hub_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        in.natom = 2;
        in.nspin = 1;
        in.norbs = 1;
        in.sort_of_atom = {0, 0};
        in.lmaxb = {2};
        in.axmag = {{0, 0, 1}};
        in.sort_name = {"Fe"};
        in.temp = 0.001;
        in.efermi = 0.25;
        in.hub_flag = 2;
        in.hubfile = (dir / "case.hub").string();
        in.hbrfile = (dir / "case.hbr").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& text) { std::ofstream(in.hubfile) << text; }
    std::string read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    engine::testing::Stopped run(OlderHubState& st) {
        return run_until_stop([&] { READHUB(in, st); });
    }

    fs::path dir;
    OlderHubInputs in;
};

std::vector<zivazo::Record> records_of(const std::string& text) {
    std::vector<zivazo::Record> r;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) r.push_back(zivazo::make_record(line));
    return r;
}

std::string num(double v) {
    std::ostringstream o;
    o.precision(10);
    o << v;
    return o.str();
}

// One shell's block in the file layout: the state line, then for every
// orbit set, slot and part a title and the rows.
std::string block(const std::vector<std::vector<std::complex<double>>>& sets, int l, int format) {
    const int n = 2 * l + 1;
    std::string t = " cState=anything\n";
    for (const auto& m : sets)
        for (int part = 1; part <= format; ++part) {
            t += " title\n";
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) t += " " + num(part == 1 ? m[static_cast<std::size_t>(r + n * c)].real() : m[static_cast<std::size_t>(r + n * c)].imag());
                t += "\n";
            }
        }
    return t;
}

const std::string kForm = "<FILE=HUBFILE,INPUT=MODERN>\n";

TEST_F(OlderHub, LogarithmicMeshAndWeights) {
    // T = 0.001 Ry, nmsl 1024, obnd 1, nmsb 2; the points from an mpmath
    // evaluation of the mesh formula, the sums from exact identities: the
    // weights interpolate a constant (sum nmsl + 1) and a linear function
    // (sum of (2n+1) pi T = pi T (nmsl + 1)^2 = 3300.63578167777...).
    auto recs = records_of(kForm + "<section=dmft>\n nmsl = 1024\n obnd = 1.0\n");
    OlderHubState st;
    st.ctrl.scheme = SCHEME_IMA;
    Representation rep;
    const auto r = run_until_stop([&] { HUB_READHUB_DMFT(recs, in, st, rep); });
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const auto& m = st.dmft.meshes;
    ASSERT_EQ(m.wmsb.size(), 3u);
    EXPECT_NEAR(m.wmsb[0], 0.00314159265358979, 1e-15);
    EXPECT_NEAR(m.wmsb[1], 0.868624178834583, 1e-12);
    EXPECT_NEAR(m.wmsb[2], 6.43712334720549, 1e-12);
    double sw = 0, swx = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        sw += m.smsb[k];
        swx += m.smsb[k] * m.wmsb[k];
    }
    EXPECT_NEAR(sw, 1025.0, 1e-8);
    EXPECT_NEAR(swx, 3300.63578167778, 1e-7);
    EXPECT_DOUBLE_EQ(st.dmft.efermi, 0.25);  // the INIFILE value stands
    EXPECT_DOUBLE_EQ(st.dmft.brddmf, -0.001);

    // Without DMFT the weights are not used: all zero.
    OlderHubState lda;
    auto r2 = records_of(kForm);
    HUB_READHUB_DMFT(r2, in, lda, rep);
    for (double w : lda.dmft.meshes.smsb) EXPECT_EQ(w, 0.0);
}

TEST_F(OlderHub, DmftWordsAndStops) {
    struct Case {
        int scheme;
        std::string body;
        std::string message;  // empty: accepted
        bool broy = true;
        int mixfun = 1, kfermi = 0;
    };
    const Case cases[] = {
        {0, " broy = No\n", "", false},
        {0, " broy = false\n", "", true},
        {0, " mixfun = sigmaw\n kfermi = keep\n", "", true, 2, 2},
        {0, " kfermi = bands\n zbands = 3\n", "", true, 1, 1},
        {0, " kfermi = band\n", "Zbands should be set in HUBFILE"},
        {3, " kfermi = band\n", "Kfermi=Band is impossible in LDA+IMA mode"},
        {0, " kfermi = never\n", "Keyword KFERMI not recognized in HUBFILE"},
        {0, " mixfun = both\n", " "},
        {0, " nmsb = 0\n", " "},
        {0, " ncrl = 1\n", " "},  // a key of another section: left over
        // values the loop cannot work with (named below)
        {3, " ndit = 0\n", " "},
        {0, " ndit = -1\n", " "},
        {0, " ndit = 0\n", ""},  // no DMFT loop to run
        {3, " mixing = -1\n", " "},
        {3, " mixing = 2\n", " "},
        {3, " admix1 = 1.5\n", " "},
        {3, " mixing = 0\n", ""},  // takes admix1
    };
    for (const Case& c : cases) {
        auto recs = records_of(kForm + "<section=dmft>\n" + c.body);
        OlderHubState st;
        st.ctrl.scheme = c.scheme;
        Representation rep;
        const auto r = run_until_stop([&] { HUB_READHUB_DMFT(recs, in, st, rep); });
        EXPECT_EQ(r.stopped, !c.message.empty()) << c.body << r.printed;
        if (r.stopped) {
            EXPECT_EQ(r.message, c.message) << c.body;
            // A refused value is named as written (" key = value\n") with its section.
            if (c.body.starts_with(" ndit =") || c.body.starts_with(" mixing =") || c.body.starts_with(" admix1 =")) {
                EXPECT_NE(r.printed.find("<SECTION=DMFT>, " + c.body.substr(1, c.body.size() - 2) + ":"), std::string::npos)
                    << r.printed;
            }
            continue;
        }
        EXPECT_EQ(st.dmft.broy, c.broy) << c.body;
        EXPECT_EQ(st.dmft.mixfun, c.mixfun) << c.body;
        EXPECT_EQ(st.dmft.kfermi, c.kfermi) << c.body;
    }
    // Why each value is refused.
    for (const auto& [scheme, body, why] :
         {std::tuple{3, " ndit = 0\n", "a DMFT scheme needs at least one iteration (ndit >= 1)."},
          std::tuple{0, " ndit = -1\n", "the count of DMFT iterations cannot be negative."},
          std::tuple{3, " mixing = 2\n", "a mixing weight lies from 0 to 1 (mixing = 0 takes admix1)."}}) {
        auto recs = records_of(kForm + "<section=dmft>\n" + body);
        OlderHubState st;
        st.ctrl.scheme = scheme;
        Representation rep;
        const auto r = run_until_stop([&] { HUB_READHUB_DMFT(recs, in, st, rep); });
        EXPECT_NE(r.printed.find(why), std::string::npos) << body << r.printed;
    }
    // A mesh past the memory stops before it is made, naming file and key.
    {
        auto recs = records_of(kForm + "<section=dmft>\n nmsb = 2000000000\n");
        OlderHubState st;
        Representation rep;
        const auto r = run_until_stop([&] { HUB_READHUB_DMFT(recs, in, st, rep); });
        EXPECT_TRUE(r.stopped);
        EXPECT_NE(r.printed.find("nmsb = 2000000000 in HUBFILE "), std::string::npos) << r.printed;
    }
    // A zero temperature is refused only where DMFT runs.
    in.temp = 0.0;
    for (int scheme : {2, 3}) {
        auto recs = records_of(kForm);
        OlderHubState st;
        st.ctrl.scheme = scheme;
        Representation rep;
        const auto r = run_until_stop([&] { HUB_READHUB_DMFT(recs, in, st, rep); });
        EXPECT_EQ(r.stopped, scheme == 3);
        if (r.stopped) {
            EXPECT_EQ(r.lines().back(), "T should not be 0 if DMFT is running");
        }
    }
}

TEST_F(OlderHub, ControlWords) {
    struct Case {
        std::string body;
        int scheme, yharm, iharm, rorbs, rspin, format;
        std::string stop;  // the second printed line of a refusal
    };
    const Case cases[] = {
        {"", 0, 2, 2, 1, 1, 2, ""},
        {" scheme = LDA+U\n yharm = cubic\n", 2, 1, 1, 1, 1, 2, ""},
        {" scheme = lda + u\n", 2, 2, 2, 1, 1, 2, ""},
        {" scheme=   lda+sgm\n", 5, 2, 2, 1, 1, 2, ""},   // three blanks: ten characters
        {" scheme=    lda+sgm\n", 0, 0, 0, 0, 0, 0, "Wrong <<scheme>> keyword in HUBFILE"},
        {" scheme = lda+u dmft\n", 0, 0, 0, 0, 0, 0, "Wrong <<scheme>> keyword in HUBFILE"},
        {" yharm = cubic\n iharm = spherical\n format = real\n", 0, 1, 2, 1, 1, 1, ""},
        {" iharm = polar\n", 0, 0, 0, 0, 0, 0, "Wrong <<Iharm>> keyword in HUBFILE"},
        {" rspin = both\n", 0, 2, 2, 1, 2, 2, ""},
        {" rorbs = both\n", 0, 0, 0, 0, 0, 0, "HUBFILE <SECTION=CTRL>: rorbs = Both gives spin-off-diagonal blocks, which a run"},
        {" format = double\n", 0, 0, 0, 0, 0, 0, "Wrong <<format>> keyword in HUBFILE"},
    };
    for (const Case& c : cases) {
        auto recs = records_of(kForm + "<section=ctrl>\n" + c.body);
        OlderHubState st;
        Representation rep;
        const auto r = run_until_stop([&] { HUB_READHUB_CTRL(recs, in, st, rep); });
        EXPECT_EQ(r.stopped, !c.stop.empty()) << c.body << r.printed;
        if (r.stopped) {
            ASSERT_GE(r.lines().size(), 2u) << c.body;
            EXPECT_EQ(r.lines()[0], "Terminated in <READHUB>:");
            EXPECT_EQ(r.lines()[1], c.stop) << c.body;
            continue;
        }
        EXPECT_EQ(st.ctrl.scheme, c.scheme) << c.body;
        EXPECT_EQ(st.ctrl.yharm, c.yharm) << c.body;
        EXPECT_EQ(rep.iharm, c.iharm) << c.body;
        EXPECT_EQ(rep.rorbs, c.rorbs) << c.body;
        EXPECT_EQ(rep.rspin, c.rspin) << c.body;
        EXPECT_EQ(st.ctrl.format, c.format) << c.body;
    }
    // A correlated scheme without a correlated state stops the read of the
    // file, naming it, and leaves it as written.
    const std::string without = kForm + "<section=ctrl>\n scheme = lda+u\n";
    write(without);
    OlderHubState none;
    const auto refused = run(none);
    EXPECT_TRUE(refused.stopped);
    EXPECT_NE(refused.printed.find("HUBFILE " + in.hubfile + ", <SECTION=CTRL>, ncrl = 0:"), std::string::npos)
        << refused.printed;
    EXPECT_EQ(read(in.hubfile), without);
    // The items found are rebuilt with their labels.
    auto recs = records_of(kForm + "<section=ctrl>\n scheme = LDA+U\n");
    OlderHubState st;
    Representation rep;
    HUB_READHUB_CTRL(recs, in, st, rep);
    EXPECT_NE(recs[1].find("! CONTROL PARAMETERS:"), std::string::npos) << recs[1];
    EXPECT_NE(recs[2].find("! LDA+U/LDA+C/LDA+IMA/LDA+RAT/LDA+SGM"), std::string::npos) << recs[2];
}

TEST_F(OlderHub, FormLineAndMissingFile) {
    OlderHubState st;
    auto r = run(st);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Terminated in <READHUB>:", "Input HUBFILE " + in.hubfile,
                                                   "cannot be found. Check path and", "its existence."}));
    struct Case {
        std::string first;
        bool accepted;
    };
    const Case cases[] = {
        {"INPUT=MODERN", true},
        {"input = modern", false},
        {std::string(79, ' ') + "input=modern", true},
        {std::string(80, ' ') + "input=modern", false},
        {"    input=classic" + std::string(20, ' ') + "input=modern", false},
        {"input=modern input=classic", true},
        {"", false},
    };
    for (const Case& c : cases) {
        write(c.first + "\n");
        OlderHubState s;
        r = run(s);
        EXPECT_EQ(!r.stopped, c.accepted) << "[" << c.first << "] " << r.printed;
        if (r.stopped) {
            EXPECT_EQ(r.lines().back(), "Classic input not supported in HUBFILE");
        } else {
            // The rewritten file passes the form check again.
            const std::string text = read(in.hubfile);
            EXPECT_EQ(text.rfind(" <FILE=HUBFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(52, '*') + "\n", 0), 0u) << text;
        }
    }
    // Not listed as input: nothing read, nothing written, scheme lda.
    in.hub_flag = 0;
    write("<section=ctrl>\n scheme = lda+u\n");
    const std::string before = read(in.hubfile);
    OlderHubState s;
    s.ctrl.scheme = 4;
    r = run(s);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(s.ctrl.scheme, 0);
    EXPECT_EQ(read(in.hubfile), before);
}

TEST_F(OlderHub, CubicInputBecomesSphericalAndWritesBack) {
    // A p shell with diag(1, 2, 3) over x, y, z: in complex spherical
    // harmonics (Condon-Shortley) the diagonal is 1.5, 3, 1.5 over
    // m = -1, 0, 1 with 0.5 at (-1, 1) and (1, -1) (numpy:
    // U^T diag(1,2,3) conj(U) with the rows x = (Y-1 - Y1)/sqrt2,
    // y = i (Y-1 + Y1)/sqrt2, z = Y0).
    in.lmaxb = {1};
    using C = std::complex<double>;
    const std::vector<C> d123{1, 0, 0, 0, 2, 0, 0, 0, 3};
    write(kForm + "<section=ctrl>\n scheme = lda+u\n yharm = cubic\n ncrl = 1\n format = real\n<section=corr>\n cstate = Fe@2::2p\n"
                  "<section=dhub>\n" + block({d123}, 1, 1));
    OlderHubState st;
    const auto r = run(st);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const LocalSet& dh = st.mats[0];
    const double expect[3][3] = {{1.5, 0, 0.5}, {0, 3, 0}, {0.5, 0, 1.5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const C v = dh.at(lblock_element(1, i, j), 2, 1, 1);
            EXPECT_NEAR(v.real(), expect[i][j], 1e-12) << i << " " << j;
            EXPECT_NEAR(v.imag(), 0.0, 1e-12) << i << " " << j;
        }
    // Atom 1 is not correlated: its block stays zero.
    EXPECT_EQ(dh.at(lblock_element(1, 0, 0), 1, 1, 1), C(0.0));
    // The writer gives diag(1, 2, 3) back in cubic harmonics, real parts only.
    const auto lines = HUB_PUTSIG(1, in, st);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], " <SECTION=DHUB>              ! PARTIAL OCCUPANCIES:");
    EXPECT_EQ(lines[1], " cState=Fe@2::2p" + std::string(13, ' ') + "! spin up/dn-up/dn data are :");
    EXPECT_EQ(lines[2], "      x           y           z        REAL,Up-Up");
    EXPECT_EQ(lines[3], "  1.0000000   0.0000000   0.0000000         x    ");
    EXPECT_EQ(lines[4], "  0.0000000   2.0000000   0.0000000         y    ");
    EXPECT_EQ(lines[5], "  0.0000000   0.0000000   3.0000000         z    ");
    // No csys section: a cubic shell's inverse is the conjugate transpose.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(std::abs(st.csysinv.at(lblock_element(1, i, j), 2, 1, 1) - std::conj(st.csys.at(lblock_element(1, j, i), 2, 1, 1))),
                        0.0, 1e-12);
}

// A polarised run with spin-orbit coupling: random complex blocks in every
// orbit set and slot, a d shell with a spin-mixing output frame and an input
// frame of its own, a p shell with a custom transformation.  Reading the
// rewritten file gives the same arrays to the writer's eight digits, and a
// further rewrite leaves the file as it is.
TEST_F(OlderHub, RewriteReadsBackAndIsStable) {
    in.nspin = 2;
    in.norbs = 2;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    using C = std::complex<double>;
    auto random_set = [&](int l) {
        const int n = 2 * l + 1;
        std::vector<std::vector<C>> sets(4, std::vector<C>(static_cast<std::size_t>(n * n)));
        for (auto& m : sets)
            for (auto& v : m) v = C(u(gen), u(gen));
        return sets;
    };
    std::string text = kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 2\n rorbs = both\n rspin = both\n"
                               "<section=dmft>\n efermi = 0.5\n"
                               // the p shell's section first: pairing goes by atom and l
                               "<section=corr>\n cstate = Fe@2::4p\n crdsys = custom\n"
                               " outsys = local\n outaxis = 0,0,1\n outangle = 0.4\n"
                               "<section=corr>\n cstate = Fe@1::3d\n solver = matfock\n"
                               " inpsys = local\n inpaxis = 0,0,1\n inpangle = 0.3\n"
                               " outsys = local\n outaxis = 1,1,0\n outangle = 0.7\n outinv = yes\n impinf = save\n"
                               "<subsection=info>\n Kept line ONE ! as written\n"
                               "<section=notes>\n any text the engine does not know\n";
    text += "<section=dhub>\n" + block(random_set(2), 2, 2) + block(random_set(1), 1, 2);
    text += "<section=vhub>\n" + block(random_set(2), 2, 2) + block(random_set(1), 1, 2);
    // A unitary custom matrix for the p shell (both spins, no spin flip):
    // a rotation by 1.1 about z in the m basis, spin blocks equal.
    std::vector<std::vector<C>> custom(4, std::vector<C>(9, 0.0));
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 3; ++r) custom[static_cast<std::size_t>(k)][static_cast<std::size_t>(r * 4)] = std::polar(1.0, 1.1 * (r - 1));
    text += "<section=csys>\n" + block(random_set(2), 2, 2) + block(custom, 1, 2);
    write(text);

    OlderHubState first;
    auto r = run(first);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const std::string rewritten = read(in.hubfile);
    EXPECT_NE(rewritten.find("<section=notes>"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("any text the engine does not know"), std::string::npos);
    EXPECT_NE(rewritten.find(" Kept line ONE"), std::string::npos);
    EXPECT_NE(rewritten.find("<SECTION=CSYS>"), std::string::npos);
    EXPECT_DOUBLE_EQ(first.dmft.efermi, 0.5);

    OlderHubState second;
    r = run(second);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    for (int code = 0; code < 2; ++code)
        for (std::size_t i = 0; i < first.mats[static_cast<std::size_t>(code)].v.size(); ++i)
            EXPECT_NEAR(std::abs(second.mats[static_cast<std::size_t>(code)].v[i] - first.mats[static_cast<std::size_t>(code)].v[i]), 0.0, 2e-7)
                << code << " " << i;
    for (std::size_t i = 0; i < first.csys.v.size(); ++i) EXPECT_NEAR(std::abs(second.csys.v[i] - first.csys.v[i]), 0.0, 2e-7) << i;
    EXPECT_EQ(second.slot(1, 2).solver, 11);
    EXPECT_EQ(second.slot(1, 2).info.size(), 1u);
    EXPECT_EQ(read(in.hubfile), rewritten);  // idempotent

    // The custom matrix and its inverse multiply to the unit matrix.
    const int l = 1, n = 3;
    for (int s = 1; s <= 2; ++s)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                C sum = 0.0;
                for (int k = 0; k < n; ++k)
                    sum += second.csys.at(lblock_element(l, i, k), 2, s, 1) * second.csysinv.at(lblock_element(l, k, j), 2, s, 1);
                EXPECT_NEAR(std::abs(sum - C(i == j ? 1.0 : 0.0)), 0.0, 1e-6) << s << i << j;
            }

    // The hbr file is the same content.
    in.hbr_flag = 2;
    HUB_UPDATEHUB(2, in, second);
    EXPECT_EQ(read(in.hbrfile), rewritten);
}

// A shell read in a rotated input frame with no output system: the blocks are
// written in the global frame, so the rewritten input keys must say so, or the
// next reading would rotate them a second time.
TEST_F(OlderHub, InputKeysFollowTheFrameTheBlocksWereWrittenIn) {
    in.lmaxb = {1};
    using C = std::complex<double>;
    std::vector<C> m(9);
    for (int i = 0; i < 9; ++i) m[static_cast<std::size_t>(i)] = C(0.1 * i, 0.05 * (i % 4));
    write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n cstate = Fe@1::2p\n inpsys = local\n"
                  " inpaxis = 0,0,1\n inpangle = 0.9\n inpinv = y\n<section=dhub>\n" + block({m}, 1, 2));
    OlderHubState first, second;
    ASSERT_FALSE(run(first).stopped);
    EXPECT_NE(read(in.hubfile).find("inpsys =global"), std::string::npos) << read(in.hubfile);
    ASSERT_FALSE(run(second).stopped);
    for (std::size_t i = 0; i < first.mats[0].v.size(); ++i)
        EXPECT_NEAR(std::abs(second.mats[0].v[i] - first.mats[0].v[i]), 0.0, 2e-7) << i;
}

TEST_F(OlderHub, SpinAndOrbitSetsOfTheFile) {
    in.lmaxb = {0};
    using C = std::complex<double>;
    struct Case {
        int nspin, norbs;
        std::string rep;
        int code;                       // 1 dhub (summed / halved) or 2 vhub (averaged / copied)
        std::vector<double> file;       // the s block of every file set and slot, in file order
        std::vector<double> expect;     // run slots (s, k) in order (1,1), (2,1), (1,2), (2,2)
    };
    const Case cases[] = {
        {1, 1, " rspin = both\n", 1, {2, 4}, {6}},
        {1, 1, " rspin = both\n", 2, {2, 4}, {3}},
        {2, 1, " rspin = one\n", 1, {2}, {1, 1}},
        {2, 1, " rspin = one\n", 2, {2}, {2, 2}},
        {2, 2, " rspin = both\n rorbs = one\n", 2, {2, 4}, {2, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        in.nspin = c.nspin;
        in.norbs = c.norbs;
        std::string blocks = " cState=x\n";
        for (double v : c.file) blocks += " t\n " + num(v) + "\n";
        write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n" + c.rep + "<section=corr>\n cstate = Fe@1::4s\n<section=" +
              kMatSections[static_cast<std::size_t>(c.code - 1)] + ">\n" + blocks);
        OlderHubState st;
        const auto r = run(st);
        ASSERT_FALSE(r.stopped) << r.printed << r.message;
        std::vector<double> got;
        for (int k = 1; k <= c.norbs; ++k)
            for (int s = 1; s <= c.nspin; ++s) got.push_back(st.mats[static_cast<std::size_t>(c.code - 1)].at(0, 1, s, k).real());
        EXPECT_EQ(got, c.expect) << c.nspin << c.norbs << c.rep << c.code;
        // The inverse overlap stays the unit matrix in the spin-diagonal sets.
        EXPECT_EQ(st.mats[4].at(0, 1, 1, 1), C(1.0));
    }
}

// A g shell within the sort's basis is read as a state of l = 4, then
// refused by name: the shell tables end at f.
TEST_F(OlderHub, GShellIsReadThenRefusedByName) {
    in.nspin = 2;
    in.lsd = 0;
    in.lmaxb = {4};
    write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n cstate = Fe@1::5g\n");
    OlderHubState st;
    const auto r = run(st);
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("the state Fe@1::5g is a shell of l = 4;"), std::string::npos) << r.printed;
    EXPECT_NE(r.printed.find("Correlated g shells are not available in this build."), std::string::npos) << r.printed;
    EXPECT_EQ(r.printed.find("Wrong l for correlated state"), std::string::npos) << r.printed;
}

TEST_F(OlderHub, CorrelatedStates) {
    in.nspin = 2;
    in.lsd = 0;  // "none"
    struct Case {
        std::string body;
        std::string stop;  // the stop's message, or the last printed line with " " as message
    };
    const Case refused[] = {
        {" cstate = Fe@1::3f\n", "Wrong l for correlated state"},
        {" cstate = Fe@3::3d\n", "Wrong atom for correlated state"},
        {" cstate = Fe@1::3d\n imprun = 51\n", "Wrong imprun for correlated state"},
        {" cstate = Fe@1::2p\n kstates(:) = 1 2 3 0 0 0\n", "Wrong kstates(:) pointer"},
        {" cstate = Fe@1::3d\n solver = sunhub1\n", "Wrong Solver choice for LDA+U mode"},
        {" cstate = Fe@1::3d\n dcount = fixvdc\n", "Wrong double counting for LDA+U mode"},
        {" cstate = Fe@1::3d\n ispl = none\n", "ISPL not recognized in HUBFILE"},
        {" cstate = Fe@1::3d\n axmag = 0,0,0\n", "Wrong AxMag in HUBFILE"},
        {" cstate = Fe@1::3d\n axmag = 1,0,0\n", "AxMag should be along 001 in HUBFILE"},
        {" cstate = Fe@1::3d\n inpaxis = 1 0 0\n inpsys = local\n inpangle = 0\n", "<CALC>:: # of \",\" mismatch in the expression"},
        {" cstate = Fe@1::3d\n f6 = 1.0\n", " "},
        // Without spin-orbit coupling a frame that turns the spin axis is refused.
        {" cstate = Fe@1::3d\n outsys = local\n outaxis = 1,0,0\n outangle = 3.14159265358979\n", "Correct outaxis / outangle in HUBFILE."},
    };
    for (const Case& c : refused) {
        write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n<section=corr>\n" + c.body);
        OlderHubState st;
        const auto r = run(st);
        ASSERT_TRUE(r.stopped) << c.body;
        if (c.stop == " " || r.message == " ") {
            EXPECT_TRUE(r.message == c.stop || r.lines().back() == c.stop) << c.body << r.printed;
        } else {
            EXPECT_EQ(r.message, c.stop) << c.body << r.printed;
        }
    }

    write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 2\n rspin = one\n<section=corr>\n cstate = Fe@1::3d\n"
                  " inpsys = global\n inpaxis = 1,0,0\n inpangle = 0.5\n inpinv = y\n outinv = y\n ispl = kickupx\n"
                  " axmag = 0,0,2\n f0 = 0.5\n f2 = 0.6\n f4 = 0.7\n imprun = 2\n kstates(:) = 1 2 3 4 5 6 7 8 9 10\n"
                  "<section=corr>\n cstate = Fe@2::2p\n inpsys = local\n inpaxis = 1,0,0\n inpangle = 0\n inpinv = y\n impinf = none\n"
                  " solver = matfock\n dcount = u(na-a)\n<subsection=info>\n ignored\n");
    OlderHubState st;
    const auto r = run(st);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const CorrSlot& d = st.slot(1, 2);
    EXPECT_EQ(d.nprinc, 3);
    EXPECT_EQ(d.inp.angle, 0.0);  // not local: the identity stays
    EXPECT_EQ(d.out.inv, 0);      // "y" is not "yes"
    EXPECT_EQ(d.ispl, 2);
    EXPECT_EQ(d.ispl_note, "value read");
    EXPECT_DOUBLE_EQ(d.split, -0.4);  // one spin read, two in the run, lsd none
    EXPECT_EQ(d.axmag, (Vec3{0, 0, 1}));
    EXPECT_EQ(d.slater_f, (std::vector<double>{0.5, 0.6, 0.7}));
    ASSERT_EQ(d.kstates.size(), 2u);
    EXPECT_EQ(d.kstates[1], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // no second list: the preset
    EXPECT_EQ(d.crdsys, 1);
    EXPECT_EQ(d.impinf, 1);
    const CorrSlot& p = st.slot(2, 1);
    EXPECT_EQ(p.inp.inv, 1);  // "y" is enough for the input system
    EXPECT_EQ(p.solver, 11);
    EXPECT_EQ(p.dcount, 12);
    EXPECT_TRUE(p.info.empty());  // impinf none
    EXPECT_EQ(st.npolmax, 1);
    EXPECT_EQ(st.coratom, (std::vector<int>{1, 1}));
}

TEST_F(OlderHub, BlocksMustFitTheirSection) {
    in.lmaxb = {1};
    write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n<section=corr>\n cstate = Fe@1::2p\n"
                  "<section=dhub>\n cState=x\n title\n 1 0 0\n 0 1 0\n<section=vhub>\n cState=x\n t\n 1 0 0\n 0 1 0\n 0 0 1\n");
    OlderHubState st;
    auto r = run(st);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[1], "HUBFILE <SECTION=DHUB>: the blocks of the correlated shells need 5 records after the header,");
    write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n<section=corr>\n cstate = Fe@1::2p\n"
                  "<section=dhub>\n cState=x\n title\n 1 0 0\n 0 1\n 0 0 1\n");
    r = run(st);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[1], "HUBFILE <SECTION=DHUB>: a row of a matrix block must hold 3 numbers:");
}

// The rational self-energy of an s shell with one pole: Sigma_inf 0.5,
// V 1, W 0.25, P 2, O 1 at z = i is 0.5 + 0.25 / (i - 2) = 0.4 - 0.05i.
// The writer's section reads back to the same coefficients.
TEST_F(OlderHub, RationalSelfEnergy) {
    in.lmaxb = {0};
    write(kForm + "<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n<section=corr>\n cstate = Fe@1::4s\n npol = 1\n");
    OlderHubState st;
    ASSERT_FALSE(run(st).stopped);
    st.ctrl.scheme = SCHEME_SGM;
    Representation rep;
    auto recs = records_of(kForm + "<section=ratp>\n cState=Fe@1::4s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n t\n 0.5\n"
                                   "!!! V\n iPol = 1\n t\n 1\n!!! W\n iPol = 1\n t\n 0.25\n!!! P\n iPol = 1\n t\n 2\n"
                                   "!!! O\n iPol = 1\n t\n 1\n");
    auto r = run_until_stop([&] { HUB_READHUB_RAT(recs, in, st, rep); });
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const Shell s{1, 0};
    const auto sigma = rational_self_energy(in, st, s, {0.0, 1.0});
    EXPECT_NEAR(std::abs(sigma[0] - std::complex<double>(0.4, -0.05)), 0.0, 1e-14);
    EXPECT_NE(recs[1].find("! RATIONAL INTERPOLATION COEFF."), std::string::npos) << recs[1];

    const auto lines = HUB_PUTRAT(in, st);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], " <SECTION=RATP>              ! RATIONAL INTERPOLATION:");
    EXPECT_EQ(lines[1], " cState=Fe@1::4s   ; nPol =   1");
    std::string text = kForm;
    for (const auto& l : lines) text += l + "\n";
    OlderHubState back = st;
    for (auto* arr : {&back.ratv, &back.ratw, &back.ratp, &back.rato}) arr->clear();
    back.siginf.v.assign(back.siginf.v.size(), 0.0);
    auto written = records_of(text);
    r = run_until_stop([&] { HUB_READHUB_RAT(written, in, back, rep); });
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_NEAR(std::abs(rational_self_energy(in, back, s, {0.0, 1.0})[0] - std::complex<double>(0.4, -0.05)), 0.0, 1e-8);

    // A singular z O - P, and a shell record without its npol item, stop the run.
    st.rato[0].at(0, 1, 1, 1) = 0.0;
    st.ratp[0].at(0, 1, 1, 1) = 0.0;
    r = run_until_stop([&] { (void)rational_self_energy(in, st, s, {0.0, 1.0}); });
    EXPECT_EQ(r.message, "<HUB_READHUB_RAT>:: Error in inversion program");
    auto broken = records_of(kForm + "<section=ratp>\n cState=Fe@1::4s\n x\n");
    r = run_until_stop([&] { HUB_READHUB_RAT(broken, in, st, rep); });
    EXPECT_EQ(r.message, "Cannot read RATP section of HUBFILE");
    auto short_section = records_of(kForm + "<section=ratp>\n npol = 1\n!!! Sigma(infinity)\n cState=x\n t\n");
    r = run_until_stop([&] { HUB_READHUB_RAT(short_section, in, st, rep); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[1], "HUBFILE <SECTION=RATP>: the blocks of the correlated shells run past the section's 4 records.");
}

// Sigma and Delta of an s shell on grids of their own, linear in the
// frequency: the spline reproduces them at every covered mesh point; beyond
// the last input frequency Sigma keeps the real part of its last value and
// Delta is zero.  The rewritten sections stand on the mesh and read back.
TEST_F(OlderHub, MatsubaraSectionsOnTheirOwnGrids) {
    in.lmaxb = {0};
    auto section = [](const std::string& name, int points, double w0, double w1, double a, double b, double c) {
        std::string t = "<section=" + name + ">\n nmsi = " + std::to_string(points - 1) + "\n";
        for (int j = 0; j < points; ++j) {
            const double w = w0 + (w1 - w0) * j / (points - 1);
            t += " cState=Fe@1::4s ; wMsb = " + num(w) + "\n t\n " + num(a + b * w) + "\n t\n " + num(c * w) + "\n";
        }
        return t;
    };
    const std::string head = kForm + "<section=ctrl>\n scheme = lda+ima\n ncrl = 1\n<section=dmft>\n nmsb = 10\n"
                                     "<section=corr>\n cstate = Fe@1::4s\n";
    write(head + section("sigw", 12, 0.001, 7.0, 0.5, 0.1, -0.2) + section("delw", 6, 0.001, 1.0, 0.3, 0.0, -0.05));
    OlderHubState st;
    auto r = run(st);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    const auto& mesh = st.dmft.meshes.wmsb;
    ASSERT_EQ(mesh.size(), 11u);
    ASSERT_EQ(st.sigw_mesh.size(), 11u);
    for (std::size_t m = 0; m < mesh.size(); ++m) {
        const std::complex<double> sigma = st.sigw_mesh[m].at(0, 1, 1, 1), delta = st.delw_mesh[m].at(0, 1, 1, 1);
        EXPECT_NEAR(std::abs(sigma - std::complex<double>(0.5 + 0.1 * mesh[m], -0.2 * mesh[m])), 0.0, 1e-9) << m;
        if (mesh[m] <= 1.0)
            EXPECT_NEAR(std::abs(delta - std::complex<double>(0.3, -0.05 * mesh[m])), 0.0, 1e-9) << m;
        else
            EXPECT_EQ(delta, std::complex<double>(0.0)) << m;
    }
    EXPECT_EQ(st.siginf.at(0, 1, 1, 1), st.sigw_mesh.back().at(0, 1, 1, 1));
    EXPECT_EQ(st.sigw0.at(0, 1, 1, 1), st.sigw_mesh.front().at(0, 1, 1, 1));
    const std::string rewritten = read(in.hubfile);
    EXPECT_NE(rewritten.find("<SECTION=SIGW>"), std::string::npos);
    EXPECT_NE(rewritten.find("<SECTION=DELW>"), std::string::npos);
    OlderHubState again;
    r = run(again);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    for (std::size_t m = 0; m < mesh.size(); ++m) {
        EXPECT_NEAR(std::abs(again.sigw_mesh[m].at(0, 1, 1, 1) - st.sigw_mesh[m].at(0, 1, 1, 1)), 0.0, 2e-7) << m;
        EXPECT_NEAR(std::abs(again.delw_mesh[m].at(0, 1, 1, 1) - st.delw_mesh[m].at(0, 1, 1, 1)), 0.0, 2e-7) << m;
    }
    EXPECT_EQ(read(in.hubfile), rewritten);

    // A grid above all but the last mesh point, or a section too short for its nmsi.
    write(head + section("sigw", 5, 6.0, 7.0, 0.5, 0.1, -0.2));
    r = run(again);
    EXPECT_EQ(r.message, "<HUB_READHUB_SIGW> : Wrong grid");
    write(head + "<section=delw>\n nmsi = 3\n cState=x ; wMsb = 1\n t\n 1\n t\n 0\n");
    r = run(again);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[1], "HUBFILE <SECTION=DELW>: 4 frequencies of the correlated shells need 21 records after the header,");
}

// lda+rat: the self-energy on the logarithmic mesh is the rational form,
// 0.5 + 0.25 / (i w - 2) for the one pole, at every mesh point.
TEST_F(OlderHub, RationalSchemeFillsTheMesh) {
    in.lmaxb = {0};
    write(kForm + "<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n format = real\n<section=dmft>\n nmsb = 6\n"
                  "<section=corr>\n cstate = Fe@1::4s\n npol = 1\n"
                  "<section=ratp>\n cState=Fe@1::4s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n t\n 0.5\n"
                  "!!! V\n iPol = 1\n t\n 1\n!!! W\n iPol = 1\n t\n 0.25\n!!! P\n iPol = 1\n t\n 2\n!!! O\n iPol = 1\n t\n 1\n");
    OlderHubState st;
    const auto r = run(st);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    ASSERT_EQ(st.sigw_mesh.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        const std::complex<double> z(0.0, st.dmft.meshes.wmsb[k]);
        EXPECT_NEAR(std::abs(st.sigw_mesh[k].at(0, 1, 1, 1) - (0.5 + 0.25 / (z - 2.0))), 0.0, 1e-14) << k;
    }
    EXPECT_EQ(st.sigw0.at(0, 1, 1, 1), st.sigw_mesh[0].at(0, 1, 1, 1));
    EXPECT_NE(read(in.hubfile).find("<SECTION=RATP>"), std::string::npos);
}

// lda+sgm: the self-energy at real frequencies from section sgmp, written
// back and read again; without the section it is the rational form at the
// odf task's frequencies, 0.5 + 0.25 / (w - 2) for the one pole, and a run
// with neither task cannot prepare it.
TEST_F(OlderHub, RealAxisSelfEnergy) {
    in.lmaxb = {0};
    const std::string head = kForm + "<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n<section=corr>\n cstate = Fe@1::4s\n npol = 1\n";
    std::string sgmp = "<section=sgmp>\n nmse = 2\n";
    for (int e = 0; e < 3; ++e)
        sgmp += " cState=Fe@1::4s ; wMse = " + num(-0.5 + 0.5 * e) + "\n t\n " + num(0.1 * e) + "\n t\n " + num(-0.01 * (e + 1)) + "\n";
    write(head + sgmp);
    OlderHubState st;
    auto r = run(st);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    EXPECT_EQ(st.wmse, (std::vector<double>{-0.5, 0.0, 0.5}));
    ASSERT_EQ(st.sgmp_points.size(), 3u);
    EXPECT_EQ(st.sgmp_points[2].at(0, 1, 1, 1), std::complex<double>(0.2, -0.03));
    const std::string rewritten = read(in.hubfile);
    EXPECT_NE(rewritten.find(" <SECTION=SGMP>"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("! INPUT SELF-ENERGY:"), std::string::npos) << rewritten;
    OlderHubState again;
    ASSERT_FALSE(run(again).stopped);
    for (std::size_t e = 0; e < 3; ++e) EXPECT_NEAR(std::abs(again.sgmp_points[e].at(0, 1, 1, 1) - st.sgmp_points[e].at(0, 1, 1, 1)), 0.0, 1e-7);
    EXPECT_EQ(read(in.hubfile), rewritten);

    const std::string ratp = "<section=ratp>\n cState=Fe@1::4s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n t\n 0.5\n t\n 0\n"
                             "!!! V\n iPol = 1\n t\n 1\n t\n 0\n!!! W\n iPol = 1\n t\n 0.25\n t\n 0\n"
                             "!!! P\n iPol = 1\n t\n 2\n t\n 0\n!!! O\n iPol = 1\n t\n 1\n t\n 0\n";
    write(head + ratp);
    r = run(again);
    EXPECT_EQ(r.message, "Cannot identify MODE to prepare self-energy");
    in.odf = true;
    in.odf_frequencies = {0.0, 0.5, 1.0};
    write(head + ratp);
    OlderHubState prepared;
    r = run(prepared);
    ASSERT_FALSE(r.stopped) << r.printed << r.message;
    for (std::size_t e = 0; e < 3; ++e)
        EXPECT_NEAR(std::abs(prepared.sgmp_points[e].at(0, 1, 1, 1) - (0.5 + 0.25 / (in.odf_frequencies[e] - 2.0))), 0.0, 1e-14) << e;
    EXPECT_NE(read(in.hubfile).find("<SECTION=SGMP>"), std::string::npos);  // a later run reads it from the file
}

TEST_F(OlderHub, EchoShowsWhatWasRead) {
    write(kForm + "<section=ctrl>\n scheme = lda+u\n yharm = spherical\n iharm = cubic\n ncrl = 1\n<section=dmft>\n broy = no\n"
                  "<section=corr>\n cstate = Fe@1::3d\n outaxis = 0.123456789012345678901,0,1\n");
    OlderHubState st;
    ASSERT_FALSE(run(st).stopped);
    std::vector<std::string> lines;
    HUB_ECHOHUB(in, st, [&](std::string_view l) { lines.emplace_back(l); });
    auto has = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    EXPECT_TRUE(has(" <<<--- HUBFILE READ --->>>"));
    EXPECT_TRUE(has(" Iharm =spherical            ! Cubic/Spherical harmonics (input)"));
    EXPECT_TRUE(has(" Broy  = no                  ! Use Broyden mixing for DMFT loop"));
    EXPECT_TRUE(has(" OutAxis = 0.123456789012345678901,0,1" + std::string(80 - 28, ' ')));
    EXPECT_TRUE(has(" F4 = 0.0000000E+00          ! Slater integrals"));
    EXPECT_TRUE(has(" kStates(:)= 1  2  3  4  5     6  7  8  9 10 "));
    EXPECT_EQ(lines.back(), "!!! No data available.");
    in.hub_flag = 0;
    lines.clear();
    HUB_ECHOHUB(in, st, [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(lines.empty());
}

}  // namespace
