/*
 * Checks SCRCON on a one-atom fcc crystal whose fixture builds, in order, the cluster tables, the
 * setup that points to them, and the screening constants for one tail energy. The first test works
 * on the cluster matrices directly and compares the analytic energy derivative with a difference
 * quotient. The second takes the constants file through creation, reuse and several kinds of
 * staleness. The last asks for the bare representation and expects neither output nor a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "lattice/screened_constants.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;
namespace fs = std::filesystem;

// One-atom fcc crystal, s and p basis with d tails, clusters of the 12
// nearest neighbours.
struct Crystal {
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(6);
    ClusterTables clusters;
    ScreeningConstants screening;
    // Holds the addresses of the gaunt, clusters and screening members beside it, so a copied or
    // moved Crystal would still point into the old object.
    ScrconSetup s;
    fs::path dir;

    explicit Crystal(double ek = -0.2, double par = 6.8) {
        // Process id and test name keep runs that go on at the same time out of each other's
        // files.
        dir = fs::temp_directory_path() / ("scrcon_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ClusterInput ci;
        ci.A = fixture::fcc();
        ci.TAU = {{0, 0, 0}};
        ci.IS = {1};
        ci.labels = {"for Cu    "};
        ci.RLOC = {0.75};
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        for (int h = 1; h <= rot.NROT; ++h) {
            std::array<cplx, 9> m{};
            // With lrotg = 1 the matrix of an operation starts with the single l = 0 element; the
            // nine after it are the 3x3 block of l = 1.
            for (int i = 0; i < 9; ++i) m[static_cast<std::size_t>(i)] = rot.u(h)[static_cast<std::size_t>(1 + i)];
            ci.rotl1.push_back(m);
            // With one atom in the cell, each operation maps atom 1 onto itself.
            ci.IGATOM.push_back({1});
        }
        {
            CapturedOutput quiet;
            clusters = MAKEENV(ci);
        }
        s.PAR = par;
        // Radius of the sphere with the volume of the fcc cell, PAR^3 / 4: for PAR = 6.8 that is
        // 78.608, which gives about 2.657.
        s.WSR = std::cbrt(3.0 * par * par * par / 4.0 / (4.0 * M_PI) * 1.0);
        s.TAU = ci.TAU;
        s.IS = ci.IS;
        s.sorts = {{1, 2, 2.4, clusters.RLOC[0], "for Cu    "}};
        s.clusters = &clusters;
        s.EK = {cplx(ek, 0.0)};
        s.lmto = kRspace;
        s.mode = kFtrCreate;
        s.ftrfile = dir / "case.ftr";
        s.gaunt = &gaunt;
        set_energy(ek);
    }
    ~Crystal() { fs::remove_all(dir); }
    // The energy enters twice, in s.EK and through the screening constants, so both are renewed
    // together. The constants also depend on s.PAR: after changing PAR, call this again.
    void set_energy(cplx ek) {
        s.EK = {ek};
        screening = ALPCON({{2.6, 2.4, 1, 2, 2}}, {{ek}}, s.PAR, kScreened);
        s.screening = &screening;
    }
    ScreenedConstants run(std::string* printed = nullptr) {
        ScreenedConstants out;
        const auto r = run_until_stop([&] { out = SCRCON(s); });
        // A stop is only recorded as a failure; the caller then gets default-constructed
        // constants.
        EXPECT_FALSE(r.stopped) << r.printed;
        if (printed) *printed = r.printed;
        return out;
    }
};

TEST(Scrcon, DerivativeIsTheEnergySlopeOfTheScreenedConstants) {
    // S-dot = (1 + S a) S0-dot (1 + a S) + S a-dot S equals dS^a / dEKAP,
    // with S0 and alpha both moving with the energy.
    Crystal c;
    // The nearest neighbours lie at 0.7071 and the next shell at 1.0, so the cluster radius 0.75
    // takes in exactly the first shell.
    ASSERT_EQ(c.clusters.NENV[0], 12);
    const double h = 1e-6;  // Rydberg
    // Each call moves the whole setup to its energy and leaves it there, so screening and EK
    // always belong to the matrices returned.
    auto works = [&](double ek, bool dot) {
        c.set_energy(ek);
        CapturedOutput quiet;
        const ClusterInverse inv = screened_clusters(c.s, 0);
        return dot ? inv.workd[0] : inv.works[0];
    };
    const std::vector<cplx> d = works(-0.2, true);
    const std::vector<cplx> p = works(-0.2 + h, false), m = works(-0.2 - h, false);
    // Energies are in Rydberg but the derivative is per EKAP = E PAR^2, so the step between the
    // two outer points is 2e-6 * 46.24 = 9.248e-5.
    const double dekap = 2 * h * c.s.PAR * c.s.PAR;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const cplx fd = (p[i] - m[i]) / dekap;
        // The bound is relative for elements above 1 and absolute below, so near-zero elements do
        // not fail on rounding.
        EXPECT_LE(std::abs(d[i] - fd), 1e-5 * std::max(1.0, std::abs(fd))) << i;
    }
}

TEST(Scrcon, FtrfileIsReusedAndRebuiltWhenStale) {
    Crystal c;
    std::string printed;
    const ScreenedConstants made = c.run(&printed);
    // Twelve neighbours plus the central atom itself.
    ASSERT_EQ(made.records[0][0].size(), 13u);
    // Tails up to l = 2 give (2+1)^2 = 9 rows, the basis up to l = 1 gives (1+1)^2 = 4 columns.
    EXPECT_EQ(made.records[0][0][1].NT, 9);
    EXPECT_EQ(made.records[0][0][1].NB, 4);
    EXPECT_NE(printed.find(" cluster size =      0.75000   | nenv =  12"), std::string::npos);
    EXPECT_NE(printed.find(" &      |R\"-R|      &   S^a(R\"L\"RL)    & S^a-dot(R\"L\"RL)  &"), std::string::npos);

    c.s.mode = kFtrRead;
    const ScreenedConstants again = c.run(&printed);
    EXPECT_EQ(printed.find("Warning"), std::string::npos);
    EXPECT_EQ(again.mode, kFtrRead);
    // Exact equality is intended: reading must return the very numbers that were written.
    for (std::size_t j = 0; j < 13; ++j) EXPECT_EQ(again.records[0][0][j].S, made.records[0][0][j].S);

    // A changed lattice constant, tail energy or a truncated file makes it stale.
    c.s.PAR = 6.9;
    // The screening constants were made with the old PAR and have to follow it; the energy itself
    // stays the same.
    c.set_energy(-0.2);
    EXPECT_EQ(c.run(&printed).mode, kFtrCreate);
    EXPECT_NE(printed.find("Warning from <SCRCON>:"), std::string::npos);
    c.s.mode = kFtrRead;
    c.set_energy(-0.25);
    ScreenedConstants changed = c.run(&printed);
    EXPECT_EQ(changed.mode, kFtrCreate);
    EXPECT_NE(printed.find("Warning from <SCRCON>:"), std::string::npos);
    const auto size = fs::file_size(c.s.ftrfile);
    // Only the length of the file changes here; the setup still matches it, so the rebuild is due
    // to the cut alone.
    fs::resize_file(c.s.ftrfile, size - 7);
    changed = c.run(&printed);
    EXPECT_EQ(changed.mode, kFtrCreate);
    EXPECT_EQ(fs::file_size(c.s.ftrfile), size);

    // A byte changed inside a record (a value, or a NaN's bits) fails the
    // record's checksum: the file is rebuilt, the same as before.
    std::string whole;
    {
        std::ifstream in(c.s.ftrfile, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // One damaged byte near the end of the file and one in its middle.
    for (const std::size_t back : {std::size_t{40}, whole.size() / 2}) {
        std::string damaged = whole;
        // Flipping seven bits changes the byte whatever its value was.
        damaged[whole.size() - back] ^= 0x7f;
        // The temporary stream closes at the end of this statement, so the damaged file is
        // complete on disk before SCRCON opens it.
        std::ofstream(c.s.ftrfile, std::ios::binary | std::ios::trunc).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        c.s.mode = kFtrRead;
        EXPECT_EQ(c.run(&printed).mode, kFtrCreate) << back;
        EXPECT_NE(printed.find("(The file has a damaged record (its checksum does not match).)"), std::string::npos) << printed;
        std::ifstream in(c.s.ftrfile, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), whole) << back;
    }
}

TEST(Scrcon, BareRepresentationTouchesNothing) {
    Crystal c;
    // The mode is still kFtrCreate from the constructor, so it is the bare representation that
    // keeps the file from being written.
    c.s.lmto = kBare;
    std::string printed;
    c.run(&printed);
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(fs::exists(c.s.ftrfile));
}

}  // namespace
