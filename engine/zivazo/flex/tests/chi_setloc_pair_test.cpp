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

#include <gtest/gtest.h>

#include <fstream>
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
        // Transport: sum_a a (1 + 1 - 2 * 0.25) (1 + 1) 2/3 over V1 + V2 + V3 = 1.
        EXPECT_NEAR(std::abs(r.transport - 6.0 * 1.5 * 2.0 * third), 0.0, 1e-6 * 12.0);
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
        EXPECT_LT(r.transport_of_T[1], r.transport_of_T[1000]);
        EXPECT_NEAR(std::abs(r.specific_heat - 1.5 * 2.0 / 3.0), 0.0, 1e-6);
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
