// The response set-up on the channels of a real parameter stage: a change
// of the energy zero, dV = c everywhere in the sphere, shifts every channel
// energy by c and changes no function, so the first-order overlaps vanish
// and the first-order one-centre matrix of the sphere potential is c times
// the one-centre overlap that the parameter stage formed on its own.

#include "bandmode/response_channels.h"
#include "fcc_cell.h"

#include "engine/testing/run_until_stop.h"
#include "lrt_setup/channel_shift.h"
#include "potpar/parameter_stage.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace bandmode {
namespace {

using lrt_setup::cplx;
using testing::FccCell;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The potential and overlap parameters of FccCell's copper-like sphere.
void run_parameter_stage(FccCell& cell) {
    potpar::SearchReport report;
    const potpar::StageContext ctx{cell.setup, cell.potential, cell.parameters, report, {}, nullptr, nullptr};
    potpar::BND_POTPAR(ctx, 0);
    potpar::BND_PARALLOC(ctx, 0);
}

// A second envelope index at another tail energy, linearised 0.3 Ry
// higher, whose d channel is not a basis orbital: the pair entries
// between two indices and the basis flags come into play.
void add_second_envelope_index(FccCell& cell) {
    potpar::OrbitalSetup& s = cell.setup;
    const int lmaxt = s.sorts[0].lmaxt, lmaxb = s.sorts[0].lmaxb;
    s.nkapmax = 2;
    s.nkap = {2};
    s.ek.resize({2, 1});
    s.ek(0, 0) = -0.3;
    s.ek(1, 0) = -1.1;
    s.allocate_tables();
    s.sortpan(0, 0) = 1;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l <= lmaxt; ++l) {
            s.sbasis(l, 0, k, 0) = l <= lmaxb && !(k == 1 && l == 2);
            s.orbclass(l, 0, k, 0) = 1;
        }
    potpar::ensure_orbital_tables(cell.parameters, s);
    for (int l = 0; l <= lmaxt; ++l) cell.parameters.ENU(l, 0, 1, 0, 0) = cell.parameters.ENU(l, 0, 0, 0, 0) + 0.3;
}

