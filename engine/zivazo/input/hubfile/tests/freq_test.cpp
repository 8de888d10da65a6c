// The frequency scratch file, the rational poles, the tabulated self-energy
// sections and their regrid, and the frequency writers.

#include "hub_fixture.h"

#include "harmonics/lblock.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <numbers>

namespace zivazo::hub::test {
namespace {

using Freq = HubFixture;

int diag(int l, int m) { return harmonics::lblock_offset(l) + (m + l) * (2 * l + 2); }


// One d state on atom 1, real numbers, one spin.
std::vector<std::string> one_state(const std::string& scheme, const std::vector<std::string>& corr_items,
                                   const std::vector<std::string>& mesh) {
    auto file = hub_header({"scheme = " + scheme, "ncrl = 1", "format = real"});
    append(file, corr_section("Fe@1::3d", corr_items));
    file.push_back("<section=mesh>");
    for (const auto& item : mesh) file.push_back(" " + item);
    return file;
}

// A d-shell block whose diagonal is v and off-diagonal zero.
std::vector<std::string> diagonal_block(double v) {
    return matrix_block(2, 1, [&](int, int i, int j) { return i == j ? v : 0.0; });
}

TEST(FrequencyText, FourteenColumnForm) {
    EXPECT_EQ(frequency_text(0.5), " 0.5000000    ");
    EXPECT_EQ(frequency_text(0.05), " 0.5000000E-01");
    EXPECT_EQ(frequency_text(1234.5), "  1234.500    ");
    EXPECT_EQ(frequency_text(0.0), "  0.000000    ");
    EXPECT_EQ(frequency_text(-0.25), "-0.2500000    ");
}

TEST_F(Freq, RationalPolesAreEvaluatedOnTheCurrentGrid) {
    in.temp = 0.01;
    auto file = one_state("ima-dmft", {"npol = 1 ; npld = 1"}, {"nmsb = 6 ; dist = linear"});
    // Sigma(z) = 0.3 + 0.4 * 0.4 / (z - 0.2) on the diagonal; Delta has no poles given.
    append(file, {"<section=srat>", " cState=Fe@1::3d ; nPoles = 1", "!!! Sigma(infinity)", " cState=Fe@1::3d"});
    append(file, diagonal_block(0.3));
    const double pole[4] = {0.4, 0.4, 0.2, 1.0};
    for (double v : pole) {
        append(file, {"!!! pole matrix", " cState=Fe@1::3d ; iPol =   1"});
        append(file, diagonal_block(v));
    }
    write_hub(file);
    const auto printed = read();
    // The hybridisation pole is zero: every point reports it and it adds nothing.
    EXPECT_NE(printed.find(" <HUB_READHUB>:: Error in inversion program"), std::string::npos);
    ASSERT_TRUE(st.scratch.exists());
    for (int k = 0; k <= 6; ++k) {
        st.scratch.read(k, 1, st.mats);
        const cplx z(0.0, (2 * k + 1) * std::numbers::pi * 0.01);
        const cplx expected = 0.3 + 0.16 / (z - 0.2);
        for (int m = -2; m <= 2; ++m) EXPECT_NEAR(std::abs(st.mats.sigma_w(diag(2, m), 1, 1, 1) - expected), 0.0, 1e-12) << k;
        EXPECT_EQ(st.mats.delta_w(diag(2, 0), 1, 1, 1), cplx{});
    }
    // SIGMA_0: the Hermitian part at the point nearest zero (k = 0); SIGMA_INF: at the last point.
    const cplx z0(0.0, std::numbers::pi * 0.01);
    EXPECT_NEAR(st.mats.sigma_0(diag(2, 1), 1, 1, 1).real(), (0.3 + 0.16 / (z0 - 0.2)).real(), 1e-12);
    EXPECT_NEAR(st.mats.sigma_0(diag(2, 1), 1, 1, 1).imag(), 0.0, 1e-15);

    // The pole table goes back into the file and reads back the same.
    HubMatrices first = st.mats;
    st = HubState{};
    read();
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(std::abs(st.mats.srat[k][0](diag(2, 0), 1, 1, 1) - first.srat[k][0](diag(2, 0), 1, 1, 1)), 0.0, 1e-7);
    const auto lines = hub_lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(" cState=Fe@1::3d        ; nPoles =   1") == 0; }),
              lines.end());
}

