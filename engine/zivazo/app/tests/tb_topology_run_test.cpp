// The topology examples examples/tb-haldane and examples/tb-kanemele run
// through the band mode's FtbTop step: the Chern number of the Haldane
// model is +-1 with the mass inside the phase boundary 3 sqrt 3 t2 and 0
// beyond it; the Z2 invariant of the Kane-Mele model is 1 on the tori of
// the layer with spin-orbit coupling dominating, 0 on the tori that leave
// the layer's plane and 0 everywhere when the sublattice potential wins; a
// Weyl model's points and charges are the same on the mesh its group
// reduces as on the whole mesh.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using namespace zivazo_testing;

void copy_model(const Folder& run, const std::string& folder, const std::string& name, const Edits& hop_edits) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / folder;
    for (const char* ext : {"ini", "str", "top", "ctr"})
        run.write(name + "." + ext, read_file(example / (name + "." + ext)));
    run.write(name + ".hop", edited(read_file(example / (name + ".hop")), hop_edits));
}

// The second integer column of the invariants' list, one per surface.
std::vector<int> invariants(const std::string& topfile, const std::string& title) {
    std::istringstream in(topfile);
    std::vector<int> out;
    bool list = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("! ", 0) == 0 && list) break;
        if (list) {
            std::istringstream l(line);
            int s1 = 0, s2 = 0;
            double r = 0;
            l >> s1 >> r >> s2;
            out.push_back(s2);
        }
        if (line == title) list = true;
    }
    return out;
}

