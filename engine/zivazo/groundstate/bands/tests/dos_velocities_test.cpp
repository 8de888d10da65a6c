// Tetrahedron integration at one energy: the sum rules of the counts and
// weights, the free-electron number and density of states and velocity sums,
// the printed lines, and the harmonic norms of the constant harmonic.
#include "bands/dos_velocities.h"

#include "cubic_mesh.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/rotation_data.h"
#include "tetrahedra/fine_in_coarse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace bands {
namespace {

using tetrahedra::testing::BandPassCase;

// Free electrons in a simple-cubic cell of side 2 pi: the zone is the unit
// cube, E(k) = |k|^2 folded into it, and nothing else.
double free_electron(const std::array<double, 3>& f, int band, int) {
    double e = 0.0;
    for (double x : f) {
        const double r = x > 0.5 ? x - 1.0 : x;
        e += r * r;
    }
    return e + 10.0 * (band - 1);
}

struct Ttrvel {
    BandPassCase c;
    TtrvelInputs in;
    supercond::HarmonicSettings harm;
    Ttrvel(int ndiv, int ndiw, int nband, int nspin, const tetrahedra::testing::Band& band)
        : c(ndiv, ndiw, nband, nspin, band) {
        c.meshes.lattice_constant = 2.0 * std::numbers::pi;
        in.meshes = &c.meshes;
        in.settings = &c.settings;
        in.bands = c.bands;
        in.volume = std::pow(2.0 * std::numbers::pi, 3);
        in.harmonics = &harm;
    }
    TtrvelResult at(double ef) { return BND_TTRVEL(ef, 1, in, c.weights); }
};

TEST(DosVelocities, CountsAndWeightsObeyTheSumRules) {
    for (int bzint : {0, 1, 2})
        for (int nspin : {1, 2}) {
            Ttrvel t(4, 8, 2, nspin, free_electron);
            t.c.settings.bzint = bzint;
            TtrvelResult r;
            auto out = engine::testing::run_until_stop([&] { r = t.at(100.0); });
            EXPECT_TRUE(out.printed.empty()) << out.printed;
            EXPECT_NEAR(r.tost, 4.0, 1e-10) << bzint << " " << nspin;  // 2 NBAND
            EXPECT_NEAR(r.dost, 0.0, 1e-10);
            for (int st = 1; st <= 2 * nspin; ++st) EXPECT_NEAR(t.c.state_sum(st), 2.0 / nspin, 1e-10);
            EXPECT_EQ(t.c.weights.wtos2, t.c.weights.wtos);
            r = t.at(-1.0);
            EXPECT_NEAR(r.tost, 0.0, 1e-12);
            for (double w : t.c.weights.wtos) EXPECT_NEAR(w, 0.0, 1e-12);
        }
}

// The simple-cubic s band (hopping 1/2) in the cell doubled along x, atoms
// A at 0 and B one lattice step away.  In the doubled cell's fractional zone
// coordinates f the atoms' block is [[d, h], [h*, d]] with
// d = -cos 2 pi f2 - cos 2 pi f3 and |h| = |cos pi f1|: the two bands d -+ |h|
// meet on the plane f1 = 1/2.  Away from it both states lie half on each
// atom; on it the block is diagonal and an eigensolver gives its unit
// vectors, the lower band on A and the upper one on B.  Both atoms must get
// the same occupation from one band pass, in both tetrahedron schemes, in a
// run that keeps fewer operations than its structure (whose states of a
// point close in energy share their weights); band by band they do not.
TEST(DosVelocities, EquivalentAtomsOfADoubledCellGetEqualOccupations) {
    auto band = [](const std::array<double, 3>& f, int b, int) {
        const double d = -std::cos(2 * std::numbers::pi * f[1]) - std::cos(2 * std::numbers::pi * f[2]);
        const double h = std::fabs(std::cos(std::numbers::pi * f[0]));
        return b == 1 ? d - h : d + h;
    };
    auto on_a = [](const std::array<double, 3>& f, int b) {
        if (std::fabs(std::cos(std::numbers::pi * f[0])) > 1e-12) return 0.5;
        return b == 1 ? 1.0 : 0.0;
    };
    double apart = 0.0;  // the largest difference band by band
    for (const bool below : {true, false})
        for (int bzint : {0, 1})
            for (double ef : {-2.2, -0.9, 0.0, 0.6}) {
                Ttrvel t(4, 8, 2, 1, band);
                t.c.settings.bzint = bzint;
                t.c.settings.below_structure = below;
                TtrvelResult r;
                const auto out = engine::testing::run_until_stop([&] { r = t.at(ef); });
                const std::string where = "bzint " + std::to_string(bzint) + " ef " + std::to_string(ef);
                EXPECT_TRUE(out.printed.empty()) << where << ": " << out.printed;  // no weight-sum mismatch
                double a = 0.0, b = 0.0;
                for (int j = 1; j <= t.c.weights.points; ++j)
                    for (int n = 1; n <= 2; ++n) {
                        const double share = on_a(tetrahedra::testing::fractional(j, 4), n);
                        a += t.c.weights.tos(n, j) * share;
                        b += t.c.weights.tos(n, j) * (1.0 - share);
                    }
                EXPECT_GT(a + b, 0.0) << where;
                EXPECT_NEAR(a + b, r.tost, 1e-10) << where;
                if (below)
                    EXPECT_NEAR(a, b, 1e-12 * (a + b)) << where;
                else
                    apart = std::max(apart, std::fabs(a - b) / (a + b));
            }
    EXPECT_GT(apart, 1e-3);
}

TEST(DosVelocities, FreeElectronCountDensityAndVelocities) {
    // Omega = (2 pi)^3: N(E) = Omega E^(3/2) / (3 pi^2) = 8 pi / 3 E^(3/2),
    // N'(E) = 4 pi sqrt(E), and with |v| = 2 sqrt(E) the Fermi-surface sum of
    // v_x^2 is N'(E) |v|^2 / 3.
    Ttrvel t(8, 24, 1, 1, free_electron);
    const double e = 0.16;
    const TtrvelResult r = t.at(e);
    const double n = 8.0 * std::numbers::pi / 3.0 * std::pow(e, 1.5);
    const double d = 4.0 * std::numbers::pi * std::sqrt(e);
    EXPECT_NEAR(r.tost, n, 0.015 * n);
    // The linear interpolation's error falls with the square of the step.
    Ttrvel finer(8, 48, 1, 1, free_electron);
    EXPECT_LT(std::abs(finer.at(e).tost - n), std::abs(r.tost - n) / 3.0);
    EXPECT_NEAR(r.dost, d, 0.02 * d);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.v2t[i], d * 4.0 * e / 3.0, 0.03 * d * 4.0 * e / 3.0);
    EXPECT_NEAR(r.vvt[0][1], 0.0, 1e-6);
    EXPECT_EQ(r.singular_tetrahedra, 0);
    EXPECT_FALSE(r.weights_mismatch);
    // Per k-point planes: the DOS weights sum to the DOS, the velocity
    // planes of a symmetric surface cancel.
    double sd = 0.0, sv = 0.0;
    for (int k = 1; k <= t.c.weights.points; ++k) {
        sd += dos_plane(t.c.weights, 1, k, 0);
        sv += dos_plane(t.c.weights, 1, k, 1);
    }
    EXPECT_NEAR(sd, r.dost, 1e-9);
    EXPECT_NEAR(sv, 0.0, 1e-9);
}