TEST_F(Freq, ShortPoleSectionIsRefused) {
    in.temp = 0.01;
    auto file = one_state("ima-dmft", {"npol = 1"}, {"nmsb = 4 ; dist = linear"});
    append(file, {"<section=srat>", " cState=Fe@1::3d ; nPoles = 1", "!!!", " cState"});
    append(file, diagonal_block(0.3));
    write_hub(file);
    EXPECT_EQ(read_stops(), "Section SRAT of HUBFILE is too short");
    file = one_state("ima-dmft", {"npol = 1"}, {"nmsb = 4 ; dist = linear"});
    append(file, {"<section=srat>", "cState=Fe@1::3d ; nPoles = 1"});
    write_hub(file);
    read_stops();  // "c" in column 1: READ_CHAR finds no npoles and the block is refused
}

// The self-energy table of a sigw section at the given frequencies.
std::vector<std::string> sigw_section(const std::vector<double>& x, double (*f)(double)) {
    std::vector<std::string> lines{"<section=sigw>", " nmsi = " + std::to_string(x.size() - 1)};
    for (std::size_t k = 0; k < x.size(); ++k) {
        lines.push_back(" cState=Fe@1::3d ; iMsb = " + std::to_string(k) + " ; wMsb = " + exact_text(x[k]));
        append(lines, diagonal_block(f(x[k])));
    }
    return lines;
}

TEST_F(Freq, MatsubaraTablesAreRegriddedExactlyForQuadraticData) {
    in.temp = 0.01;
    const double t = 0.01;
    // Mesh points (2k+1) pi T, k = 0..10; the table covers points 1 to 8 only.
    std::vector<double> x;
    for (double w = 3 * std::numbers::pi * t; w <= 17.2 * std::numbers::pi * t; w += 2.3 * std::numbers::pi * t) x.push_back(w);
    auto quadratic = [](double w) { return 1.0 + 2.0 * w - 3.0 * w * w; };
    auto file = one_state("ima-dmft", {}, {"nmsb = 10 ; dist = linear"});
    append(file, sigw_section(x, +quadratic));
    write_hub(file);
    read();
    const auto& mesh = st.meshes.wmsb;
    int lo = -1, hi = -1;
    for (int k = 0; k <= 10; ++k) {
        if (mesh[static_cast<std::size_t>(k)] >= x.front() && lo < 0) lo = k;
        if (mesh[static_cast<std::size_t>(k)] <= x.back()) hi = k;
    }
    ASSERT_EQ(lo, 1);
    for (int k = 0; k <= 10; ++k) {
        st.scratch.read(k, 1, st.mats);
        const int at = std::clamp(k, lo, hi);
        const double expected = quadratic(mesh[static_cast<std::size_t>(at)]);
        EXPECT_NEAR(st.mats.sigma_w(diag(2, 0), 1, 1, 1).real(), expected, 1e-12) << k;
    }

    // The table is written back on the current mesh and reads back unchanged.
    std::vector<cplx> before;
    for (int k = 0; k <= 10; ++k) {
        st.scratch.read(k, 1, st.mats);
        before.push_back(st.mats.sigma_w(diag(2, -1), 1, 1, 1));
    }
    st.scratch.close_and_delete();
    st = HubState{};
    read();
    for (int k = 0; k <= 10; ++k) {
        st.scratch.read(k, 1, st.mats);
        EXPECT_NEAR(std::abs(st.mats.sigma_w(diag(2, -1), 1, 1, 1) - before[static_cast<std::size_t>(k)]), 0.0, 2e-7);
    }
}

