// The topology task on the LMTO bands of fcc copper, with atomic spheres
// (the copper of examples/cu-hiq) and with the plane-wave method (that of
// examples/cu): after the self-consistent run, the LmtTop step makes the
// links of the lowest band, isolated from the d bands above it, from the
// overlaps of its states (in the spheres, and with plane waves also in the
// interstitial).  Copper
// is a trivial metal with time reversal and inversion and no spin-orbit
// coupling: the Chern numbers of the band on plaquettes spanning the zone
// are 0, and with two spins (Kramers pairs of the same band) the Z2
// invariants of all six tori are 0, every link equal to its time-reversed
// partner.  The Weyl mesh finds no Weyl point in the band: its states are
// real, and the faces of the mesh that wind around the line where it
// touches the second band have the Berry phase pi, which fixes no flux;
// the log says so.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <sstream>
#include <vector>

namespace {

using namespace zivazo_testing;

// The second integer column of the invariants' list, one per surface ("und"
// for an undetermined one reads as 99).
std::vector<int> invariants(const std::string& topfile, const std::string& title) {
    std::istringstream in(topfile);
    std::vector<int> out;
    bool list = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("! ", 0) == 0 && list) break;
        if (list) {
            std::istringstream l(line);
            std::string s1, s2;
            double r = 0;
            l >> s1 >> r >> s2;
            out.push_back(s2 == "und" ? 99 : std::stoi(s2));
        }
        if (line == title) list = true;
    }
    return out;
}

const char* kPlaquettes = R"(<SECTION=PLAQ>
 2
! Plaquet z: mu=G1, nu=G2
 -1.0  1.0  1.0
  1.0 -1.0  1.0
  0.0  0.0  0.0
! Plaquet x: mu=G2, nu=G3
  1.0 -1.0  1.0
  1.0  1.0 -1.0
  0.0  0.0  0.0
)";

