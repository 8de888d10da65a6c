// The space group of the set-up, the symmetry-allowed density components
// and GRPFILE.

#include "engine/testing/unique_temp_path.h"
#include "scfsetup/allowed_components.h"
#include "scfsetup/grpfile.h"
#include "scfsetup/space_group_setup.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "kernels/specfun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;
using engine::testing::run_until_stop;

// One symmetry operation held in integers, so that two lists of them compare exactly. The
// defaulted comparison orders by W first and then by w; fractional_ops sorts by it.
struct Op {
    std::array<int, 9> W;  // fractional rotation, row-major
    std::array<int, 3> w;  // translation in twelfths, reduced into [0, 12)
    auto operator<=>(const Op&) const = default;
};

// reference/space_group_reference.py (python3-spglib).
#include "space_group_reference.inc"

// A cell of one sort, with the rows of a as its lattice vectors and tau Cartesian in the same
// units. A test that needs more sorts must replace the per-sort members itself, as the two-sort
// bcc test does.
GroupInput crystal(const lattice::Mat3& a, std::vector<lattice::Vec3> tau, int lgnt = 4) {
    GroupInput in;
    in.nsort = 1;
    // The atom count is read here, before tau is moved from below; the other order would leave no
    // reliable size.
    in.is.assign(tau.size(), 1);
    in.znuc = {29.0};
    in.namein = {"Cu        "};
    in.tau = std::move(tau);
    in.tran = a;
    // Three components per sort, hence 3 here and 6 where a test sets two sorts.
    in.axmag.assign(3, 0.0);
    in.axext.assign(3, 0.0);
    in.lgnt = lgnt;
    return in;
}

