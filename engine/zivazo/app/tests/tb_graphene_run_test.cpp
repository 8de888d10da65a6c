// The tight-binding example examples/tb-graphene: a bands run of the HOPFILE
// model along Gamma-K-M-Gamma gives the analytic dispersion of graphene,
// E = +-|t| |1 + e^{-ik.a1} + e^{-ik.a2}|, to 1e-10; the same model with the
// hopping file requested writes its hoppings instead of bands.

#include "engine_runs.h"
#include "readers/fat_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace zivazo_testing;
namespace rd = nalbora::readers;

constexpr double kHopping = -0.2;  // graphene.hop

void copy_graphene(const Folder& run, const Edits& hop_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-graphene";
    for (const char* ext : {"ini", "str", "fat", "ctr"})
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

}  // namespace