TEST(DosVelocities, OccupationsAreThoseOfTheBandPassCount) {
    // The band-pass count and this integration hand the same corner weights
    // to the same points: states filled everywhere, crossing the level (on
    // some tetrahedra wholly below it) and empty everywhere alike, whether
    // the placement of the fine tetrahedra is passed in, belongs to other
    // meshes or is worked out by the call.
    auto band = [](const std::array<double, 3>& f, int b, int s) { return free_electron(f, 1, s) + 0.6 * (b - 2) + 0.05 * s; };
    const tetrahedra::FineInCoarse other = tetrahedra::fine_in_coarse(tetrahedra::testing::cubic_meshes(2, 2), "", "TEST");
    for (int nspin : {1, 2})
        for (double ef : {0.1, 0.45}) {
            Ttrvel t(2, 6, 3, nspin, band);
            const tetrahedra::FineInCoarse own = tetrahedra::fine_in_coarse(t.c.meshes, "", "TEST");
            t.c.at(ef);
            const tetrahedra::BandWeights count = t.c.weights;
            TtrvelResult first;
            for (const tetrahedra::FineInCoarse* g : {static_cast<const tetrahedra::FineInCoarse*>(nullptr), &other, &own}) {
                t.in.geometry = g;
                const TtrvelResult r = t.at(ef);
                EXPECT_EQ(t.c.weights.wtos, count.wtos) << nspin << " " << ef;
                for (int st = 1; st <= 3 * nspin; ++st)
                    for (int k = 1; k <= count.points; ++k) EXPECT_EQ(dos_plane(t.c.weights, st, k, 0), count.dos(st, k));
                if (g == nullptr) first = r;
                EXPECT_EQ(r.tost, first.tost);
                EXPECT_EQ(r.dost, first.dost);
                EXPECT_EQ(r.vvt, first.vvt);
            }
            EXPECT_FALSE(first.weights_mismatch);
        }
}

