// The Gutzwiller k-records are derivatives: on a p shell projected on two
// bands (random real projections), G(q, e) of GUZ_GETKMAT equals the
// central difference of the window Hamiltonian of VUR_GETKMAT by the BMAS
// element, taken in the states e; GUZ_LOCMAT sums them with the state
// weights.
#include "gutzwiller/k_records.h"

#include "dmft/quasiparticle.h"
#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dmft::cplx;
using zivazo::hub::LocalSet;

struct TwoBands {
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;
    dmft::BandPassResults bands;
    dmft::LatticePass pass;
    dmft::PassContext c{hub, in, bands, pass, dmft::METHOD_FTB, {}, nullptr, ""};
    // Projections of the two bands on the three p orbitals.
    const double prj[2][3] = {{0.61, -0.27, 0.44}, {0.18, 0.73, -0.35}};

    TwoBands() {
        in.natom = 1;
        in.sort_of_atom = {0};
        in.lmaxb = {1};
        hub.ctrl.scheme = zivazo::hub::SCHEME_GUZ;
        hub.mesh.eguz = 0.05;
        hub.corr.catom = {1};
        hub.corr.cshell = zivazo::hub::ShellTable<int>(1, 1, 0);
        hub.corr.cshell(1, 1) = 2;
        auto make = [] { return LocalSet(10, 1, 1, 1); };
        auto& m = hub.mats;
        for (auto& set : m.local) set = make();
        m.sigma_0 = m.sigma_w = m.delta_w = m.ekin = m.alam = m.bemat = m.ebmat = make();
        // A mass factor and levels that do not commute; SIG0 = VDBC = 0.
        const double B[3][3] = {{0.8, 0.1, -0.05}, {0.1, 0.6, 0.07}, {-0.05, 0.07, 0.9}};
        const double E[3][3] = {{0.3, -0.12, 0.02}, {-0.12, -0.2, 0.09}, {0.02, 0.09, 0.15}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                bmas(i, j) = B[i][j];
                m.local[zivazo::hub::EIMP](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1) = E[i][j];
                m.local[zivazo::hub::OINV](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1) = i == j ? 1.0 : 0.0;
            }
        bands.nbnds = 2;
        bands.nkx = 1;
        bands.eblda = {-0.4, 0.25};
        bands.integration.nspin = 1;
        bands.projections = [this](int, std::span<cplx> p) {
            for (int b = 0; b < 2; ++b)
                for (int j = 0; j < 3; ++j) p[static_cast<std::size_t>(j + 3 * b)] = prj[b][j];
        };
        auto& z = pass.z;
        z.nspin = z.norbs = z.natom = 1;
        z.nbnds = 2;
        z.iblow = 1;
        z.ibtop = 2;
        z.nkx = 1;
        z.ncororb = 3;
        z.lb = 1;
        pass.hmat.assign(4, cplx{});
        pass.omat.assign(4, cplx{});
    }
    cplx& bmas(int i, int j) { return hub.mats.local[zivazo::hub::BMAS](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1); }
    // The window Hamiltonian (2 x 2) at the current BMAS.
    std::vector<cplx> window() {
        dmft::VUR_LMTMAS(c);
        dmft::VUR_GETKMAT(c, 1, 0);
        return pass.hmat;
    }
};

TEST(GuzKRecords, RecordsAreTheDerivativesOfTheWindowHamiltonian) {
    for (bool levels : {false, true}) {
    TwoBands t;
    if (!levels)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t.hub.mats.local[zivazo::hub::EIMP](harmonics::lblock_index(1, i - 1, j - 1), 1, 1, 1) = i == j ? 0.05 : 0.0;
    engine::testing::CapturedOutput quiet;  // the shifted BMAS is not Hermitian
    const double th = 0.37, ct = std::cos(th), st = std::sin(th);
    const double psi[2][2] = {{ct, st}, {-st, ct}};  // states e = 1, 2 (columns)
    t.window();
    for (int e = 0; e < 2; ++e)
        for (int b = 0; b < 2; ++b) {
            t.pass.h(b + 1, e + 1) = psi[e][b];
            t.pass.o(b + 1, e + 1) = psi[e][b];
        }
    gutzwiller::GuzKRecords rec;
    gutzwiller::GUZ_GETKMAT(t.c, 1, rec);
    ASSERT_EQ(rec.nq, 9);
    const double h = 1e-6;
    for (int m1 = 0; m1 < 3; ++m1)
        for (int m2 = 0; m2 < 3; ++m2) {
            const cplx keep = t.bmas(m2, m1);
            t.bmas(m2, m1) = keep + h;
            const auto up = t.window();
            t.bmas(m2, m1) = keep - h;
            const auto down = t.window();
            t.bmas(m2, m1) = keep;
            for (int e = 0; e < 2; ++e) {
                cplx fd{};
                for (int b1 = 0; b1 < 2; ++b1)
                    for (int b2 = 0; b2 < 2; ++b2)
                        fd += psi[e][b1] * (up[static_cast<std::size_t>(b1 + 2 * b2)] - down[static_cast<std::size_t>(b1 + 2 * b2)]) /
                              (2 * h) * psi[e][b2];
                const int q = m1 + 3 * m2 + 1;
                EXPECT_NEAR(std::abs(rec.records[0][rec.index(q, 1, 1, e + 1)] - fd), 0.0, 1e-8)
                    << "levels " << levels << " m1 " << m1 << " m2 " << m2 << " e " << e;
            }
        }

    // The local sum: EKIN(m1, m2) = sum_e w_e G(q, e) (one spin: factor 1/2).
    gutzwiller::GUZ_LOCMAT(t.c, rec, [](int e, int) { return e == 1 ? 0.7 : 0.2; });
    for (int m1 = 0; m1 < 3; ++m1)
        for (int m2 = 0; m2 < 3; ++m2) {
            const int q = m1 + 3 * m2 + 1;
            const cplx expect = 0.5 * (0.7 * rec.records[0][rec.index(q, 1, 1, 1)] + 0.2 * rec.records[0][rec.index(q, 1, 1, 2)]);
            EXPECT_NEAR(std::abs(t.hub.mats.ekin(harmonics::lblock_index(1, m1 - 1, m2 - 1), 1, 1, 1) - expect), 0.0, 1e-15);
        }
    }
}

}  // namespace