TEST_F(Freq, RealAxisTablesOfTwoAndThreePointsFollowTheirPolynomial) {
    auto linear = [](double w) { return 0.5 - w; };
    auto quadratic = [](double w) { return 0.5 - w + 2.0 * w * w; };
    struct Case {
        std::vector<double> x;
        double (*f)(double);
        const char* stop;
    } cases[] = {
        {{-1.0, 1.0}, +linear, nullptr},
        {{-1.0, 0.2, 1.0}, +quadratic, nullptr},
        {{-1.0, -1.0 + 1e-11}, +linear, "<HUB_READHUB_SIGR> : Wrong grid"},
        {{3.0, 4.0}, +linear, "<HUB_READHUB_SIGR> : Wrong grid"},
    };
    for (const auto& c : cases) {
        auto file = one_state("rea-dmft", {}, {"nomg = 8 ; dist = linear ; wmin = -2 ; wmax = 2"});
        std::vector<std::string> section{"<section=sigr>", " nmsi = " + std::to_string(c.x.size() - 1)};
        for (std::size_t k = 0; k < c.x.size(); ++k) {
            section.push_back(" cState=Fe@1::3d ; iOmg = " + std::to_string(k) + " ; wOmg = " + exact_text(c.x[k]));
            append(section, diagonal_block(c.f(c.x[k])));
        }
        append(file, section);
        write_hub(file);
        st = HubState{};
        if (c.stop) {
            EXPECT_EQ(read_stops(), c.stop);
            continue;
        }
        read();
        for (int k = 0; k <= 8; ++k) {
            const double w = -2.0 + 0.5 * k;
            const double at = std::clamp(w, -1.0, 1.0);
            st.scratch.read(k, 1, st.mats);
            EXPECT_NEAR(st.mats.sigma_w(diag(2, 2), 1, 1, 1).real(), c.f(at), 1e-12) << k << " " << c.x.size();
        }
        // Rewritten on the current mesh, the table reads back unchanged.
        st.scratch.close_and_delete();
        st = HubState{};
        read();
        for (int k = 0; k <= 8; ++k) {
            st.scratch.read(k, 1, st.mats);
            EXPECT_NEAR(st.mats.sigma_w(diag(2, 2), 1, 1, 1).real(), c.f(std::clamp(-2.0 + 0.5 * k, -1.0, 1.0)), 1e-7);
        }
    }
}

// The regrid takes a table's range from its ends and fits a spline through
// it, which refuses nodes that do not increase and then writes nothing: such
// a table would be dropped as a zero self-energy.  The reader refuses it,
// naming the section, the frequency and the index, and leaves HUBFILE as it
// was.  The first case is the table a run once wrote with a spare point at 0
// after the top of the transport mesh.
TEST_F(Freq, InputFrequenciesThatDoNotIncreaseAreRefused) {
    in.temp = 0.01;
    struct Case {
        const char* section;  // sigr or sigw
        std::vector<double> x;
        std::string said;
    } cases[] = {
        {"sigr", {-0.02, -0.01, 0.0, 0.01, 0.02, 0.0},
         "<SECTION=SIGR>, wOmg = 0\nThe input frequencies must increase with iOmg: iOmg = 5 is not above iOmg = 4 "
         "(0.02)."},
        {"sigr", {1.0, -1.0}, "<SECTION=SIGR>, wOmg = -1\nThe input frequencies must increase with iOmg: iOmg = 1 is not above iOmg = 0 (1)."},
        {"sigw", {0.1, 0.3, 0.3, 0.5}, "<SECTION=SIGW>, wMsb = 0.3\nThe input frequencies must increase with iMsb: iMsb = 2"},
    };
    for (const auto& c : cases) {
        const bool real = std::string(c.section) == "sigr";
        auto file = real ? one_state("rea-dmft", {}, {"nomg = 8 ; dist = linear ; wmin = -2 ; wmax = 2"})
                         : one_state("ima-dmft", {}, {"nmsb = 4 ; dist = linear"});
        std::vector<std::string> section{std::string("<section=") + c.section + ">", " nmsi = " + std::to_string(c.x.size() - 1)};
        for (std::size_t k = 0; k < c.x.size(); ++k) {
            section.push_back(std::string(" cState=Fe@1::3d ; ") + (real ? "iOmg = " : "iMsb = ") + std::to_string(k) +
                              (real ? " ; wOmg = " : " ; wMsb = ") + exact_text(c.x[k]));
            append(section, diagonal_block(0.5));
        }
        append(file, section);
        write_hub(file);
        const auto before = hub_lines();
        st = HubState{};
        std::string printed;
        EXPECT_EQ(read_stops(&printed), real ? "<HUB_READHUB_SIGR> : Wrong grid" : "<HUB_READHUB_SIGW> : Wrong grid");
        EXPECT_NE(printed.find("HUBFILE " + in.hubfile), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.said), std::string::npos) << printed;
        EXPECT_EQ(printed.find("SPLIN3"), std::string::npos) << printed;
        EXPECT_EQ(hub_lines(), before);
    }
}

