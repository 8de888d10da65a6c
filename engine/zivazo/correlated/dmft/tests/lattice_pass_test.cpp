// The lattice pass on one s band of a simple cubic lattice: with no
// self-energy it gives the band pass's electron count, chemical potential
// and occupations; with the Hubbard-I self-energy of the half-filled band,
// Sigma(z) = U/2 + (U/2)^2 / z (z from the chemical potential U/2), its
// poles are the two Hubbard bands E(k) = (e + U +- sqrt(e^2 + U^2)) / 2 and
// its Green function on the Matsubara axis is their two-pole form.
#include "one_band_lattice.h"

#include "dmft/band_rows.h"
#include "dmft/character_rows.h"
#include "dmft/green_bands.h"
#include "dmft/green_ksum.h"
#include "dmft/per_k_inputs.h"
#include "dmft/velocity_sums.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/hub_state.h"
#include "impurity/impurity_step.h"
#include "tetrahedra/fermi_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dmft/green_bands.h"
#include "engine/k_point_threads.h"

namespace {

using dmft::cplx;
using dmft::testing::OneBandLattice;

constexpr double kU = 0.5;

void lattice_pass(OneBandLattice& m, double mu) {
    auto& c = m.context;
    dmft::set_band_window(c);
    dmft::VUR_ALLOCATE(c, 'A');
    dmft::bind_lattice_sums(c);
    dmft::VUR_SCRFTB(c);
    const int nw = c.pass.z.nw;
    const bool rational = c.hub.ctrl.scheme == zivazo::hub::SCHEME_RAT;
    for (int k = 1; k <= c.pass.z.nkx; ++k)
        for (int iw = 0; iw <= (rational ? 0 : nw + 1); ++iw) {
            dmft::VUR_FRQSET(c, rational ? nw + 1 : iw);
            dmft::VUR_GETKVEC(c, k, iw);
            dmft::VUR_GETKRAT(c, k, mu);
            dmft::VUR_GRFBND(c, k, iw, 0, 1);
        }
}

tetrahedra::LevelCount band_pass_count(const OneBandLattice& m, double ef, tetrahedra::BandWeights& w) {
    tetrahedra::BandPassBands b;
    b.nband = 1;
    b.on_weights_mesh = {m.bands.ebldaf, 1};
    b.on_tetrahedron_mesh = {m.bands.eblda, 1};
    w.resize(1, m.bands.nkx);
    return tetrahedra::BND_TTRINT(ef, 1, m.bands.meshes, m.bands.integration, b, w);
}

TEST(LatticePass, WithoutSelfEnergyTheBandPassIsReproduced) {
    OneBandLattice m(zivazo::hub::SCHEME_IMA, 30, 0.004);
    lattice_pass(m, 0.0);
    auto& c = m.context;
    const auto& s = c.pass.sums;
    for (int k = 1; k <= c.pass.z.nkx; ++k) {
        EXPECT_NEAR(s.zbndwt(1, k).real(), 1.0, 1e-14);
        EXPECT_NEAR(std::abs(s.zbnd(1, k, 3) - m.bands.eblda[static_cast<std::size_t>(k - 1)]), 0.0, 1e-14);
    }
    for (double ef : {-0.08, -0.01, 0.0, 0.03, 0.11}) {
        tetrahedra::BandWeights w;
        const auto band = band_pass_count(m, ef, w);
        const auto dmft = dmft::VUR_TTRINT(c, ef, 0, cplx{}, 1, 0, 0);
        EXPECT_NEAR(dmft.tos, band.tos, 1e-10) << ef;
        for (int k = 1; k <= c.pass.z.nkx; ++k) EXPECT_NEAR(s.wocc(1, k), w.tos(1, k), 1e-14);
    }
    // The chemical potential of the DMFT search is the Fermi level of the
    // band pass for the same count.
    const double target = 0.7;
    std::ostringstream log;
    const auto mu = tetrahedra::TTR_FINDMU(0.1, target, 100, 1e-9, 0.8,
                                           [&](double x) {
                                               const auto n = dmft::VUR_TTRINT(c, x, 0, cplx{}, 1, 0, 0);
                                               return tetrahedra::TrialCount{n.tos, n.dos};
                                           },
                                           log);
    ASSERT_EQ(mu.status, tetrahedra::FermiSearchStatus::converged) << log.str();
    tetrahedra::BandWeights w;
    const auto ef = tetrahedra::TTR_EFERMI(0.1, target, 100, 1e-9, 0.8, [&](double x) {
        const auto n = band_pass_count(m, x, w);
        return tetrahedra::TrialCount{n.tos, n.dos};
    });
    EXPECT_NEAR(mu.ef, ef.ef, 1e-8);
    // The occupation of the orbital at that level is the band pass's count.
    dmft::VUR_KSUMPREP(c, c.pass.z.nw + 1);
    dmft::VUR_TTRINT(c, mu.ef, 0, cplx{}, 1, 0, 0);
    impurity::StepContext local = m.shell.context();
    impurity::VUR_OCCMAT(local, c.pass.sums);
    EXPECT_NEAR(c.hub.mats.local[zivazo::hub::DHUB](0, 1, 1, 1).real(), target, 1e-8);
}

// Two spin channels split rigidly by 0.06 Ry, the level inside both bands:
// each channel's occupation is that of the unsplit band at the level moved
// by its half splitting (half of the two-spin count), both in the band pass
// and in the DMFT k-sum, state by state and in the local occupation.
TEST(LatticePass, WithoutSelfEnergyEachSpinHoldsItsBandPassOccupation) {
    const double split = 0.06;
    OneBandLattice m(zivazo::hub::SCHEME_IMA, 30, 0.004, 6, 2, split);
    OneBandLattice unsplit(zivazo::hub::SCHEME_IMA, 30, 0.004);
    lattice_pass(m, 0.0);
    auto& c = m.context;
    const auto& s = c.pass.sums;
    const int nk = c.pass.z.nkx;
    for (double ef : {-0.09, -0.02, 0.0, 0.04}) {
        SCOPED_TRACE(ef);
        tetrahedra::BandPassBands b;
        b.nband = 1;
        b.on_weights_mesh = {m.bands.ebldaf, 2};
        b.on_tetrahedron_mesh = {m.bands.eblda, 2};
        tetrahedra::BandWeights w;
        w.resize(2, nk);
        tetrahedra::BND_TTRINT(ef, 1, m.bands.meshes, m.bands.integration, b, w);
        const auto dmft = dmft::VUR_TTRINT(c, ef, 0, cplx{}, 1, 0, 0);
        double total = 0.0;
        for (int sp = 1; sp <= 2; ++sp) {
            tetrahedra::BandWeights w1;
            const double expected = 0.5 * band_pass_count(unsplit, ef + (sp == 1 ? 0.5 : -0.5) * split, w1).tos;
            double band = 0.0, lattice = 0.0;
            for (int k = 1; k <= nk; ++k) {
                band += w.tos(sp, k);
                lattice += s.wocc(sp, k);
                EXPECT_NEAR(s.wocc(sp, k), w.tos(sp, k), 1e-14) << sp << " " << k;
            }
            EXPECT_NEAR(band, expected, 1e-10) << sp;
            EXPECT_NEAR(lattice, expected, 1e-10) << sp;
            total += expected;
        }
        EXPECT_NEAR(dmft.tos, total, 1e-10);
        // The local occupation of each spin of the correlated orbital.
        dmft::VUR_KSUMPREP(c, c.pass.z.nw + 1);
        dmft::VUR_TTRINT(c, ef, 0, cplx{}, 1, 0, 0);
        impurity::StepContext local = m.shell.context();
        impurity::VUR_OCCMAT(local, c.pass.sums);
        for (int sp = 1; sp <= 2; ++sp) {
            tetrahedra::BandWeights w1;
            const double expected = 0.5 * band_pass_count(unsplit, ef + (sp == 1 ? 0.5 : -0.5) * split, w1).tos;
            EXPECT_NEAR(c.hub.mats.local[zivazo::hub::DHUB](0, 1, sp, 1).real(), expected, 1e-8) << sp;
        }
    }
}

// The projector window weights search their cut energy with the static
// weights alone: those must be exactly the ones the full k-sum leaves, at
// either first slot, and the resolvent weights the k-sum made must stay.
TEST(LatticePass, StaticBandWeightsAreThoseOfTheFullKSum) {
    OneBandLattice m(zivazo::hub::SCHEME_IMA, 30, 0.004, 6, 2, 0.06);
    lattice_pass(m, 0.0);
    auto& c = m.context;
    auto& s = c.pass.sums;
    const int nk = c.pass.z.nkx, nbd = c.pass.z.nbd(), nw = c.pass.z.nw;
    for (int iw0 : {0, nw + 1})
        for (double ef : {-0.2, -0.05, 0.0, 0.037, 0.3}) {
            SCOPED_TRACE(std::to_string(iw0) + " " + std::to_string(ef));
            dmft::VUR_TTRINT(c, ef, iw0, cplx{}, 1, 1, 0);
            std::vector<double> occ, dos;
            for (int k = 1; k <= nk; ++k)
                for (int e = 1; e <= nbd; ++e) {
                    occ.push_back(s.wocc(e, k));
                    dos.push_back(c.pass.doskb(e, k));
                }
            dmft::VUR_TTRINT(c, ef + 0.11, iw0, cplx{}, 1, 1, 0);  // other weights in place
            std::vector<cplx> slots;
            for (int k = 1; k <= nk; ++k)
                for (int e = 1; e <= nbd; ++e)
                    for (int n = 0; n <= nw + 1; ++n) slots.push_back(s.zttr(e, k, n));
            dmft::static_band_weights(c, ef);
            std::size_t i = 0, j = 0;
            for (int k = 1; k <= nk; ++k)
                for (int e = 1; e <= nbd; ++e, ++i) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.wocc(e, k)), std::bit_cast<std::uint64_t>(occ[i])) << e << " " << k;
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.pass.doskb(e, k)), std::bit_cast<std::uint64_t>(dos[i])) << e << " " << k;
                    for (int n = 0; n <= nw + 1; ++n, ++j) EXPECT_EQ(s.zttr(e, k, n), slots[j]);
                }
        }
}