// Primitive vectors in units of the cubic edge: the fcc cell has volume 1/4, the bcc cell 1/2, so
// each holds one atom.
const lattice::Mat3 FCC{{{0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}};
const lattice::Mat3 BCC{{{-.5, .5, .5}, {.5, -.5, .5}, {.5, .5, -.5}}};

// The close-packed hexagonal cell with the ideal ratio c/a = sqrt(8/3), about 1.633. Its first two
// vectors stand at 120 degrees.
GroupInput hcp() {
    const double c = std::sqrt(8.0 / 3.0), s = std::sqrt(3.0) / 2.0;
    const lattice::Mat3 a{{{1, 0, 0}, {-.5, s, 0}, {0, 0, c}}};
    // Fractional to Cartesian. The third vector has only a z component and the other two have
    // none, so f3 * c is the whole z.
    auto at = [&](double f1, double f2, double f3) {
        return lattice::Vec3{f1 * a[0][0] + f2 * a[1][0], f1 * a[0][1] + f2 * a[1][1], f3 * c};
    };
    // The sites are each other's negatives modulo the lattice: -(1/3, 2/3, 1/4) is (2/3, 1/3,
    // 3/4). Inversion at the origin therefore swaps the atoms.
    return crystal(a, {at(1.0 / 3, 2.0 / 3, .25), at(2.0 / 3, 1.0 / 3, .75)});
}

// The elements as fractional operations x' = W x + w: the element maps x to
// M(x - t), so W = A^-1 M A and w = -A^-1 M t.
std::vector<Op> fractional_ops(const GroupSetup& g, const lattice::Mat3& a) {
    // A^-1 through the reciprocal vectors b_i . a_j = delta_ij.
    const double vol = lattice::dot(a[0], lattice::cross(a[1], a[2]));
    // Row i becomes b_i, the cross product of the next two lattice vectors in cyclic order over
    // the signed volume. The dot product of b_i with a Cartesian vector is then its i-th
    // fractional coordinate.
    lattice::Mat3 b{};
    for (int i = 0; i < 3; ++i) {
        const auto c = lattice::cross(a[static_cast<std::size_t>((i + 1) % 3)], a[static_cast<std::size_t>((i + 2) % 3)]);
        for (int k = 0; k < 3; ++k) b[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = c[static_cast<std::size_t>(k)] / vol;
    }
    // Applies rotation number h to a Cartesian vector. subspan(1, 9) passes over the entry at
    // offset 0 and hands on the nine after it.
    auto rotate = [&](int h, const lattice::Vec3& v) {
        lattice::Vec3 r{};
        kernels::LIB_ROTVEC(v[0], v[1], v[2], r[0], r[1], r[2], g.rot.u(h).subspan(1, 9), 1);
        return r;
    };
    std::vector<Op> ops;
    for (int e = 1; e <= g.group.NGRP; ++e) {
        // e counts the group's elements from 1, while h is the number of the element's rotation in
        // the table; the two differ in general, and rotate needs h.
        const int h = g.group.irgrp(e);
        Op op{};
        for (int j = 0; j < 3; ++j) {
            // The image of lattice vector j, in fractional coordinates, is column j of W. A
            // symmetry of the lattice makes these whole numbers, so lround only removes rounding
            // noise.
            const auto col = rotate(h, a[static_cast<std::size_t>(j)]);
            for (int i = 0; i < 3; ++i)
                op.W[static_cast<std::size_t>(3 * i + j)] = static_cast<int>(std::lround(lattice::dot(b[static_cast<std::size_t>(i)], col)));
        }
        const auto mt = rotate(h, g.group.taugrp(e));
        for (int i = 0; i < 3; ++i) {
            const double f = -lattice::dot(b[static_cast<std::size_t>(i)], mt);
            // f - floor(f) lies between 0 and 1, so f = -0.25 gives 0.75 and then 9. An f just
            // below a whole number rounds to 12, which the remainder takes back to 0, so a zero
            // translation has one form only.
            op.w[static_cast<std::size_t>(i)] = static_cast<int>(((std::lround(12.0 * (f - std::floor(f))) % 12) + 12) % 12);
        }
        ops.push_back(op);
    }
    // The order in which MAKEGRP numbers its elements must not matter, so the list is sorted; the
    // expected tables have to stand in the same order to compare equal.
    std::sort(ops.begin(), ops.end());
    return ops;
}

TEST(SpaceGroupSetupTest, ElementsEqualThoseOfAnIndependentSymmetryFinder) {
    struct Case {
        const char* name;
        GroupInput in;
        const std::vector<Op>* expected;
        char system;
    };
    const Case cases[] = {{"fcc", crystal(FCC, {{0, 0, 0}}), &FCC_OPS, 'C'},
                          {"bcc", crystal(BCC, {{0, 0, 0}}), &BCC_OPS, 'C'},
                          {"hcp", hcp(), &HCP_OPS, 'H'}};
    for (const auto& c : cases) {
        CapturedOutput out;
        const auto g = MAKEGRP(c.in);
        EXPECT_EQ(g.sys_found, c.system) << c.name;
        EXPECT_TRUE(g.closed) << c.name;
        EXPECT_EQ(fractional_ops(g, c.in.tran), *c.expected) << c.name;
        EXPECT_EQ(out.lines_containing("CHECK INPUT ROTATIONAL SYSTEM!"), 0);
    }
}

TEST(SpaceGroupSetupTest, RequestedSystemThatDisagreesIsUsedWithAWarning) {
    auto in = hcp();
    // Asks for the cubic system on a hexagonal crystal; the check on sys_in below shows that 1
    // stands for 'C'.
    in.rsys = 1;
    CapturedOutput out;
    const auto g = MAKEGRP(in);
    EXPECT_EQ(g.sys_found, 'H');
    EXPECT_EQ(g.sys_in, 'C');
    // The request is obeyed at a price: the group is built from the nops[0] elements, fewer than
    // nops[1].
    EXPECT_GT(g.nops[1], g.nops[0]);
    EXPECT_EQ(g.group.NGRP, g.nops[0]);
    EXPECT_EQ(out.lines_containing(" Found rotational system:H"), 1);
    EXPECT_EQ(out.lines_containing(" Input rotational system:C"), 1);
}

TEST(SpaceGroupSetupTest, SortsOfTheLatticeGroupAndTheUnitGroup) {
    // Two atoms of one element at the two sites of a bcc cell, given as two sorts.
    auto in = crystal({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{0, 0, 0}, {.5, .5, .5}});
    in.nsort = 2;
    in.is = {1, 2};
    // Equal charges, so only the sort numbers tell the two atoms apart.
    in.znuc = {26.0, 26.0};
    in.namein = {"Fe1       ", "Fe2       "};
    in.axmag.assign(6, 0.0);
    in.axext.assign(6, 0.0);
    {
        CapturedOutput out;
        const auto g = MAKEGRP(in);
        // 48 rotations times two translations, zero and the body centre, make 96. The group proper
        // keeps the sorts apart, loses the translation that swaps the atoms and stays at 48.
        EXPECT_EQ(g.nlat[0], 96);  // the lattice group sees the bcc translation
        EXPECT_EQ(g.group.NGRP, 48);
        EXPECT_EQ(out.lines_containing("# of sorts according to  lattice  group  found:   1"), 1);
        EXPECT_EQ(out.lines_containing("Warning message from <MAKEGRP>:"), 1);
        // Atom 2 is listed in all three printouts.
        EXPECT_EQ(out.lines_containing(" Atom    2; ( 0.50000    , 0.50000    , 0.50000    ) :Fe2       "), 3);
    }
    in.lgroup = LGROUP_UNIT;
    CapturedOutput out;
    EXPECT_EQ(MAKEGRP(in).group.NGRP, 1);
}

// Component input for the crystal that g describes, with one lmaxv for every sort. Pass the same
// input that MAKEGRP was given, so that atoms and sorts agree with the group.
ComponentInput components_for(const GroupInput& g, int lmaxv) {
    ComponentInput c;
    c.is = g.is;
    c.lmaxv.assign(static_cast<std::size_t>(g.nsort), lmaxv);
    c.lmaxt.assign(static_cast<std::size_t>(g.nsort), 2);
    c.name = g.namein;
    c.tau = g.tau;
    return c;
}

TEST(AllowedComponentsTest, CubicSiteAllowsTheCubicHarmonicsOnly) {
    CapturedOutput out;
    const auto in = crystal(FCC, {{0, 0, 0}}, 9);
    const auto g = MAKEGRP(in);
    // On a cubic site l = 0 gives one component, l = 4 and l = 6 three each (m = -4, 0, 4) and l =
    // 8 five (m = -8, -4, 0, 4, 8): 1 + 3 = 4, then 7, then 12.
    for (auto [lmax, count] : {std::pair{4, 4}, {6, 7}, {8, 12}}) {
        // Drops the printout of the pass before. The lists for lmax 4 and 6 would otherwise add to
        // the line counts at the end of the test. The print for lmax 8 stays, but its longest list
        // has five m, so its shorter lists are indented further and do not match.
        out.clear();
        const auto c = MAKESYM(components_for(in, lmax), g);
        EXPECT_EQ(c.NLMC_AT[0], count) << lmax;
        EXPECT_EQ(c.NLMC, count);
    }
    const auto c = MAKESYM(components_for(in, 4), g);
    // The index is lm = l*l + l + m + 1, counted from 1, so 2 to 16 cover l = 1 to 3 and 17 to 25
    // cover l = 4. The second argument is the atom, counted from 0.
    EXPECT_TRUE(c.lmsym(1, 0));
    for (int lm = 2; lm <= 16; ++lm) EXPECT_FALSE(c.lmsym(lm, 0)) << lm;
    EXPECT_TRUE(c.lmsym(17, 0));   // l = 4, m = -4
    EXPECT_TRUE(c.lmsym(21, 0));   // m = 0
    EXPECT_TRUE(c.lmsym(25, 0));   // m = 4
    // lmind gives the place among the allowed components, here 1, 17, 21 and 25, so lm = 25 comes
    // fourth.
    EXPECT_EQ(c.lmind(25, 0), 4);
    EXPECT_EQ(out.lines_containing(" l= 4 ; m=   -4   0   4"), 1);
    // Two m fewer than the longest list: four columns further right.
    EXPECT_EQ(out.lines_containing(" l= 0 ; m=        0"), 1);
}

TEST(AllowedComponentsTest, IdentityAloneAllowsEverything) {
    auto in = crystal(FCC, {{0, 0, 0}}, 5);
    in.lgroup = LGROUP_UNIT;
    CapturedOutput out;
    const auto g = MAKEGRP(in);
    const auto c = MAKESYM(components_for(in, 4), g);
    // All (4 + 1)^2 = 25 components survive, so the packed place of each equals its lm.
    EXPECT_EQ(c.NLMC_AT[0], 25);
    for (int lm = 1; lm <= 25; ++lm) EXPECT_EQ(c.lmind(lm, 0), lm);
}

class GrpFileTest : public ::testing::Test {
protected:
    std::filesystem::path path = engine::testing::unique_temp_path("scfsetup_test.grp");
    // Runs after a failed assertion too, and does no harm in a test that wrote no file, since
    // removing a missing path is not an error.
    void TearDown() override { std::filesystem::remove(path); }

    static std::vector<std::string> lines_of(const std::filesystem::path& p) {
        std::ifstream f(p);
        std::vector<std::string> v;
        for (std::string l; std::getline(f, l);) v.push_back(l);
        return v;
    }
    // Opening the stream truncates the file, so each call replaces the former contents; the stream
    // closes on return, before anything reads the file.
    void write_lines(const std::vector<std::string>& v) {
        std::ofstream f(path);
        for (const auto& l : v) f << l << "\n";
    }
};

TEST_F(GrpFileTest, WrittenGroupReadsBackUnchanged) {
    CapturedOutput out;
    const auto in = hcp();
    auto g = MAKEGRP(in);
    write_grpfile(path.string(), g);
    const auto text = lines_of(path);
    EXPECT_EQ(text.at(0), "<FILE=GRPFILE,INPUT=MODERN>");
    EXPECT_EQ(text.at(1), std::string(55, '*'));
    EXPECT_EQ(text.at(6).substr(0, 25), "****  Element description");
    EXPECT_EQ(text.at(7).substr(0, 9), " Oper = U");
    EXPECT_EQ(text.at(12).substr(0, 34), " Shift=  0.00000, 0.00000, 0.00000");
    auto copy = g;
    // Without this the copy would already hold the right rotation numbers, and their comparison
    // would pass even if nothing had been read.
    copy.group.IRGRP.assign(copy.group.IRGRP.size(), 0);
    read_grpfile(path.string(), copy, in.is, in.tau);
    EXPECT_EQ(copy.group.IRGRP, g.group.IRGRP);
    EXPECT_EQ(copy.group.TAUGRP, g.group.TAUGRP);
    EXPECT_EQ(copy.group.IPATOM, g.group.IPATOM);
    EXPECT_EQ(copy.group.RDC, g.group.RDC);
    EXPECT_EQ(copy.group.SPHASE, g.group.SPHASE);
    EXPECT_EQ(copy.group.USPINGRP, g.group.USPINGRP);
    EXPECT_EQ(copy.group.MULTAB, g.group.MULTAB);
    EXPECT_EQ(out.lines_containing(" Group elements overwritten by GRPFILE :  24"), 1);
}

TEST_F(GrpFileTest, CombinedElementIsDescribedByItsRotationWithInversion) {
    CapturedOutput out;
    const auto g = MAKEGRP(crystal(FCC, {{0, 0, 0}}));
    const auto lines = grpfile_lines(g);
    // Cubic element 26 is the inversion times element 2.
    const auto e26 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" iKov = 26 ", 0) == 0; });
    ASSERT_NE(e26, lines.end());
    // The blank after the number matters: without it the prefix would also match elements 20 to
    // 29.
    const auto e2 = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" iKov = 2 ", 0) == 0; });
    // An element's description has the operation one line above iKov, and the axis, the angle and
    // the inversion flag on the three lines below.
    EXPECT_EQ((e26 - 1)->substr(0, 9), " Oper = C");
    EXPECT_EQ(*(e26 + 1), *(e2 + 1));  // axis
    EXPECT_EQ(*(e26 + 2), *(e2 + 2));  // angle
    EXPECT_EQ((e26 + 3)->substr(0, 9), " Inv  = y");
}