TEST_F(Freq, FrequencyBlocksNamingOtherShellsOrIndicesAreRefused) {
    in.temp = 0.01;
    struct Case {
        std::string block_line;
        const char* stop;
    } cases[] = {
        {" cState=O@2::2p ; iMsb = 0 ; wMsb = 0.1", "Wrong <<cstate>> keyword in HUBFILE"},
        {" cState=Fe@1::3d ; iMsb = 7 ; wMsb = 0.1", "Wrong frequency index in HUBFILE"},
        {" cState=Fe@1::3d ; wMsb = 0.1", "<READHUB>:: ERROR READING IMSB"},
    };
    for (const auto& c : cases) {
        auto file = one_state("ima-dmft", {}, {"nmsb = 4 ; dist = linear"});
        append(file, {"<section=sigw>", " nmsi = 0", c.block_line});
        append(file, diagonal_block(1.0));
        write_hub(file);
        st = HubState{};
        EXPECT_EQ(read_stops(), c.stop) << c.block_line;
    }
}

// A stored self-energy with a value no run can carry, or a frequency count
// beyond the blocks that follow, stops the run at the read, naming the file,
// the section and the line, and leaves HUBFILE as it was.
TEST_F(Freq, StoredValuesAndCountsTheSectionCannotHoldAreRefused) {
    in.temp = 0.01;
    auto block_with = [](const char* value) {
        auto b = diagonal_block(1.0);
        b[3] = " 0.0 0.0 " + std::string(value) + " 0.0 0.0";  // row m = 0 of the d block
        return b;
    };
    struct Case {
        std::string nmsi;
        std::vector<std::string> block;
        std::string stop, said;
    } cases[] = {
        {"0", block_with("nan"), " ", "the value NaN is not a finite number"},
        {"0", block_with("-inf"), " ", "the value -Infinity is not a finite number"},
        {"0", block_with("1e308"), " ", "the value 1e+308 is not a finite number below 1e10 in magnitude"},
        {"300000000", diagonal_block(1.0), "Wrong <<nmsi>> keyword in HUBFILE",
         "<SECTION=SIGW>, nmsi = 300000000\nThe section holds the blocks of at most 1 frequencies"},
        {"2147483647", diagonal_block(1.0), "Wrong <<nmsi>> keyword in HUBFILE", "nmsi = 2147483647"},
    };
    for (const auto& c : cases) {
        auto file = one_state("ima-dmft", {}, {"nmsb = 4 ; dist = linear"});
        append(file, {"<section=sigw>", " nmsi = " + c.nmsi, " cState=Fe@1::3d ; iMsb = 0 ; wMsb = 0.1"});
        append(file, c.block);
        write_hub(file);
        const auto before = hub_lines();
        st = HubState{};
        std::string printed;
        EXPECT_EQ(read_stops(&printed), c.stop) << c.said;
        EXPECT_NE(printed.find("HUBFILE " + in.hubfile), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.said), std::string::npos) << printed;
        if (c.stop == " ") {  // the row m = 0 of the block, 1-based in the file
            const std::string row = "section SIGW, line " + std::to_string(file.size() - c.block.size() + 4) + ": ";
            EXPECT_NE(printed.find(row + c.said), std::string::npos) << printed;
        }
        EXPECT_EQ(hub_lines(), before) << c.said;
    }
}

// An iteration count below 1 asks a DMFT scheme for its post pass alone on
// the stored self-energy, and the other schemes do not use the count: the
// read takes it as written.
TEST_F(Freq, IterationCountsBelowOneAreReadAsWritten) {
    in.temp = 0.01;
    for (const char* scheme : {"ima-dmft", "lda+u"}) {
        for (const char* ndit : {"0", "-1"}) {
            auto file = one_state(scheme, {}, std::string(scheme) == "ima-dmft"
                                                  ? std::vector<std::string>{"nmsb = 4"}
                                                  : std::vector<std::string>{});
            append(file, {"<section=iter>", std::string(" ndit = ") + ndit});
            write_hub(file);
            st = HubState{};
            read();
            EXPECT_EQ(st.iter.ndit, std::stoi(ndit)) << scheme << " " << ndit;
        }
    }
}

// Mesh counts whose arrays cannot be held are refused naming the file and
// the key, before the meshes are built.
TEST_F(Freq, MeshCountsBeyondTheMemoryAreRefusedNamingTheFile) {
    in.temp = 0.01;
    for (const char* item : {"nmsb = 2000000000", "nomg = 2000000000"}) {
        write_hub(one_state("ima-dmft", {}, {item}));
        st = HubState{};
        std::string printed;
        read_stops(&printed);
        EXPECT_NE(printed.find(std::string(item) + " in HUBFILE " + in.hubfile + ", <SECTION=DMFT> would need"),
                  std::string::npos)
            << printed;
    }
}