// One and two envelope indices.
TEST(ResponseChannels, ChangeOfTheEnergyZeroGivesTheOverlapTimesTheShift) {
  for (int nkap : {1, 2}) {
    SCOPED_TRACE("envelope indices " + std::to_string(nkap));
    FccCell cell(2);
    if (nkap == 2) add_second_envelope_index(cell);
    run_parameter_stage(cell);
    const ResponseChannels ch = response_channels(cell.setup, cell.potential, cell.parameters, 0, 0, 0);
    const int lmaxt = ch.lmaxt, lmaxb = ch.lmaxb, nk = static_cast<int>(ch.kaps.size());
    ASSERT_EQ(lmaxt, 3);
    ASSERT_EQ(lmaxb, 2);
    ASSERT_EQ(nk, nkap);
    // The tail factor is the one the stage's tail overlaps carry: OJJ = F^2 <J|J>.
    for (int l = 0; l <= lmaxt; ++l)
        EXPECT_DOUBLE_EQ(ch.tailfac[at(l)], cell.setup.alat / cell.potential.sorts[0].smt() / (2 * l + 1)) << l;

    const cplx c(0.05, 0.02);
    const double sqrt4pi = std::sqrt(4.0 * std::numbers::pi);
    const std::vector<cplx> dv(ch.sphere.rv.size(), c * sqrt4pi);
    const radial::MeshView& mesh = ch.sphere.mesh;

    // The shift that keeps each channel's logarithmic derivative is c.
    std::vector<std::vector<cplx>> shifts;
    std::vector<lrt_setup::EnvelopeIndex> kaps = ch.kaps;
    for (int k = 0; k < nk; ++k) {
        lrt_setup::ShiftRequest r;
        r.enu = ch.kaps[at(k)].enu;
        r.sphere = &ch.sphere;
        r.dv = dv;
        r.lmaxt = lmaxt;
        r.lmaxb = lmaxb;
        r.atom_in_panel = true;
        r.tail.assign(at(lmaxt + 1), false);
        shifts.push_back(lrt_setup::LRT_SETHAN(r));
        for (int l = 0; l <= lmaxt; ++l)
            EXPECT_LT(std::abs(shifts.back()[at(l)] - c), 1e-6 * std::abs(c)) << "l " << l << ": " << shifts.back()[at(l)];
        kaps[at(k)].drae1 = shifts.back();
    }

    // Same-spin changes from the boundary values: no overlap change, and
    // the Hamiltonian change c <X|Y> for every pair of head/tail functions.
    const lrt_setup::EnvelopeChanges changes =
        lrt_setup::LRT_SETBES(kaps, ch.sphere, dv, 2, lmaxt, ch.overlaps, 1, 1);
    const lrt_setup::SameSpinChanges spd = lrt_setup::LRT_SETSPD(ch.coefficients, changes, ch.overlaps, ch.elements,
                                                                 ch.energies(), shifts, ch.in_basis, ch.tailfac,
                                                                 lmaxb, lmaxt);
    const std::vector<cplx>* elements[4] = {&ch.elements.bb, &ch.elements.tb, &ch.elements.bt, &ch.elements.tt};
    const std::vector<cplx>* overlap_changes[4] = {&spd.overlap.rmb[0], &spd.overlap.rmb[1], &spd.overlap.rmb[2],
                                                   &spd.overlap.rmt};
    for (int l = 0; l <= lmaxt; ++l)
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp) {
                const std::size_t ix = spd.overlap.index(k, kp, l);
                for (int w = 0; w < 4; ++w) {
                    if (w < 3 && l > lmaxb) continue;
                    // Head functions of the bra (bb, bt) and of the ket (bb, tb) must be basis orbitals.
                    const bool formed = !((w == 0 || w == 2) && !ch.in_basis[at(k)][at(l)]) &&
                                        !((w == 0 || w == 1) && !ch.in_basis[at(kp)][at(l)]);
                    const cplx o = (*elements[w])[ix];
                    const std::string where = "l " + std::to_string(l) + " k " + std::to_string(k) + " k' " +
                                              std::to_string(kp) + " block " + std::to_string(w);
                    if (formed) ASSERT_GT(std::abs(o), 1e-3) << where;
                    else ASSERT_EQ(o, cplx{}) << where;
                    const double scale = std::max(std::abs(o), 1.0);
                    EXPECT_LT(std::abs((*overlap_changes[w])[ix]), 1e-6 * scale) << where;
                    EXPECT_LT(std::abs(spd.hamiltonian.s[w][ix] - c * o), 1e-6 * std::abs(c) * scale) << where;
                }
            }

    // The one-centre records both ways: with the radial changes (delrad 2,
    // the same-spin spherical terms added on the diagonal) and without them
    // (delrad 1, the constant acting between the unchanged functions).
    for (int delrad : {2, 1}) {
        std::vector<lrt_setup::ChannelFunctions> f;
        for (int k = 0; k < nk; ++k)
            f.push_back(lrt_setup::channel_functions(
                ch.kaps[at(k)].enu, delrad == 2 ? shifts[at(k)] : std::vector<cplx>(at(lmaxt + 1)), ch.coefficients[at(k)],
                changes, k, ch.sphere, dv, delrad, lmaxt));
        lrt_setup::SpherePotentials p;
        p.lmaxv = 0;
        p.vlm.resize(1);
        p.vlm[0].resize(ch.sphere.rv.size());
        for (std::size_t i = 1; i < p.vlm[0].size(); ++i) p.vlm[0][i] = -sqrt4pi * ch.sphere.rv[i] / mesh.r[i];
        p.dvlm = {dv};
        p.rv = ch.sphere.rv;
        p.delv0 = dv;
        const lrt_setup::OneCentreBlocks b =
            lrt_setup::LRT_RADMAT2(f, f, ch.in_basis, ch.tailfac, lmaxt, mesh, p, delrad, true, 1.0,
                                   delrad == 2 ? &spd.hamiltonian : nullptr);
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp)
                for (int l = 0; l <= lmaxt; ++l)
                    for (int lp = 0; lp <= lmaxt; ++lp)
                        for (int m = -l; m <= l; ++m)
                            for (int mp = -lp; mp <= lp; ++mp) {
                                const int lm = l * l + l + m, lmp = lp * lp + lp + mp;
                                for (int w = 0; w < 4; ++w) {
                                    const cplx o = (*elements[w])[spd.overlap.index(k, kp, l)];
                                    const cplx want = lm == lmp ? c * o : cplx{};
                                    EXPECT_LT(std::abs(b.b[w][b.index(lm, lmp, k, kp)] - want),
                                              1e-6 * std::abs(c) * std::max(std::abs(o), 1.0))
                                        << "delrad " << delrad << " block " << w << " lm " << lm << " l'm' " << lmp
                                        << " k " << k << " k' " << kp;
                                }
                            }
    }
  }
}