// The Gutzwiller scheme counts the shell on the band pass's projections
// R, w = |R|^2.  With |R|^2 = 2 the s shell (capacity 2) fills at half the
// band, at E = 0 by the particle-hole symmetry of the simple cubic band, so
// the cut is 0 (above chem + 0.5 = -0.5); with |R|^2 = 1 it fills only at
// the band top and every band keeps a weight of about 1.
TEST(LatticePass, GutzwillerWindowCountsTheBandProjections) {
    struct Case {
        double r;
        bool fills;
    };
    for (const Case& t : {Case{std::sqrt(2.0), true}, Case{1.0, false}}) {
        OneBandLattice m(zivazo::hub::SCHEME_IMA, 30, 0.004);
        lattice_pass(m, 0.0);
        auto& c = m.context;
        c.hub.ctrl.scheme = zivazo::hub::SCHEME_GUZ;
        c.method = dmft::METHOD_ASA;
        c.hub.mesh.chem = -1.0;
        m.bands.projections = [&t](int, std::span<cplx> prj) { std::fill(prj.begin(), prj.end(), cplx(t.r)); };
        dmft::VUR_KSUMPREP(c, 0);
        double worst = 0.0;
        for (int k = 1; k <= c.pass.z.nkx; ++k) {
            const double e = c.pass.sums.ebndv(1, k);
            const double w = c.pass.weight(1, k, 0, 1);
            if (t.fills) worst = std::max(worst, std::abs(w - 0.5 * (1.0 - std::erf(e / 0.1))));
            else worst = std::max(worst, 1.0 - w);
        }
        // The root search stops within 1e-4 of the cut: weights to about 1e-3.
        EXPECT_LT(worst, 2e-3) << t.r;
    }
}

