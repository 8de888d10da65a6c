// The response set-up on the channels of a real parameter stage: a change
// of the energy zero, dV = c everywhere in the sphere, shifts every channel
// energy by c and changes no function, so the first-order overlaps vanish
// and the first-order one-centre matrix of the sphere potential is c times
// the one-centre overlap that the parameter stage formed on its own.

#include "bandmode/response_channels.h"
#include "fcc_cell.h"

#include "engine/testing/run_until_stop.h"
#include "lrt_kernel/sphere_matrices.h"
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

constexpr double kSqrt4Pi = 3.5449077018110318;

// The set-up of one constant first-order potential dV = c on the sphere:
// the channels, the shifts of LRT_SETHAN, the envelope changes and the
// same-spin changes, and the one-centre blocks with delrad 2 (radial
// changes, same-spin spherical terms on the diagonal) or 1 (the constant
// between unchanged functions).
struct EnergyZeroChange {
    ResponseChannels ch;
    cplx c;
    std::vector<cplx> dv;
    std::vector<std::vector<cplx>> shifts;
    lrt_setup::EnvelopeChanges changes;
    lrt_setup::SameSpinChanges spd;

    EnergyZeroChange(const FccCell& cell, cplx shift)
        : ch(response_channels(cell.setup, cell.potential, cell.parameters, 0, 0, 0)),
          c(shift),
          dv(ch.sphere.rv.size(), shift * kSqrt4Pi) {
        std::vector<lrt_setup::EnvelopeIndex> kaps = ch.kaps;
        for (std::size_t k = 0; k < kaps.size(); ++k) {
            lrt_setup::ShiftRequest r;
            r.enu = ch.kaps[k].enu;
            r.sphere = &ch.sphere;
            r.dv = dv;
            r.lmaxt = ch.lmaxt;
            r.lmaxb = ch.lmaxb;
            r.atom_in_panel = true;
            r.tail.assign(at(ch.lmaxt + 1), false);
            shifts.push_back(lrt_setup::LRT_SETHAN(r));
            kaps[k].drae1 = shifts.back();
        }
        changes = lrt_setup::LRT_SETBES(kaps, ch.sphere, dv, 2, ch.lmaxt, ch.overlaps, 1, 1);
        spd = lrt_setup::LRT_SETSPD(ch.coefficients, changes, ch.overlaps, ch.elements, ch.energies(), shifts,
                                    ch.in_basis, ch.tailfac, ch.lmaxb, ch.lmaxt);
    }

    lrt_setup::OneCentreBlocks blocks(int delrad) const {
        std::vector<lrt_setup::ChannelFunctions> f;
        for (std::size_t k = 0; k < ch.kaps.size(); ++k)
            f.push_back(lrt_setup::channel_functions(
                ch.kaps[k].enu, delrad == 2 ? shifts[k] : std::vector<cplx>(at(ch.lmaxt + 1)), ch.coefficients[k],
                changes, static_cast<int>(k), ch.sphere, dv, delrad, ch.lmaxt));
        lrt_setup::SpherePotentials p;
        p.lmaxv = 0;
        p.vlm.resize(1);
        p.vlm[0].resize(ch.sphere.rv.size());
        for (std::size_t i = 1; i < p.vlm[0].size(); ++i) p.vlm[0][i] = -kSqrt4Pi * ch.sphere.rv[i] / ch.sphere.mesh.r[i];
        p.dvlm = {dv};
        p.rv = ch.sphere.rv;
        p.delv0 = dv;
        return lrt_setup::LRT_RADMAT2(f, f, ch.in_basis, ch.tailfac, ch.lmaxt, ch.sphere.mesh, p, delrad, true, 1.0,
                                      delrad == 2 ? &spd.hamiltonian : nullptr);
    }
};

