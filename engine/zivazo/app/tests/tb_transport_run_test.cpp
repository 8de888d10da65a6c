// The transport task on tight-binding bands through whole engine runs: one
// band broadened by a constant damtra follows the Drude form, graphene's
// kernel (examples/tb-graphene/graphene.tra) follows the Kubo-Greenwood sum
// of tests/reference/tb_transport/graphene_kubo.py on the same mesh, the
// Hubbard-I self-energy on the real axis (examples/tb-hubbard1) makes the
// half-filled band an insulator whose conductivity is activated across the
// gap, and the runs the task cannot make stop at once, naming what is
// missing.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using namespace zivazo_testing;

// The kernel section of TRAFILE: per record the two frequencies and the
// nine Cartesian elements (xx, yx, zx, xy, ...).
std::vector<std::array<double, 11>> kernel(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    std::vector<std::array<double, 11>> out;
    std::getline(in, line);  // the mesh record
    while (std::getline(in, line) && line.find("<SECTION") == std::string::npos) {
        std::istringstream l(line);
        std::array<double, 11> r{};
        for (double& v : r) l >> v;
        out.push_back(r);
    }
    return out;
}

// The one-band model of examples/tb-hubbard1 as a plain band: a = 2 bohr
// and t = -0.25 Ry, so that E = k^2 (Ry, bohr) near the band bottom.
void copy_one_band(const Folder& run, double fill, const std::string& transport) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    run.write("band.ini", edited(read_file(example / "hubbard.ini"), {{"lift = SCF", "lift = Bands"}, {"par0 = 5.0", "par0 = 2.0"}}));
    run.write("band.str", read_file(example / "hubbard.str"));
    std::ostringstream f;
    f << "fill = " << fill;
    run.write("band.hop", edited(read_file(example / "hubbard.hop"), {{"fill = 1.0", f.str()}, {"| -0.025 |", "| -0.25 |"}}));
    run.write("band.tra", transport);
    run.write("band.ctr", "band\nini+str+hop\ntra\n");
}

