// Band characters of the eigenvectors: spin vectors of normalised bands,
// inversion parities at the time-reversal invariant momenta, fat-band
// weights that sum to one per band, and the eigenvector records that a
// band-mesh reader can trust.

#include "model_fixture.h"

#include "bands/band_characters.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/ylm.h"
#include "tbmodel/band_characters.h"
#include "tbmodel/band_scratch.h"

#include <gtest/gtest.h>

#include <random>

namespace tbmodel {
namespace {

using testing::ModelFixture;
using testing::Site;

std::vector<Site> cubic_neighbours() {
    return {{1, {1, 0, 0}}, {1, {-1, 0, 0}}, {1, {0, 1, 0}}, {1, {0, -1, 0}}, {1, {0, 0, 1}}, {1, {0, 0, -1}}};
}

// Y(1, m) of the bond direction, m = -1..1 at 1..3.
void harmonics_ylm(const Vec3& R, std::vector<cplx>& y) {
    const double d = std::sqrt(R[0] * R[0] + R[1] * R[1] + R[2] * R[2]);
    harmonics::LIB_YLM(R[0] / d, R[1] / d, R[2] / d, 1, y);
}

// s and p states on the simple cubic lattice with an s-p hopping odd in the
// bond: inversion-symmetric about the atom.
void sp_model(ModelFixture& f, int nspin, int norbs) {
    f.build(nspin, norbs, {1}, {{0, 1}}, {{0, 0, 0}}, {cubic_neighbours()});
    std::vector<cplx> y(4);
    for (int s = 1; s <= nspin; ++s) {
        f.set(1, 0, 0, 0, 0, 0, 0.3, 0.0, s);
        for (int m = -1; m <= 1; ++m) f.set(1, 0, 1, m, 1, m, -0.2, 0.0, s);
        for (int n = 1; n <= 6; ++n) {
            const Vec3& R = f.env.RENV[0][static_cast<std::size_t>(n)];
            harmonics_ylm(R, y);
            f.set(1, n, 0, 0, 0, 0, -0.1, 0.0, s);
            for (int m = -1; m <= 1; ++m) {
                f.set(1, n, 1, m, 1, m, 0.05, 0.0, s);
                // t(s -> p m, R) = lambda conj(Y1m(R)); t(p m -> s, R) = -lambda Y1m(R).
                f.set(1, n, 0, 0, 1, m, 0.08 * std::conj(y[static_cast<std::size_t>(2 + m)]), 0.0, s);
                f.set(1, n, 1, m, 0, 0, -0.08 * y[static_cast<std::size_t>(2 + m)], 0.0, s);
            }
        }
    }
}

TEST(BandCharacters, NormalisedBandsHaveSpinLengthThreeQuarters) {
    ModelFixture f;
    sp_model(f, 2, 2);
    f.hop.alsc(1, 1) = 0.04;
    f.hop.bmag(0, 1) = 0.01;
    f.run.s.spin_vectors = true;
    f.bands({0.11, 0.23, 0.05});
    FTB_FRSSPIN(f.run, 1, LIST_BAND);
    const int n = f.run.nroot();
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(std::abs(f.run.spin[spin_index(2, j, 1, n)] - 0.75), 0.0, 1e-12) << j;
    // Without spin-orbit coupling the transverse components vanish.
    ModelFixture g;
    sp_model(g, 2, 1);
    g.run.s.spin_vectors = true;
    g.bands({0.11, 0.23, 0.05});
    FTB_FRSSPIN(g.run, 1, LIST_BAND);
    for (int j = 1; j <= g.run.nroot(); ++j) {
        EXPECT_EQ(g.run.spin[spin_index(-1, j, 1, g.run.nroot())], cplx{});
        EXPECT_EQ(g.run.spin[spin_index(1, j, 1, g.run.nroot())], cplx{});
    }
}

TEST(BandCharacters, ParitiesAtTimeReversalInvariantMomenta) {
    ModelFixture f;
    sp_model(f, 1, 1);
    f.run.s.parities = true;
    f.run.s.inversion_image = {1};
    f.run.s.inversion_shift = {{0, 0, 0}};
    const int n = f.run.nroot();
    for (const Vec3& k : {Vec3{0, 0, 0}, Vec3{0.5, 0, 0}, Vec3{0.5, 0.5, 0}, Vec3{0.5, 0.5, 0.5}}) {
        f.bands(k);
        FTB_TRIMPAR(f.run, 1, LIST_BAND);
        for (int j = 1; j <= n; ++j) {
            const cplx P = f.run.parity[parity_index(j, 1, n)];
            EXPECT_NEAR(std::abs(std::abs(P.real()) - 1.0), 0.0, 1e-12) << k[0] << " root " << j;
            EXPECT_NEAR(P.imag(), 0.0, 1e-12);
        }
    }
    // Without an inversion every parity is zero.
    f.run.s.inversion_image.clear();
    f.bands({0, 0, 0});
    FTB_TRIMPAR(f.run, 1, LIST_BAND);
    EXPECT_EQ(f.run.parity[parity_index(1, 1, n)], cplx{});
}

TEST(BandCharacters, AtomWeightsOfEachBandSumToOne) {
    ModelFixture f;
    sp_model(f, 1, 1);
    f.run.s.characters = true;
    f.run.s.fatdata = 2;
    f.run.s.lmto_orbital = [](int, int) { return true; };
    f.run.nfat = 4 + 9;
    const std::string path = engine::testing::unique_temp_path("fat").string();
    f.run.fat = std::make_unique<bands::FatRecordFile>(path, f.run.nfat, 1, f.run.nbnd(), 1, 1, 1);
    f.bands({0.2, 0.1, 0.3});
    FTB_FTBFAT(f.run, 1, LIST_BAND);
    std::vector<double> w(static_cast<std::size_t>(f.run.nbnd()));
    f.run.fat->read_atom(1, w);
    for (double x : w) EXPECT_NEAR(x, 1.0, 1e-12);
}

TEST(EigenvectorRecords, BandMeshNeverTakesWeightMeshRecords) {
    const std::string path = engine::testing::unique_temp_path("evec").string();
    EigenvectorRecords r(path, 2, 5);
    const std::vector<cplx> a{1.0, 2.0}, b{3.0, 4.0};
    for (int p = 1; p <= 5; ++p) r.write(p, LIST_WEIGHT, a);
    r.begin_list(LIST_BAND);
    for (int p = 1; p <= 3; ++p) r.write(p, LIST_BAND, b);
    std::vector<cplx> got(2);
    r.read(3, LIST_BAND, got);
    EXPECT_EQ(got, b);
    const auto stale = engine::testing::run_until_stop([&] { r.read(4, LIST_BAND, got); });
    EXPECT_TRUE(stale.stopped);
    EXPECT_NE(stale.printed.find("holds no eigenvectors of the band mesh."), std::string::npos) << stale.printed;
}

}  // namespace
}  // namespace tbmodel