// One and two envelope indices.
TEST(ResponseChannels, ChangeOfTheEnergyZeroGivesTheOverlapTimesTheShift) {
  for (int nkap : {1, 2}) {
    SCOPED_TRACE("envelope indices " + std::to_string(nkap));
    FccCell cell(2);
    if (nkap == 2) add_second_envelope_index(cell);
    run_parameter_stage(cell);
    const EnergyZeroChange g(cell, cplx(0.05, 0.02));
    const ResponseChannels& ch = g.ch;
    const cplx c = g.c;
    const int lmaxt = ch.lmaxt, lmaxb = ch.lmaxb, nk = static_cast<int>(ch.kaps.size());
    ASSERT_EQ(lmaxt, 3);
    ASSERT_EQ(lmaxb, 2);
    ASSERT_EQ(nk, nkap);
    // The tail factor is the one the stage's tail overlaps carry: OJJ = F^2 <J|J>.
    for (int l = 0; l <= lmaxt; ++l)
        EXPECT_DOUBLE_EQ(ch.tailfac[at(l)], cell.setup.alat / cell.potential.sorts[0].smt() / (2 * l + 1)) << l;

    // The shift that keeps each channel's logarithmic derivative is c.
    for (int k = 0; k < nk; ++k)
        for (int l = 0; l <= lmaxt; ++l)
            EXPECT_LT(std::abs(g.shifts[at(k)][at(l)] - c), 1e-12 * std::abs(c)) << "k " << k << " l " << l;

    // Same-spin changes from the boundary values: no overlap change, and
    // the Hamiltonian change c <X|Y> for every pair of head/tail functions.
    const lrt_setup::SameSpinChanges& spd = g.spd;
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
                    if (formed) {
                        ASSERT_GT(std::abs(o), 1e-3) << where;
                    } else {
                        ASSERT_EQ(o, cplx{}) << where;
                    }
                    const double scale = std::max(std::abs(o), 1.0);
                    EXPECT_LT(std::abs((*overlap_changes[w])[ix]), 1e-8 * scale) << where;
                    EXPECT_LT(std::abs(spd.hamiltonian.s[w][ix] - c * o), 1e-8 * std::abs(c) * scale) << where;
                }
            }

    // The one-centre records both ways.
    for (int delrad : {2, 1}) {
        const lrt_setup::OneCentreBlocks b = g.blocks(delrad);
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

// The band-pair matrices of the sphere for a constant first-order
// potential c, on four states with made-up coefficients at k' = k + q:
// the first-order Hamiltonian is c times the states' sphere overlap and the
// first-order overlap vanishes.  The overlap itself comes from the same
// routine fed the unperturbed one-centre overlaps as both its blocks and its
// radial integrals; both contractions of it agree, and it is a Gram matrix.
TEST(ResponseChannels, BandPairMatricesOfAChangeOfTheEnergyZero) {
    FccCell cell(2);
    add_second_envelope_index(cell);
    run_parameter_stage(cell);
    const EnergyZeroChange g(cell, cplx(0.05, 0.02));
    const ResponseChannels& ch = g.ch;
    const int nb = 4, nk = 2, lmaxb = ch.lmaxb, lmaxt = ch.lmaxt;

    lrt_setup::ResponseDims d;
    d.lmbmax = lmaxb;
    d.lmtvmax = lmaxt;
    d.nkap = nk;
    d.iboff = {0};
    d.nbfs = d.nball = {nb};
    lrt_setup::ResponseArrays records;
    records.LRT_ALLOCATE('A', d, nullptr);

    lrt_kernel::CoefficientTables t;
    t.limits.nkap = nk;
    t.limits.lmaxb = {lmaxb};
    t.limits.lmaxt = {lmaxt};
    t.nb_total = {nb};
    t.nb_h = {0};
    t.nb_empty = {1};
    t.nb_filled = {nb};
    lrt_kernel::SphereMatrixInputs in;
    in.records = &records;
    in.read_slice = [](int, int) {};
    in.basis_code = [&](int l, int, int k, int ipan) { return cell.setup.is_basis(l, 0, k - 1, ipan - 1) ? 1 : 0; };

    lrt_kernel::CoefficientPair cp;
    const int nlmb = (lmaxb + 1) * (lmaxb + 1), nlmw = (lmaxt + 2) * (lmaxt + 2);
    cp.vk_basis = lrt_kernel::SphereCoefficients(nlmb, 1, nk, 1, nb);
    cp.vk_wave = lrt_kernel::SphereCoefficients(nlmw, 1, nk, 1, nb);
    for (int n = 1; n <= nb; ++n)
        for (int k = 1; k <= nk; ++k) {
            for (int lm = 1; lm <= nlmb; ++lm)
                cp.vk_basis(lm, 1, k, 1, n) = cplx(std::sin(1.3 * lm + 0.7 * n + k), std::cos(0.9 * lm - 0.4 * n * k));
            for (int lm = 1; lm <= nlmw; ++lm)
                cp.vk_wave(lm, 1, k, 1, n) = 0.3 * cplx(std::cos(0.6 * lm + 1.1 * n - k), std::sin(0.5 * lm * k + 0.8 * n));
        }
    cp.vkq_basis = cp.vk_basis;
    cp.vkq_wave = cp.vk_wave;

    // The unperturbed one-centre overlaps as records.
    lrt_setup::OneCentreBlocks ob;
    ob.nk = nk;
    ob.nlm = (lmaxt + 1) * (lmaxt + 1);
    lrt_setup::RadialOverlapChanges orad;
    orad.nk = nk;
    orad.lmbmax = lmaxb;
    orad.lmaxt = lmaxt;
    const std::vector<cplx>* elements[4] = {&ch.elements.bb, &ch.elements.tb, &ch.elements.bt, &ch.elements.tt};
    for (int w = 0; w < 4; ++w) {
        ob.b[w].assign(at(ob.nlm * ob.nlm * nk * nk), cplx{});
        for (int k = 0; k < nk; ++k)
            for (int kp = 0; kp < nk; ++kp)
                for (int l = 0; l <= lmaxt; ++l)
                    for (int lm = l * l; lm < (l + 1) * (l + 1); ++lm)
                        ob.b[w][ob.index(lm, lm, k, kp)] = (*elements[w])[g.spd.overlap.index(k, kp, l)];
    }
    for (int w = 0; w < 3; ++w) {
        orad.rmb[w].assign(at(nk * nk * (lmaxb + 1)), cplx{});
        for (int l = 0; l <= lmaxb; ++l)
            for (int k = 0; k < nk; ++k)
                for (int kp = 0; kp < nk; ++kp)
                    orad.rmb[w][orad.index(k, kp, l)] = (*elements[w])[g.spd.overlap.index(k, kp, l)];
    }
    orad.rmt = ch.elements.tt;

    lrt_kernel::PairMatrix s_h, s_o, dv, dov;
    put_sphere_records(records, 1, 1, 1, ob, orad);
    lrt_kernel::LRT_DELVEC(t, in, cp, 1, s_h, s_o);
    put_sphere_records(records, 1, 1, 1, g.blocks(2), g.spd.overlap);
    lrt_kernel::LRT_DELVEC(t, in, cp, 1, dv, dov);

    ASSERT_EQ(s_o.size(), nb);
    double largest = 0.0;
    for (int m = 1; m <= nb; ++m) {
        EXPECT_GT(s_o(m, m).real(), 0.0) << m;
        EXPECT_LT(std::abs(s_o(m, m).imag()), 1e-12 * s_o(m, m).real()) << m;
        for (int n = 1; n <= nb; ++n) largest = std::max(largest, std::abs(s_o(m, n)));
    }
    ASSERT_GT(largest, 1e-2);
    for (int m = 1; m <= nb; ++m)
        for (int n = 1; n <= nb; ++n) {
            const std::string where = "bands " + std::to_string(m) + ", " + std::to_string(n);
            EXPECT_LT(std::abs(s_o(m, n) - std::conj(s_o(n, m))), 1e-12 * largest) << where;
            EXPECT_LT(std::abs(s_h(m, n) - s_o(m, n)), 1e-12 * largest) << where;
            EXPECT_LT(std::abs(dv(m, n) - g.c * s_o(m, n)), 1e-8 * std::abs(g.c) * largest)
                << where << ": " << dv(m, n) << " vs " << g.c * s_o(m, n);
            EXPECT_LT(std::abs(dov(m, n)), 1e-8 * largest) << where << ": " << dov(m, n);
        }
}

// The augmentation functions made from the derived parameters are minus
// the head function and the weighted tail function: their sphere overlaps
// are the stage's one-centre overlaps, OHH = <F_B|F_B>, OJH = -<F_T|F_B>,
// OHJ = -<F_B|F_T>, OJJ = <F_T|F_T>.  A change of the energy zero changes
// no parameter.
TEST(ResponseChannels, AugmentationFunctionsAreTheHeadAndTailFunctions) {
    FccCell cell(2);
    add_second_envelope_index(cell);
    run_parameter_stage(cell);
    const EnergyZeroChange g(cell, cplx(0.05, 0.02));
    const ResponseChannels& ch = g.ch;
    const radial::MeshView& mesh = ch.sphere.mesh;
    const std::size_t n = ch.sphere.rv.size();
    std::vector<lrt_kernel::AugmentationFunctions> f;
    for (int k = 0; k < 2; ++k) {
        std::vector<std::vector<double>> phi, phid;
        for (int l = 0; l <= ch.lmaxt; ++l) {
            phi.emplace_back(n, 0.0);
            phid.emplace_back(n, 0.0);
            radial::enu_values(ch.kaps[at(k)].enu[at(l)], l, ch.sphere.rv, mesh, ch.sphere.mode, phi.back(), phid.back());
        }
        const std::vector<std::vector<cplx>> zero(at(ch.lmaxt + 1), std::vector<cplx>(n));
        const std::vector<lrt_kernel::ChannelParameters> pp = channel_parameters(ch, g.changes, k);
        for (int l = 0; l <= ch.lmaxt; ++l) {
            const lrt_kernel::ChannelParameters& p = pp[at(l)];
            for (int v = 0; v < 2; ++v)
                for (cplx d : {p.dbphi[v], p.dbdot[v], p.dtphi[v], p.dtdot[v]})
                    EXPECT_LT(std::abs(d), 1e-6 * std::max(std::abs(p.bphi), std::abs(p.tphi))) << "k " << k << " l " << l;
        }
        f.push_back(lrt_kernel::augmentation_functions(phi, phid, zero, zero, pp));
    }
    const auto integral = [&](const std::vector<cplx>& bra, const std::vector<cplx>& ket) {
        std::vector<cplx> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = std::conj(bra[i]) * ket[i] * mesh.r[i] * mesh.r[i] * mesh.dr[i];
        return radial::csimpson_total(mesh.h, x);
    };
    const potpar::ParameterArrays& a = cell.parameters;
    for (int l = 0; l <= ch.lmaxt; ++l)
        for (int k = 0; k < 2; ++k)
            for (int kp = 0; kp < 2; ++kp) {
                const std::string where = "l " + std::to_string(l) + " k " + std::to_string(k) + " k' " + std::to_string(kp);
                const auto& b = f[at(k)];
                const auto& q = f[at(kp)];
                const auto near = [&](cplx got, cplx want) { return std::abs(got - want) <= 1e-6 * std::max(std::abs(want), 1.0); };
                EXPECT_TRUE(near(integral(b.ft[at(l)], q.ft[at(l)]), a.OJJ(k, kp, l, 0, 0))) << where;
                if (l > ch.lmaxb) continue;
                const bool hb = ch.in_basis[at(k)][at(l)], hk = ch.in_basis[at(kp)][at(l)];
                if (hb && hk) {
                    EXPECT_TRUE(near(integral(b.fb[at(l)], q.fb[at(l)]), a.OHH(k, kp, l, 0, 0))) << where;
                }
                if (hk) {
                    EXPECT_TRUE(near(-integral(b.ft[at(l)], q.fb[at(l)]), a.OJH(k, kp, l, 0, 0))) << where;
                }
                if (hb) {
                    EXPECT_TRUE(near(-integral(b.fb[at(l)], q.ft[at(l)]), a.OHJ(k, kp, l, 0, 0))) << where;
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

// Records that cannot hold the blocks stop naming the record: arrays not
// made, an atom they do not have, more envelope indices than they hold.
TEST(ResponseChannels, SphereRecordsThatDoNotFitStop) {
    lrt_setup::OneCentreBlocks b;
    b.nk = 2;
    b.nlm = 1;
    for (auto& x : b.b) x.assign(4, cplx{});
    lrt_setup::RadialOverlapChanges o;
    o.nk = 2;
    o.lmbmax = 0;
    for (auto& x : o.rmb) x.assign(4, cplx{});
    o.rmt.assign(4, cplx{});
    lrt_setup::ResponseDims d;
    d.lmbmax = d.lmtvmax = 0;
    d.iboff = {0};
    d.nbfs = d.nball = {1};
    lrt_setup::ResponseArrays none, one_index, two_indices;
    one_index.LRT_ALLOCATE('A', d, nullptr);
    d.nkap = 2;
    two_indices.LRT_ALLOCATE('A', d, nullptr);
    struct Case {
        lrt_setup::ResponseArrays* records;
        int atom;
        const char* message;
    };
    for (const Case& c : {Case{&none, 1, "record OCR_BB cannot hold atom 1, spin 1"},
                          Case{&two_indices, 2, "record OCR_BB cannot hold atom 2, spin 1"},
                          Case{&one_index, 1, "record OCR_BB cannot hold atom 1, spin 1"}}) {
        const auto r = engine::testing::run_until_stop([&] { put_sphere_records(*c.records, c.atom, 1, 1, b, o); });
        ASSERT_TRUE(r.stopped) << c.message;
        EXPECT_NE(r.printed.find(c.message), std::string::npos) << r.printed;
    }
    EXPECT_FALSE(engine::testing::run_until_stop([&] { put_sphere_records(two_indices, 1, 1, 1, b, o); }).stopped);
}

// Whatever the sphere potential does, the head and tail functions of a
// channel keep their value at the sphere radius: that of the envelope they
// continue, the head K_l and the tail J_l - (alpha_l / F_l) K_l, screened or
// bare.  Their first-order changes in a potential change that is not a
// constant therefore vanish at S.
TEST(ResponseChannels, FirstOrderFunctionsKeepTheEnvelopeAtTheSphere) {
    for (double alpha : {0.0, 0.06}) {
        SCOPED_TRACE("screening " + std::to_string(alpha));
        FccCell cell(2);
        for (int l = 0; l <= cell.setup.sorts[0].lmaxt; ++l) cell.setup.alpha(l, 0, 0, 0) = alpha / (2 * l + 1);
        run_parameter_stage(cell);
        const ResponseChannels ch = response_channels(cell.setup, cell.potential, cell.parameters, 0, 0, 0);
        const radial::MeshView& mesh = ch.sphere.mesh;
        const int n = mesh.nrad;
        std::vector<cplx> dv(at(n + 1));
        for (int i = 0; i <= n; ++i) dv[at(i)] = cplx(0.3, 0.1) * std::exp(-mesh.r[at(i)] / 0.8) * kSqrt4Pi;
        std::vector<lrt_setup::EnvelopeIndex> kaps = ch.kaps;
        lrt_setup::ShiftRequest r;
        r.enu = ch.kaps[0].enu;
        r.sphere = &ch.sphere;
        r.dv = dv;
        r.lmaxt = ch.lmaxt;
        r.lmaxb = ch.lmaxb;
        kaps[0].drae1 = lrt_setup::LRT_SETHAN(r);
        kaps[0].drae1.resize(at(ch.lmaxt + 1));
        const lrt_setup::EnvelopeChanges changes = lrt_setup::LRT_SETBES(kaps, ch.sphere, dv, 2, ch.lmaxt, ch.overlaps, 1, 1);
        const lrt_setup::ChannelFunctions f = lrt_setup::channel_functions(
            ch.kaps[0].enu, kaps[0].drae1, ch.coefficients[0], changes, 0, ch.sphere, dv, 2, ch.lmaxt);
        const potpar::ParameterArrays& a = cell.parameters;
        for (int l = 0; l <= ch.lmaxt; ++l) {
            // The functions at S are the stage's envelope values.
            EXPECT_LT(std::abs(f.t[at(l)][at(n)] - a.JKS(l, 0, 0, 0, 0)), 1e-8 * std::abs(a.JKS(l, 0, 0, 0, 0))) << l;
            EXPECT_LT(std::abs(f.h[at(l)][at(n)] - a.HKS(l, 0, 0, 0, 0)), 1e-8 * std::abs(a.HKS(l, 0, 0, 0, 0))) << l;
            double inside_t = 0.0, inside_h = 0.0;
            for (int i = 0; i <= n; ++i) {
                inside_t = std::max(inside_t, std::abs(f.dt[0][at(l)][at(i)]));
                inside_h = std::max(inside_h, std::abs(f.dh[0][at(l)][at(i)]));
            }
            ASSERT_GT(inside_t, 1e-4) << l;
            for (int c = 0; c < 2; ++c) {
                EXPECT_LT(std::abs(f.dt[c][at(l)][at(n)]), 1e-6 * inside_t) << "l " << l << " side " << c;
                EXPECT_LT(std::abs(f.dh[c][at(l)][at(n)]), 1e-6 * inside_h) << "l " << l << " side " << c;
            }
        }
    }
}

}  // namespace
}  // namespace bandmode
