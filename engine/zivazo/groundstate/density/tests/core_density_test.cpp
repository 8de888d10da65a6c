// The core density: a hydrogen-like ion against the Dirac level and the
// Schrödinger density, frozen cores, the renormalisation and its stops.

#include "density/core_density.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "radial/quadrature.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace density {
namespace {

constexpr double PI = 3.141592653589793;

struct CoreCase {
    testing::Cell cell;
    std::vector<zivazo::SortSettings> sorts;
    SphericalField frozen;
    CoreInputs inputs() {
        CoreInputs in;
        in.layout = &cell.layout;
        in.meshes = &cell.meshes;
        in.sorts = &sorts;
        in.RHO_CORFRZ = &frozen;
        return in;
    }
};

// One sort of charge z in its bare Coulomb potential, 1s² deep core and a 2s valence line.
CoreCase ion(double z, int nspin, double zcor) {
    CoreCase c{testing::make_cell({5.0}, 0, nspin, 1, 800, 0.02), {}, {}};
    zivazo::SortSettings s;
    s.znuc = z;
    s.zcor = zcor;
    s.name = "He        ";
    s.icor = 1;
    s.conf = {{1, 0, 1, 2.0, -3.0, zivazo::DEEP_CORE}, {2, 0, 1, 1.9, -0.5, zivazo::VALENCE_LEVEL}};
    c.sorts = {s};
    for (int sp = 0; sp < nspin; ++sp)
        for (int i = 1; i <= 800; ++i)
            c.cell.pot.V_MT(i, 0, 0, sp, 0) = -2.0 * z / c.cell.meshes.r(i, 0) * std::sqrt(4 * PI);
    c.frozen.allocate(800, 1, nspin);
    return c;
}

double charge(const testing::Cell& c, int s, bool sphere) {
    std::vector<double> f(801), fi(801);
    for (int i = 0; i <= 800; ++i)
        f[static_cast<std::size_t>(i)] =
            (sphere ? c.rho.RHO_MT(i, 0, 0, s, 0).real() : c.rho.RHO_COR(i, 0, s)) / std::sqrt(4 * PI) * c.meshes.wrad(i, 0);
    radial::LIB_SIMPSON(0.02, f, fi);
    return fi[800];
}

// The Dirac 1s level of charge z in Rydberg.
double dirac_1s(double z) {
    const double cc = 274.072, za = 2.0 * z / cc;
    return cc * cc / 2.0 * (1.0 / std::sqrt(1.0 + za * za / (1.0 - za * za)) - 1.0);
}

TEST(CoreDensity, HydrogenLikeIonGivesTheDiracLevelAndTheOneSDensity) {
    CoreCase c = ion(2.0, 2, 2.0);
    for (int i = 0; i <= 800; ++i) c.cell.rho.RHO_MT(i, 0, 0, 1, 0) = 0.01;  // some valence
    engine::testing::CapturedOutput out;
    RENCOR(c.inputs(), c.cell.pot, c.cell.rho);
    EXPECT_NEAR(c.sorts[0].conf[0].energy, dirac_1s(2.0), 1e-6);
    EXPECT_DOUBLE_EQ(c.sorts[0].conf[1].energy, -0.5);  // valence levels are not searched
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(charge(c.cell, s, false), 1.0, 1e-10);
        for (int i : {500, 600, 700}) {  // away from the weak relativistic cusp
            const double r = c.cell.meshes.r(i, 0);
            const double exact = 1.0 * 8.0 / PI * std::exp(-4.0 * r) * std::sqrt(4 * PI);  // half of 2·Z³/π e^−2Zr per spin
            EXPECT_NEAR(c.cell.rho.RHO_COR(i, 0, s), exact, 2e-3 * exact) << r;
            EXPECT_NEAR(c.cell.rho.RHO_MT(i, 0, 0, s, 0).real(), c.cell.rho.RHO_COR(i, 0, s) + (s == 1 ? 0.01 : 0.0), 1e-14);
        }
    }
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(20), "  # el.  Levels(Ry) He        ; Zcor=  2.0000    ");
    EXPECT_EQ(lines[1].substr(20, 6), "    2 ");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 10), "; deepcore");
    EXPECT_EQ(lines[2].substr(20), "    1                 ; valence ");  // 1.9 prints truncated
}

TEST(CoreDensity, RenormalisationFactorAndItsWarning) {
    struct Case {
        double zcor;
        bool warned;
        double stored;  // charge left in RHO_COR per spin
    };
    for (const Case& k : {Case{2.1, false, 2.1}, Case{2.5, true, 2.5}, Case{1.5, true, 1.5}, Case{0.0005, false, 2.0}}) {
        CoreCase c = ion(2.0, 1, k.zcor);
        engine::testing::CapturedOutput out;
        RENCOR(c.inputs(), c.cell.pot, c.cell.rho);
        EXPECT_NEAR(charge(c.cell, 0, false), k.stored, 1e-9) << k.zcor;
        EXPECT_NEAR(charge(c.cell, 0, true), k.stored, 1e-9) << k.zcor;
        EXPECT_EQ(out.str().find("UNUSUALLY LARGE RENORMALIZATION OF ZCOR") != std::string::npos, k.warned) << k.zcor;
    }
}