TEST(TightBindingTransport, OneBandFollowsTheDrudeForm) {
    // N electrons per cell in the band bottom E = k^2 (m = 1/2) with every
    // energy broadened by gamma (tau = 1 / (2 gamma)): the kernel at the
    // Fermi level is the Drude weight D = 2 N over 2 pi gamma, that is
    // sigma = n e^2 tau / m.
    const double fill = 0.003, gamma = 0.002;
    Folder run("tbtransport_drude");
    copy_one_band(run, fill,
                  "<FILE=TRAFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = tra\n nomgtra = 0\n wmintra = 0.0\n"
                  " wmaxtra = 0.0\n damtra = 0.002\n k-grid = gbas\n ndiv(:) = 48 48 48\n");
    EngineRun zivazo(run, "band", "band.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    const std::string tra = read_file(run.path("band.tra"));
    const auto k = kernel(tra);
    ASSERT_EQ(k.size(), 1u) << tra;
    const double expected = fill / (std::numbers::pi * gamma);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(k[0][2 + 4 * a] / expected, 1.0, 0.05) << a << "\n" << tra;
    // The cubic group leaves no off-diagonal element.
    for (std::size_t e : {3u, 4u, 5u, 7u, 8u, 9u}) EXPECT_EQ(k[0][e], 0.0) << e;
    // The echo keeps the broadening for the next run; the wave-function
    // scratch goes with the run.
    EXPECT_NE(tra.find(" DamTra = 0.2000000E-02"), std::string::npos) << tra;
    for (const std::string& name : run.entries()) EXPECT_EQ(name.find("trawfn"), std::string::npos) << name;
}

TEST(TightBindingTransport, GrapheneFollowsTheKuboGreenwoodSum) {
    Folder run("tbtransport_graphene");
    copy_example_files(run, "tb-graphene", {"graphene.ini", "graphene.str", "graphene.hop", "graphene.tra", "graphene-transport.ctr"});
    EngineRun zivazo(run, "graphene", "graphene-transport.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string tra = read_file(run.path("graphene.tra"));
    const auto k = kernel(tra);
    std::istringstream ref(read_file(fs::path(SORVANE_TB_TRANSPORT_REFERENCE) / "graphene_kubo.txt"));
    std::string line;
    std::getline(ref, line);  // the title
    std::vector<std::array<double, 2>> expected;
    for (double w = 0, x = 0; ref >> w >> x;) expected.push_back({w, x});
    ASSERT_EQ(expected.size(), 9u);
    ASSERT_EQ(k.size(), expected.size()) << tra;
    for (std::size_t i = 0; i < k.size(); ++i) {
        EXPECT_NEAR(k[i][0], expected[i][0], 1e-9);
        // 1e-3 (measured 6e-4) on the bands; 2 % (measured 1.4 %) at the
        // Dirac point, where the linear interpolation of the cones within a
        // tetrahedron is worst.
        const double tolerance = std::abs(k[i][0]) < 1e-9 ? 0.02 : 1e-3;
        EXPECT_NEAR(k[i][2] / expected[i][1], 1.0, tolerance) << "w = " << k[i][0] << "\n" << tra;
        EXPECT_NEAR(k[i][6], k[i][2], 1e-3 * k[i][2]) << "yy = xx";
        EXPECT_EQ(k[i][10], 0.0) << "no velocity along c";
    }
}

TEST(TightBindingTransport, HubbardInsulatorConductsByActivation) {
    Folder run("tbtransport_hubbard");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    copy_example_files(run, "tb-hubbard1", {"hubbard.ini", "hubbard.str", "hubbard.hop", "hubbard.tra", "hubbard-transport.ctr"});
    run.write("hubbard.hub", read_file(example / "hubbard-real.hub"));
    EngineRun zivazo(run, "hubbard", "hubbard-transport.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    const std::string tra = read_file(run.path("hubbard.tra"));
    const auto k = kernel(tra);
    ASSERT_EQ(k.size(), 41u) << tra;
    // The Hubbard bands E(k) - mu = (e +- sqrt(e^2 + U^2)) / 2 of the
    // band e in [-6|t|, 6|t|] leave the gap |w| < (sqrt(0.15^2 + U^2) -
    // 0.15) / 2 = 0.186 Ry: there the kernel is four orders below the bands'.
    const double edge = (std::sqrt(0.15 * 0.15 + 0.25) - 0.15) / 2.0;
    double band_max = 0.0, gap_max = 0.0;
    for (const auto& r : k) {
        if (std::abs(r[0]) > edge && std::abs(r[0]) < edge + 0.15) band_max = std::max(band_max, r[2]);
        if (std::abs(r[0]) < edge - 0.03) gap_max = std::max(gap_max, r[2]);
    }
    EXPECT_LT(gap_max, 1e-3 * band_max) << tra;
    // Particle-hole symmetry at half filling.
    for (std::size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i][2], k[k.size() - 1 - i][2], 1e-6 * band_max + 1e-12) << i;
    // sigma(T) = int dw (-df/dw) K(w) rises with T as exp(-edge / T): an
    // insulator's conductivity, falling as the temperature falls, with the
    // activation energy of the band edge.
    auto sigma = [&k](double T) {
        double s = 0.0;
        for (std::size_t i = 0; i + 1 < k.size(); ++i) {
            auto f = [T](const std::array<double, 11>& r) { return r[2] / (4.0 * T * std::pow(std::cosh(r[0] / (2.0 * T)), 2)); };
            s += 0.5 * (k[i + 1][0] - k[i][0]) * (f(k[i]) + f(k[i + 1]));
        }
        return s;
    };
    const std::array<double, 4> temps{0.02, 0.03, 0.04, 0.06};
    for (std::size_t i = 0; i + 1 < temps.size(); ++i) EXPECT_GT(sigma(temps[i + 1]), 3.0 * sigma(temps[i])) << temps[i];
    const double activation = std::log(sigma(0.06) / sigma(0.04)) / (1.0 / 0.04 - 1.0 / 0.06);
    EXPECT_NEAR(activation / edge, 1.0, 0.1) << activation;
}

TEST(TightBindingTransport, RunsWithoutABroadeningStopAtOnce) {
    struct Case {
        const char* what;
        std::string tra, hub, inpinfo;
        const char* message;
    };
    const std::string tra = "<FILE=TRAFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = tra\n k-grid = gbas\n ndiv(:) = 6 6 6\n";
    const std::string ima = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1" / "hubbard.hub");
    const Case cases[] = {
        {"no broadening", tra, "", "ini+str+hop",
         " The transport task (TRAFILE) needs a broadening of the bands: damtra > 0 in TRAFILE, or the real-axis "
         "self-energy of a HUBFILE with scheme = rea-dmft."},
        {"Matsubara axis", tra, ima, "ini+str+hop+hub",
         " The transport task (TRAFILE) needs the self-energy on the real axis: give HUBFILE scheme = rea-dmft."},
    };
    for (const Case& c : cases) {
        Folder run("tbtransport_refused");
        copy_one_band(run, 1.0, c.tra);
        if (!c.hub.empty()) run.write("band.hub", c.hub);
        run.write("band.ctr", "band\n" + c.inpinfo + "\ntra\n");
        EngineRun zivazo(run, "band", "band.ctr");
        EXPECT_EQ(zivazo.wait(), 1) << c.what << "\n" << zivazo.out();
        EXPECT_NE(zivazo.out().find(c.message), std::string::npos) << c.what << "\n" << zivazo.out();
        EXPECT_EQ(zivazo.out().find("FTBands  started"), std::string::npos) << c.what;
    }
}

}  // namespace
