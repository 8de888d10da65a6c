#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "lattice/pseudo_hankel.h"
#include "lattice/sites.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using engine::testing::run_until_stop;

TEST(MakeHan, SmoothingRoots) {
    // x1^2 exp(-x1^2) = 0.02 (larger root) and x2^0 exp(-x2^2) = 0.04.
    const double x1 = INI_MAKEHAN_GAROOT(std::log(0.02), 2.0);
    EXPECT_NEAR(x1 * x1 * std::exp(-x1 * x1), 0.02, 1e-9);
    EXPECT_GT(x1, 1.0);
    EXPECT_NEAR(x1, 2.3754, 1e-4);
    EXPECT_NEAR(INI_MAKEHAN_GAROOT(std::log(0.04), 0.0), std::sqrt(std::log(25.0)), 1e-9);
    const auto none = run_until_stop([] { INI_MAKEHAN_GAROOT(std::log(2.0), 0.0); });
    EXPECT_EQ(none.message, "<INI_MAKEHAN_GAROOT> :: NO ROOT FOUND!");
    // The expansion equation: (h/x)^l exp(-(h/x)^2) = 2 (S x)^(l+2) exp(-(S x)^2).
    const double h = 3.0, s = 2.2;
    const double x = INI_MAKEHAN_GAROOT1(0.5, 2 * h, s, 3, 1);
    EXPECT_NEAR((h / x) * std::exp(-(h / x) * (h / x)), 2.0 * std::pow(s * x, 3) * std::exp(-(s * x) * (s * x)), 1e-9);
}

MakeHanInput input(std::vector<std::vector<cplx>> ek) {
    MakeHanInput in;
    in.EK = ek;
    in.sorts = {{2, 2, 2.5, "for Cu    "}};
    in.PAR = 6.8;
    const Vec3 origin{0, 0, 0};
    in.GPLW = SITEGEN(8.0, reciprocal(fixture::fcc()), {&origin, 1}).sites;
    in.EPLW = std::pow(2 * M_PI * 8.0 / in.PAR, 2);
    for (const auto& panel : ek)
        in.LBASIS.push_back(std::vector<std::vector<std::vector<bool>>>(panel.size(), {{true, true, true}}));
    in.TAU = {{0, 0, 0}};
    in.IS = {1};
    return in;
}

TEST(MakeHan, CutoffsRoundToWholeShells) {
    PseudoHankel ph;
    const MakeHanInput in = input({{cplx(-0.1, 0.0)}, {cplx(-2.0, 0.0)}});
    const auto r = run_until_stop([&] { ph = MAKEHAN(in); });
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_NEAR(ph.ETAB[0][0][0][0], 2.3754 / 2.5, 1e-4);
    // Second panel: s, p, d share the smoothing of l = min(LMAXB, 2).
    EXPECT_EQ(ph.ETAB[1][0][0][0], ph.ETAB[1][0][0][2]);
    for (int l = 0; l <= 2; ++l) {
        const int nb = ph.NPLWB[0][0][0][static_cast<std::size_t>(l)];
        // The last kept plane wave closes its shell: the next one is longer.
        ASSERT_LT(nb + 1, static_cast<int>(in.GPLW.size()));
        EXPECT_GT(norm(in.GPLW[static_cast<std::size_t>(nb + 1)]) - norm(in.GPLW[static_cast<std::size_t>(nb)]), 1e-8);
        EXPECT_NEAR(ph.CUT[0][0][0][static_cast<std::size_t>(l)], 2 * M_PI * norm(in.GPLW[static_cast<std::size_t>(nb)]) / in.PAR, 1e-12);
    }
    EXPECT_GE(ph.NPLWHAN, ph.NPLWB[0][0][0][2]);
    EXPECT_EQ(r.lines()[2], " Position : (     0.00000,     0.00000,     0.00000) for Cu");
}