// The static weights kept for a level are handed back only while every
// energy they were integrated from is the same: a change of one energy on
// either mesh, or of the level's last bit, integrates afresh.
TEST(LatticePass, StaticBandWeightsAreIntegratedAfreshWhenAnEnergyChanges) {
    OneBandLattice m(zivazo::hub::SCHEME_IMA, 30, 0.004, 6, 2, 0.06);
    lattice_pass(m, 0.0);
    auto& c = m.context;
    auto& p = c.pass;
    const int nk = p.z.nkx, nbd = p.z.nbd();
    auto weights = [&] {
        std::vector<std::uint64_t> w;
        for (int k = 1; k <= nk; ++k)
            for (int e = 1; e <= nbd; ++e) {
                w.push_back(std::bit_cast<std::uint64_t>(p.sums.wocc(e, k)));
                w.push_back(std::bit_cast<std::uint64_t>(p.doskb(e, k)));
            }
        return w;
    };
    const double ef = 0.037;
    const struct {
        const char* change;
        std::function<void()> apply;
        double level;
        bool moves;  // whether the weights themselves change
    } cases[] = {
        {"weights-mesh energy", [&] { p.ebandf(1, 2) += 0.05; }, ef, true},
        // The weights mesh is the valence mesh here: its energies are the
        // ones integrated, the valence table is kept in the key all the same.
        {"valence-mesh energy", [&] { p.sums.ebndv(1, 2) += 0.05; }, ef, false},
        {"level", [] {}, std::nextafter(ef, 1.0), false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.change);
        dmft::static_band_weights(c, ef);
        const auto before = weights();
        t.apply();
        dmft::static_band_weights(c, t.level);
        const auto kept = weights();
        p.static_memo = {};
        dmft::static_band_weights(c, t.level);
        EXPECT_EQ(kept, weights());
        if (t.moves) {
            EXPECT_NE(kept, before);
        }
    }
}

// The rational Hubbard-I self-energy of the half-filled band,
// Sigma(w) = U/2 + (U/2)^2 / (w - U/2): one pole of weight V W = (U/2)^2 at
// the chemical potential, its overlap 1.
void rational_hubbard_one(OneBandLattice& m) {
    auto& hub = m.shell.hub;
    hub.corr.npol(0, 1) = 1;
    hub.corr.pole_states = 1;
    hub.mats.sigma_inf(0, 1, 1, 1) = kU / 2.0;
    hub.mats.srat[0][0](0, 1, 1, 1) = kU / 2.0;  // V
    hub.mats.srat[1][0](0, 1, 1, 1) = kU / 2.0;  // W
    hub.mats.srat[2][0](0, 1, 1, 1) = 0.0;       // pole position, from the chemical potential
    hub.mats.srat[3][0](0, 1, 1, 1) = 1.0;       // overlap
}

double hubbard_band(double e, int sign) { return 0.5 * (e + kU + sign * std::sqrt(e * e + kU * kU)); }