// A scratch file that cannot be made says why, as the system gives it.
TEST_F(Freq, AScratchFileThatCannotBeCreatedGivesTheSystemsReason) {
    in.scratch_file = (dir / "no such folder" / "case.scr").string();
    auto file = one_state("ima-dmft", {}, {"nmsb = 3 ; dist = linear"});
    append(file, {"<section=sigw>", " nmsi = 0", " cState=Fe@1::3d ; iMsb = 0 ; wMsb = 0.1"});
    append(file, diagonal_block(1.0));
    in.temp = 0.01;
    write_hub(file);
    std::string printed;
    EXPECT_EQ(read_stops(&printed), "Frequency scratch file cannot be used");
    EXPECT_NE(printed.find("case.scr\ncannot be created: No such file or directory."), std::string::npos) << printed;
}

TEST_F(Freq, StaleScratchFileIsReplacedAndRecordsNumberedByFrequencyAndAtom) {
    {
        std::ofstream stale(in.scratch_file);
        stale << "left by an aborted run";
    }
    auto file = hub_header({"scheme = ima-dmft", "ncrl = 2", "format = real"});
    append(file, corr_section("Fe@1::3d"));
    append(file, corr_section("O@2::2p"));
    append(file, {"<section=mesh>", " nmsb = 3 ; dist = linear"});
    in.temp = 0.01;
    write_hub(file);
    read();
    EXPECT_EQ(st.scratch.atoms(), 2);
    EXPECT_EQ(st.scratch.records(), 4 * 2);
    // Frequency 3 of atom 2 is record 8: writing it and reading it back.
    st.mats.sigma_w(diag(1, 0), 2, 1, 1) = cplx(7.0, -1.0);
    st.scratch.write(3, 2, st.mats);
    st.mats.sigma_w.zero();
    st.scratch.read(3, 2, st.mats);
    EXPECT_EQ(st.mats.sigma_w(diag(1, 0), 2, 1, 1), cplx(7.0, -1.0));
    engine::testing::Stopped r = engine::testing::run_until_stop([&] { st.scratch.read(4, 1, st.mats); });
    EXPECT_TRUE(r.stopped);
}

TEST_F(Freq, KDependentSelfEnergySettings) {
    struct Case {
        const char* items;
        const char* stop;  // nullptr: the reader returns after sigmak
    } cases[] = {
        {" sigmak = none ; k-grid = cube", nullptr},
        {" sigmak = Auto", nullptr},
        {" sigmak = read ; k-grid = cube", "KGRID=CUBE/DIRS is not available"},
        {" sigmak = read ; k-grid = grid", "Keyword KGRID is not recognized in <HUBFILE>"},
        {" sigmak = READ ; k-grid = GBASIS ; ndivsig(:) = 0 0 0", "NDIVSIG must be specified in <HUBFILE>"},
        {" sigmak = yes ; k-grid = klst", "NPNTSIG must be specified in <HUBFILE>"},
    };
    for (const auto& c : cases) {
        write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=sigk>", c.items});
        st = HubState{};
        if (c.stop) {
            EXPECT_EQ(read_stops(), c.stop) << c.items;
        } else {
            read();
            EXPECT_EQ(st.sigmak, 0);
        }
    }
    in.run_mode = 8;  // the flex mode writes these files: the section is not read
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=sigk>", " sigmak = read ; k-grid = cube"});
    read();
}

TEST_F(Freq, RandomPotentialsPerSubstitute) {
    in.temp = 0.01;
    auto file = one_state("ima-dmft", {"ncpa = 2"}, {"nmsb = 2 ; dist = linear"});
    append(file, {"<section=vcpa>", " iCPA = 1"});
    append(file, diagonal_block(1.25));
    file.push_back(" icpa = 2 ! second substitute");
    append(file, diagonal_block(-0.5));
    write_hub(file);
    read();
    ASSERT_EQ(st.mats.vcpa.size(), 2u);
    EXPECT_EQ(st.mats.vcpa[0](diag(2, 1), 1, 1, 1), cplx(1.25));
    EXPECT_EQ(st.mats.vcpa[1](diag(2, 1), 1, 1, 1), cplx(-0.5));
    // Written back with their substitute numbers, they read back the same.
    st = HubState{};
    read();
    ASSERT_EQ(st.mats.vcpa.size(), 2u);
    EXPECT_EQ(st.mats.vcpa[1](diag(2, -2), 1, 1, 1), cplx(-0.5));

    file = one_state("ima-dmft", {"ncpa = 2"}, {"nmsb = 2 ; dist = linear"});
    append(file, {"<section=vcpa>", " icpa = 2"});
    append(file, diagonal_block(1.25));
    write_hub(file);
    st = HubState{};
    EXPECT_EQ(read_stops(), "<READHUB_VCPA>:: Error Reading Random Potentials");
}