TEST(MakeHan, ARootSearchWithoutSignChangeStopsWithTheCallersText) {
    // An accuracy of 1 or more has no root at l = 0 (x^0 exp(-x^2) < 1):
    // the smoothing search stops, with its own name or the text given.
    struct Case {
        double epsr, epsg;
        std::string text, expected;
    };
    const Case cases[] = {
        {0.02, 2.0, "", "<INI_MAKEHAN_GAROOT> :: NO ROOT FOUND!"},
        {0.02, 2.0, " NO ROOT FOUND IN <GAROOT>", " NO ROOT FOUND IN <GAROOT>"},
    };
    for (const Case& c : cases) {
        MakeHanInput in = input({{cplx(-0.1, 0.0)}});
        in.EPSR = c.epsr;
        in.EPSG = c.epsg;
        in.no_root_text = c.text;
        const auto r = run_until_stop([&] { MAKEHAN(in); });
        ASSERT_TRUE(r.stopped) << c.text;
        EXPECT_EQ(r.message, c.expected);
    }
}

TEST(MakeHan, EveryAtomGetsTheAccuracyTableOfItsSort) {
    // Atoms of two sorts, interleaved: the listing must be the tables each
    // atom prints when it stands alone, one after the other.
    MakeHanInput in = input({{cplx(-0.1, 0.0)}, {cplx(-2.0, 0.0)}});
    in.sorts.push_back({2, 2, 2.1, "for Ag    "});
    for (auto& panel : in.LBASIS)
        for (auto& k : panel) k.push_back({true, false, true});
    in.TAU = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0.5, 0.5, 0}};
    in.IS = {1, 2, 1, 2};
    const auto all = run_until_stop([&] { MAKEHAN(in); });
    ASSERT_FALSE(all.stopped) << all.printed;
    std::string alone;
    for (std::size_t a = 0; a < in.TAU.size(); ++a) {
        MakeHanInput one = in;
        one.TAU = {in.TAU[a]};
        one.IS = {in.IS[a]};
        const auto r = run_until_stop([&] { MAKEHAN(one); });
        ASSERT_FALSE(r.stopped) << r.printed;
        // What comes after the first position line is the atom's own.
        const std::size_t from = r.printed.find(" Position");
        ASSERT_NE(from, std::string::npos);
        alone += a == 0 ? r.printed : r.printed.substr(from);
    }
    EXPECT_EQ(all.printed, alone);
}

TEST(MakeHan, TooLowCutoffStops) {
    const auto r = run_until_stop([&] { MAKEHAN(input({{cplx(500.0, 0.0)}})); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.lines()[2], "Terminated in <MAKEHAN>:");
}

TEST(MakeTei, TeilorSphere) {
    const Mat3 b = reciprocal(fixture::sc());
    const Vec3 origin{0, 0, 0};
    const std::vector<Vec3> g = SITEGEN(4.0, b, {&origin, 1}).sites;
    TeilorSphere t;
    const auto r = run_until_stop([&] { t = MAKETEI(b, false, {}, g, 0.0, 1, 1.0); });
    EXPECT_EQ(t.BZM, 5.0);
    EXPECT_NEAR(t.RBZ, std::sqrt(0.75), 1e-9);  // the cube corner of the zone
    EXPECT_EQ(t.NTEI, static_cast<int>(g.size()) - 1);  // every listed vector within 5 zone radii
    run_until_stop([&] { t = MAKETEI(b, false, {}, g, 1.0, 1, 1.0); });
    EXPECT_LE(norm(g[static_cast<std::size_t>(t.NTEI)]), t.RTEI);
    EXPECT_GT(norm(g[static_cast<std::size_t>(t.NTEI + 1)]), t.RTEI);
    run_until_stop([&] { t = MAKETEI(b, false, {}, g, 1.0, 0, 1.0); });
    EXPECT_EQ(t.NTEI, static_cast<int>(g.size()));
}

}  // namespace
