// The LMTO form of the floquet mode on the copper example with atomic
// spheres and a 4x4x4 mesh.  Without a field every quasi-energy is a band
// of the static LMTO pass shifted by a multiple of w, the zone-0 copy being
// the band itself: the reference is the band mode's own FRSFILE of the
// same crystal, whose FATFILE and DOSFILE are also those of the
// zero-field Floquet run.  The band numbers of FLOFILE are checked against
// each other and against the band count before any Floquet work.

#include "engine_runs.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;
namespace rd = nalbora::readers;

const char* const kFrs = "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 4 4 4\n"
                         "vecdata = evel\nwinbot = 0.3\nwintop = 0.3\n";

std::string flofile(const std::string& window) {
    return "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=1; omgflo=0.5\n" + window +
           "\n  vp1(:)=0,0,0\n  vp2(:)=0,0,0\n  mf1(:)=0,0,0\n  mf2(:)=0,0,0\n";
}

TEST(FloquetCopper, WithoutAFieldTheQuasiEnergiesAreTheStaticBandsLessPOmega) {
    Folder run("flocu");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
    run.write("cu.frs", kFrs);
    run.write("static.ctr", "cu\nini+str+scs\nfrs\n");
    {
        EngineRun zivazo(run, "cu", "static.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    }
    rd::ResultFile sfile(run.path("cu.frs"));
    const rd::FrsGrid s = rd::read_frs(sfile, true);
    ASSERT_GE(s.nbnd, 1);

    run.write("cu.frs", kFrs);
    run.write("cu.flo", flofile("  bndlow=0.3; bndtop=0.3"));
    run.write("cu.ctr", "cu\nini+str+scs+flo\nfrs\n");
    EngineRun zivazo(run, "cu", "cu.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_NE(zivazo.out().find("LmtFlo"), std::string::npos);
    EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos);
    rd::ResultFile ffile(run.path("cu.frs"));
    const rd::FrsGrid f = rd::read_frs(ffile, true);
    ASSERT_EQ(f.points(), s.points());
    ASSERT_GE(f.nbnd, 1);
    const double omega = 0.5;
    for (std::size_t p = 0; p < f.points(); ++p) {
        for (int d = 0; d < 3; ++d) ASSERT_EQ(f.k[p][d], s.k[p][d]);
        // Every quasi-energy is a static band less p w (p = -1, 0, 1), and
        // each static band of the Fermi-level window is there itself.
        for (int b = 0; b < f.nbnd; ++b) {
            const double e = f.energies[p * static_cast<std::size_t>(f.nbnd) + static_cast<std::size_t>(b)];
            double best = 1e9;
            for (int c = 0; c < s.nbnd; ++c)
                for (int z = -1; z <= 1; ++z)
                    best = std::min(best, std::abs(e - (s.energies[p * static_cast<std::size_t>(s.nbnd) + static_cast<std::size_t>(c)] - z * omega)));
            EXPECT_LT(best, 2e-7) << p << " " << b << " " << e;
        }
        for (int c = 0; c < s.nbnd; ++c) {
            const double e0 = s.energies[p * static_cast<std::size_t>(s.nbnd) + static_cast<std::size_t>(c)];
            bool found = false;
            for (int b = 0; b < f.nbnd; ++b)
                found = found || std::abs(f.energies[p * static_cast<std::size_t>(f.nbnd) + static_cast<std::size_t>(b)] - e0) < 2e-7;
            EXPECT_TRUE(found) << p << " " << c << " " << e0;
        }
    }
}

TEST(FloquetCopper, BandNumbersOutOfOrderOrBeyondTheBandsAreRefused) {
    struct Case {
        std::string window;
        int status;
        std::string text;
    };
    const Case cases[] = {
        {"  numlow=5; numtop=3", 1, "numlow = 5 and numtop = 3"},
        {"  numlow=1; numtop=400", 1, "numlow = 1 and numtop = 400"},
        {"  numtop=400", 0, ""},  // one number alone: the energy window decides
        {"  numlow=2; numtop=3", 0, ""},
    };
    for (const Case& c : cases) {
        Folder run("flocu");
        copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
        run.write("cu.frs", kFrs);
        run.write("cu.flo", flofile(c.window));
        run.write("cu.ctr", "cu\nini+str+scs+flo\nfrs\n");
        EngineRun zivazo(run, "cu", "cu.ctr");
        ASSERT_EQ(zivazo.wait(), c.status) << c.window << "\n" << zivazo.out();
        if (c.status == 0) continue;
        EXPECT_NE(zivazo.out().find(c.text), std::string::npos) << zivazo.out();
        EXPECT_NE(zivazo.out().find("FLOFILE cu.flo"), std::string::npos) << zivazo.out();
        // The task file is left as it was.
        EXPECT_EQ(read_file(run.path("cu.frs")), kFrs);
    }
}

// The numbers of a task file, line by line (the brackets and commas of the
// complex values taken as spaces, words left out).
std::vector<std::vector<double>> numbers_by_line(const std::string& text) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (char& c : line)
            if (c == '(' || c == ')' || c == ',') c = ' ';
        std::istringstream words(line);
        std::vector<double> v;
        for (std::string w; words >> w;) {
            char* end = nullptr;
            const double x = std::strtod(w.c_str(), &end);
            if (end != w.c_str() && *end == '\0') v.push_back(x);
        }
        lines.push_back(v);
    }
    return lines;
}

