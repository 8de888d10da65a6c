// The real-space screened representation (lmto = rspace) of copper in the
// atomic-sphere method: the band pass makes each k-point's structure
// constants as Bloch sums of the screened constants of every atom's cluster
// (FTRFILE), where the screened representation (lmto = screened) screens
// the lattice sums in reciprocal space.  On the same converged density the
// two give the same valence bands up to the clusters' cut-off: with a
// cluster of 1.75 a (87 sites) the six s and d bands at Gamma, X, L and a
// general point agree within 7.3e-5 Ry (1.1e-5 at Gamma); a cluster of
// 2.0 a (141 sites) brings that to 4.5e-6 Ry, the bands above 1 Ry stay
// 1e-3 to 5e-2 Ry apart (measured when this test was written).  The default
// cluster of 1.5 a (55 sites) gives two states near -27 Ry at Gamma, which
// the run refuses.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zivazo_testing;

// The band energies of every point of a FATFILE without characters.
std::vector<std::vector<double>> fat_bands(const std::string& path) {
    const std::string text = read_file(path);
    std::istringstream in(text.substr(text.find("<SECTION=DATA>")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_GT(lines.size(), 8u) << path;
    // Line 1 holds the spin count as its third number, line 2 the band
    // count as its fourth; the points follow the seven head lines, each the
    // k-vector and the energies of every band and spin.
    std::istringstream counts(lines.at(1)), head(lines.at(2));
    int nspin = 0, x = 0, nb = 0;
    counts >> x >> x >> nspin;
    head >> x >> x >> x >> nb;
    nb *= nspin;
    std::vector<double> numbers;
    for (std::size_t i = 8; i < lines.size(); ++i) {
        std::istringstream r(lines[i]);
        for (double v; r >> v;) numbers.push_back(v);
    }
    std::vector<std::vector<double>> bands;
    const std::size_t per_point = 3 + static_cast<std::size_t>(nb);
    for (std::size_t p = 0; p + per_point <= numbers.size(); p += per_point)
        bands.emplace_back(numbers.begin() + static_cast<std::ptrdiff_t>(p + 3),
                           numbers.begin() + static_cast<std::ptrdiff_t>(p + per_point));
    return bands;
}

// The same comparison for bcc iron, spin-polarised, on its converged
// density (8^3 mesh) with the cluster of 1.75 a: the bands below 1 Ry of both
// spins at Gamma, H, P and a general point agree within 1.4e-4 Ry, those
// above within 1.5e-3 Ry (measured when this test was written).
TEST(LmtoRealSpace, IronsSpinBandsAreThoseOfTheScreenedReciprocalSums) {
    Folder run("lmto_rspace_fe");
    copy_example(run, "fe", {{"lmto = Bare", "lmto = Screened"}, {"20 20 20", "8 8 8"}});
    {
        EngineRun scf(run, "fe", "fe.ctr");
        ASSERT_EQ(scf.wait(), 0) << scf.out();
    }
    fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
    const std::string ini = read_file(run.path("fe.ini"));
    auto bands = [&](const std::string& lmto, const std::string& runmode) {
        std::string edited_ini = ini;
        const auto at = edited_ini.find("lmto = ");
        edited_ini.replace(at, edited_ini.find('\n', at) - at, "lmto = " + lmto);
        const auto sasa = edited_ini.find("\nsasa = ");
        edited_ini.insert(edited_ini.find('\n', sasa + 1), "\nrloc = 1.75");
        run.write("fe.ini", edited_ini);
        run.write("fe.fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\nfatdata = none\n"
                            "winbot = 3.0\nwintop = 3.0\n<section=klst>\n4\n0 0 0\n1 0 0\n0.5 0.5 0.5\n0.3 0.1 0.2\n");
        run.write("fat.ctr", "fe\nini+str+scs\n" + runmode + "\n");
        EngineRun r(run, "fe", "fat.ctr");
        EXPECT_EQ(r.wait(), 0) << r.out();
        return fat_bands(run.path("fe.fat"));
    };
    const auto screened = bands("Screened", "fat"), rspace = bands("Rspace", "fat+ftr");
    ASSERT_EQ(screened.size(), 4u);
    ASSERT_EQ(rspace.size(), 4u);
    std::size_t below = 0;
    for (std::size_t p = 0; p < 4; ++p) {
        ASSERT_EQ(screened[p].size(), 18u);  // 9 bands of each spin
        ASSERT_EQ(rspace[p].size(), 18u);
        for (std::size_t b = 0; b < 18; ++b) {
            const bool low = screened[p][b] < 1.0;
            below += low ? 1 : 0;
            EXPECT_NEAR(rspace[p][b], screened[p][b], low ? 2e-4 : 2e-3) << p << " " << b;
        }
    }
    EXPECT_GT(below, 40u);
}

TEST(LmtoRealSpace, ValenceBandsAreThoseOfTheScreenedReciprocalSums) {
    Folder run("lmto_rspace");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"lmto = Bare", "lmto = Screened"}, {"16 16 16", "8 8 8"}});
    {
        EngineRun scf(run, "cu", "cu.ctr");
        ASSERT_EQ(scf.wait(), 0) << scf.out();
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    const std::string fat = "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\nfatdata = none\n"
                            "winbot = 3.0\nwintop = 3.0\n<section=klst>\n4\n0 0 0\n1 0 0\n0.5 0.5 0.5\n0.3 0.1 0.2\n";
    // One band run with the clusters of the screened constants: every site
    // within `rloc` lattice parameters, or the default (1.5 a, 55 sites)
    // when empty.  Returns the run's status and output.
    auto band_run = [&](const std::string& lmto, const std::string& runmode, const std::string& rloc) {
        std::string edited_ini = read_file(run.path("cu.ini"));
        const auto at = edited_ini.find("lmto = ");
        edited_ini.replace(at, edited_ini.find('\n', at) - at, "lmto = " + lmto);
        const auto old = edited_ini.find("\nrloc = ");
        if (old != std::string::npos) edited_ini.erase(old, edited_ini.find('\n', old + 1) - old);
        if (!rloc.empty()) {
            const auto sasa = edited_ini.find("\nsasa = ");
            edited_ini.insert(edited_ini.find('\n', sasa + 1), "\nrloc = " + rloc);
        }
        run.write("cu.ini", edited_ini);
        run.write("cu.fat", fat);
        run.write("fat.ctr", "cu\nini+str+scs\n" + runmode + "\n");
        EngineRun r(run, "cu", "fat.ctr");
        const int status = r.wait();
        return std::pair{status, r.out()};
    };
    auto bands = [&](const std::string& lmto, const std::string& runmode) {
        const auto [status, out] = band_run(lmto, runmode, "1.75");
        EXPECT_EQ(status, 0) << out;
        return fat_bands(run.path("cu.fat"));
    };
    // The default cluster leaves two states near -27 Ry at Gamma: the run
    // stops, naming the cluster radius key and a radius that converges.
    {
        const auto [status, out] = band_run("Rspace", "fat+ftr", "");
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find("lmto = rspace"), std::string::npos) << out;
        EXPECT_NE(out.find("rloc = 1.500"), std::string::npos) << out;
        EXPECT_NE(out.find("Raise rloc of the sorts in INIFILE (rloc = 1.75"), std::string::npos) << out;
    }
    const auto screened = bands("Screened", "fat"), rspace = bands("Rspace", "fat+ftr");
    EXPECT_TRUE(fs::exists(run.path("cu.ftr")));
    ASSERT_EQ(screened.size(), 4u);
    ASSERT_EQ(rspace.size(), 4u);
    for (std::size_t p = 0; p < 4; ++p) {
        ASSERT_GE(screened[p].size(), 6u);
        ASSERT_GE(rspace[p].size(), 6u);
        // No state of the cluster sums below the valence bands.
        EXPECT_NEAR(rspace[p][0], screened[p][0], 1e-4) << p;
        for (std::size_t b = 0; b < 6; ++b) EXPECT_NEAR(rspace[p][b], screened[p][b], 1e-4) << p << " " << b;
    }

    // The optics task: its velocities take the basis columns of the
    // structure constants from the same cluster sums (the columns one moment
    // above the basis from the reciprocal-space sums).  The dielectric
    // tensor of the 8^3 mesh agrees with the screened run's within 0.2 % of
    // its largest value (the bands above 1 Ry differ most), the two head
    // records within 3e-5 and 7.5e-4 of their values (measured); with the
    // bare constants in the basis columns it would be another spectrum.
    auto optics = [&](const std::string& lmto, const std::string& runmode) {
        band_run(lmto, "fat", "1.75");  // the INIFILE of this representation
        run.write("cu.opt", "<FILE=OPTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = optics\n nomgopt = 20\n"
                            " wminopt = 0.0\n wmaxopt = 1.0\n meshopt = linear\n k-grid = gbas\n ndiv(:) = 8 8 8\n");
        run.write("opt.ctr", "cu\nini+str+scs\n" + runmode + "\n");
        EngineRun r(run, "cu", "opt.ctr");
        EXPECT_EQ(r.wait(), 0) << r.out();
        const std::string text = read_file(run.path("cu.opt"));
        std::istringstream in(text.substr(text.find("<SECTION=DATA>")));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);  // the mesh record
        std::vector<double> values;
        for (double v; in >> v;) values.push_back(v);
        return values;
    };
    const std::vector<double> screened_optics = optics("Screened", "opt"), rspace_optics = optics("Rspace", "opt+ftr");
    ASSERT_EQ(rspace_optics.size(), screened_optics.size());
    ASSERT_EQ(screened_optics.size(), 18u + 21u * 10u);  // two head records of 9, then 21 frequencies
    double largest = 0.0;
    for (double v : screened_optics) largest = std::max(largest, std::abs(v));
    EXPECT_GT(largest, 5.0);
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_NEAR(rspace_optics[i], screened_optics[i], 2e-3 * std::abs(screened_optics[i]) + 1e-12) << i;
    for (std::size_t i = 18; i < screened_optics.size(); ++i)
        EXPECT_NEAR(rspace_optics[i], screened_optics[i], 5e-3 * largest) << i;
}

}  // namespace
