// The susceptibility task of the older engine's LMTO loop on the copper
// example at an 8x8x8 mesh, on the starting density the set-up writes.
// Two routes that share no symmetry step give the same chi(q = X): the
// crystal's 48 operations (eigenvectors stored at the irreducible points,
// carried into the star of every point by the rotation of their sphere
// coefficients, then averaged over the little group of q) and the identity
// alone (every point of the mesh solved, nothing rotated).  They agree in
// the total and in every orbital's part, which no mistake in the rotations
// of LMTVEC, in the classes of the star or in the little-group average
// survives.  At q = 0 the static chi is minus the density of states at E_F
// weighted by the square of each state's phi weight in the spheres: below
// the DOS by the interstitial and phi-dot parts (0.92 of it here).  Each
// run takes one to four seconds.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";

std::string pntfile(const std::vector<std::string>& q) {
    std::string s = "<FILE=PNTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nqdiv(:) =2 2 2\n nqpnt =" + std::to_string(q.size()) +
                    "\n<SECTION=QPNT>\n";
    for (std::size_t i = 0; i < q.size(); ++i) s += " iqpnt=" + std::to_string(i + 1) + " ; qpnt(:)= " + q[i] + "\n";
    return s;
}

// One q-point's listing at frequency 0: the real v,v element of the total
// and of every orbital state's part (by label), and the imaginary v,v.
struct ChiListing {
    double total = 0.0, total_imag_part = 0.0;
    std::map<std::string, double> part;
};

double vv(const std::string& row, int column) {
    // " v " then four columns of two F11.4 fields separated by '|'.
    std::istringstream in(row.substr(3));
    std::string field;
    std::vector<std::string> cols;
    while (std::getline(in, field, '|')) cols.push_back(field);
    return std::stod(cols.at(3).substr(column == 0 ? 0 : 11, 11));
}

std::vector<ChiListing> read_listing(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<ChiListing> q;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == " TOTAL PART:") {
            q.emplace_back();
            q.back().total = vv(lines.at(i + 5), 0);
            q.back().total_imag_part = vv(lines.at(i + 10), 0);
        } else if (lines[i].rfind(" Partial contribution from ", 0) == 0 && !q.empty()) {
            std::string label = lines[i].substr(27);
            label.erase(0, label.find_first_not_of(' '));
            q.back().part[label] = vv(lines.at(i + 5), 0);
        }
    }
    return q;
}

// The density of states at the Fermi level the task found.
double dos_at_fermi_level(const std::string& out) {
    const std::size_t task = out.find("***** LmtChi   started");
    const std::size_t last = out.find(" Bands below the window:", task);
    const std::size_t line = out.rfind(" EF,TOS,DOS==", last);
    std::istringstream in(out.substr(line + 13));
    double ef = 0, tos = 0, dos = 0;
    in >> ef >> tos >> dos;
    return dos;
}

// One frequency, 0, unless the CHIFILE asks for more (its own default is
// ten, all at 0 without a range).
const std::string kStaticChi = "<FILE=CHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 0\n";

std::string run_chi(const std::string& name, const std::string& group, const std::vector<std::string>& q,
                    const std::string& ndiv = "8 8 8", const std::string& chifile = kStaticChi) {
    Folder f(name);
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-cu/";
    f.write("cu.ini", edited(read_file(dir + "cu.ini"), {{"ndiv(:) = 16 16 16", "ndiv(:) = " + ndiv},
                                                         {"lgroup = Find", "lgroup = " + group}}));
    f.write("cu.str", read_file(dir + "cu.str"));
    f.write("cu.pnt", pntfile(q));
    if (!chifile.empty()) f.write("cu.chi", chifile);
    f.write("cu.ctr", "cu\nini+str+scs+pnt\ncon+chi\n");
    EngineRun run({command_line(f, "cu", "cu.ctr")}, f.dir, kDevuzu6);
    EXPECT_EQ(run.wait(), 0) << run.out();
    EXPECT_NE(run.out().find("***** LmtChi   finished"), std::string::npos) << run.out();
    EXPECT_EQ(run.out().find("ERROR IN WEIGHTS"), std::string::npos);
    EXPECT_EQ(run.out().find("WRONG"), std::string::npos);
    return run.out();
}