TEST(LmtoTopologyRun, LowestCopperBandHasNoChernNumberAndNoZ2Invariant) {
    struct Case {
        const char* what;
        const char* example;
        const char* nspin;
        std::string ctrl, title;
        std::size_t surfaces;
    };
    const std::string chern = " scheme = chern\n k-grid = plaq\n numlow = 1\n numtop = 1\n ndivpla = 8\n" + std::string(kPlaquettes);
    const std::string z2 = " scheme = z2inv\n k-grid = tori\n numlow = 1\n numtop = 2\n ndivtor = 8\n";
    const Case cases[] = {
        {"chern, atomic spheres", "cu-hiq", "nspin = 1", chern, "! List of Chern numbers:", 2},
        {"z2inv, atomic spheres", "cu-hiq", "nspin = 2", z2, "! List of Z2 invariants:", 6},
        {"chern, plane waves", "cu", "nspin = 1", chern, "! List of Chern numbers:", 2},
        {"z2inv, plane waves", "cu", "nspin = 2", z2, "! List of Z2 invariants:", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder run("lmtotop");
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / c.example;
        run.write("cu.ini", edited(read_file(example / "cu.ini"), {{"nspin = 1", c.nspin}}));
        run.write("cu.str", read_file(example / "cu.str"));
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
        {
            EngineRun scf(run, "cu", "cu.ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
        }
        fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        run.write("cu.top", "<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n" + c.ctrl);
        run.write("cu-top.ctr", "cu\nini+str+scs\ntop\n");
        EngineRun top(run, "cu", "cu-top.ctr");
        EXPECT_EQ(top.wait(), 0) << top.out();
        const std::string out = top.out();
        EXPECT_NE(out.find("***** LmtTop   started"), std::string::npos) << out;
        EXPECT_NE(out.find(" No SCF loop"), std::string::npos) << out;
        // The mesh resolves the band's field, and time-reversed links agree.
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_EQ(invariants(read_file(run.path("cu.top")), c.title), std::vector<int>(c.surfaces, 0));
    }
}

// The overlaps of the links with the plane-wave method, as the program
// with the link hook writes them.  At q = 0 (a plaquette of zero vectors
// placed at a general point and at Gamma) the matrix of exp(i q r) between
// the states is their overlap: the unit matrix up to the difference between
// the overlap the band pass normalises with (the envelopes' integrals made
// analytically) and the plane-wave expansion of the envelopes outside the
// spheres: 2e-4 to 4e-4 for copper at any plane-wave accuracy, 1.2e-3 for
// silicon, whose interstitial holds more of the states.  The
// spheres alone miss the interstitial: their norms are 0.74 to 0.99.
// With q = G/N the magnitude of the window's determinant tends to 1 as N
// grows: its least value on the links is 0.48 at N = 8, 0.84 at N = 16 and
// 0.94 at N = 32.
struct LinkOverlaps {
    std::array<double, 3> q{}, k{};
    int w = 0;
    std::vector<std::complex<double>> m;  // row fastest
};

std::vector<LinkOverlaps> link_overlaps(const std::string& file) {
    std::istringstream in(file);
    std::vector<LinkOverlaps> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        LinkOverlaps o;
        l >> o.q[0] >> o.q[1] >> o.q[2] >> o.k[0] >> o.k[1] >> o.k[2] >> o.w;
        for (int i = 0; i < o.w * o.w; ++i) {
            double re = 0, im = 0;
            l >> re >> im;
            o.m.emplace_back(re, im);
        }
        if (l) out.push_back(std::move(o));
    }
    return out;
}

std::complex<double> determinant(std::vector<std::complex<double>> a, int n) {
    std::complex<double> det = 1.0;
    for (int i = 0; i < n; ++i) {
        int p = i;
        for (int r = i + 1; r < n; ++r)
            if (std::abs(a[r + n * i]) > std::abs(a[p + n * i])) p = r;
        if (p != i)
            for (int c = 0; c < n; ++c) std::swap(a[i + n * c], a[p + n * c]);
        det *= p != i ? -a[i + n * i] : a[i + n * i];
        if (std::abs(a[i + n * i]) == 0.0) return 0.0;
        for (int r = i + 1; r < n; ++r) {
            const std::complex<double> f = a[r + n * i] / a[i + n * i];
            for (int c = i; c < n; ++c) a[r + n * c] -= f * a[i + n * c];
        }
    }
    return det;
}

double determinant_magnitude(const std::vector<std::complex<double>>& a, int n) { return std::abs(determinant(a, n)); }

TEST(LmtoTopologyRun, PlaneWaveLinkOverlapsAreTheStatesOverlaps) {
    struct Case {
        const char* what;
        const char* project;  // of the example of the same name
        std::string ctrl;
        bool at_zero;      // q = 0: the overlap matrix
        double tolerance;  // on |M - 1| at q = 0, on 1 - |det M| otherwise
    };
    const std::string zero = " ndivpla = 1\n<SECTION=PLAQ>\n 2\n! Plaquet a\n 0 0 0\n 0 0 0\n 0.13 0.29 0.41\n"
                             "! Plaquet b\n 0 0 0\n 0 0 0\n 0 0 0\n";
    const Case cases[] = {
        {"copper, q = 0, six bands", "cu", " numlow = 1\n numtop = 6\n" + zero, true, 1e-3},
        {"copper, q = G/16, lowest band", "cu", " numlow = 1\n numtop = 1\n ndivpla = 16\n" + std::string(kPlaquettes), false, 0.2},
        // Two atoms: the step function is complex, and taken the wrong way
        // round it puts 0.5 off the unit matrix.
        {"silicon, q = 0, eight bands", "si", " numlow = 1\n numtop = 8\n" + zero, true, 2e-3},
    };
    std::string converged;
    Folder run("lmtolinks");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = c.project;
        if (converged != p) {
            const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / p;
            run.write(p + ".ini", read_file(example / (p + ".ini")));
            run.write(p + ".str", read_file(example / (p + ".str")));
            run.write(p + ".ctr", p + "\nini+str+scs\ncon+scf\n");
            EngineRun scf(run, p, p + ".ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
            fs::copy_file(run.path(p + ".scf"), run.path(p + ".scs"), fs::copy_options::overwrite_existing);
            run.write(p + "-top.ctr", p + "\nini+str+scs\ntop\n");
            converged = p;
        }
        fs::remove(run.path("topology_links"));
        run.write(p + ".top", "<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n scheme = chern\n k-grid = plaq\n" + c.ctrl);
        EngineRun top(run, p, p + "-top.ctr", LINK_OVERLAPS_ZIVAZO);
        EXPECT_EQ(top.wait(), 0) << top.out();
        const std::vector<LinkOverlaps> links = link_overlaps(read_file(run.path("topology_links")));
        ASSERT_FALSE(links.empty());
        for (const LinkOverlaps& o : links) {
            const double q = std::hypot(o.q[0], o.q[1], o.q[2]);
            if (c.at_zero) {
                ASSERT_EQ(q, 0.0);
                for (int r = 0; r < o.w; ++r)
                    for (int col = 0; col < o.w; ++col)
                        EXPECT_NEAR(std::abs(o.m[static_cast<std::size_t>(r + o.w * col)] - (r == col ? 1.0 : 0.0)), 0.0,
                                    c.tolerance)
                            << "k " << o.k[0] << " " << o.k[1] << " " << o.k[2] << " element " << r + 1 << ", " << col + 1;
            } else {
                ASSERT_GT(q, 0.0);
                EXPECT_GT(determinant_magnitude(o.m, o.w), 1.0 - c.tolerance)
                    << "k " << o.k[0] << " " << o.k[1] << " " << o.k[2] << " q " << o.q[0] << " " << o.q[1] << " " << o.q[2];
            }
        }
    }
}

// The parities of the trims scheme: the expectation values of the space
// inversion of the states at the eight TRIM points of the fcc zone (Gamma,
// three X, four L), against the textbook labels of the bands.  Copper (one
// atom, atomic spheres and plane waves), the states below the Fermi level:
// Gamma1, Gamma25' and Gamma12 are even; X1, X3, X2 and X5 even and X4'
// odd; L1 and the two L3 even and L2' odd.  Silicon (plane waves, two atoms
// that the inversion exchanges about their bond's centre), the seven lowest
// bands: Gamma1 and Gamma25' even, Gamma15 odd; at the L point on the
// bond's axis L2' odd, L1 even, L3' odd, L1 even, L3 even.  (At the other L
// points the centre lies off their axis and every sign turns; at X the
// pairs of degenerate states are no states of definite parity.)  A state of
// definite parity has +-1 to the file's seven digits.
TEST(LmtoTopologyRun, ParitiesAtTheTrimPoints) {
    struct Point {
        std::array<double, 3> k;
        std::vector<double> parity;
    };
    struct Case {
        const char* example;
        const char* project;
        const char* window;  // TOPFILE lines
        std::size_t bands;
        std::vector<Point> points;
    };
    const std::vector<double> cu_even(6, 1.0), cu_odd_top{1, 1, 1, 1, 1, -1};
    const std::vector<Point> cu{{{0, 0, 0}, cu_even},     {{0, 0, 1}, cu_odd_top},     {{0, 1, 0}, cu_odd_top},
                                {{1, 0, 0}, cu_odd_top},  {{0.5, 0.5, 0.5}, cu_odd_top}, {{-0.5, 0.5, 0.5}, cu_odd_top},
                                {{0.5, -0.5, 0.5}, cu_odd_top}, {{0.5, 0.5, -0.5}, cu_odd_top}};
    const Case cases[] = {
        {"cu-hiq", "cu", "", 6, cu},
        {"cu", "cu", "", 6, cu},
        {"si", "si", " bndlow = -2.0\n bndtop = 1.2\n", 7,
         {{{0, 0, 0}, {1, 1, 1, 1, -1, -1, -1}}, {{0.5, 0.5, 0.5}, {-1, 1, -1, -1, 1, 1, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        const std::string p = c.project;
        Folder run("lmtotrims");
        const fs::path dir = fs::path(SORVANE_EXAMPLES_DIR) / c.example;
        run.write(p + ".ini", read_file(dir / (p + ".ini")));
        run.write(p + ".str", read_file(dir / (p + ".str")));
        run.write(p + ".ctr", p + "\nini+str+scs\ncon+scf\n");
        {
            EngineRun scf(run, p, p + ".ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
        }
        fs::copy_file(run.path(p + ".scf"), run.path(p + ".scs"), fs::copy_options::overwrite_existing);
        run.write(p + ".top", std::string("<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n scheme = trims\n") + c.window);
        run.write(p + "-top.ctr", p + "\nini+str+scs\ntop\n");
        EngineRun top(run, p, p + "-top.ctr");
        EXPECT_EQ(top.wait(), 0) << top.out();
        EXPECT_NE(top.out().find(" No SCF loop"), std::string::npos) << top.out();
        const std::string file = read_file(run.path(p + ".top"));
        const auto data = file.find("! PARITY DATA:");
        ASSERT_NE(data, std::string::npos) << file;
        std::istringstream in(file.substr(file.find('\n', data)));
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        // Per point: k, the window's energies, their parities.
        const std::size_t per = 3 + 2 * c.bands;
        ASSERT_EQ(v.size(), 8 * per) << file;
        for (const Point& e : c.points) {
            SCOPED_TRACE("k (" + std::to_string(e.k[0]) + ", " + std::to_string(e.k[1]) + ", " + std::to_string(e.k[2]) + ")");
            std::size_t at = 8;
            for (std::size_t q = 0; q < 8; ++q)
                if (std::abs(v[per * q] - e.k[0]) + std::abs(v[per * q + 1] - e.k[1]) + std::abs(v[per * q + 2] - e.k[2]) < 1e-6)
                    at = q;
            ASSERT_LT(at, 8u) << file;
            for (std::size_t b = 0; b < c.bands; ++b)
                EXPECT_NEAR(v[per * at + 3 + c.bands + b], e.parity[b], 1e-6) << "band " << b + 1;
        }
    }
}

// The Weyl pass on the lowest band, with the unit group (every mesh point
// is its own irreducible point), with atomic spheres and with plane waves.
// Counting the flux sums of the faces of phase pi gave 4, 8, 4, 8 Weyl
// points of opposite charges at ndiv 4, 6, 8, 10.
TEST(LmtoTopologyRun, LowestCopperBandHasNoWeylPoint) {
    struct Case {
        const char* example;
        std::vector<const char*> ndivs;
    };
    const Case cases[] = {{"cu-hiq", {"4 4 4", "6 6 6"}}, {"cu", {"4 4 4"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        Folder run("lmtoweyl");
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / c.example;
        const std::string ini = read_file(example / "cu.ini");
        run.write("cu.ini", ini);
        run.write("cu.str", read_file(example / "cu.str"));
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
        {
            EngineRun scf(run, "cu", "cu.ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
        }
        fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        run.write("cu.ini", edited(ini, {{"lgroup = Find", "lgroup = Unit"}}));
        run.write("cu-top.ctr", "cu\nini+str+scs\ntop\n");
        for (const char* ndiv : c.ndivs) {
            SCOPED_TRACE(ndiv);
            run.write("cu.top", std::string("<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n scheme = weyls\n"
                                            " k-grid = gbas\n numlow = 1\n numtop = 1\n ndiv(:) = ") +
                                    ndiv + "\n");
            EngineRun top(run, "cu", "cu-top.ctr");
            EXPECT_EQ(top.wait(), 0) << top.out();
            const std::string out = top.out();
            EXPECT_NE(out.find("***** LmtTop   started"), std::string::npos) << out;
            EXPECT_NE(out.find("they are not counted as Weyl points."), std::string::npos) << out;
            const std::string file = read_file(run.path("cu.top"));
            EXPECT_NE(file.find("! # of Weyl points and their locations :      0\n"), std::string::npos) << file;
            EXPECT_EQ(file.find("! <- Weyl Point"), std::string::npos) << file;
        }
    }
}

// The Weyl pass on the mesh the group reduces against the same pass with
// the unit group (every mesh point diagonalised on its own): the states of
// the points that are images of irreducible points are the irreducible
// states turned onto them, so every link's gauge-free content is the same:
// the magnitude of the window's determinant, and the Berry phase around each
// face of the mesh.  The lowest band, with atomic spheres and with plane
// waves.  The magnitudes agree to 2e-10 with atomic spheres; with plane
// waves to 7e-4 (at W), the plane-wave expansion of the envelopes in the
// interstitial not being carried over exactly (its error on the overlaps is
// 2e-4 to 4e-4, see above).  The faces agree to 2e-5 rad (those of copper's
// real states have the phase 0 or pi).  A window of several bands is left
// out: copper's have degenerate states at their edges on this mesh.
TEST(LmtoTopologyRun, WeylLinksOnTheReducedMeshAreThoseOfTheWholeMesh) {
    struct Case {
        const char* example;
        double tolerance;  // on the magnitudes
    };
    const Case cases[] = {{"cu-hiq", 1e-8}, {"cu", 2e-3}};
    constexpr int N = 4;
    std::string converged;
    Folder run("lmtoweylsym");
    std::string ini;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        if (converged != c.example) {
            const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / c.example;
            ini = read_file(example / "cu.ini");
            run.write("cu.ini", ini);
            run.write("cu.str", read_file(example / "cu.str"));
            run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
            EngineRun scf(run, "cu", "cu.ctr");
            ASSERT_EQ(scf.wait(), 0) << scf.out();
            fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
            run.write("cu-top.ctr", "cu\nini+str+scs\ntop\n");
            converged = c.example;
        }
        run.write("cu.top", std::string("<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n****\n<SECTION=CTRL>\n scheme = weyls\n"
                                        " k-grid = gbas\n numlow = 1\n numtop = 1\n ndiv(:) = 4 4 4\n"));
        auto links_of = [&](const char* lgroup) {
            run.write("cu.ini", edited(ini, {{"lgroup = Find", std::string("lgroup = ") + lgroup}}));
            fs::remove(run.path("topology_links"));
            EngineRun top(run, "cu", "cu-top.ctr", LINK_OVERLAPS_ZIVAZO);
            EXPECT_EQ(top.wait(), 0) << top.out();
            return link_overlaps(read_file(run.path("topology_links")));
        };
        const std::vector<LinkOverlaps> whole = links_of("Unit"), reduced = links_of("Find");
        // 100 links along each of the three directions of the 5^3 points.
        ASSERT_EQ(whole.size(), 300u);
        ASSERT_EQ(reduced.size(), whole.size());
        std::size_t images = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const LinkOverlaps &u = whole[i], &f = reduced[i];
            ASSERT_EQ(u.q, f.q) << i;
            ASSERT_EQ(u.w, f.w) << i;
            if (std::hypot(u.k[0] - f.k[0], u.k[1] - f.k[1], u.k[2] - f.k[2]) > 1e-9) ++images;
            EXPECT_NEAR(determinant_magnitude(f.m, f.w), determinant_magnitude(u.m, u.w), c.tolerance) << "link " << i;
        }
        // The reduced mesh's links start at images of irreducible points.
        EXPECT_GT(images, 50u);
        // The links of one direction in the order of the pass: i1 fastest,
        // the last layer along the direction left out.
        auto link = [N](const std::vector<LinkOverlaps>& l, int q, std::array<int, 3> p) {
            std::size_t n = static_cast<std::size_t>(q - 1) * 100;
            for (int i3 = 0; i3 <= N; ++i3)
                for (int i2 = 0; i2 <= N; ++i2)
                    for (int i1 = 0; i1 <= N; ++i1) {
                        if (i1 + (q == 1) > N || i2 + (q == 2) > N || i3 + (q == 3) > N) continue;
                        if (std::array<int, 3>{i1, i2, i3} == p) return determinant(l[n].m, l[n].w);
                        ++n;
                    }
            return std::complex<double>{};
        };
        auto face = [&](const std::vector<LinkOverlaps>& l, int a, int b, std::array<int, 3> p) {
            std::array<int, 3> pa = p, pb = p;
            ++pa[static_cast<std::size_t>(a - 1)];
            ++pb[static_cast<std::size_t>(b - 1)];
            const std::complex<double> u = link(l, a, p) * link(l, b, pa) * std::conj(link(l, a, pb)) * std::conj(link(l, b, p));
            return u / std::abs(u);
        };
        for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 1}})
            for (int i3 = 0; i3 < N; ++i3)
                for (int i2 = 0; i2 < N; ++i2)
                    for (int i1 = 0; i1 < N; ++i1)
                        EXPECT_LT(std::abs(face(reduced, a, b, {i1, i2, i3}) - face(whole, a, b, {i1, i2, i3})), 1e-4)
                            << "face " << a << b << " at " << i1 << " " << i2 << " " << i3;
    }
}

}  // namespace