TEST(LatticePass, RationalHubbardOneSelfEnergyGivesTheTwoHubbardBands) {
    OneBandLattice m(zivazo::hub::SCHEME_RAT, 10, 0.004);
    rational_hubbard_one(m);
    lattice_pass(m, kU / 2.0);
    const auto& s = m.context.pass.sums;
    ASSERT_EQ(m.context.pass.z.nt(), 2);
    for (int k = 1; k <= m.context.pass.z.nkx; ++k) {
        const double e = m.bands.eblda[static_cast<std::size_t>(k - 1)];
        std::array<double, 2> poles{s.zbnd(1, k, 0).real(), s.zbnd(2, k, 0).real()};
        std::sort(poles.begin(), poles.end());
        EXPECT_NEAR(poles[0], hubbard_band(e, -1), 1e-12) << k;
        EXPECT_NEAR(poles[1], hubbard_band(e, +1), 1e-12) << k;
        // The band weights are the two residues (1 +- e / sqrt(e^2 + U^2)) / 2.
        EXPECT_NEAR(s.zbndwt(1, k).real() + s.zbndwt(2, k).real(), 1.0, 1e-12);
    }
}

// The band shares of the two Hubbard bands of the rational Hubbard-I
// self-energy are their residues (1 +- e / sqrt(e^2 + U^2)) / 2 in the one
// band row; carried to that row, a quantity of the states is their
// residue-weighted sum: 1 for the unit, and for the energies the first
// moment of the Green function, e + Sigma(infinity) = e + U/2.
TEST(LatticePass, TheBandRowOfTheHubbardBandsTakesTheirResidues) {
    OneBandLattice m(zivazo::hub::SCHEME_RAT, 10, 0.004);
    rational_hubbard_one(m);
    m.bands.keep_band_shares = true;
    lattice_pass(m, kU / 2.0);
    const dmft::LatticePass& p = m.context.pass;
    const auto& s = p.sums;
    ASSERT_EQ(p.band_shares.size(), p.share_count());
    for (int k = 1; k <= p.z.nkx; ++k) {
        const double e = m.bands.eblda[static_cast<std::size_t>(k - 1)], r = std::sqrt(e * e + kU * kU);
        auto row = [&](const std::function<double(int)>& f) { return dmft::on_band_row(p, 1, k, f, "test"); };
        EXPECT_NEAR(row([](int) { return 1.0; }), 1.0, 1e-12) << k;
        EXPECT_NEAR(row([&](int t) { return s.zbnd(t, k, 0).real(); }), e + kU / 2.0, 1e-12) << k;
        for (int t = 1; t <= 2; ++t) {
            const double upper = s.zbnd(t, k, 0).real() > s.zbnd(3 - t, k, 0).real() ? 1.0 : -1.0;
            EXPECT_NEAR(row([t](int x) { return x == t ? 1.0 : 0.0; }), 0.5 * (1.0 + upper * e / r), 1e-12) << k << " " << t;
        }
    }
}

// The Fermi-surface sums of the rational Hubbard-I bands weighted by their
// band shares are those of the spectral function: with the real
// self-energy Sigma(w) = U/2 + (U/2)^2 / (w - U/2) the density of states at
// the level is the band's at e* = ef - Sigma(ef) (each Hubbard band's
// residue is the inverse of its slope in e), which the plain sum, counting
// the lower Hubbard band as a whole state, exceeds by 1 / Z.  The
// band-weighted norm of the constant harmonic is that density of states
// (without the spin factor), the plain norm the plain one.  Sharp
// tetrahedra on the 16^3 mesh: measured 0.3 % off the band pass's count,
// 1 % allowed.
TEST(LatticePass, BandWeightedSumsOfTheHubbardBandsAreThoseOfTheSpectralFunction) {
    for (double ef : {-0.05, 0.02}) {
        SCOPED_TRACE(ef);
        OneBandLattice m(zivazo::hub::SCHEME_RAT, 10, 0.004, 16);
        rational_hubbard_one(m);
        m.bands.integration.temp = 0.0;
        m.bands.cell_volume = 1.0;
        m.bands.harmonics = {true, 0, 1};
        lattice_pass(m, kU / 2.0);
        const dmft::VelocitySums r = dmft::VUR_TTRVEL(m.context, ef, 1);
        const double sigma = kU / 2.0 + kU * kU / 4.0 / (ef - kU / 2.0);
        const double z = 1.0 / (1.0 + kU * kU / 4.0 / ((ef - kU / 2.0) * (ef - kU / 2.0)));
        tetrahedra::BandWeights w;
        const double band_dos = band_pass_count(m, ef - sigma, w).dos;
        ASSERT_GT(band_dos, 1.0);
        EXPECT_NEAR(r.weighted.dost, band_dos, 0.01 * band_dos);
        EXPECT_NEAR(r.plain.dost, band_dos / z, 0.01 * band_dos / z);
        EXPECT_NEAR(r.plain.etat_banded[1], 0.5 * r.weighted.dost, 1e-10 * r.weighted.dost);
        EXPECT_NEAR(r.plain.etat[1], 0.5 * r.plain.dost, 1e-10 * r.plain.dost);
    }
}