TEST(Devuzu6LmtoChi, CopperChiOfTheReducedMeshEqualsTheFullZoneSumAndIsTheFermiLevelDosAtQZero) {
    const std::string crystal = run_chi("devuzu6_lmto_chi", "Find", {"0.0 0.0 0.0", "1.0 0.0 0.0"});
    const std::vector<ChiListing> c = read_listing(crystal);
    ASSERT_EQ(c.size(), 2u);

    // q = 0: -DOS(E_F) times the mean square phi weight of the states at
    // E_F, which lies between 0.8 and 1; no imaginary part at omega = 0.
    const double dos = dos_at_fermi_level(crystal);
    EXPECT_NEAR(dos, 5.717, 0.01);
    EXPECT_LT(c[0].total, -0.8 * dos);
    EXPECT_GT(c[0].total, -dos);
    EXPECT_EQ(c[0].total_imag_part, 0.0);
    // The cubic group: equal parts within the p, t2g and eg sets.
    const auto& p0 = c[0].part;
    ASSERT_EQ(p0.size(), 9u);
    EXPECT_EQ(p0.at("Cu@1::4p{x}"), p0.at("Cu@1::4p{z}"));
    EXPECT_EQ(p0.at("Cu@1::3d{yz}"), p0.at("Cu@1::3d{xy}"));
    EXPECT_EQ(p0.at("Cu@1::3d{x2-y2}"), p0.at("Cu@1::3d{3z2-1}"));
    double sum = 0;
    for (const auto& [label, x] : p0) sum += x;
    EXPECT_LT(sum, 0.0);

    // q = X along x, summed over the whole mesh without any operation.
    const std::vector<ChiListing> u = read_listing(run_chi("devuzu6_lmto_chi_unit", "Unit", {"1.0 0.0 0.0"}));
    ASSERT_EQ(u.size(), 1u);
    EXPECT_NEAR(c[1].total, u[0].total, 2e-3 * std::fabs(u[0].total));
    ASSERT_EQ(u[0].part.size(), 9u);
    for (const auto& [label, x] : u[0].part) EXPECT_NEAR(c[1].part.at(label), x, 2e-3) << label;
    // The little group of X (axis x) leaves y and z alike, not x.
    EXPECT_GT(std::fabs(c[1].part.at("Cu@1::4p{x}") - c[1].part.at("Cu@1::4p{y}")), 0.02);
}

// On the coarse 4x4x4 mesh without symmetry the d levels that the group
// keeps degenerate come out split by 1e-6 ... 1e-3, so a d band filled
// everywhere meets a window band at nearly its own energy where that band's
// corner occupation is fractional.  Its weight stays finite: chi(X) of the
// identity run lies within 3 % of the 48-operation run (-7.875 against
// -7.761 measured), where the energy differences at the corners alone once
// gave -2.8.
TEST(Devuzu6LmtoChi, CopperChiOnACoarseMeshWithoutSymmetryStaysNearTheReducedMesh) {
    const std::vector<ChiListing> c = read_listing(run_chi("devuzu6_lmto_chi_4", "Find", {"1.0 0.0 0.0"}, "4 4 4"));
    const std::vector<ChiListing> u = read_listing(run_chi("devuzu6_lmto_chi_4_unit", "Unit", {"1.0 0.0 0.0"}, "4 4 4"));
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_LT(c[0].total, -7.0);
    EXPECT_NEAR(u[0].total, c[0].total, 0.03 * std::fabs(c[0].total));
}

// The band window is that of the linear-response counts, E_F -+ 0.5 Ry
// (INIFILE key window), not the bands that cross E_F: the d bands below
// E_F are in it, so at q = 0 the d -> sp transitions give chi an imaginary
// part at 0.15 and 0.30 Ry (none at omega = 0), growing above the edge
// (-0.011 and -0.165 measured on this starting density).
TEST(Devuzu6LmtoChi, TheLinearResponseWindowKeepsTheInterbandTransitionsOfTheFilledBands) {
    const std::string out = run_chi("devuzu6_lmto_chi_window", "Find", {"0.0 0.0 0.0"}, "8 8 8",
                                    "<FILE=CHIFILE,INPUT=MODERN>\n<SECTION=CTRL>\n nomgchi = 2\n wminchi = 0.0\n"
                                    " wmaxchi = 0.3\n");
    EXPECT_NE(out.find(" LR information: # of fully filled bands (nff) =   0\n"
                       " LR information: # of bands crossing  EF (nef) =   7\n"),
              std::string::npos)
        << out;
    const std::vector<ChiListing> c = read_listing(out);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].total_imag_part, 0.0);
    EXPECT_LT(c[1].total_imag_part, -0.005);
    EXPECT_LT(c[2].total_imag_part, 5 * c[1].total_imag_part);
}

}  // namespace