std::vector<int> haldane(const std::string& mass) {
    Folder run("tbhaldane");
    copy_model(run, "tb-haldane", "haldane", {{"( 0.10, 0.0)", "( " + mass + ", 0.0)"}, {"(-0.10, 0.0)", "(-" + mass + ", 0.0)"}});
    EngineRun zivazo(run, "haldane", "haldane.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    EXPECT_EQ(overflow_fields(zivazo.out()), std::vector<std::string>{});
    return invariants(read_file(run.path("haldane.top")), "! List of Chern numbers:");
}

// The first list line of a topology run: both integer columns, and the
// run's output.
struct ListLine {
    int s1 = 99, s2 = 99;
    std::string out;
};

ListLine list_line(const std::string& folder, const std::string& name, const Edits& hop, const Edits& top,
                   const std::string& title) {
    Folder run("tbtop");
    copy_model(run, folder, name, hop);
    run.write(name + ".top", edited(read_file(run.path(name + ".top")), top));
    EngineRun zivazo(run, name, name + ".ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();  // warnings leave the status alone
    ListLine l;
    l.out = zivazo.out();
    // Every number of the listing is printed in full, the warnings' gaps and
    // totals too.
    EXPECT_EQ(overflow_fields(l.out), std::vector<std::string>{});
    std::istringstream in(read_file(run.path(name + ".top")));
    for (std::string line; std::getline(in, line);)
        if (line == title) {
            std::getline(in, line);
            std::istringstream f(line);
            double r = 0;
            f >> l.s1 >> r >> l.s2;
        }
    return l;
}

// t2 exp(i phi) from sites A (the conjugate from sites B) and the mass M.
Edits haldane_edits(double t2, double phi, double M) {
    auto c = [](double re, double im) {
        std::ostringstream o;
        o.precision(17);
        o << "(" << re << ", " << im << ")";
        return o.str();
    };
    Edits e{{"( 0.10, 0.0)", c(M, 0.0)}, {"(-0.10, 0.0)", c(-M, 0.0)}};
    for (int i = 0; i < 3; ++i) {
        e.push_back({"(0.0,  0.05)", c(t2 * std::cos(phi), t2 * std::sin(phi))});
        e.push_back({"(0.0, -0.05)", c(t2 * std::cos(phi), -t2 * std::sin(phi))});
    }
    return e;
}

// Near the phase boundary Mc = 3 sqrt 3 t2 sin phi the gap of the Haldane
// model closes at K: meshes that miss K give the two totals apart (-1 and
// 0; the converged Chern number is -1), a mesh through K sees a gap far
// below the bands' steps.  Each run keeps its integers and warns, naming
// the mesh and the gap; the example's well-gapped model does not warn.
TEST(TightBindingTopology, UnresolvedInvariantsWarnAndKeepTheirIntegers) {
    const double pi = std::numbers::pi, t2 = 0.05, phi = 2.0 * pi / 3.0;
    const double Mc = 3.0 * std::sqrt(3.0) * t2 * std::sin(phi);
    for (int N : {4, 10, 13, 20, 12}) {
        const ListLine l = list_line("tb-haldane", "haldane", haldane_edits(t2, phi, 0.99 * Mc),
                                     {{"ndivpla = 12", "ndivpla = " + std::to_string(N)}}, "! List of Chern numbers:");
        if (N == 12) {
            EXPECT_EQ(l.s1, -1);
            EXPECT_EQ(l.s2, -1);
            // The gap at K is 2 (Mc - M).
            EXPECT_NE(l.out.find("the smallest direct gap at its points is 0.004500 Ry"), std::string::npos) << l.out;
        } else {
            EXPECT_EQ(l.s1, -1) << N;
            EXPECT_EQ(l.s2, 0) << N;
            EXPECT_NE(l.out.find("the two totals differ (-1 and 0)"), std::string::npos) << N << l.out;
        }
        const std::string mesh = " WARNING: Plaquet z: mu=G1, nu=G2, the whole zone, mesh of" +
                                 std::string(N < 10 ? "   " : "  ") + std::to_string(N) + " divisions:";
        EXPECT_NE(l.out.find(mesh), std::string::npos) << N << l.out;
        EXPECT_NE(l.out.find("refine it (ndivpla in TOPFILE)"), std::string::npos) << N;
    }
    const ListLine example = list_line("tb-haldane", "haldane", {}, {}, "! List of Chern numbers:");
    EXPECT_EQ(example.s1, example.s2);
    EXPECT_EQ(example.out.find("WARNING"), std::string::npos) << example.out;

    // Kane-Mele just past its boundary lv = 3 sqrt 3 lso: the layer's tori
    // give 1 in the first column on N = 10, 0 (the converged answer) in the
    // second.
    const double lso = 0.025, lv = 1.02 * 3.0 * std::sqrt(3.0) * lso;
    auto number = [](double x) {
        std::ostringstream o;
        o.precision(17);
        o << x;
        return o.str();
    };
    Edits km{{"( 0.05, 0.0)  | (1.0, 0.0)", "( " + number(lv) + ", 0.0)  | (1.0, 0.0)"},
             {"(-0.05, 0.0)  | (1.0, 0.0)", "(-" + number(lv) + ", 0.0)  | (1.0, 0.0)"}};
    for (int i = 0; i < 6; ++i) {
        km.push_back({"(0.0,  0.03)", "(0.0,  " + number(lso) + ")"});
        km.push_back({"(0.0, -0.03)", "(0.0, -" + number(lso) + ")"});
    }
    const ListLine z2 = list_line("tb-kanemele", "kanemele", km, {{"ndivtor = 12", "ndivtor = 10"}}, "! List of Z2 invariants:");
    EXPECT_EQ(std::abs(z2.s1), 1);
    EXPECT_EQ(z2.s2, 0);
    EXPECT_NE(z2.out.find(" WARNING: Torus z1:mu=G1,nu=G2,C=0, mesh of  10 divisions: the two totals differ"), std::string::npos)
        << z2.out;
    EXPECT_NE(z2.out.find("refine it (ndivtor in TOPFILE)"), std::string::npos);
}

// A mesh of divisions not divisible by 3 misses the honeycomb's K, where
// the Haldane model's gap 2 |Mc - M| lies: its points see only the cone's
// flanks, a gap above a tenth of the step, and at M = 0.98 Mc on 5
// divisions both totals are 0 where C = -1.  The cells' centres, nearer K,
// sample a clearly smaller gap (Bloch Hamiltonian of the model by hand:
// 0.261062 Ry at the points, 0.153200 at the centres) and the run warns; a
// well-gapped model on the same mesh (both samplings 0.3345 Ry) does not.
TEST(TightBindingTopology, AMeshThatMissesTheGapsMinimumWarns) {
    const double t2 = 0.05, Mc = 3.0 * std::sqrt(3.0) * t2;
    struct Case {
        double M;
        int N;
        int s1, s2;
        const char* centres;  // the centres' gap when the run warns of it
    };
    for (const Case& c : {Case{0.98 * Mc, 5, 0, 0, "At the centres of its cells the gap is 0.153200 Ry"},
                          Case{0.98 * Mc, 7, -1, 0, "At the centres of its cells the gap is 0.098803 Ry"},
                          Case{0.10, 5, -1, -1, nullptr}, Case{0.30, 12, 0, 0, nullptr}}) {
        const ListLine l = list_line("tb-haldane", "haldane", haldane_edits(t2, std::numbers::pi / 2.0, c.M),
                                     {{"ndivpla = 12", "ndivpla = " + std::to_string(c.N)}}, "! List of Chern numbers:");
        EXPECT_EQ(l.s1, c.s1) << c.M << ' ' << c.N;
        EXPECT_EQ(l.s2, c.s2) << c.M << ' ' << c.N;
        if (c.centres) {
            EXPECT_NE(l.out.find(c.centres), std::string::npos) << l.out;
            EXPECT_NE(l.out.find("refine it (ndivpla in TOPFILE)"), std::string::npos) << l.out;
        } else {
            EXPECT_EQ(l.out.find("WARNING"), std::string::npos) << c.M << ' ' << c.N << l.out;
        }
    }
}

// With phi away from pi/2 the bands of the Haldane model leave zero energy
// and the default window (up to the Fermi level at 0) takes both: their
// Chern numbers sum to 0, and the run says the window is the trouble.  The
// lower band alone has C = +-1 and no such warning.
TEST(TightBindingTopology, AWindowOfEveryBandWarnsThatItsInvariantIsTrivial) {
    const Edits model = haldane_edits(0.06, -std::numbers::pi / 4.0, 0.15);
    const ListLine both = list_line("tb-haldane", "haldane", model, {}, "! List of Chern numbers:");
    EXPECT_EQ(both.s2, 0);
    EXPECT_NE(both.out.find(" WARNING: The band window holds all 2 bands of the model; every invariant of them is trivial (0)."),
              std::string::npos)
        << both.out;
    const ListLine lower =
        list_line("tb-haldane", "haldane", model, {{"ndivpla = 12", "ndivpla = 12\n numlow = 1\n numtop = 1"}}, "! List of Chern numbers:");
    EXPECT_EQ(std::abs(lower.s2), 1);
    EXPECT_EQ(lower.out.find("WARNING"), std::string::npos) << lower.out;
}

// Plaquette grids without divisions, plaquette sections without
// plaquettes and grids beyond the memory once gave a Chern number of 0, an
// empty list or a crash: refused at the read with status 1, TOPFILE as it
// was.
TEST(TightBindingTopology, TopfilesThatCannotGiveAnInvariantAreRefused) {
    const std::string example = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-haldane" / "haldane.top");
    struct Case {
        Edits edits;
        std::string said;
    };
    const Case cases[] = {
        {{{"ndivpla = 12", "ndivpla = -4"}}, "ndivpla = -4 in haldane.top has no divisions"},
        {{{"FOR 3D BZ:\n 1\n", "FOR 3D BZ:\n 0\n"}}, "Section <plaq> of <TOPFILE> haldane.top gives 0 surfaces"},
        {{{"ndivpla = 12", "ndivpla = 2000000000"}}, "ndivpla = 2000000000 in haldane.top would need"},
    };
    for (const Case& c : cases) {
        Folder run("tbhaldanebad");
        copy_model(run, "tb-haldane", "haldane", {});
        const std::string top = edited(example, c.edits);
        run.write("haldane.top", top);
        EngineRun zivazo(run, "haldane", "haldane.ctr");
        EXPECT_EQ(zivazo.wait(), 1) << c.said << "\n" << zivazo.out();
        EXPECT_NE(zivazo.out().find(c.said), std::string::npos) << c.said << "\n" << zivazo.out();
        EXPECT_EQ(read_file(run.path("haldane.top")), top) << c.said;
    }
}

// The scan for overflowed fields the runs below apply to their listings:
// it finds a field of asterisks (the band window's before its format grew)
// and passes the listing's rules and step lines.
TEST(TightBindingTopology, TheListingScanFindsAnOverflowedField) {
    const std::string listing = " ****************************************************\n"
                                "***** FtbTop   started ; CPU :      0.01000; CUR/MAX mem.(Mb):      1.000/     1.000\n"
                                " *       TOTAL ENERGY    = -1.0000000000         *\n"
                                " Bands window:***************; from -100000000000000.0000000 to 100000000000000.0000000\n"
                                " Mixing, Iter-Weight=********** Accuracy=     0.0000000\n";
    EXPECT_EQ(overflow_fields(listing),
              (std::vector<std::string>{
                  " Bands window:***************; from -100000000000000.0000000 to 100000000000000.0000000",
                  " Mixing, Iter-Weight=********** Accuracy=     0.0000000"}));
}

TEST(TightBindingTopology, HaldaneChernNumberThroughTopfile) {
    // 3 sqrt 3 t2 = 0.26 Ry.
    const std::vector<int> inside = haldane("0.10");
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(std::abs(inside[0]), 1);
    EXPECT_EQ(haldane("0.40"), std::vector<int>{0});
}

std::vector<int> kane_mele(const std::string& potential) {
    Folder run("tbkanemele");
    copy_model(run, "tb-kanemele", "kanemele",
               {{"( 0.05, 0.0)  | (1.0, 0.0)", "( " + potential + ", 0.0)  | (1.0, 0.0)"},
                {"(-0.05, 0.0)  | (1.0, 0.0)", "(-" + potential + ", 0.0)  | (1.0, 0.0)"}});
    EngineRun zivazo(run, "kanemele", "kanemele.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    // Time reversal made the partner links agree.
    EXPECT_EQ(zivazo.out().find("WARNING: Link fields do not match"), std::string::npos) << zivazo.out();
    EXPECT_EQ(overflow_fields(zivazo.out()), std::vector<std::string>{});
    std::vector<int> z = invariants(read_file(run.path("kanemele.top")), "! List of Z2 invariants:");
    for (int& v : z) v = std::abs(v);
    return z;
}

TEST(TightBindingTopology, KaneMeleZ2ThroughTopfile) {
    // The tori z1, z0 (the layer), x1, x0, y1, y0.
    EXPECT_EQ(kane_mele("0.05"), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(kane_mele("0.30"), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// A Weyl semimetal of one atom's s and p states in a triclinic cell, whose
// group is the identity and the inversion: on s and p{+1}
//   H = d . sigma,  d_x - i d_y = 0.2 [i (sin t1 - sin 2 t1) - (sin t2 - sin 2 t2)],
//   d_z = -0.215 + 0.2 (cos t1 + cos t2) + 0.05 cos t3,  t_i = 2 pi k . a_i,
// with p{0} and p{-1} apart at 2 Ry.  d_x = d_y = 0 needs t1, t2 in
// {0, +-pi/3, pi}, and d_z = 0 then only t1, t2 = +-pi/3: eight Weyl points
// at k . a1, k . a2 = 1/6 or 5/6 and cos t3 = 0.3 (k . a3 = +-0.2015),
// in pairs k, -k of opposite charge.  The mesh has sixteen divisions: on
// eight the gap of the planes near k . a3 = 1/4 (0.03 Ry) is not resolved
// and the flux moves each point one cell outwards along b3.
const char* const kWeylHop =
    "<FILE=HOPFILE,INPUT=MODERN>\n"
    "<section=ctrl>\n scheme = Electrons\n hopmod = hopp\n format = Complex\n ntbs = 2\n"
    "<section=tbas>\n hstate = C@1::0s\n<section=tbas>\n hstate = C@1::0p\n"
    "<section=hopp>\n nhop = 18\n\n"
    " C@1::0s{s} | C@1::0s{s} | 0, 0, 0 | (-0.215, 0.0) | (1.0, 0.0)\n"
    " C@1::0p{+1} | C@1::0p{+1} | 0, 0, 0 | ( 0.215, 0.0) | (1.0, 0.0)\n"
    " C@1::0p{0} | C@1::0p{0} | 0, 0, 0 | ( 2.0, 0.0) | (1.0, 0.0)\n"
    " C@1::0p{-1} | C@1::0p{-1} | 0, 0, 0 | ( 2.0, 0.0) | (1.0, 0.0)\n"
    " C@1::0s{s} | C@1::0s{s} | 1, 0, 0 | ( 0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0p{+1} | C@1::0p{+1} | 1, 0, 0 | (-0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0s{s} | 0.13, 1.07, 0 | ( 0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0p{+1} | C@1::0p{+1} | 0.13, 1.07, 0 | (-0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0s{s} | 0.08, 0.21, 1.15 | ( 0.025, 0.0) | (0.0, 0.0)\n"
    " C@1::0p{+1} | C@1::0p{+1} | 0.08, 0.21, 1.15 | (-0.025, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | 1, 0, 0 | ( 0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | -1, 0, 0 | (-0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | 2, 0, 0 | (-0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | -2, 0, 0 | ( 0.1, 0.0) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | 0.13, 1.07, 0 | (0.0,  0.1) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | -0.13, -1.07, 0 | (0.0, -0.1) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | 0.26, 2.14, 0 | (0.0, -0.1) | (0.0, 0.0)\n"
    " C@1::0s{s} | C@1::0p{+1} | -0.26, -2.14, 0 | (0.0,  0.1) | (0.0, 0.0)\n";

const char* const kWeylStr =
    "<FILE=STRFILE,INPUT=MODERN>\n"
    " <SECTION=HEDS>\n  slabl=weyl\n"
    " <SECTION=CTRS>\n  natom=1\n  btoa= 1.0\n  ctoa= 1.0\n  icrd=1\n  iang=0\n  nvecs=500\n  evald= 1.0\n"
    " <SECTION=TRAN>\n  1, 0, 0\n  0.13, 1.07, 0\n  0.08, 0.21, 1.15\n"
    " <SECTION=BASS>\n  0, 0, 0\n"
    " <SECTION=SYMM>\n  rsys=C\n";

const char* const kWeylTop =
    "<FILE=TOPFILE,INPUT=MODERN,TRACE=TRUE>\n"
    "<SECTION=CTRL>\n scheme = weyls\n k-grid = gbas\n numlow = 1\n numtop = 1\n ndiv(:) = 16 16 16\n";

struct WeylCells {
    std::vector<std::array<double, 3>> cells;  // microcube centres
    std::vector<double> flux;                  // the three variants of each cell's flux
};

// a3 along z (`monoclinic`) adds the two-fold axis along it and the mirror
// across it to the group.
WeylCells weyl(const std::string& lgroup, bool monoclinic) {
    Folder run("tbweyl");
    const auto cell = [monoclinic](std::string text) {
        for (auto at = text.find("0.08, 0.21, 1.15"); monoclinic && at != std::string::npos; at = text.find("0.08, 0.21, 1.15"))
            text.replace(at, 16, "0, 0, 1.15");
        return text;
    };
    const std::string ini = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-haldane" / "haldane.ini");
    run.write("weyl.ini", edited(ini, {{"lgroup = Unit", "lgroup = " + lgroup},
                                       {"natom = 2", "natom = 1"},
                                       {"is(:) = 1 1", "is(:) = 1"},
                                       {"rcls = 1.05", "rcls = 2.5"},
                                       {"rloc = 1.05", "rloc = 2.5"},
                                       {"ndiv(:) = 6 6 1", "ndiv(:) = 16 16 16"}}));
    run.write("weyl.str", cell(kWeylStr));
    run.write("weyl.hop", cell(kWeylHop));
    run.write("weyl.top", kWeylTop);
    run.write("weyl.ctr", "weyl\nini+str+hop\ntop\n");
    EngineRun zivazo(run, "weyl", "weyl.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    std::istringstream in(read_file(run.path("weyl.top")));
    WeylCells w;
    for (std::string line; std::getline(in, line);) {
        if (line.find("! <- Weyl Point") == std::string::npos) continue;
        std::istringstream l(line);
        std::array<double, 3> c{};
        l >> c[0] >> c[1] >> c[2];
        w.cells.push_back(c);
        for (int m = 0; m < 3; ++m) {
            int parity = 0;
            double f = 0;
            l >> parity >> f;
            w.flux.push_back(f);
        }
    }
    return w;
}

void check_weyl_model(bool monoclinic) {
    const WeylCells all = weyl("Unit", monoclinic);
    ASSERT_EQ(all.cells.size(), 8u);
    for (const auto& c : all.cells) {
        // k . a1 and k . a2 at 1/6 or 5/6: the cells 2 or 13 of sixteen;
        // k . a3 at 0.2015 or 0.7985: the cells 3 or 12.
        EXPECT_TRUE(c[0] == 2.5 || c[0] == 13.5) << c[0];
        EXPECT_TRUE(c[1] == 2.5 || c[1] == 13.5) << c[1];
        EXPECT_TRUE(c[2] == 3.5 || c[2] == 12.5) << c[2];
    }
    // Each cell's partner under the inversion holds the opposite charge.
    for (std::size_t i = 0; i < all.cells.size(); ++i) {
        EXPECT_NEAR(std::abs(all.flux[3 * i]), 1.0, 1e-6);
        int partners = 0;
        for (std::size_t j = 0; j < all.cells.size(); ++j) {
            const auto& c = all.cells[i];
            const auto& p = all.cells[j];
            if (p[0] != 16 - c[0] || p[1] != 16 - c[1] || p[2] != 16 - c[2]) continue;
            ++partners;
            EXPECT_NEAR(all.flux[3 * j], -all.flux[3 * i], 1e-6);
        }
        EXPECT_EQ(partners, 1) << i;
    }
    // The same run on the mesh the group reduces: the states of the other
    // points are carried over from their irreducible partners.
    const WeylCells reduced = weyl("Find", monoclinic);
    EXPECT_EQ(reduced.cells, all.cells);
    ASSERT_EQ(reduced.flux.size(), all.flux.size());
    for (std::size_t i = 0; i < all.flux.size(); ++i) EXPECT_NEAR(reduced.flux[i], all.flux[i], 1e-6) << i;
}

TEST(TightBindingTopology, WeylPointsOnTheMeshTheGroupReducesAreThoseOfTheWholeMesh) {
    // The identity and the inversion; then also the two-fold axis and the
    // mirror.
    check_weyl_model(false);
    check_weyl_model(true);
}

}  // namespace

namespace {

// Every run rewrites HOPFILE and the next run reads it.  The Haldane model
// at t2 = 0.038 Ry, phi = 0.3 pi (t2 e^{i phi} = 0.0223358... + 0.0307426... i)
// and M = 0.166 Ry, just above the critical mass 3 sqrt 3 t2 sin phi =
// 0.159744 Ry: its numbers are not decimals, and the rewritten file used to
// hold them with five decimals (bond vectors 0.28868 for 0.2886751345948129,
// the hopping 0.02234), so the second run in the folder had a gap at K of
// 0.012541 Ry where the first had 0.012513, and a critical mass of 0.159722.
// Now the file holds every number to fifteen significant digits, and the
// second run's bands at both valleys and at two other points are the
// first's.
TEST(TightBindingTopology, ASecondRunInTheFolderSolvesTheSameModel) {
    const double t2 = 0.038, phi = 0.3 * std::numbers::pi, M = 0.166;
    Folder run("tbhaldanetwice");
    copy_model(run, "tb-haldane", "haldane", haldane_edits(t2, phi, M));
    run.write("haldane.fat", fat_task({"-0.6666666666666666, 0.0, 0.0", "0.6666666666666666, 0.0, 0.0", "0.1, 0.2, 0.0", "0.37, -0.21, 0.0"}));
    run.write("haldane.ctr", "haldane\nini+str+hop\nfat\n");
    std::vector<std::vector<std::vector<double>>> bands[2];
    for (int pass = 0; pass < 2; ++pass) {
        EngineRun zivazo(run, "haldane", "haldane.ctr");
        ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
        bands[pass] = fat_band_energies(read_file(run.path("haldane.fat")), 1);
        if (pass == 0) {
            // The rewritten file holds the hopping's parts, the mass and a
            // bond vector's component to fifteen digits.
            std::istringstream words(read_file(run.path("haldane.hop")));
            std::vector<double> numbers;
            for (std::string w; words >> w;) {
                for (char& ch : w)
                    if (ch == '(' || ch == ')' || ch == ',' || ch == '|') ch = ' ';
                std::istringstream parts(w);
                for (double x; parts >> x;) numbers.push_back(x);
            }
            for (const double want : {t2 * std::cos(phi), t2 * std::sin(phi), -t2 * std::sin(phi), M, 0.28867513459481287})
                EXPECT_NE(std::find_if(numbers.begin(), numbers.end(),
                                       [want](double x) { return std::abs(x - want) <= 1e-15 * std::abs(want); }),
                          numbers.end())
                    << want;
        }
    }
    ASSERT_EQ(bands[0].size(), 4u);
    ASSERT_EQ(bands[1].size(), 4u);
    // The same to the last bits of the numbers (the first run read the bond
    // vector 0.2886751345948129 as typed, the second 0.288675134594813).
    for (std::size_t p = 0; p < 4; ++p)
        for (std::size_t b = 0; b < bands[0][p][0].size(); ++b) EXPECT_NEAR(bands[1][p][0][b], bands[0][p][0][b], 1e-15) << p << " " << b;
    // The gaps at the two valleys: 2 |M -+ 3 sqrt 3 t2 sin phi|.
    const double flux = 3.0 * std::sqrt(3.0) * t2 * std::sin(phi);
    EXPECT_NEAR(bands[1][0][0][1] - bands[1][0][0][0], 2.0 * (M - flux), 1e-12);
    EXPECT_NEAR(bands[1][1][0][1] - bands[1][1][0][0], 2.0 * (M + flux), 1e-12);
}

}  // namespace