// Driven along x, copper keeps 16 of its 48 group elements.  The Fermi
// surface of the mesh reduced by those is the one of the whole mesh
// (lgroup = Unit), point by point, and so are the densities of states with
// their s, p and d projections, symmetrised by the 16 elements' rotations.
// The crystal's 48 would give energies up to 8e-4 Ry off.
TEST(FloquetCopper, ADrivenCrystalOnTheDrivesGroupGivesTheWholeMeshFiles) {
    const std::string dos = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 20\nemindos = -0.6\nemaxdos = 0.4\n"
                            "k-grid = gbas\nndiv(:) = 4 4 4\nfatdata = true\n";
    // Runs with the group setting and hands the task file to `read`.
    auto run_with = [&](const std::string& lgroup, const std::string& task, const auto& read, std::string* log = nullptr) {
        Folder run("flocu");
        copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}, {"lgroup = Find", "lgroup = " + lgroup}});
        run.write("cu." + task, task == "frs" ? std::string(kFrs) : dos);
        run.write("cu.flo", edited(flofile("  bndlow=0.3; bndtop=0.3"), {{"vp1(:)=0,0,0", "vp1(:)=0.05,0,0"}}));
        run.write("cu.ctr", "cu\nini+str+scs+flo\n" + task + "\n");
        EngineRun zivazo(run, "cu", "cu.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        if (log) *log = zivazo.out();
        return read(run.path("cu." + task));
    };
    const auto frs = [](const std::string& path) {
        rd::ResultFile file(path);
        return rd::read_frs(file, true);
    };
    const auto numbers = [](const std::string& path) { return numbers_by_line(read_file(path)); };
    std::string log;
    {
        const rd::FrsGrid reduced = run_with("Find", "frs", frs, &log), whole = run_with("Unit", "frs", frs);
        EXPECT_NE(log.find(" The field of FLOFILE keeps  16 of the  48 group elements of the crystal:"), std::string::npos)
            << log;
        ASSERT_EQ(reduced.points(), 125u);
        ASSERT_EQ(whole.points(), 125u);
        ASSERT_EQ(reduced.nbnd, whole.nbnd);
        ASSERT_GE(reduced.nbnd, 1);
        for (std::size_t i = 0; i < reduced.energies.size(); ++i)
            EXPECT_NEAR(reduced.energies[i], whole.energies[i], 2e-7) << i;
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < reduced.vectors[c].size(); ++i)
                EXPECT_NEAR(reduced.vectors[c][i], whole.vectors[c][i], 1e-5 * (1.0 + std::abs(whole.vectors[c][i])))
                    << c << " " << i;
    }
    const auto reduced = run_with("Find", "dos", numbers), whole = run_with("Unit", "dos", numbers);
    ASSERT_EQ(reduced.size(), whole.size());
    int compared = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(reduced[i].size(), whole[i].size()) << "line " << i + 1;
        for (std::size_t j = 0; j < whole[i].size(); ++j, ++compared)
            // The tetrahedron rule pulls coinciding corner energies apart by
            // about 1e-7 Ry, and the two meshes' tetrahedra meet different
            // coincidences.
            EXPECT_NEAR(reduced[i][j], whole[i][j], 1e-6 * (1.0 + std::abs(whole[i][j]))) << "line " << i + 1;
    }
    EXPECT_GT(compared, 500);
}