// A kept velocity bound lets the integration pass over the states wholly
// on one side of the level without solving their tetrahedra: the weights,
// their planes and the sums stay those of solving every tetrahedron, for
// levels below, across and above the bands, a bound made for other meshes
// is made anew, and energies whose velocities could overflow do without it.
TEST(DosVelocities, KeptVelocityBoundChangesNoBit) {
    auto band = [](const std::array<double, 3>& f, int b, int s) { return free_electron(f, 1, s) + 0.6 * (b - 2) + 0.05 * s; };
    VelocityBound kept;
    kept.meshes = tetrahedra::testing::cubic_meshes(2, 2);
    kept.made = true;
    kept.usable = true;
    for (double scale : {1.0, 1e150, 1e299})
        for (int nspin : {1, 2})
            for (double ef : {-2.0, 0.1, 0.45, 0.9, 50.0}) {
                auto scaled = [&](const std::array<double, 3>& f, int b, int s) { return scale * band(f, b, s); };
                Ttrvel plain(2, 6, 3, nspin, scaled), fast(2, 6, 3, nspin, scaled);
                fast.in.velocity_bound = &kept;
                const TtrvelResult a = plain.at(scale * ef), b = fast.at(scale * ef);
                EXPECT_TRUE(kept.made && kept.meshes == fast.c.meshes);
                // Bit for bit: energies near the largest doubles overflow the
                // integration itself, to the same NaNs either way.
                const auto same_bits = [](const auto& x, const auto& y) {
                    return sizeof(x) == sizeof(y) && std::memcmp(&x, &y, sizeof(x)) == 0;
                };
                const auto& wa = plain.c.weights, &wb = fast.c.weights;
                ASSERT_EQ(wa.wtos.size(), wb.wtos.size());
                ASSERT_EQ(wa.wdos.size(), wb.wdos.size());
                EXPECT_EQ(std::memcmp(wa.wtos.data(), wb.wtos.data(), wa.wtos.size() * sizeof(double)), 0)
                    << scale << " " << nspin << " " << ef;
                EXPECT_EQ(std::memcmp(wa.wdos.data(), wb.wdos.data(), wa.wdos.size() * sizeof(double)), 0)
                    << scale << " " << nspin << " " << ef;
                EXPECT_TRUE(same_bits(a.toss, b.toss) && same_bits(a.doss, b.doss) && same_bits(a.vvs, b.vvs))
                    << scale << " " << nspin << " " << ef;
                EXPECT_EQ(a.singular_tetrahedra, b.singular_tetrahedra);
            }
    EXPECT_TRUE(kept.usable);
    EXPECT_GT(kept.largest, 0.0);
}