// A frozen core is copied from the density and renormalised; its levels are
// those of the present potential, and nothing is printed.
TEST(CoreDensity, FrozenCoreIsCopiedRenormalisedAndNotPrinted) {
    CoreCase c = ion(2.0, 2, 2.0);
    c.sorts[0].icor = 0;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 800; ++i)
            c.frozen(i, 0, s) = 1.5 * 8.0 / PI * std::exp(-4.0 * c.cell.meshes.r(i, 0)) * std::sqrt(4 * PI);
    engine::testing::CapturedOutput out;
    RENCOR(c.inputs(), c.cell.pot, c.cell.rho);
    EXPECT_EQ(out.str(), "");
    // The density stays, the level follows the potential.
    EXPECT_NEAR(c.sorts[0].conf[0].energy, dirac_1s(2.0), 1e-6);
    EXPECT_DOUBLE_EQ(c.sorts[0].conf[1].energy, -0.5);
    for (int s = 0; s < 2; ++s) EXPECT_NEAR(charge(c.cell, s, true), 1.0, 1e-9);
}

// A density built from free atoms keeps no core density: a frozen core is
// then solved once like a soft one, with a warning, and the core that goes
// out with the density is kept unchanged by the next call.
TEST(CoreDensity, FrozenCoreFromFreeAtomsIsSolvedOnceThenKept) {
    CoreCase soft = ion(2.0, 2, 2.0);
    {
        engine::testing::CapturedOutput quiet;
        RENCOR(soft.inputs(), soft.cell.pot, soft.cell.rho);
    }
    CoreCase c = ion(2.0, 2, 2.0);
    c.sorts[0].icor = 0;
    {
        engine::testing::CapturedOutput out;
        RENCOR(c.inputs(), c.cell.pot, c.cell.rho);
        EXPECT_NE(out.str().find("Warning from <RENCOR>"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("no frozen core of sort 1 (He)"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("Levels(Ry)"), std::string::npos) << out.str();  // a frozen core prints no levels
    }
    EXPECT_NEAR(c.sorts[0].conf[0].energy, soft.sorts[0].conf[0].energy, 1e-12);
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(charge(c.cell, s, false), 1.0, 1e-10);
        for (int i = 0; i <= 800; i += 50) EXPECT_DOUBLE_EQ(c.cell.rho.RHO_COR(i, 0, s), soft.cell.rho.RHO_COR(i, 0, s));
    }
    // The next iteration reads that core back as its frozen core: in a
    // potential raised by 0.3 Ry it is copied, not solved again, and says
    // nothing; only its level follows the potential, 0.3 Ry up.
    CoreCase next = ion(2.0, 2, 2.0);
    next.sorts[0].icor = 0;
    next.frozen = c.cell.rho.RHO_COR;
    for (int s = 0; s < 2; ++s)
        for (int i = 1; i <= 800; ++i) next.cell.pot.V_MT(i, 0, 0, s, 0) += 0.3 * std::sqrt(4 * PI);
    engine::testing::CapturedOutput out;
    RENCOR(next.inputs(), next.cell.pot, next.cell.rho);
    EXPECT_EQ(out.str(), "");
    EXPECT_NEAR(next.sorts[0].conf[0].energy, dirac_1s(2.0) + 0.3, 1e-6);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 800; i += 50) EXPECT_NEAR(next.cell.rho.RHO_COR(i, 0, s), c.cell.rho.RHO_COR(i, 0, s), 1e-12 * (1.0 + c.cell.rho.RHO_COR(i, 0, s)));
}

// A core state the search cannot converge is reported and its last search
// function is taken; a core without charge cannot be renormalised and stops
// the run.
TEST(CoreDensity, UnconvergedCoreStatesWarnAndEmptyCoresStop) {
    {
        CoreCase c = ion(2.0, 1, 2.0);
        for (int i = 0; i <= 800; ++i) c.cell.pot.V_MT(i, 0, 0, 0, 0) = 1.0;  // repulsive: nothing binds
        const engine::testing::Stopped st =
            engine::testing::run_until_stop([&] { RENCOR(c.inputs(), c.cell.pot, c.cell.rho); });
        EXPECT_NE(st.printed.find("was not converged in the potential"), std::string::npos) << st.printed;
        EXPECT_FALSE(st.stopped) << st.message;
        EXPECT_NE(st.printed.find("1s1/2    1  0  1/2    2"), std::string::npos) << st.printed;
    }
    struct Case {
        const char* what;
        int icor;
        double znuc;
        const char* message;
    };
    // An empty sphere solves no core states; with core electrons its empty
    // core density cannot be renormalised, frozen or soft.
    for (const Case& k : {Case{"empty sphere, soft core", 1, 0.0, "holds no charge"},
                          Case{"empty sphere, frozen core", 0, 0.0, "holds no charge"}}) {
        CoreCase c = ion(2.0, 1, 2.0);
        c.sorts[0].icor = k.icor;
        c.sorts[0].znuc = k.znuc;
        const engine::testing::Stopped st =
            engine::testing::run_until_stop([&] { RENCOR(c.inputs(), c.cell.pot, c.cell.rho); });
        EXPECT_TRUE(st.stopped) << k.what;
        EXPECT_NE(st.printed.find(k.message), std::string::npos) << k.what << ": " << st.printed;
    }
}

}  // namespace
}  // namespace density