// A pole of the rational scheme without coupling (V = W = 0) inside the
// band leaves the band as it is: the share-weighted Fermi-surface sums must
// be the band's alone, and each point's occupation and density-of-states
// weights, carried to the band row, the band pass's.  The spectrum numbers
// its two states by energy, so where the band crosses the pole, close to
// the level, the state of one index is the band on one side and the pole
// on the other; taken by that numbering the tetrahedra across the crossing
// interpolate the band into the pole (measured on 16^3: the weighted
// density of states 6.8 % and <v_x^2> 80 % below the band's).  Taken by
// character rows they are the band's to rounding.  The Hubbard bands,
// whose shares change smoothly, keep the energy order: their rows are the
// states themselves.
TEST(LatticePass, CharacterRowsCarryTheBandThroughAnUncoupledPole) {
    const double ef = 0.012;
    auto sharp = [](OneBandLattice& m) {
        m.bands.integration.temp = 0.0;
        m.bands.cell_volume = 1.0;
        m.bands.harmonics = {true, 0, 1};
    };
    OneBandLattice plain(zivazo::hub::SCHEME_RAT, 10, 0.004, 16);
    sharp(plain);
    lattice_pass(plain, 0.0);
    ASSERT_EQ(plain.context.pass.z.nbxtra, 0);
    tetrahedra::BandWeights band_weights;
    const dmft::VelocitySums band = dmft::VUR_TTRVEL(plain.context, ef, 1, &band_weights);
    ASSERT_GT(band.plain.dost, 1.0);

    OneBandLattice m(zivazo::hub::SCHEME_RAT, 10, 0.004, 16);
    sharp(m);
    auto& hub = m.shell.hub;
    hub.corr.npol(0, 1) = 1;
    hub.corr.pole_states = 1;
    hub.mats.srat[2][0](0, 1, 1, 1) = 0.01;  // the pole, 2 mRy below the level
    hub.mats.srat[3][0](0, 1, 1, 1) = 1.0;
    m.bands.keep_band_shares = true;
    lattice_pass(m, 0.0);
    const dmft::LatticePass& p = m.context.pass;
    ASSERT_EQ(p.z.nbxtra, 1);
    // The crossing: the band's state is the upper one at some points and
    // the lower one at others.
    int lower = 0, upper = 0;
    for (int k = 1; k <= p.z.nkx; ++k) (p.sums.zbndwt(1, k).real() > 0.5 ? lower : upper) += 1;
    ASSERT_GT(lower, 0);
    ASSERT_GT(upper, 0);

    const std::optional<dmft::CharacterRows> rows = dmft::rows_by_band_character(m.context);
    ASSERT_TRUE(rows);
    tetrahedra::BandWeights w;
    const dmft::VelocitySums by_rows = dmft::VUR_TTRVEL(m.context, ef, 1, &w, &*rows);
    const dmft::VelocitySums by_energy = dmft::VUR_TTRVEL(m.context, ef, 1);
    const double dos = band.plain.dost;
    EXPECT_NEAR(by_rows.weighted.dost, dos, 1e-12 * dos);
    EXPECT_NEAR(by_rows.weighted.tost, band.plain.tost, 1e-12);
    EXPECT_NEAR(by_rows.weighted.v2t[0], band.plain.v2t[0], 1e-12 * band.plain.v2t[0]);
    EXPECT_NEAR(by_rows.plain.etat_banded[1], band.plain.etat[1], 1e-12 * dos);
    EXPECT_GT(std::fabs(by_energy.weighted.dost - dos), 0.02 * dos) << by_energy.weighted.dost << " " << dos;
    for (int k = 1; k <= p.z.nkx; ++k) {
        auto row = [&](auto get) { return dmft::on_band_row(p, 1, k, get, "test"); };
        EXPECT_NEAR(row([&](int t) { return w.tos(t, k); }), band_weights.tos(1, k), 1e-14) << k;
        EXPECT_NEAR(row([&](int t) { return bands::dos_plane(w, t, k, 0); }), bands::dos_plane(band_weights, 1, k, 0),
                    1e-12 * dos)
            << k;
    }

    OneBandLattice hubbard(zivazo::hub::SCHEME_RAT, 10, 0.004, 8);
    rational_hubbard_one(hubbard);
    lattice_pass(hubbard, kU / 2.0);
    const std::optional<dmft::CharacterRows> hubbard_rows = dmft::rows_by_band_character(hubbard.context);
    ASSERT_TRUE(hubbard_rows);
    for (int k = 1; k <= hubbard.context.pass.z.nkx; ++k)
        for (int row = 1; row <= 2; ++row) EXPECT_EQ(hubbard_rows->state(row, k), row) << k;
}