// On a symmetry-reduced mesh the corner weights of each state are worked
// out once per set of fine corner numbers; the velocities are still found
// for every tetrahedron.  The weights, their planes and the sums keep every
// bit of working each tetrahedron out alone (a placement whose pairs are not
// numbered), for every scheme, with and without the kept bound and the
// harmonics, in both spin channels and at levels below, across and above
// the bands.
TEST(DosVelocities, CornerSetsChangeNoBit) {
    auto band = [](const std::array<double, 3>& f, int b, int s) { return free_electron(f, 1, s) + 0.6 * (b - 2) + 0.05 * s; };
    const auto coarse = tetrahedra::testing::folded_grid(3), fine = tetrahedra::testing::folded_grid(6);
    struct Scheme {
        int bzint;
        double temp;
        bool bound, harmonics;
    };
    const Scheme schemes[] = {{1, 0.0, false, false}, {1, 0.0, true, false}, {0, 0.0, true, false},
                              {1, 0.01, false, false}, {2, 0.0, false, false}, {1, 0.0, false, true}};
    for (const Scheme& scheme : schemes)
        for (int nspin : {1, 2})
            for (double ef : {-2.0, 0.1, 0.45, 50.0}) {
                struct Run {
                    tetrahedra::testing::BandPassCase c;
                    TtrvelInputs in;
                    supercond::HarmonicSettings harm;
                    VelocityBound bound;
                };
                Run numbered{{coarse, fine, 3, nspin, band}, {}, {}, {}}, alone{{coarse, fine, 3, nspin, band}, {}, {}, {}};
                for (Run* run : {&numbered, &alone}) run->c.meshes.lattice_constant = 2.0 * std::numbers::pi;
                const tetrahedra::FineInCoarse g = tetrahedra::fine_in_coarse(numbered.c.meshes, "", "TEST");
                ASSERT_LT(4 * g.fine_sets, static_cast<int>(g.pairs.size()));
                tetrahedra::FineInCoarse unnumbered = g;
                unnumbered.fine_sets = 0;
                TtrvelResult r[2];
                for (Run* run : {&numbered, &alone}) {
                    run->c.settings.bzint = scheme.bzint;
                    run->c.settings.temp = scheme.temp;
                    run->in.meshes = &run->c.meshes;
                    run->in.settings = &run->c.settings;
                    run->in.bands = run->c.bands;
                    run->in.volume = std::pow(2.0 * std::numbers::pi, 3);
                    if (scheme.harmonics) run->harm = {true, 1, 3};
                    run->in.harmonics = &run->harm;
                    if (scheme.bound) run->in.velocity_bound = &run->bound;
                    run->in.geometry = run == &numbered ? &g : &unnumbered;
                    ASSERT_TRUE(run->in.geometry->built_for(run->c.meshes));
                    engine::testing::run_until_stop([&] { r[run == &numbered ? 0 : 1] = BND_TTRVEL(ef, 1, run->in, run->c.weights); });
                }
                const auto same_bits = [](const auto& x, const auto& y) {
                    return sizeof(x) == sizeof(y) && std::memcmp(&x, &y, sizeof(x)) == 0;
                };
                const std::string where = std::to_string(scheme.bzint) + " " + std::to_string(scheme.temp) + " " +
                                          std::to_string(scheme.bound) + std::to_string(scheme.harmonics) + " " +
                                          std::to_string(nspin) + " " + std::to_string(ef);
                EXPECT_EQ(numbered.c.weights.wtos, alone.c.weights.wtos) << where;
                EXPECT_EQ(numbered.c.weights.wdos, alone.c.weights.wdos) << where;
                EXPECT_TRUE(same_bits(r[0].toss, r[1].toss) && same_bits(r[0].doss, r[1].doss) &&
                            same_bits(r[0].vvs, r[1].vvs) && same_bits(r[0].etas, r[1].etas))
                    << where;
            }
}

// With harmonics, a state empty or filled at every corner of a tetrahedron
// is passed over as without them: the weights, their planes, the sums and
// the harmonics' norms keep every bit of taking every state in full, which
// a band-weighted run still does (its unit weights leave the unweighted
// norms as they are), for harmonics of the corners' places and of the
// velocities, in both spin channels and at levels below, across and above
// the bands.
TEST(DosVelocities, HarmonicsPassOverClearStatesChangingNoBit) {
    auto band = [](const std::array<double, 3>& f, int b, int s) { return free_electron(f, 1, s) + 0.6 * (b - 2) + 0.05 * s; };
    const auto same_bits = [](const auto& x, const auto& y) {
        return sizeof(x) == sizeof(y) && std::memcmp(&x, &y, sizeof(x)) == 0;
    };
    for (int kind : {3, 4})
        for (int nspin : {1, 2})
            for (double ef : {-2.0, 0.1, 0.45, 0.9, 50.0}) {
                Ttrvel passed(2, 6, 3, nspin, band), full(2, 6, 3, nspin, band);
                for (Ttrvel* t : {&passed, &full}) t->harm = {true, 1, kind};
                full.in.band_weight = [](int, int) { return 1.0; };
                const TtrvelResult a = passed.at(ef), b = full.at(ef);
                const std::string where = std::to_string(kind) + " " + std::to_string(nspin) + " " + std::to_string(ef);
                EXPECT_EQ(passed.c.weights.wtos, full.c.weights.wtos) << where;
                EXPECT_EQ(passed.c.weights.wdos, full.c.weights.wdos) << where;
                EXPECT_TRUE(same_bits(a.toss, b.toss) && same_bits(a.doss, b.doss) && same_bits(a.vvs, b.vvs)) << where;
                EXPECT_TRUE(same_bits(a.etas, b.etas) && same_bits(a.etat, b.etat) && same_bits(a.swave, b.swave))
                    << where;
            }
}