TEST_F(Freq, PlotTablesAreAppendedForRealAxisRuns) {
    auto file = one_state("rea-dmft", {}, {"nomg = 2 ; dist = linear ; wmin = -1 ; wmax = 1"});
    file.insert(file.begin() + 2, " sigmaf = plot ; deltaf = none");
    for (auto& line : file)
        if (line == " format = real") line = " format = complex";
    write_hub(file);
    read();
    const auto lines = hub_lines();
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find("<SECTION=SIGF>") == std::string::npos) ++at;
    ASSERT_LE(at + 8, lines.size());
    EXPECT_EQ(lines[at], " <SECTION=SIGF>              ! SELF-ENERGY IN PLOT FORM:");
    EXPECT_EQ(lines[at + 1], " 3 11");
    EXPECT_EQ(lines[at + 2].size(), 11u * 17u);
    EXPECT_EQ(lines[at + 3].substr(0, 34), "Frequency        Fe@1::3d{1}Re    ");
    EXPECT_EQ(lines[at + 3].substr(6 * 17, 17), "Fe@1::3d{1}Im    ");
    EXPECT_EQ(lines[at + 4].substr(0, 34), "    1            " "    2            ");
    EXPECT_EQ(lines[at + 5].substr(0, 17), "-1.0000000       ");
    EXPECT_EQ(lines.size(), at + 8);
    for (const auto& line : lines) EXPECT_EQ(line.find("DELF"), std::string::npos);
    // A second rewrite makes the table anew instead of carrying the old one.
    st = HubState{};
    read();
    EXPECT_EQ(hub_lines(), lines);
}