// The phi/phidot overlaps of two envelope indices keep their bra and ket:
// pd(k, k', l) = <phi_k|phidot_k'>, against integrals of the partial waves
// solved afresh at each index's energy.
TEST(ResponseChannels, OverlapsBetweenIndicesAreThoseOfThePartialWaves) {
    FccCell cell(2);
    add_second_envelope_index(cell);
    run_parameter_stage(cell);
    const ResponseChannels ch = response_channels(cell.setup, cell.potential, cell.parameters, 0, 0, 0);
    const radial::MeshView& mesh = ch.sphere.mesh;
    const std::size_t n = ch.sphere.rv.size();
    for (int l = 0; l <= ch.lmaxt; ++l) {
        std::vector<double> phi[2], phid[2];
        for (int k = 0; k < 2; ++k) {
            phi[k].assign(n, 0.0);
            phid[k].assign(n, 0.0);
            radial::enu_values(ch.kaps[at(k)].enu[at(l)], l, ch.sphere.rv, mesh, ch.sphere.mode, phi[k], phid[k]);
        }
        const auto integral = [&](const std::vector<double>& f, const std::vector<double>& g) {
            std::vector<cplx> x(n);
            for (std::size_t i = 0; i < n; ++i) x[i] = f[i] * g[i] * mesh.r[i] * mesh.r[i] * mesh.dr[i];
            return radial::csimpson_total(mesh.h, x).real();
        };
        for (int k = 0; k < 2; ++k)
            for (int kp = 0; kp < 2; ++kp) {
                const std::string where = "l " + std::to_string(l) + " k " + std::to_string(k) + " k' " + std::to_string(kp);
                EXPECT_NEAR(ch.overlaps.pp(k, kp, l), integral(phi[k], phi[kp]), 1e-6) << where;
                EXPECT_NEAR(ch.overlaps.pd(k, kp, l), integral(phi[k], phid[kp]), 1e-6) << where;
                EXPECT_NEAR(ch.overlaps.dp(k, kp, l), integral(phid[k], phi[kp]), 1e-6) << where;
                EXPECT_NEAR(ch.overlaps.dd(k, kp, l), integral(phid[k], phid[kp]), 1e-6) << where;
            }
    }
}

// Arrays the stage has not formed, or a sort, panel or spin the run does
// not have, stop naming the channel set.
TEST(ResponseChannels, ChannelsTheStageDidNotFormStop) {
    FccCell cell(2);
    const auto none = engine::testing::run_until_stop(
        [&] { (void)response_channels(cell.setup, cell.potential, cell.parameters, 0, 0, 0); });
    ASSERT_TRUE(none.stopped);
    EXPECT_NE(none.printed.find("has not formed the channels of sort 1, panel 1, spin 1"), std::string::npos)
        << none.printed;
    run_parameter_stage(cell);
    for (const auto& [sort, ipan, spin] : {std::tuple{1, 0, 0}, std::tuple{0, 1, 0}, std::tuple{0, 0, 1}}) {
        const auto o = engine::testing::run_until_stop(
            [&] { (void)response_channels(cell.setup, cell.potential, cell.parameters, sort, ipan, spin); });
        ASSERT_TRUE(o.stopped);
        EXPECT_NE(o.printed.find("no channels for sort " + std::to_string(sort + 1) + ", panel " +
                                 std::to_string(ipan + 1) + ", spin " + std::to_string(spin + 1)),
                  std::string::npos)
            << o.printed;
    }
}

}  // namespace
}  // namespace bandmode