// The band-weighted norms with their own extended-s shift are the norms of
// the states' band parts alone: with unit weights the plain norms and
// shift, with a constant weight c the norms times c and the same shift, and
// with one of two crossing bands weighted 0 the plain norms and shift of
// the other band alone (the plain ones of the pair, and the weighted ones
// left unshifted, differ from those), for the tight-binding harmonics,
// whose invariant extra function takes a shift, in both spin channels.
TEST(DosVelocities, BandWeightedNormsAreThoseOfTheBandPartsAlone) {
    auto band = [](const std::array<double, 3>& f, int b, int s) { return free_electron(f, 1, s) + 0.15 * (b - 1) + 0.02 * s; };
    const double ef = 0.3;
    auto near = [](const std::array<double, 21>& a, const std::array<double, 21>& b, double scale) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - scale * b[i]) > 1e-11 * (1.0 + std::abs(b[i]))) return false;
        return true;
    };
    const int kind = 1;  // the tight-binding harmonics
    for (int nspin : {1, 2}) {
        const std::string where = "nspin " + std::to_string(nspin);
        Ttrvel plain(2, 6, 2, nspin, band);
        plain.harm = {true, 1, kind};
        const TtrvelResult p = plain.at(ef);
        for (double c : {1.0, 0.3}) {
            Ttrvel w(2, 6, 2, nspin, band);
            w.harm = {true, 1, kind};
            w.in.band_weight = [c](int, int) { return c; };
            const TtrvelResult r = w.at(ef);
            EXPECT_TRUE(near(r.etat_banded, p.etat, c)) << where << " c = " << c;
            EXPECT_NEAR(r.swave_banded, p.swave, 1e-12) << where << " c = " << c;
        }
        Ttrvel alone(2, 6, 1, nspin, band), pair(2, 6, 2, nspin, band);
        for (Ttrvel* t : {&alone, &pair}) t->harm = {true, 1, kind};
        pair.in.band_weight = [nspin](int e, int) { return e <= nspin ? 1.0 : 0.0; };
        const TtrvelResult a = alone.at(ef), r = pair.at(ef);
        ASSERT_GT(std::abs(a.swave - p.swave), 1e-6) << where;
        EXPECT_TRUE(near(r.etat_banded, a.etat, 1.0)) << where;
        EXPECT_NEAR(r.swave_banded, a.swave, 1e-12) << where;
        EXPECT_FALSE(near(r.etat, a.etat, 1.0)) << where;
        EXPECT_FALSE(near(r.etat2, a.etat, 1.0)) << where;
    }
}

TEST(DosVelocities, PrintedResultsOfTwoSpinChannels) {
    Ttrvel t(4, 4, 1, 2, free_electron);
    auto out = engine::testing::run_until_stop([&] { BND_TTRVEL(0.1, 0, t.in, t.c.weights); });
    const auto l = out.lines();
    ASSERT_EQ(l.size(), 12u) << out.printed;
    EXPECT_EQ(l[0].substr(0, 29), " EF,TOS,DOS==      0.1000000 ");
    EXPECT_EQ(l[1].substr(0, 29), "    TUP,DUP==                ");
    EXPECT_EQ(l[3].substr(0, 14), " MM=TUP-TDN== ");
    EXPECT_EQ(l[3].substr(28), "      0.0000000");
    EXPECT_EQ(l[4], " Calculated average square of electron velocities:");
    EXPECT_EQ(l[5].substr(0, 8), " <Vx^2>=");
    EXPECT_EQ(l[7].substr(0, 8), " <Dx^2>=");
    EXPECT_EQ(l[8], " Calculated bare plasma frequencies (in eV):");
    EXPECT_EQ(l[9].substr(0, 8), " om_p^x=");
    EXPECT_EQ(l[11].substr(0, 8), " om_d^x=");
}