// Without a field the Floquet states are the static bands less p w, and
// the central zone of a zone-0 state is the band itself: with every band
// in the window and w far beyond the band width, FATFILE holds the band
// mode's bands and weights, and DOSFILE its densities of states and
// projections, the number of states raised by the 9 zone-1 copies far
// below (2 each).  A generic k-path keeps the bands apart, so that the
// weights of single bands are compared.
TEST(FloquetCopper, WithoutAFieldTheFatBandsAndDensitiesOfStatesAreTheBandModes) {
    struct Case {
        std::string task, file;
        double tos_shift;
    };
    const Case cases[] = {
        {"fat", "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = dirs\n ndivdir = 3\n fatdata = orbital\n"
                " winbot = 1.0\n wintop = 1.5\n<SECTION=DIRS>\n 1\n A-B\n 0.1, 0.2, 0.3,   0.35, 0.15, 0.05\n",
         0.0},
        {"dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 20\nemindos = -1.0\nemaxdos = 1.0\n"
                "k-grid = gbas\nndiv(:) = 4 4 4\nfatdata = true\n",
         18.0},
    };
    for (const Case& c : cases) {
        Folder run("flocu");
        copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
        run.write("cu." + c.task, c.file);
        run.write("static.ctr", "cu\nini+str+scs\n" + c.task + "\n");
        {
            EngineRun zivazo(run, "cu", "static.ctr");
            ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        }
        const std::string band_mode = read_file(run.path("cu." + c.task));
        run.write("cu." + c.task, c.file);
        run.write("cu.flo", edited(flofile("  numlow=1; numtop=9"), {{"omgflo=0.5", "omgflo=20.0"}}));
        run.write("cu.ctr", "cu\nini+str+scs+flo\n" + c.task + "\n");
        EngineRun zivazo(run, "cu", "cu.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << c.task << "\n" << zivazo.out();
        EXPECT_NE(zivazo.out().find("LmtFlo"), std::string::npos);
        EXPECT_FALSE(fs::exists(run.path("cu.flofat")));
        const auto s = numbers_by_line(band_mode), f = numbers_by_line(read_file(run.path("cu." + c.task)));
        ASSERT_EQ(f.size(), s.size()) << c.task;
        int compared = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            ASSERT_EQ(f[i].size(), s[i].size()) << c.task << " line " << i + 1;
            for (std::size_t j = 0; j < s[i].size(); ++j) {
                // DOSFILE's energy lines: energy, number and density of states.
                const double shift = c.tos_shift != 0.0 && s[i].size() == 3 && j == 1 && std::abs(f[i][j] - s[i][j]) > 1.0
                                         ? c.tos_shift
                                         : 0.0;
                EXPECT_NEAR(f[i][j], s[i][j] + shift, 1e-9 * (1.0 + std::abs(s[i][j]))) << c.task << " line " << i + 1;
                ++compared;
            }
        }
        EXPECT_GT(compared, 500) << c.task;
    }
}

