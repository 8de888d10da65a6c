// The pairing sums of a pailoc run: the coupling constants of pairing
// functions whose integrals are known (w^2 |w| over |w| integrates to
// 2/3 on -1..1, which Simpson's rule gives exactly; the files keep 7
// digits), the transport lambda's
// temperature table (0 at T = 0, the undamped value where |w| << T), the
// PAIFILE of q index 0 and the norms every q-point must share.

#include "flex/chi_setloc_pair.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"
#include "flex/ihi_file.h"
#include "square_lattice_band.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <tuple>
#include <sstream>

namespace flex {
namespace {

using cplx = std::complex<double>;

class PairLocal : public engine::testing::ScratchFolderTest {
protected:
    PairLocal() : ScratchFolderTest("flex_pailoc") {}

    PairLocalInputs inputs(double wmax, int lwave = 1) {
        PairLocalInputs in;
        in.nq = 2;
        in.lwave = lwave;
        in.nspin = 2;
        in.nomgchi = 8;
        in.chi = taskfiles::chi_frequency_mesh(8, taskfiles::MESH_LINEAR, -wmax, wmax, 0.0, flex_mesh_rule(true));
        in.paifile = [this](int iq) { return dir / ("case.pai" + std::to_string(iq)); };
        SymOperation identity;
        identity.D.assign(10, cplx{});
        identity.D[0] = 1.0;
        for (int m = -1; m <= 1; ++m) identity.D[static_cast<std::size_t>(1 + 4 * (m + 1))] = 1.0;
        identity.R = identity.D;
        in.ops = {identity};
        std::tie(in.channel_file, in.temperature_file) = pairing_side_files((dir / "case  ").string());
        return in;
    }
    // Per q-point: every function c * w^2 |w| / wmax^3 with its own c.
    void write_q_points(const PairLocalInputs& in, const std::vector<double>& dos) {
        const std::vector<double> w(in.chi.omega.begin(), in.chi.omega.begin() + 9);
        const double scale = 1.0 / std::pow(w.back(), 3);
        for (int iq = 1; iq <= 2; ++iq) {
            PairingData p;
            p.allocate(in.lwave, 2, 8);
            p.etanorm = dos;
            p.vsqavr = {0.5, 0.25, 0.25};
            for (int n = 0; n <= 8; ++n) {
                const double g = scale * w[static_cast<std::size_t>(n)] * w[static_cast<std::size_t>(n)] * std::abs(w[static_cast<std::size_t>(n)]);
                p.paiflx[static_cast<std::size_t>(n)] = g * (iq == 1 ? 1.0 : 0.5);
                for (int I = 0; I <= p.nlbkw(); ++I)
                    for (int s = 0; s < 16; ++s)
                        p.paimat[static_cast<std::size_t>(n) + 9 * (static_cast<std::size_t>(I) + static_cast<std::size_t>(p.nlbkw() + 1) * static_cast<std::size_t>(s))] =
                            g * (0.1 * (I + 1) + 0.01 * s) * iq;
                for (int t = 1; t <= 3; ++t)
                    for (int a = 1; a <= 3; ++a)
                        for (int b = 1; b <= 3; ++b) p.vec(n, t, a, b) = g * (t == 3 ? 0.25 : 1.0) * (a == b ? a : 0.0);
            }
            FLX_WRITEPAI(in.paifile(iq), iq, {0.5 * iq, 0.0, 0.0}, w, p);
        }
    }
};

TEST_F(PairLocal, CouplingConstantsOfKnownIntegrals) {
    const PairLocalInputs in = inputs(1.0);
    const std::vector<double> dos{2.0, 4.0, 1.0, 1.0, 1.0};
    write_q_points(in, dos);
    const auto run = engine::testing::run_until_stop([&] {
        const PairLambdas r = CHI_SETLOC_PAIR(in);
        const double third = 2.0 / 3.0;
        // Specific heat: (1 + 0.5) 2/3 over the s-channel density 4.
        EXPECT_NEAR(std::abs(r.specific_heat - 1.5 * third / 4.0), 0.0, 1e-6);
        // Superconducting: the l = 0 element (I = 1) of every spin 4-tuple,
        // (0.2 + 0.01 s) (1 + 2) 2/3 over sqrt(4 * 4).
        double sc = 0.0;
        for (int s = 0; s < 16; ++s) sc += (0.2 + 0.01 * s) * 3.0 * third / 4.0;
        EXPECT_NEAR(std::abs(r.superconducting - sc), 0.0, 1e-6 * sc);
        // Transport: minus half of sum_a a (1 + 1 - 2 * 0.25) (1 + 1) 2/3
        // over V1 + V2 + V3 = 1 (the files' pairing functions have the sign
        // of Im W, here positive).
        EXPECT_NEAR(std::abs(r.transport + 0.5 * 6.0 * 1.5 * 2.0 * third), 0.0, 1e-6 * 6.0);
        ASSERT_EQ(r.transport_of_T.size(), 1001u);
        EXPECT_EQ(r.transport_of_T[0], 0.0);
    });
    ASSERT_FALSE(run.stopped) << run.printed;
    EXPECT_NE(run.printed.find(" Specific Heat (SF) Lambda="), std::string::npos);
    EXPECT_NE(run.printed.find(" Spin Fluctuational Lambdas ; Symmetry=     s(e) "), std::string::npos);
    // PAIFILE 0 holds the sum; the channel file has a line per channel index
    // of 16 fields, the temperature table 1001 lines.
    PairingData sum;
    sum.lwave = 1;
    sum.nspin = 2;
    sum.nomgchi = 8;
    FLX_READPAI(in.paifile(0), std::vector<double>(in.chi.omega.begin(), in.chi.omega.begin() + 9), sum);
    EXPECT_NEAR(sum.paiflx[8].real(), 1.5, 1e-7);
    std::istringstream lsf(engine::testing::read_file(in.channel_file));
    int lines = 0;
    for (std::string l; std::getline(lsf, l); ++lines) EXPECT_EQ(l.size(), 16u * 12) << l;
    EXPECT_EQ(lines, 11);
    std::istringstream ltr(engine::testing::read_file(in.temperature_file));
    lines = 0;
    for (std::string l; std::getline(ltr, l);) ++lines;
    EXPECT_EQ(lines, 1001);
}

TEST_F(PairLocal, TransportLambdaAtHighTemperatureAndZeroDensity) {
    // |w| <= 1e-4 Ry is far below 1000 K (6.3e-3 Ry): (x / sinh x)^2 ~ 1,
    // so lambda_tr(1000 K) is the undamped transport lambda.  A zero density
    // of states divides by 1.
    const PairLocalInputs in = inputs(1e-4, 0);
    write_q_points(in, {0.0, 0.0});
    const auto run = engine::testing::run_until_stop([&] {
        const PairLambdas r = CHI_SETLOC_PAIR(in);
        EXPECT_NEAR(r.transport_of_T[1000], r.transport.real(), 1e-4 * std::abs(r.transport.real()));
        EXPECT_LT(std::abs(r.transport_of_T[1]), std::abs(r.transport_of_T[1000]));
        EXPECT_NEAR(std::abs(r.specific_heat - 1.5 * 2.0 / 3.0), 0.0, 1e-6);
    });
    ASSERT_FALSE(run.stopped) << run.printed;
}

// The transport lambda of a coupling that depends on neither k nor k'
// equals the mass lambda and is positive.  The sums come from FLX_SIGMAQ
// on the 64 x 64 square lattice with the retarded Im W = c nu, c = -1 (the
// sign of a bubble's W, with which Im Sigma < 0), and a partner carrying
// the Fermi-surface weight 1 and the mean squared velocity of the band
// (kFsVxx / kDos2 along x and y, the isotropic case).
// reference/isotropic_transport_lambda.py: lambda = -(1/pi) Int[c |nu|] =
// 1/(3 pi) on the chi mesh -0.2..0.2 (step 0.1, the node nu = 0 left out),
// and the specific-heat lambda, the same integral of the exact kernel
// -1/(E_F + nu - e)^2 over the elliptic-integral density of states,
// 0.0858092 (lower, as the density of states falls away from E_F).  Without
// the sign and the factor 1/2 (the bare sum over (v - v')^2 / <v^2>) the
// transport lambda came out as -2/(3 pi).
TEST_F(PairLocal, AnIsotropicLocalCouplingGivesTheMassLambda) {
    constexpr double kDos2 = 2.3904337589099347, kFsVxx = 2.4741550752769306;
    fixture::BandMeshes mesh;
    mesh.nchi = 4;
    fixture::SquareLattice sq(64, 1, 1, 1, mesh);
    sq.moments[4] = sq.moments[8] = kFsVxx / kDos2;  // <v_x^2>, <v_y^2> per state
    sq.run_linear(-1.0);

    PairLocalInputs in = inputs(0.2, sq.flex.pairing.lwave);
    in.nq = 1;
    in.nspin = 1;
    in.nomgchi = 4;
    in.chi = taskfiles::chi_frequency_mesh(4, taskfiles::MESH_LINEAR, -0.2, 0.2, 0.0, flex_mesh_rule(true));
    PairingData p = sq.flex.pairing;
    p.etanorm.assign(static_cast<std::size_t>((p.lwave + 1) * (p.lwave + 1) + 1), kDos2);
    p.vsqavr = {kFsVxx, kFsVxx, 0.0};
    FLX_WRITEPAI(in.paifile(1), 1, {0.0, 0.0, 0.0}, sq.wchi, p);
    const auto run = engine::testing::run_until_stop([&] {
        const PairLambdas r = CHI_SETLOC_PAIR(in);
        const double lambda = 1.0 / (3.0 * std::numbers::pi);
        EXPECT_NEAR(r.transport.real(), lambda, 3e-3 * lambda);
        EXPECT_NEAR(r.transport.imag(), 0.0, 1e-9);
        EXPECT_NEAR(r.specific_heat.real(), 0.0858092, 3e-3 * 0.0858092);
        // At 1000 K (x = |nu| / 2T >= 7.9) the damping leaves a small
        // positive part of the undamped value.
        EXPECT_GT(r.transport_of_T[1000], 0.0);
        EXPECT_LT(r.transport_of_T[1000], 0.1 * r.transport.real());
    });
    ASSERT_FALSE(run.stopped) << run.printed;
}

TEST_F(PairLocal, QPointsMustShareTheirNorms) {
    const PairLocalInputs in = inputs(1.0);
    write_q_points(in, {2.0, 4.0, 1.0, 1.0, 1.0});
    PairingData p;
    p.lwave = 1;
    p.nspin = 2;
    p.nomgchi = 8;
    const std::vector<double> w(in.chi.omega.begin(), in.chi.omega.begin() + 9);
    FLX_READPAI(in.paifile(2), w, p);
    p.etanorm[2] = 1.5;
    FLX_WRITEPAI(in.paifile(2), 2, {1.0, 0.0, 0.0}, w, p);
    const auto run = engine::testing::run_until_stop([&] { CHI_SETLOC_PAIR(in); });
    EXPECT_NE(run.printed.find("DOS MISMATCH :: the pairing norms of " + in.paifile(2).string()), std::string::npos) << run.printed;
    EXPECT_FALSE(std::filesystem::exists(in.paifile(0)));
}

}  // namespace
}  // namespace flex