TEST(DosVelocities, NormOfTheConstantHarmonicIsTheDensityOfStates) {
    Ttrvel t(4, 8, 1, 1, free_electron);
    t.harm = {true, 0, 3};
    TtrvelResult r;
    auto out = engine::testing::run_until_stop([&] { r = BND_TTRVEL(0.1, 0, t.in, t.c.weights); });
    double y[2] = {};
    harmonics::LIB_TBHARM(0.3, 0.1, 0.2, y, 0.0, 0, 3);
    EXPECT_NEAR(r.etat[1], r.dost * y[1] * y[1], 1e-10);
    EXPECT_NEAR(r.etas[0][1], r.etat[1], 1e-14);
    const auto l = out.lines();
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[l.size() - 6].substr(0, 12), " Ext.s-wave=");
    EXPECT_EQ(l[l.size() - 5], " Calculated pairing symmetry polynomial norms:");
    EXPECT_EQ(l[l.size() - 4].substr(0, 12), " <Eta_av^2>=");
    EXPECT_EQ(l[l.size() - 3].substr(0, 12), " <Eta_av^2>=");
    // Above the band nothing crosses: all norms vanish and no shift is made.
    r = t.at(50.0);
    EXPECT_EQ(r.swave, 0.0);
    for (double e : r.etat) EXPECT_EQ(e, 0.0);
}

TEST(DosVelocities, VelocitySumsAreAveragedOverThePointGroup) {
    // A band stiffer along y than along x; the four rotations about z make
    // <vx^2> and <vy^2> equal to their mean and leave <vz^2> alone.
    auto band = [](const std::array<double, 3>& f, int, int) {
        double e = 0.0;
        const double stiff[3] = {1.0, 2.0, 1.5};
        for (int i = 0; i < 3; ++i) {
            const double r = f[static_cast<std::size_t>(i)] > 0.5 ? f[static_cast<std::size_t>(i)] - 1.0 : f[static_cast<std::size_t>(i)];
            e += stiff[i] * r * r;
        }
        return e;
    };
    Ttrvel plain(4, 8, 1, 1, band);
    const TtrvelResult r0 = plain.at(0.1);
    ASSERT_GT(std::abs(r0.v2t[0] - r0.v2t[1]), 1e-3);
    harmonics::RotationData rot;
    rot.U.assign(static_cast<std::size_t>(rot.nlmbg()) * 48, 0.0);
    for (int g = 1; g <= 4; ++g)
        for (int l = 0; l <= 3; ++l)
            for (int m = -l; m <= l; ++m)
                rot.u(g)[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = std::polar(1.0, -m * (g - 1) * std::numbers::pi / 2);
    const std::vector<int> group{1, 2, 3, 4};
    Ttrvel sym(4, 8, 1, 1, band);
    sym.in.rotations = &rot;
    sym.in.irgrp = group;
    const TtrvelResult r = sym.at(0.1);
    EXPECT_NEAR(r.v2t[0], 0.5 * (r0.v2t[0] + r0.v2t[1]), 1e-12);
    EXPECT_NEAR(r.v2t[1], r.v2t[0], 1e-12);
    EXPECT_NEAR(r.v2t[2], r0.v2t[2], 1e-12);
    EXPECT_NEAR(r.vvt[0][1], 0.0, 1e-12);
    EXPECT_NEAR(r.tost, r0.tost, 1e-14);
    // The p-wave norms of the Fermi surface: the x- and y-like harmonics
    // differ on the anisotropic surface and agree once averaged.
    plain.harm = {true, 1, 3};
    sym.harm = {true, 1, 3};
    TtrvelResult h0, h;
    auto out = engine::testing::run_until_stop([&] {
        h0 = plain.at(0.1);
        h = sym.at(0.1);
    });
    EXPECT_EQ(out.printed.find("Error"), std::string::npos) << out.printed;
    const std::array<double, 3> p0{h0.etat[2], h0.etat[3], h0.etat[4]}, p1{h.etat[2], h.etat[3], h.etat[4]};
    std::array<double, 3> sorted0 = p0;
    std::sort(sorted0.begin(), sorted0.end());
    EXPECT_GT(sorted0[2] - sorted0[0], 1e-4);
    EXPECT_NEAR(p1[0] + p1[1] + p1[2], p0[0] + p0[1] + p0[2], 1e-10);  // the trace survives
    EXPECT_NEAR(h.etat[1], h0.etat[1], 1e-12);                          // the s block is not touched
    // In-plane harmonics (entries 2, 3) take their mean, the z-like one (4) stays.
    EXPECT_NEAR(p1[0], 0.5 * (p0[0] + p0[1]), 1e-10);
    EXPECT_NEAR(p1[1], p1[0], 1e-10);
    EXPECT_NEAR(p1[2], p0[2], 1e-10);
}

}  // namespace
}  // namespace bands
