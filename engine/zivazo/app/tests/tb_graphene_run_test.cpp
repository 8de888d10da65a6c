// The tight-binding example examples/tb-graphene: a bands run of the HOPFILE
// model along Gamma-K-M-Gamma gives the analytic dispersion of graphene,
// E = +-|t| |1 + e^{-ik.a1} + e^{-ik.a2}|, to 1e-10; the same model with the
// hopping file requested writes its hoppings instead of bands; and the LMTO
// bands of screened copper folded into real-space hoppings keep the cubic
// splitting of the d levels.

#include "engine_runs.h"
#include "readers/fat_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <memory>
#include <sstream>

namespace {

using namespace zivazo_testing;
namespace rd = nalbora::readers;

constexpr double kHopping = -0.2;  // graphene.hop

void copy_graphene(const Folder& run, const Edits& hop_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-graphene";
    run.write("graphene-optics.ctr", read_file(example / "graphene-optics.ctr"));
    for (const char* ext : {"ini", "str", "fat", "ctr", "opt"})
        run.write(std::string("graphene.") + ext, read_file(example / (std::string("graphene.") + ext)));
    run.write("graphene.hop", edited(read_file(example / "graphene.hop"), hop_edits));
}

// |f(k)| with k in units 2 pi / a as the task file writes it (b/a = 1, so
// the in-plane components are those of the engine).
double structure_factor(double kx, double ky) {
    const double r3 = std::sqrt(3.0), tp = 2.0 * std::numbers::pi;
    const std::complex<double> f = 1.0 + std::polar(1.0, -tp * kx) + std::polar(1.0, -tp * (0.5 * kx + 0.5 * r3 * ky));
    return std::abs(f);
}

TEST(TightBindingGraphene, BandsFollowTheAnalyticDispersion) {
    Folder run("tbgraphene");
    copy_graphene(run);
    EngineRun zivazo(run, "graphene", "graphene.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    ASSERT_NE(zivazo.out().find("No SCF Loop"), std::string::npos) << zivazo.out();
    // The characters' scratch records go with the run.
    EXPECT_FALSE(fs::exists(run.path("graphene.ftbfat")));

    rd::ResultFile file(run.path("graphene.fat"));
    ASSERT_EQ(rd::fat_mode(file), 2);
    file.rewind();
    const rd::FatHead head = rd::open_fat_head(file);
    ASSERT_EQ(head.nbnd, 2);
    ASSERT_EQ(head.nkp, 93);  // three lines of 31 points
    std::vector<std::array<double, 2>> energies;
    for (int p = 0; p < head.nkp; ++p) {
        std::array<double, 3> k{};
        std::array<double, 2> e{};
        {
            rd::Statement st(file);
            for (double& x : k) x = st.real("k");
            for (double& x : e) x = st.real("energy");
        }
        const double f = structure_factor(k[0], k[1]);
        EXPECT_NEAR(e[0], -std::abs(kHopping) * f, 1e-10) << "point " << p;
        EXPECT_NEAR(e[1], std::abs(kHopping) * f, 1e-10) << "point " << p;
        energies.push_back(e);
        // Each band lies half on each site, except where the two bands meet
        // (at K), whose degenerate pair may take any combination of sites.
        rd::Statement st(file);
        std::array<double, 4> w{};
        for (double& x : w) x = st.real("weight");
        EXPECT_NEAR(w[0] + w[1], 1.0, 1e-10);
        EXPECT_NEAR(w[0] + w[2], 1.0, 1e-10);
        if (e[1] - e[0] > 1e-6) {
            for (double x : w) EXPECT_NEAR(x, 0.5, 1e-10) << "point " << p;
        }
    }
    EXPECT_TRUE(file.at_end());
    // No gap at K (the end of the first line), a bandwidth of 6 |t| at Gamma.
    EXPECT_NEAR(energies[30][1] - energies[30][0], 0.0, 1e-10);
    EXPECT_NEAR(energies[0][1] - energies[0][0], 6.0 * std::abs(kHopping), 1e-10);
}

// The optical absorption of graphene's Dirac cones: the universal sheet
// conductivity e^2 / (4 hbar), which is 1/2 in Rydberg units (e^2 = 2),
// gives eps2(w) = 4 pi sigma / (c w) for layers c apart.
TEST(TightBindingGraphene, OpticsFollowsTheUniversalConductivity) {
    Folder run("tbgraphene");
    copy_graphene(run);
    EngineRun zivazo(run, "graphene", "graphene-optics.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    ASSERT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    std::istringstream in(read_file(run.path("graphene.opt")));
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    int n = 0;
    double w0 = 0, w1 = 0, alat = 0, volume = 0, x = 0;
    in >> n >> w0 >> w1 >> alat >> volume;
    ASSERT_EQ(n, 40);
    for (int i = 0; i < 18; ++i) in >> x;  // the plasma frequencies
    const double c = 4.0 * alat;           // c/a = 4
    for (int i = 0; i <= n; ++i) {
        std::array<double, 10> r{};
        for (double& v : r) in >> v;
        EXPECT_NEAR(r[1], r[5], 1e-3 * std::abs(r[1]));  // xx = yy
        EXPECT_EQ(r[9], 0.0);                           // no absorption along c
        // Below the bandwidth's warping: within 3 % of the cones' value.
        if (r[0] >= 0.035 && r[0] <= 0.075) {
            EXPECT_NEAR(r[1] * r[0] * c / (2.0 * std::numbers::pi), 1.0, 0.03) << r[0];
        }
    }
}

// eps2_xx of every frequency of an optics run of graphene with hopping t,
// frequencies wmin..wmax in n steps on an m x m mesh.
std::vector<std::pair<double, double>> graphene_eps2(double t, double wmin, double wmax, int n, int m) {
    Folder run("tbgraphene_opt");
    auto number = [](double x) {
        std::ostringstream o;
        o.precision(17);
        o << x;
        return o.str();
    };
    copy_graphene(run, {{"| -0.2 |", "| " + number(t) + " |"}});
    run.write("graphene.opt", edited(read_file(run.path("graphene.opt")),
                                     {{"nomgopt = 40", "nomgopt = " + std::to_string(n)},
                                      {"wminopt = 0.0", "wminopt = " + number(wmin)},
                                      {"wmaxopt = 0.4", "wmaxopt = " + number(wmax)},
                                      {"ndiv(:) = 120 120 1", "ndiv(:) = " + std::to_string(m) + " " + std::to_string(m) + " 1"}}));
    EngineRun zivazo(run, "graphene", "graphene-optics.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    std::istringstream in(read_file(run.path("graphene.opt")));
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    int count = 0;
    double x = 0;
    in >> count;
    EXPECT_EQ(count, n);
    for (int i = 0; i < 4 + 18; ++i) in >> x;  // the mesh record's rest and the plasma frequencies
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i <= count && in; ++i) {
        std::array<double, 10> r{};
        for (double& v : r) in >> v;
        out.emplace_back(r[0], r[1]);
    }
    return out;
}

// At hbar w = 2|t| the transitions of graphene meet the straight van Hove
// lines |f(k)| = 1 through the M points, on which whole rows of mesh points
// lie: tetrahedra with a face on the level, whose delta weight jumps there.
// The frequency that lands on it (the example's linear mesh from 0 does)
// takes the mean of the two sides; before, the rounding of the band
// energies dropped part of the lower side's weight (4.1437 on the
// example's mesh, against 4.8565 and 4.3744 2e-6 either side).
TEST(TightBindingGraphene, OpticsAtTheVanHoveFrequencyKeepsItsWeight) {
    for (double t : {-0.15, -0.2, -0.3}) {
        const double w = 2.0 * std::abs(t), h = 2e-6;
        const auto exact = graphene_eps2(t, 0.0, w, 40, 12);
        const auto sides = graphene_eps2(t, w - h, w + h, 2, 12);
        ASSERT_EQ(exact.size(), 41u);
        ASSERT_EQ(sides.size(), 3u);
        const double below = sides[0].second, above = sides[2].second;
        // The jump is there: the two sides differ by a quarter.
        EXPECT_GT(std::abs(below - above), 0.2 * above) << t;
        EXPECT_NEAR(exact.back().first, w, 1e-9);
        EXPECT_NEAR(exact.back().second, 0.5 * (below + above), 2e-4) << t;
    }
    // The example's mesh beside one-sided limits summed independently
    // (4.8589 and 4.3761, a numpy tetrahedron sum at t = -0.2); eps2 at a
    // fixed w / |t| goes as 1 / |t|, so t = -0.15 and -0.3 follow from it.
    for (double t : {-0.15, -0.2, -0.3}) {
        const auto example = graphene_eps2(t, 0.0, 2.0 * std::abs(t), 40, 120);
        ASSERT_EQ(example.size(), 41u);
        EXPECT_NEAR(example.back().second, 0.5 * (4.8589 + 4.3761) * 0.2 / std::abs(t), 1e-3 * 4.6175 * 0.2 / std::abs(t)) << t;
    }
}

// A frequency count whose optics arrays the run cannot hold is refused
// naming the file and the key, before they are allocated.  The run is
// started under an 8 GB address-space limit, so that the memory it may take
// is at most that on every machine: 1e8 frequencies take 2.4 GB as a mesh
// and 18 GB as the optics sums (on a machine with less memory free the
// mesh is refused, in the same words).
TEST(TightBindingGraphene, OpticsArraysBeyondTheMemoryAreRefused) {
    Folder run("tbgraphenememory");
    copy_graphene(run);
    const std::string task = edited(read_file(run.path("graphene.opt")), {{"nomgopt = 40", "nomgopt = 100000000"}});
    run.write("graphene.opt", task);
    std::unique_ptr<EngineRun> zivazo;
    {
        const AddressSpaceLimit limit(rlim_t{8} << 30);
        zivazo = std::make_unique<EngineRun>(run, "graphene", "graphene-optics.ctr");
    }
    EXPECT_EQ(zivazo->wait(), 1) << zivazo->out();
    EXPECT_NE(zivazo->out().find("nomgopt = 100000000 in graphene.opt would need"), std::string::npos) << zivazo->out();
    EXPECT_EQ(read_file(run.path("graphene.opt")), task);
}

TEST(TightBindingGraphene, HoppingFileInsteadOfBands) {
    Folder run("tbgraphene_hpp");
    copy_graphene(run, {{"hopmod = hopp", "hopmod = dump"}});
    run.write("graphene.ctr", "graphene\nini+str+hop\nhpp\n");
    EngineRun zivazo(run, "graphene", "graphene.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string hpp = read_file(run.path("graphene.hpp"));
    ASSERT_FALSE(hpp.empty()) << zivazo.out();
    // Every element between the orbitals of each atom and its cluster: the
    // hopping to each of the three neighbours of both sites.
    std::size_t bonds = 0;
    for (std::size_t at = hpp.find("-0.20000"); at != std::string::npos; at = hpp.find("-0.20000", at + 1)) ++bonds;
    EXPECT_EQ(bonds, 6u) << hpp;
    // The task file is not touched: a hopping run makes no bands.
    EXPECT_EQ(read_file(run.path("graphene.fat")), read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-graphene/graphene.fat"));
}

// A density of states on k-point lines (the example's fat-band lines in a
// DOSFILE) has no tetrahedra to sum: the run stops at once, naming it,
// before any band is made.
TEST(TightBindingGraphene, DosOnLinesStopsAtOnce) {
    Folder run("tbgraphene_missing");
    copy_graphene(run);
    const std::string fat = read_file(run.path("graphene.fat"));
    std::string dos = fat;
    dos.replace(dos.find("FATFILE"), 7, "DOSFILE");
    run.write("graphene.dos", dos);
    run.write("graphene.ctr", "graphene\nini+str+hop\ndos\n");
    EngineRun zivazo(run, "graphene", "graphene.ctr");
    EXPECT_EQ(zivazo.wait(), 1);
    EXPECT_NE(zivazo.out().find(" The density-of-states output BND_WRIDOS on k-point lines or lists is not available "
                                "in this build."),
              std::string::npos)
        << zivazo.out();
    EXPECT_EQ(zivazo.out().find("FTBands  started"), std::string::npos);
}

// The hopping file of LMTO bands: copper with screened atomic-sphere
// orbitals, converged, then a bands run that asks for the file.
TEST(LmtoHoppingFile, ScreenedCopperBandsGiveCubicOnSiteLevels) {
    Folder run("lmto_hpp");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"lmto = Bare", "lmto = Screened"}, {"16 16 16", "8 8 8"}});
    EngineRun scf(run, "cu", "cu.ctr");
    ASSERT_EQ(scf.wait(), 0) << scf.out();
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    run.write("cu.hop", "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n ntbs = 1\n<section=tbas>\n hstate = Cu@1:\n");
    run.write("hpp.ctr", "cu\nini+str+scs+hop\nhpp\n");
    EngineRun hpp(run, "cu", "hpp.ctr");
    ASSERT_EQ(hpp.wait(), 0) << hpp.out();
    const std::string text = read_file(run.path("cu.hpp"));
    ASSERT_FALSE(text.empty()) << hpp.out();
    // Every s, p, d pair of the atom and its cluster: the on-site overlaps of
    // the s and p shells normalised to 1 exactly (the d shell's to 1 on
    // average over its m).
    EXPECT_NE(text.find("Cu@1::4s{s}           |  Cu@1::4s{s}           |   0.00000, 0.00000, 0.00000|"), std::string::npos);
    // (The file holds fifteen digits: 1 - 1e-15 reads 0.999999999999999.)
    std::size_t unit_overlaps = 0;
    for (std::size_t at = text.find("| ( "); at != std::string::npos; at = text.find("| ( ", at + 1))
        if (text.compare(text.find('\n', at) - 10, 10, ", 0.00000)") == 0 && std::abs(std::stod(text.substr(at + 3, 20)) - 1.0) < 1e-14)
            ++unit_overlaps;
    EXPECT_GE(unit_overlaps, 4u);
    // The cubic site splits the on-site d levels into t2g (m = +-1, and
    // m = +-2 combined upwards) and eg (m = 0, and m = +-2 combined
    // downwards): h(1,1) = h(2,2) + |h(2,-2)| and h(0,0) = h(2,2) - |h(2,-2)|.
    auto on_site = [&](const std::string& m1, const std::string& m2) {
        const std::string key = "Cu@1::3d{" + m1 + "}" + std::string(12 - m1.size(), ' ') + "|  Cu@1::3d{" + m2 + "}" +
                                std::string(12 - m2.size(), ' ') + "|   0.00000, 0.00000, 0.00000|  (";
        const auto at = text.find(key);
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos ? 0.0 : std::stod(text.substr(at + key.size(), 9));
    };
    const double h22 = on_site("+2", "+2"), h2m2 = std::abs(on_site("+2", "-2"));
    EXPECT_GT(h2m2, 1e-3);
    EXPECT_NEAR(on_site("+1", "+1"), h22 + h2m2, 2e-5);
    EXPECT_NEAR(on_site("-1", "-1"), h22 + h2m2, 2e-5);
    EXPECT_NEAR(on_site("0", "0"), h22 - h2m2, 2e-5);
    // Without HOPFILE's basis the run stops rather than write nothing.
    run.write("nohop.ctr", "cu\nini+str+scs\nhpp\n");
    EngineRun bare(run, "cu", "nohop.ctr");
    EXPECT_EQ(bare.wait(), 1);
    EXPECT_NE(bare.out().find("add hop to INPINFO"), std::string::npos) << bare.out();
}

}  // namespace