// The quasi-energies of the FATFILE k-point list of one run (FATDATA none):
// every window state of every point.
std::vector<std::vector<double>> listed_quasi_energies(const Folder& run, const std::string& flo,
                                                       const std::vector<std::array<double, 3>>& points) {
    std::ostringstream fat;
    fat << "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = klst\n fatdata = none\n winbot = 5.0\n"
           " wintop = 5.0\n<SECTION=KLST>\n "
        << points.size() << "\n";
    fat.precision(17);
    for (const auto& k : points) fat << " " << k[0] << ", " << k[1] << ", " << k[2] << "\n";
    run.write("cu.fat", fat.str());
    run.write("cu.flo", flo);
    run.write("cu.ctr", "cu\nini+str+scs+flo\nfat\n");
    EngineRun zivazo(run, "cu", "cu.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    rd::ResultFile file(run.path("cu.fat"));
    const rd::FatHead head = rd::open_fat_head(file);
    EXPECT_EQ(head.nkp, static_cast<int>(points.size()));
    std::vector<std::vector<double>> e(static_cast<std::size_t>(head.nkp));
    for (auto& v : e) {
        rd::Statement st(file);
        for (int c = 0; c < 3; ++c) st.real("k");
        for (int b = 0; b < head.nbnd; ++b) v.push_back(st.real("energy"));
    }
    EXPECT_TRUE(file.at_end());
    return e;
}

// A slow weak field along x shifts an isolated band by the time average of
// e(k + A(t)) - e(k), 1/4 A e_xx A, from the A^2 term (1/2 A^2) and the
// dipole couplings to the other bands of the window (second order); e_xx
// is taken from the static bands at k +- A by finite differences.  With the
// band alone in the window only 1/2 A^2 is left, exactly; each widening
// brings the shift closer to 1/4 A e_xx A (the basis of nine bands holds
// only part of the band's curvature: 0.905 of it at this point).  A is in
// bohr^-1, the k-points in 2 pi / a.
TEST(FloquetCopper, ASlowWeakFieldShiftsAnIsolatedBandByItsCurvatureAsTheWindowWidens) {
    Folder run("flocu");
    copy_example(run, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
    constexpr double a = 6.822, A = 0.01;  // par0 of cu.ini; vp1 along x
    constexpr int band = 7;                // 1.443 Ry, 0.36 Ry from bands 6 and 8
    const std::array<double, 3> k{0.6, 0.3, 0.1};
    const double h = A * a / (2.0 * std::numbers::pi);
    auto flofile_of = [](int nfzone, double vp, int low, int top) {
        std::ostringstream f;
        f << "<FILE=FLOFILE,INPUT=MODERN>\n<SECTION=CTRL>\n  nfzone=" << nfzone << "; omgflo=0.01\n  numlow=" << low
          << "; numtop=" << top << "\n  vp1(:)=" << vp << ",0,0\n  vp2(:)=0,0,0\n  mf1(:)=0,0,0\n  mf2(:)=0,0,0\n";
        return f.str();
    };
    const auto stat = listed_quasi_energies(run, flofile_of(0, 0.0, 1, 9),
                                            {k, {k[0] + h, k[1], k[2]}, {k[0] - h, k[1], k[2]}});
    ASSERT_EQ(stat.size(), 3u);
    ASSERT_EQ(stat[0].size(), 9u);
    const double e0 = stat[0][band - 1];
    const double expected = 0.25 * (stat[1][band - 1] + stat[2][band - 1] - 2.0 * e0);
    ASSERT_GT(std::abs(expected), 5e-5);
    double previous = 1e9;
    for (const auto& [low, top] : {std::pair{7, 7}, std::pair{6, 8}, std::pair{1, 9}}) {
        const auto q = listed_quasi_energies(run, flofile_of(6, A, low, top), {k});
        ASSERT_EQ(q.size(), 1u);
        // The zone-0 copy of the band: the zone copies lie w = 0.01 Ry apart.
        double shift = 1e9;
        for (double e : q[0])
            if (std::abs(e - e0 - expected) < std::abs(shift - expected)) shift = e - e0;
        if (low == top) {
            EXPECT_NEAR(shift, 0.5 * A * A, 1e-10);
        }
        const double error = std::abs(shift - expected);
        EXPECT_LT(error, previous) << "window " << low << " - " << top << ": shift " << shift << ", expected " << expected;
        previous = error;
        if (low == 1 && top == 9) {
            EXPECT_NEAR(shift / expected, 0.905, 0.01);
        }
    }
}

}  // namespace