// Outside the window a band row is its band's state, those above the
// window moved up by the extra states; a window row without kept shares
// stops the run.
TEST(LatticePass, BandRowsOutsideTheWindowAreTheirBandsStates) {
    dmft::LatticePass p;
    p.z.nspin = 2;
    p.z.nbnds = 3;
    p.z.iblow = p.z.ibtop = 2;
    p.z.nbxtra = 1;
    p.z.nkx = 1;
    auto state = [](int t) { return double(t); };
    const std::pair<int, int> rows[] = {{1, 1}, {2, 2}, {5, 7}, {6, 8}};  // band row, spectrum state
    for (const auto& [row, t] : rows) EXPECT_EQ(dmft::on_band_row(p, row, 1, state, "test"), double(t)) << row;
    const auto stop = engine::testing::run_until_stop([&] { dmft::on_band_row(p, 3, 1, state, "FLX_FTBFLX"); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("FLX_FTBFLX"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("kept no band shares"), std::string::npos) << stop.printed;
    p.band_shares.assign(p.share_count(), 0.0);
    // The window's up state of band 2 (row 3) shared between the window
    // states 1 and 3 (spectrum states 3 and 5).
    p.band_shares[p.share_index(1, 1, 1)] = 0.25;
    p.band_shares[p.share_index(1, 3, 1)] = 0.75;
    EXPECT_NEAR(dmft::on_band_row(p, 3, 1, state, "test"), 0.25 * 3 + 0.75 * 5, 1e-15);
}

TEST(LatticePass, MatsubaraGreenFunctionOfTheHubbardBands) {
    OneBandLattice m(zivazo::hub::SCHEME_IMA, 20, 0.004);
    auto& hub = m.shell.hub;
    const double mu = kU / 2.0;
    hub.mesh.chem = mu;
    hub.mats.sigma_inf(0, 1, 1, 1) = kU / 2.0;
    for (int n = 0; n <= hub.meshes.nfrq; ++n) {
        const cplx z = hub.meshes.zfrq[static_cast<std::size_t>(n)];
        hub.mats.sigma_w(0, 1, 1, 1) = kU / 2.0 + kU * kU / 4.0 / z;
        hub.scratch.write(n, 1, hub.mats);
    }
    lattice_pass(m, mu);
    const auto& s = m.context.pass.sums;
    for (int k = 1; k <= m.context.pass.z.nkx; ++k) {
        const double e = m.bands.eblda[static_cast<std::size_t>(k - 1)];
        const double r = std::sqrt(e * e + kU * kU);
        for (int n = 0; n <= hub.meshes.nfrq; ++n) {
            const cplx z = hub.meshes.zfrq[static_cast<std::size_t>(n)];
            const cplx lattice = 1.0 / (z + mu - s.zbnd(1, k, n));
            const cplx poles = 0.5 * (1.0 + e / r) / (z + mu - hubbard_band(e, 1)) +
                               0.5 * (1.0 - e / r) / (z + mu - hubbard_band(e, -1));
            EXPECT_NEAR(std::abs(lattice - poles), 0.0, 1e-10 * std::abs(poles)) << k << " " << n;
        }
    }
}

TEST(LatticePass, HermitianSolverRefusesANonHermitianHamiltonian) {
    OneBandLattice m(zivazo::hub::SCHEME_REA, 4, 0.004);
    auto& hub = m.shell.hub;
    hub.mats.sigma_w(0, 1, 1, 1) = cplx(0.1, -0.02);
    for (int n = 0; n <= hub.meshes.nfrq; ++n) hub.scratch.write(n, 1, hub.mats);
    auto& c = m.context;
    dmft::set_band_window(c);
    dmft::VUR_ALLOCATE(c, 'A');
    dmft::bind_lattice_sums(c);
    dmft::VUR_SCRFTB(c);
    dmft::VUR_FRQSET(c, 2);
    dmft::VUR_GETKVEC(c, 5, 2);
    const auto r = engine::testing::run_until_stop([&] { dmft::VUR_GRFBND(c, 5, 2, 0, 0); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "HMAT is not hermitian");
    EXPECT_NE(r.printed.find("k-point 5 at frequency slot 2"), std::string::npos) << r.printed;
}


// The frequency slots of a point staged in order and solved side by side
// give the poles of the slot-by-slot pass to the last bit; a slot whose
// problem fails stops the run, at its turn, with the lines and the message
// of the slot-by-slot pass.
TEST(LatticePass, SlotsSolvedSideBySideGiveTheSlotBySlotPoles) {
    for (const bool broken : {false, true}) {
        auto make = [&](OneBandLattice& m) {
            auto& hub = m.shell.hub;
            hub.mesh.chem = kU / 2.0;
            hub.mats.sigma_inf(0, 1, 1, 1) = kU / 2.0;
            for (int n = 0; n <= hub.meshes.nfrq; ++n) {
                const cplx z = hub.meshes.zfrq[static_cast<std::size_t>(n)];
                hub.mats.sigma_w(0, 1, 1, 1) = kU / 2.0 + kU * kU / 4.0 / z;
                if (broken && n == 5) hub.mats.sigma_w(0, 1, 1, 1) = cplx(std::numeric_limits<double>::quiet_NaN(), 0.0);
                hub.scratch.write(n, 1, hub.mats);
            }
            auto& c = m.context;
            dmft::set_band_window(c);
            dmft::VUR_ALLOCATE(c, 'A');
            dmft::bind_lattice_sums(c);
            dmft::VUR_SCRFTB(c);
        };
        OneBandLattice one(zivazo::hub::SCHEME_IMA, 12, 0.004, 4), many(zivazo::hub::SCHEME_IMA, 12, 0.004, 4);
        make(one);
        make(many);
        const int nw = one.context.pass.z.nw, nk = one.context.pass.z.nkx;
        const auto serial = engine::testing::run_until_stop([&] {
            auto& c = one.context;
            for (int k = 1; k <= nk; ++k)
                for (int iw = 0; iw <= nw + 1; ++iw) {
                    dmft::VUR_FRQSET(c, iw);
                    dmft::VUR_GETKVEC(c, k, iw);
                    dmft::VUR_GRFBND(c, k, iw, 0, 1);
                }
        });
        const auto staged = engine::testing::run_until_stop([&] {
            auto& c = many.context;
            std::vector<dmft::StagedWindow> w(static_cast<std::size_t>(nw + 2));
            for (int k = 1; k <= nk; ++k) {
                for (int iw = 0; iw <= nw + 1; ++iw) {
                    dmft::VUR_FRQSET(c, iw);
                    dmft::VUR_GETKVEC(c, k, iw);
                    dmft::stage_window(c, k, iw, w[static_cast<std::size_t>(iw)]);
                }
                engine::parallel_points(nw + 2, 3, [&](int i, int) { dmft::solve_window(c, w[static_cast<std::size_t>(i)]); });
                for (int iw = 0; iw <= nw + 1; ++iw) dmft::band_step(c, k, iw, 0, 1, false, &w[static_cast<std::size_t>(iw)]);
            }
        });
        ASSERT_EQ(staged.stopped, serial.stopped);
        EXPECT_EQ(serial.stopped, broken);
        EXPECT_EQ(staged.message, serial.message);
        EXPECT_EQ(staged.printed, serial.printed);
        if (broken) continue;
        const auto& a = one.context.pass.sums;
        const auto& b = many.context.pass.sums;
        for (int k = 1; k <= nk; ++k)
            for (int n = 0; n <= nw + 1; ++n) {
                EXPECT_EQ(b.zbnd(1, k, n), a.zbnd(1, k, n)) << k << " " << n;
                EXPECT_EQ(b.eband(1, k, n), a.eband(1, k, n)) << k << " " << n;
            }
    }
}

}  // namespace

namespace {

// Everything a k-sum leaves for the impurity side and the count, as bits.
std::vector<std::uint64_t> k_sum_bits(OneBandLattice& m, const dmft::KSumCount& n) {
    const auto& c = m.context;
    const auto& z = c.pass.z;
    const auto& s = c.pass.sums;
    std::vector<std::uint64_t> out;
    auto add = [&](cplx v) {
        out.push_back(std::bit_cast<std::uint64_t>(v.real()));
        out.push_back(std::bit_cast<std::uint64_t>(v.imag()));
    };
    for (int k = 1; k <= z.nkx; ++k)
        for (int e = 1; e <= z.nbd(); ++e) {
            for (int slot = 0; slot <= z.nw + 1; ++slot) {
                add(s.zttr(e, k, slot));
                add(c.pass.wgtw2(e, k, slot));
            }
            add(s.zttrs(e, k));
            add(c.pass.wgt02(e, k));
            add(s.wocc(e, k));
        }
    for (double x : {n.tos, n.dos, n.band_tos, n.band_dos}) add(x);
    return out;
}

// On a real-axis mesh (the flex mode's Sigma mesh in place of the Matsubara
// one) the Matsubara scheme's k-sum without self-energy still counts the
// band pass's electrons, and its DOS is the band pass's at the level: the
// spectral weight at the mesh point nearest zero frequency.
TEST(LatticePass, OnARealMeshTheMatsubaraSchemeWithoutSelfEnergyGivesTheBandPass) {
    OneBandLattice m(zivazo::hub::SCHEME_IMA, 30, 0.004);
    zivazo::hub::RealGrid grid;
    grid.points = {-0.2, -0.1, 0.0, 0.1, 0.2};
    grid.weight = 0.4 / 5.0;
    grid.routine = "SETCHI";
    grid.origin = "the test's mesh";
    m.context.hub.use_real_grid(m.shell.in, grid);
    lattice_pass(m, 0.0);
    auto& c = m.context;
    ASSERT_EQ(c.pass.z.nw, 4);
    for (double ef : {-0.08, -0.01, 0.03, 0.11}) {
        tetrahedra::BandWeights w;
        const auto band = band_pass_count(m, ef, w);
        const auto dmft = dmft::VUR_TTRINT(c, ef, 0, cplx{}, 1, 0, 0);
        EXPECT_NEAR(dmft.tos, band.tos, 1e-10) << ef;
        // The spectral weight at a real point is the density of states of
        // the tetrahedra at that energy, without the band pass's thermal
        // smearing.
        m.bands.integration.temp = 0.0;
        const auto sharp = band_pass_count(m, ef, w);
        m.bands.integration.temp = 0.004;
        EXPECT_NEAR(dmft.dos, sharp.dos, 1e-5 * std::abs(sharp.dos)) << ef;
    }
}

}  // namespace

// A k-sum on the inputs of the one before takes the weights kept from it;
// after any change of the energies (one unit of the last place), of the
// chemical potential, of a frequency or of the derivative request it must give exactly what a pass that never kept
// weights gives.  Two spins, a self-energy on the complex energies, so the
// frequency part and the band part differ.
// Each state's weights come from its own energies: with the spin splitting
// reversed the two spins trade their weights bit for bit, in the frequency
// part and in the band part (whose corners each state prepares once for all
// frequencies; a state served the corners of the state before it would
// keep the first spin's weights in both).  The 4 x 4 x 4 mesh is small
// enough for the k-sum to take both states on one thread, one after the
// other.
TEST(LatticePass, ReversedSpinSplittingSwapsTheWeightsOfTheSpins) {
    OneBandLattice a(zivazo::hub::SCHEME_IMA, 8, 0.004, 4, 2, 0.06), b(zivazo::hub::SCHEME_IMA, 8, 0.004, 4, 2, -0.06);
    lattice_pass(a, 0.0);
    lattice_pass(b, 0.0);
    dmft::VUR_TTRINT(a.context, 0.01, 0, cplx{}, 1, 1, 0);
    dmft::VUR_TTRINT(b.context, 0.01, 0, cplx{}, 1, 1, 0);
    const auto& pa = a.context.pass;
    const auto& pb = b.context.pass;
    auto same = [](cplx x, cplx y) {
        return std::bit_cast<std::uint64_t>(x.real()) == std::bit_cast<std::uint64_t>(y.real()) &&
               std::bit_cast<std::uint64_t>(x.imag()) == std::bit_cast<std::uint64_t>(y.imag());
    };
    bool split_apart = false;
    for (int k = 1; k <= pa.z.nkx; ++k)
        for (int e = 1; e <= 2; ++e) {
            const int f = 3 - e;
            SCOPED_TRACE("k-point " + std::to_string(k) + ", spin " + std::to_string(e));
            ASSERT_TRUE(same(pa.sums.zttrs(e, k), pb.sums.zttrs(f, k)));
            ASSERT_TRUE(same(pa.wgt02(e, k), pb.wgt02(f, k)));
            for (int slot = 0; slot <= pa.z.nw; ++slot) {
                ASSERT_TRUE(same(pa.sums.zttr(e, k, slot), pb.sums.zttr(f, k, slot)));
                ASSERT_TRUE(same(pa.wgtw2(e, k, slot), pb.wgtw2(f, k, slot)));
            }
            split_apart = split_apart || !same(pa.sums.zttrs(1, k), pa.sums.zttrs(2, k));
        }
    EXPECT_TRUE(split_apart);
}

TEST(LatticePass, RepeatedKSumsGiveTheWeightsOfAFreshPass) {
    using Edit = std::function<void(OneBandLattice&)>;
    auto self_energy = [](OneBandLattice& m) {
        auto& p = m.context.pass;
        for (int k = 1; k <= p.z.nkf; ++k)
            for (int n = 0; n <= p.z.nw; ++n)
                for (int e = 1; e <= p.z.nbd(); ++e) p.ebndf(e, k, n) += cplx(0.003 * e, -0.002 * (n + 1));
    };
    auto up = [](double x) { return std::nextafter(x, 1.0); };
    struct Step {
        const char* what;
        double ef;
        int ideriv;
        Edit edit;
    };
    const std::vector<Step> steps = {
        {"first", 0.0, 0, {}},
        {"the same again", 0.0, 0, {}},
        {"chemical potential", 0.01, 0, {}},
        {"derivatives", 0.01, 1, {}},
        {"one complex energy, real part", 0.01, 1,
         [&](OneBandLattice& m) { auto& v = m.context.pass.ebndf(2, 5, 3); v = cplx(up(v.real()), v.imag()); }},
        {"one real band energy", 0.01, 1, [&](OneBandLattice& m) { auto& v = m.context.pass.ebandf(1, 9); v = up(v); }},
        {"one frequency", 0.01, 1, [&](OneBandLattice& m) { auto& v = m.context.hub.meshes.zfrq[2]; v = cplx(v.real(), up(v.imag())); }},
        {"back to no derivatives", 0.01, 0, {}},
    };
    OneBandLattice kept(zivazo::hub::SCHEME_IMA, 8, 0.004, 6, 2, 0.06);
    lattice_pass(kept, 0.0);
    self_energy(kept);
    std::vector<Edit> so_far;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        if (st.edit) {
            st.edit(kept);
            so_far.push_back(st.edit);
        }
        const auto a = dmft::VUR_TTRINT(kept.context, st.ef, 0, cplx{}, 1, st.ideriv, 0);
        OneBandLattice fresh(zivazo::hub::SCHEME_IMA, 8, 0.004, 6, 2, 0.06);
        lattice_pass(fresh, 0.0);
        self_energy(fresh);
        for (const Edit& e : so_far) e(fresh);
        const auto b = dmft::VUR_TTRINT(fresh.context, st.ef, 0, cplx{}, 1, st.ideriv, 0);
        EXPECT_TRUE(k_sum_bits(kept, a) == k_sum_bits(fresh, b));
    }
    // The repeat is served from the kept weights: a kept weight changed by
    // hand comes back.
    auto& memo = kept.context.pass.resolvent_memo;
    ASSERT_TRUE(memo.dynamic.valid && memo.band_part.valid);
    memo.dynamic.w[0] += 1.0;
    memo.band_part.w[0] += 1.0;
    const cplx before_w = kept.context.pass.sums.zttr(1, 1, 0), before_s = kept.context.pass.sums.zttrs(1, 1);
    dmft::VUR_TTRINT(kept.context, 0.01, 0, cplx{}, 1, 0, 0);
    EXPECT_EQ(kept.context.pass.sums.zttr(1, 1, 0), before_w + 1.0);  // the spin factor 2 / nspin is 1
    EXPECT_NE(kept.context.pass.sums.zttrs(1, 1), before_s);
}