// A real-axis mesh put in place of the current grid after the read (the
// flex mode's Sigma mesh): the settings and arrays of the current grid are
// those of the new points, and the frequency records follow, each by the
// rule its origin allows, checked against the function the file gives:
// - the pole expansion 0.3 + 0.16 / (z - 0.7), on the Matsubara axis in
//   the file, is evaluated at the new real points;
// - a real-axis table of the line 0.5 - w over -2..2 on a 9-point mesh is
//   interpolated (exact for a line) at the new points inside -2..2, and
//   the points beyond take the real part of the nearest new point inside;
// - the Matsubara scheme keeps its Matsubara sums, which hold on real
//   points only without a self-energy: a zero one is carried (a Matsubara
//   hybridisation is dropped), a non-zero one stops the run naming the
//   scheme and the grid;
// - a k-resolved self-energy on HUBFILE's mesh stops the run.
TEST_F(Freq, ARealAxisMeshReplacesTheCurrentGridAndCarriesTheRecords) {
    auto poles = [] {
        std::vector<std::string> lines{"<section=srat>", " cState=Fe@1::3d ; nPoles = 1", "!!! Sigma(infinity)",
                                       " cState=Fe@1::3d"};
        append(lines, diagonal_block(0.3));
        for (double v : {0.4, 0.4, 0.7, 1.0}) {
            append(lines, {"!!! pole matrix", " cState=Fe@1::3d ; iPol =   1"});
            append(lines, diagonal_block(v));
        }
        return lines;
    };
    auto line_table = [] {
        std::vector<std::string> lines{"<section=sigr>", " nmsi = 1"};
        for (int k = 0; k < 2; ++k) {
            const double w = k == 0 ? -2.0 : 2.0;
            lines.push_back(" cState=Fe@1::3d ; iOmg = " + std::to_string(k) + " ; wOmg = " + exact_text(w));
            append(lines, diagonal_block(0.5 - w));
        }
        return lines;
    };
    auto delw_table = [] {
        std::vector<std::string> lines{"<section=delw>", " nmsi = 0", " cState=Fe@1::3d ; iMsb = 0 ; wMsb = 0.1"};
        append(lines, diagonal_block(0.2));
        return lines;
    };
    const std::vector<double> points{-3.0, -1.25, 0.25, 0.5, 2.5};
    struct Case {
        const char* scheme;
        std::vector<std::string> mesh, sections;
        std::function<cplx(double)> sigma;  // nullptr: the change stops the run
        const char* stop;
    };
    const Case cases[] = {
        {"rat-dmft", {"nmsb = 6 ; dist = linear"}, poles(), [](double w) { return 0.3 + 0.16 / (w - 0.7); }, nullptr},
        {"rea-dmft", {"nomg = 8 ; dist = linear ; wmin = -2 ; wmax = 2"}, line_table(),
         [](double w) { return cplx(0.5 - std::clamp(w, -1.25, 0.5)); }, nullptr},
        {"ima-dmft", {"nmsb = 6 ; dist = linear"}, {}, [](double) { return cplx{}; }, nullptr},
        {"ima-dmft", {"nmsb = 6 ; dist = linear"}, delw_table(), [](double) { return cplx{}; }, nullptr},
        {"ima-dmft", {"nmsb = 6 ; dist = linear"}, poles(), nullptr,
         "HUBFILE's scheme ima-dmft holds a self-energy on the Matsubara axis (grid = imag),"},
    };
    in.temp = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + (c.sections.empty() ? " without self-energy" : ""));
        auto file = one_state(c.scheme, {"npol = 1 ; npld = 1"}, c.mesh);
        append(file, c.sections);
        write_hub(file);
        st = HubState{};
        read();
        RealGrid grid;
        grid.points = points;
        grid.weight = 1.1;
        grid.dist = dmftmesh::DIST_LOG;
        grid.obnd = 0.3;
        grid.routine = "SETCHI";
        grid.origin = "IHIFILE";
        const auto r = engine::testing::run_until_stop([&] { st.use_real_grid(in, grid); });
        if (c.stop) {
            ASSERT_TRUE(r.stopped);
            EXPECT_NE(r.printed.find(c.stop), std::string::npos) << r.printed;
            continue;
        }
        ASSERT_FALSE(r.stopped) << r.message << "\n" << r.printed;
        EXPECT_EQ(st.mesh.grid, dmftmesh::GRID_REAL);
        EXPECT_EQ(st.mesh.dist, dmftmesh::DIST_LOG);
        EXPECT_EQ(st.mesh.obnd, 0.3);
        EXPECT_EQ(st.mesh.nomg, 4);
        EXPECT_EQ(st.meshes.nfrq, 4);
        EXPECT_EQ(st.meshes.ifrq0, 2);
        ASSERT_EQ(st.meshes.zfrq.size(), points.size());
        ASSERT_EQ(st.scratch.records(), 5);
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(st.meshes.zfrq[k], cplx(points[k], 0.0));
            EXPECT_EQ(st.meshes.womg[k], points[k]);
            for (const auto* w : {&st.meshes.sfrq, &st.meshes.somg}) EXPECT_EQ((*w)[k], 1.1);
            for (const auto* j : {&st.meshes.jfrq, &st.meshes.jomg}) EXPECT_EQ((*j)[k], 0.0);
            st.scratch.read(static_cast<int>(k), 1, st.mats);
            for (int m = -2; m <= 2; ++m) {
                EXPECT_NEAR(std::abs(st.mats.sigma_w(diag(2, m), 1, 1, 1) - c.sigma(points[k])), 0.0, 1e-12) << k;
                EXPECT_EQ(st.mats.delta_w(diag(2, m), 1, 1, 1), cplx{}) << k;
            }
        }
        // SIGMA_0: the Hermitian part at the new point nearest zero.
        EXPECT_NEAR(std::abs(st.mats.sigma_0(diag(2, 0), 1, 1, 1) - c.sigma(0.25).real()), 0.0, 1e-12);
    }

    write_hub(one_state("ima-dmft", {}, {"nmsb = 6"}));
    st = HubState{};
    read();
    st.sigmak = 1;
    RealGrid grid;
    grid.points = points;
    grid.routine = "SETCHI";
    grid.origin = "IHIFILE";
    const auto r = engine::testing::run_until_stop([&] { st.use_real_grid(in, grid); });
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("k-resolved self-energy (section sigk, sigmak = read)"), std::string::npos) << r.printed;
}

}  // namespace
}  // namespace zivazo::hub::test
