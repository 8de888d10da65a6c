// Band-centre logarithmic derivatives.

#include "scfsetup/band_centre.h"

#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace scfsetup {
namespace {

// One sort with a p orbital of band-centre choice (MNU 3, MQN 2), one panel,
// one tail energy; the band centre E = X/Y, a phase that the test chooses.
struct Case {
    double dnu = 0.4;
    double centre_phase = 2.7, chem_phase = 2.7;
    double y = 1.0;
    double ec = -1.0, pkkr = 1.0;
    double seen_energy = 0.0;
    BandCentreInputs in;
    Case() {
        in.nsort = 1;
        in.nspin = 1;
        in.npan = 1;
        in.natom = 1;
        in.lmaxbmx = 1;
        in.nkap = {1};
        in.lmaxb = {1};
        in.neqat = {1};
        in.is = {1};
        in.lrwf = 2;
        in.chem = 0.3;
        in.amixrho = 1.0;
        in.mnu = [](int l, int, int, int) { return l == 1 ? 3 : 1; };
        in.mqn = [](int, int, int, int) { return 2; };
        in.iclass = [](int, int, int, int) { return 1; };
        in.eorb = [this](int, int, int, int, int) { return std::complex<double>(0.6 * y, 0.0); };
        in.qorb = [this](int, int, int, int, int) { return std::complex<double>(y, 0.0); };
        in.ec_kkr = [this](int, int, int, int) { return ec; };
        in.p_kkr = [this](int, int, int, int) { return pkkr; };
        in.dnu = [this](int, int, int, int, int) -> double& { return dnu; };
        in.phase = [this](double e, int, int, int) {
            if (std::abs(e - 0.3) < 1e-12 && std::abs(seen_energy) > 0) return chem_phase;
            seen_energy = e;
            return centre_phase;
        };
    }
};

double run(Case& c) {
    BandCentreDerivatives d;
    d.SCF_LDIAGAVG(0, c.in);
    d.SCF_LDIAGAVG(1, c.in);
    return c.dnu;
}

TEST(BandCentreTest, PhaseGivesTheLogarithmicDerivativeWithItsBounds) {
    struct Row {
        const char* what;
        double centre, chem, y, ec, pkkr, expected;
    } rows[] = {
        {"phase 2.7", 2.7, 2.7, 1.0, -1.0, 1.0, std::tan(-0.2 * M_PI)},
        {"above l", 2.1, 2.1, 1.0, -1.0, 1.0, 0.95},
        {"below -10", 2.9999, 2.9999, 1.0, -1.0, 1.0, -10.0},
        {"wrong n at both", 3.4, 3.4, 1.0, -1.0, 1.0, 0.95},
        {"no band weight", 2.7, 2.7, 0.0, -1.0, 1.0, 0.4},
        {"band above Fermi level", 2.7, 2.7, 1.0, 0.5, 0.2, -2.0},
    };
    for (const auto& r : rows) {
        Case c;
        c.centre_phase = r.centre;
        c.chem_phase = r.chem;
        c.y = r.y;
        c.ec = r.ec;
        c.pkkr = r.pkkr;
        EXPECT_NEAR(run(c), r.expected, 1e-12) << r.what;
    }
    // The Fermi energy rescues a centre of the wrong principal number.
    Case c;
    c.centre_phase = 3.4;
    c.chem_phase = 2.6;
    EXPECT_NEAR(run(c), std::tan(-0.1 * M_PI), 1e-12);
}

TEST(BandCentreTest, MixingFactorAndFrozenPotential) {
    Case c;
    c.in.amixrho = 0.25;
    EXPECT_NEAR(run(c), 0.25 * std::tan(-0.2 * M_PI) + 0.75 * 0.4, 1e-12);
    Case frozen;
    frozen.in.lrwf = 0;
    EXPECT_EQ(run(frozen), 0.4);
}

// A moment with no head orbital in panel 1 (copper's f when only the tails
// reach l = 3) keeps the centre of its occupied weight even where its own
// band lies above the Fermi level with a small width, and takes that D at
// once instead of mixing it in; moments with heads, or a run that does not
// say which moments have heads, keep the empty-band rule and the mixing.
TEST(BandCentreTest, MomentWithoutHeadsFollowsItsOccupiedCentre) {
    enum Heads { UNSET, HEAD, TAIL_ONLY };
    const double centre = std::tan(-0.2 * M_PI);
    struct Row {
        const char* what;
        Heads heads;
        double ec, pkkr, amix, expected;
    } rows[] = {
        {"head, band above EF", HEAD, 0.5, 0.2, 1.0, -2.0},
        {"not told, band above EF", UNSET, 0.5, 0.2, 1.0, -2.0},
        {"tail only, band above EF", TAIL_ONLY, 0.5, 0.2, 1.0, centre},
        {"head, band above EF, mixed", HEAD, 0.5, 0.2, 0.25, 0.25 * -2.0 + 0.75 * 0.4},
        {"head, occupied band, mixed", HEAD, -1.0, 1.0, 0.25, 0.25 * centre + 0.75 * 0.4},
        {"tail only, band above EF, not mixed", TAIL_ONLY, 0.5, 0.2, 0.25, centre},
        {"tail only, occupied band, not mixed", TAIL_ONLY, -1.0, 1.0, 0.25, centre},
    };
    for (const auto& r : rows) {
        Case c;
        c.ec = r.ec;
        c.pkkr = r.pkkr;
        c.in.amixrho = r.amix;
        if (r.heads != UNSET) c.in.head = [h = r.heads](int l, int t) { return !(l == 1 && t == 1 && h == TAIL_ONLY); };
        EXPECT_NEAR(run(c), r.expected, 1e-12) << r.what;
    }
}

// The valence channel of a d or f moment whose shell lies in a semicore
// panel of its sort takes the centre of its band, D = -(l+1), at once; an s
// or p channel beside its shell, a channel of another moment or sort, and a
// semicore panel's own orbital keep the occupied centre and the mixing.
TEST(BandCentreTest, ValenceChannelAboveADShellStaysAtItsBandCentre) {
    const double centre = std::tan(-0.2 * M_PI);
    struct Row {
        const char* what;
        int l, shell_l, shell_sort, panel;
        double expected;
    } rows[] = {
        {"d channel above a d shell", 2, 2, 1, 1, -3.0},
        {"f channel above an f shell", 3, 3, 1, 1, -4.0},
        {"p channel above a p shell", 1, 1, 1, 1, 0.5 * centre + 0.5 * 0.4},
        {"d channel, shell of another sort", 2, 2, 2, 1, 0.5 * centre + 0.5 * 0.4},
        {"d channel, p shell", 2, 1, 1, 1, 0.5 * centre + 0.5 * 0.4},
        {"the semicore panel's own d", 2, 2, 1, 2, 0.5 * centre + 0.5 * 0.4},
    };
    for (const auto& r : rows) {
        Case c;
        c.in.amixrho = 0.5;
        c.in.npan = 2;
        c.in.nkap = {1, 1};
        c.in.lmaxbmx = 3;
        c.in.lmaxb = {3};
        c.in.mnu = [l = r.l, p = r.panel](int ll, int, int, int pp) { return ll == l && pp == p ? 3 : 1; };
        c.in.semicore_shell = [r](int l, int t) { return l == r.shell_l && t == r.shell_sort; };
        EXPECT_NEAR(run(c), r.expected, 1e-12) << r.what;
    }
}

TEST(BandCentreTest, LdaPlusUAverageShiftsTheBandCentre) {
    Case c;
    zivazo::hub::HubMatrices m;
    m.local[zivazo::hub::VHUB] = zivazo::hub::LocalSet(10, 1, 1, 1);
    m.local[zivazo::hub::VDBC] = zivazo::hub::LocalSet(10, 1, 1, 1);
    for (int mm = -1; mm <= 1; ++mm) {
        m.local[zivazo::hub::VHUB](harmonics::lblock_index(1, mm, mm), 1, 1, 1) = {0.1 * (mm + 2), 3.0};
        m.local[zivazo::hub::VDBC](harmonics::lblock_index(1, mm, mm), 1, 1, 1) = {0.05, 0.0};
    }
    c.in.hub_scheme = zivazo::hub::SCHEME_LDAU;
    c.in.hub = &m;
    c.in.icstate = [](int l, int) { return l == 1 ? 1 : 0; };
    BandCentreDerivatives d;
    d.SCF_LDIAGAVG(0, c.in);
    d.SCF_LDIAGAVG(1, c.in);
    EXPECT_NEAR(d.vloc_avg(1, 1, 1, 1, 1), 0.15, 1e-15);  // (0.1 + 0.2 + 0.3)/3 - 0.05
    EXPECT_NEAR(c.seen_energy, 0.6 - 0.15, 1e-15);
}

TEST(BandCentreTest, RadialPhaseOfAFreeWave) {
    // V = 0, l = 0: the solution is j0(kr), D = x cot x - 1 at x = k S.
    zivazo::IniSettings ini;
    ini.nsort = 1;
    ini.nspin = 1;
    ini.par = ini.par0 = 5.0;
    ini.sorts.resize(1);
    ini.sorts[0].znuc = 0.0;
    ini.sorts[0].lmaxv = 0;
    const double smt[] = {2.0}, sasa[] = {2.0};
    engine::testing::CapturedOutput quiet;
    const auto meshes = RADMESH(ini, smt, sasa);
    const auto phase = radial_phase(meshes, {0});
    const double x = std::sqrt(0.5) * 2.0, d = x / std::tan(x) - 1.0;
    EXPECT_NEAR(phase(0.5, 0, 1, 1), 0.5 - std::atan(d) / M_PI, 1e-6);
}

}  // namespace
}  // namespace scfsetup
