// The static quasiparticle problem: the local matrices of VUR_LMTMAS for a
// unit mass factor and the occupancy correction with one spin, the refusal
// of a mass factor that cannot be inverted, the Hermiticity report, and the
// window Hamiltonian of VUR_GETKMAT: with SIG0 = VDBC and the levels at the
// energy zero the quasiparticle band of a one-band lattice is
// eguz + Z (e_k - eguz) with Z = BMAS^2; with kqup on, the last frequency
// slot of the real-axis and Matsubara lattice pass holds that band while
// the other slots keep the self-energy.
#include "one_band_lattice.h"

#include "dmft/green_bands.h"
#include "dmft/per_k_inputs.h"
#include "dmft/quasiparticle.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

namespace {

using dmft::cplx;
using zivazo::hub::LocalSet;

struct PShell {
    impurity::testing::OneShell shell;
    dmft::BandPassResults bands;
    dmft::LatticePass pass;
    dmft::PassContext context;
    explicit PShell(int nspin)
        : shell(1, nspin, 1, zivazo::hub::SCHEME_GUZ, 1),
          context{shell.hub, shell.in, bands, pass, dmft::METHOD_FTB, {}, nullptr, ""} {
        auto& m = shell.hub.mats;
        m.alam = m.bemat = m.ebmat = LocalSet(m.sigma_w.nlm(), 1, nspin, 1);
    }
    cplx& at(LocalSet& set, int m1, int m2, int s = 1) { return set(harmonics::lblock_index(1, m1, m2), 1, s, 1); }
};

TEST(QuasiparticleMatrices, UnitMassAndOccupancyCorrection) {
    PShell p(2);
    auto& m = p.shell.hub.mats;
    p.shell.hub.mesh.eguz = 0.3;
    for (int s = 1; s <= 2; ++s) {
        p.at(m.sigma_0, 0, 0, s) = 0.9;
        p.at(m.sigma_0, 1, 0, s) = p.at(m.sigma_0, 0, 1, s) = 0.2;
        p.at(m.local[zivazo::hub::VDBC], 0, 0, s) = 0.5;
        p.at(m.local[zivazo::hub::EIMP], -1, -1, s) = 1.1;
        p.at(m.local[zivazo::hub::EIMP], 1, 1, s) = -0.4;
    }
    engine::testing::CapturedOutput log;
    dmft::VUR_LMTMAS(p.context);
    EXPECT_EQ(log.str(), "");
    for (int s = 1; s <= 2; ++s) {
        EXPECT_NEAR(std::abs(p.at(m.sigma_w, 0, 0, s) - 0.4), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(p.at(m.sigma_w, 1, 0, s) - 0.2), 0.0, 1e-15);
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) {
                EXPECT_EQ(p.at(m.delta_w, a, b, s), cplx{});
                EXPECT_EQ(p.at(m.alam, a, b, s), cplx{});
            }
        // X = EIMP - eguz OINV; both cross terms are -X.
        EXPECT_NEAR(std::abs(p.at(m.bemat, -1, -1, s) + (1.1 - 0.3)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(p.at(m.ebmat, 1, 1, s) + (-0.4 - 0.3)), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(p.at(m.ebmat, 0, 0, s) + (0.0 - 0.3)), 0.0, 1e-15);
    }

    // One spin: DHUB holds both spins, and ALAM = D - B D B.
    PShell one(1);
    auto& n = one.shell.hub.mats;
    const double b = 0.8;
    for (int q = -1; q <= 1; ++q) one.at(n.local[zivazo::hub::BMAS], q, q) = b;
    one.at(n.local[zivazo::hub::DHUB], 0, 0) = 1.2;
    one.at(n.local[zivazo::hub::DHUB], 1, 0) = one.at(n.local[zivazo::hub::DHUB], 0, 1) = cplx(0.1, 0.05);
    one.at(n.local[zivazo::hub::DHUB], 1, 0) = std::conj(one.at(n.local[zivazo::hub::DHUB], 0, 1));
    dmft::VUR_LMTMAS(one.context);
    EXPECT_NEAR(std::abs(one.at(n.alam, 0, 0) - 1.2 * (1 - b * b)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(one.at(n.alam, 0, 1) - cplx(0.1, 0.05) * (1 - b * b)), 0.0, 1e-14);
}

TEST(QuasiparticleMatrices, RefusalAndHermiticityReport) {
    PShell p(2);
    auto& m = p.shell.hub.mats;
    p.at(m.local[zivazo::hub::EIMP], 0, 0, 1) = cplx(0.0, 1e-5);     // one line: a diagonal element
    p.at(m.local[zivazo::hub::EIMP], -1, 1, 2) = cplx(2e-5, 0.0);    // two lines: an element pair
    engine::testing::CapturedOutput log;
    dmft::VUR_LMTMAS(p.context);
    EXPECT_EQ(log.lines_containing("EIMPMAT IS NOT HERMITIAN"), 3);
    EXPECT_EQ(log.lines_containing("BMASMAT IS NOT HERMITIAN"), 0);

    p.at(m.local[zivazo::hub::BMAS], 0, 0, 2) = 0.0;  // a zero row of the mass factor
    try {
        dmft::VUR_LMTMAS(p.context);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<VUR_LMTMAS>:: Error in inversion program");
    }
}

TEST(QuasiparticleMatrices, WindowHamiltonianIsTheRenormalisedBand) {
    for (double eguz : {0.0, 0.013}) {
        dmft::testing::OneBandLattice lat(zivazo::hub::SCHEME_GUZ, 1, 0.004, 4);
        auto& hub = lat.shell.hub;
        auto& m = hub.mats;
        m.alam = m.bemat = m.ebmat = LocalSet(m.sigma_w.nlm(), 1, 1, 1);
        hub.mesh.eguz = eguz;
        const double b = 0.7;
        m.local[zivazo::hub::BMAS](0, 1, 1, 1) = b;
        m.sigma_0(0, 1, 1, 1) = m.local[zivazo::hub::VDBC](0, 1, 1, 1) = 0.21;
        m.local[zivazo::hub::EIMP](0, 1, 1, 1) = eguz;  // X = 0
        auto& c = lat.context;
        dmft::set_band_window(c);
        dmft::VUR_ALLOCATE(c, 'A');
        dmft::VUR_LMTMAS(c);
        for (int k = 1; k <= c.pass.z.nkx; ++k) {
            dmft::VUR_GETKMAT(c, k, 0);
            const double e = lat.bands.energy(1, k);
            EXPECT_NEAR(std::abs(c.pass.h(1, 1) - (eguz + b * b * (e - eguz))), 0.0, 1e-15) << k;
            EXPECT_EQ(c.pass.o(1, 1), cplx(1.0));
        }
        // A level shift of the shell moves the band as a whole: SIGW = B (S0 - V) B.
        m.sigma_0(0, 1, 1, 1) = 0.31;
        dmft::VUR_LMTMAS(c);
        dmft::VUR_GETKMAT(c, 3, 0);
        EXPECT_NEAR(std::abs(c.pass.h(1, 1) - (eguz + b * b * (lat.bands.energy(1, 3) - eguz) + b * b * 0.1)), 0.0,
                    1e-15);
        dmft::VUR_ALLOCATE(c, 'D');
    }
}

TEST(QuasiparticleMatrices, KqupPutsTheQuasiparticleBandInTheLastSlot) {
    // R = 1 with no level shift gives the band pass's band; the mass factor
    // of the converged half-filled Gutzwiller cubic model, R = 0.8669213,
    // with the energy zero at the chemical potential mu narrows it to
    // mu + R^2 (e_k - mu) about mu.  Slot 0 keeps the self-energy of the
    // mesh (zero here) less the double counting VDBC; without kqup the last
    // slot is a mesh point like slot 0.
    const struct {
        int kqup;
        double r, mu;
    } cases[] = {{1, 1.0, 0.0}, {1, 0.8669213, 0.013}, {0, 0.8669213, 0.013}};
    const double vdbc = 0.21;
    for (const auto& t : cases) {
        dmft::testing::OneBandLattice lat(zivazo::hub::SCHEME_IMA, 2, 0.004, 4);
        auto& hub = lat.shell.hub;
        auto& m = hub.mats;
        m.alam = m.bemat = m.ebmat = LocalSet(m.sigma_w.nlm(), 1, 1, 1);
        hub.mesh.kqup = t.kqup;
        hub.mesh.eguz = t.mu;
        m.local[zivazo::hub::BMAS](0, 1, 1, 1) = t.r;
        m.sigma_0(0, 1, 1, 1) = m.local[zivazo::hub::VDBC](0, 1, 1, 1) = vdbc;
        m.local[zivazo::hub::EIMP](0, 1, 1, 1) = t.mu;  // X = 0
        auto& c = lat.context;
        dmft::set_band_window(c);
        dmft::VUR_ALLOCATE(c, 'A');
        dmft::bind_lattice_sums(c);
        dmft::VUR_SCRFTB(c);
        const int last = c.pass.z.nw + 1;
        for (int k = 1; k <= c.pass.z.nkx; ++k) {
            const double e = lat.bands.energy(1, k);
            for (int iw : {0, last}) {
                dmft::slot_problem(c, k, iw);
                dmft::VUR_GRFBND(c, k, iw, 0, 1);
            }
            const auto& s = c.pass.sums;
            EXPECT_NEAR(std::abs(s.zbnd(1, k, 0) - (e - vdbc)), 0.0, 1e-14) << k;
            const double expect = t.kqup == 1 ? t.mu + t.r * t.r * (e - t.mu) : e - vdbc;
            EXPECT_NEAR(std::abs(s.zbnd(1, k, last) - expect), 0.0, 1e-14) << t.kqup << " " << t.r << " " << k;
            EXPECT_NEAR(s.ebndv(1, k), expect, 1e-14) << k;
            EXPECT_NEAR(std::abs(s.zbndwt(1, k) - 1.0), 0.0, 1e-14) << k;
        }
    }
}

}  // namespace