TEST_F(GrpFileTest, DamagedFilesAreRefusedAndTheGroupKept) {
    CapturedOutput quiet;
    const auto in = crystal(FCC, {{0, 0, 0}});
    const auto g = MAKEGRP(in);
    write_grpfile(path.string(), g);
    const auto good = lines_of(path);
    const auto grat = static_cast<std::size_t>(std::find_if(good.begin(), good.end(), [](const std::string& l) {
                                                   return l.rfind("<SECTION=GRAT>", 0) == 0;
                                               }) - good.begin());
    // A copy of the good file with line k replaced, so that each case carries a single fault.
    auto with = [&](std::size_t k, std::string text) {
        auto v = good;
        v.at(k) = std::move(text);
        return v;
    };
    auto truncated = good;
    // Keeps 18 record lines after the head, one whole element of ten lines and part of the next,
    // while the head still announces 48.
    truncated.resize(grat + 20);
    auto open_group = good;  // the last element dropped: 47 elements cannot be closed
    open_group.resize(good.size() - 10);
    // The head must announce 47 as well, or the file would be refused for ending early and the
    // closure check would not be reached.
    open_group.at(grat + 1) = " 47 25 1";
    struct Case {
        const char* what;
        std::vector<std::string> file;
        const char* expected;
    } cases[] = {
        {"no grat", std::vector<std::string>(good.begin(), good.begin() + static_cast<long>(grat)), "MISSING INFO IN GRPFILE"},
        {"atom count", with(grat + 1, " 48 25 2"), "NATOM MISMATCH IN GRPFILE"},
        {"element count", with(grat + 1, " 0 25 1"), "element count 0"},
        {"element number", with(grat + 2, " 49"), "element number 49"},
        {"atom image", with(grat + 10, " 2"), "atom image 2"},
        {"truncated", truncated, "the file ends before"},
        {"open group", open_group, "not a group"},
    };
    for (const auto& c : cases) {
        write_lines(c.file);
        // A fresh copy for each case, so the last check shows that a refused file leaves the
        // rotation numbers untouched.
        auto copy = g;
        const auto r = run_until_stop([&] { read_grpfile(path.string(), copy, in.is, in.tau); });
        ASSERT_TRUE(r.stopped) << c.what;
        EXPECT_NE((r.printed + r.message).find(c.expected), std::string::npos) << c.what << "\n" << r.printed << r.message;
        EXPECT_EQ(copy.group.IRGRP, g.group.IRGRP) << c.what;
    }
}

TEST_F(GrpFileTest, ClosedSubgroupOfTheUserIsTaken) {
    CapturedOutput quiet;
    const auto in = crystal(FCC, {{0, 0, 0}});
    auto g = MAKEGRP(in);
    write_grpfile(path.string(), g);
    auto lines = lines_of(path);
    const auto grat = static_cast<std::size_t>(std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                                                   return l.rfind("<SECTION=GRAT>", 0) == 0;
                                               }) - lines.begin());
    // Keep the identity (element 1) only: its records are the 10 after the head.
    lines.resize(grat + 2 + 10);
    // The count in the head must match the single element kept.
    lines.at(grat + 1) = " 1 0 1";
    write_lines(lines);
    // Reads into the full group itself, which must shrink from 48 elements to 1, with a
    // multiplication table to match.
    read_grpfile(path.string(), g, in.is, in.tau);
    EXPECT_EQ(g.group.NGRP, 1);
    EXPECT_EQ(g.group.multab(1, 1), 1);
}

}  // namespace
}  // namespace scfsetup
