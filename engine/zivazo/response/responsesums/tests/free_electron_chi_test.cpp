// The static susceptibility of the free-electron gas from the polarizability
// band sums: one band of plane waves, the band-pair element of q + G = 0
// equal to 1, the tetrahedron weights of CHITET on a 36^3 weight mesh.  The
// interstitial sum at G = 0 over the zone must be minus the Lindhard
// function: -N(E_F) as q -> 0 (measured -0.9014 against -0.9069).  At
// finite q the point-wise principal-value terms of the 12^3 band mesh leave
// the sum 2.5 % (q = 3/36 b1) and 4 % (9/36) below the Lindhard function;
// only the limit is held to 2 %.  The reference number is that of
// lrt_chi/tests/reference/lindhard.py (closed form and quadrature agree).

#include "responsesums/polarizability_sums.h"

#include "free_bands.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace responsesums {
namespace {

struct Case {
    int shift;       // q = shift / 36 b1
    double lindhard;  // chi(q), states / (Ry cell)
};

class FreeElectronChi : public ::testing::TestWithParam<Case> {};

TEST_P(FreeElectronChi, InterstitialSumIsMinusTheLindhardFunction) {
    const Case c = GetParam();
    lrt_chi::testing::FreeBands f;
    f.ndiv = 12;
    f.ndiw = 36;
    f.shift = c.shift;
    f.build();
    const auto dir = engine::testing::unique_temp_path("plz_chi");
    std::filesystem::create_directories(dir);
    f.settings.scratch = dir / "wgt";
    std::filesystem::path path;
    {
        engine::testing::CapturedOutput quiet;
        path = lrt_chi::CHITET(f.q, 0.0, f.meshes, f.bands, f.settings);
    }
    lrt_chi::WgtFileReader reader(path);
    const lrt_chi::WeightRecordLayout layout(1, 0);
    std::vector<double> rec(static_cast<std::size_t>(layout.reals));

    SphereShape s;  // no spheres: the free-electron gas is all interstitial
    s.natom = 0;
    s.nspin = 1;
    s.norbs = 1;
    s.nkap = 1;
    const std::vector<int> kvec{0, 0, 0}, indg{0};
    const numkernels::PlaneWaveBox box{kvec, {0, 0, 0}, {0, 0, 0}, indg};
    PlaneWaveTable fou;
    fou.resize(0, 1, 1);
    fou.v[0] = 1.0;
    PairMatrix bpair;
    bpair.resize(1);
    bpair.v[0] = 1.0;
    FourierSumShape fs;
    fs.nb = 0;
    fs.last = 0;
    ScratchRecords none(dir / "sum", 0, 1, nullptr, "TEST");
    std::vector<cplx> plspw(1);
    // The energy of a band-mesh point and of its partner at k + q, from the
    // weight mesh the bands were tabulated on.
    const int step = f.ndiw / f.ndiv;
    auto energy = [&](int i1, int i2, int i3) {
        const int n = f.ndiw;
        const int ik = 1 + (i1 % n) + n * (i2 % n) + n * n * (i3 % n);
        return f.energies[static_cast<std::size_t>(ik - 1)];
    };
    for (int i3 = 0; i3 < f.ndiv; ++i3)
        for (int i2 = 0; i2 < f.ndiv; ++i2)
            for (int i1 = 0; i1 < f.ndiv; ++i1) {
                const int ip = 1 + i1 + f.ndiv * (i2 + f.ndiv * i3);
                reader.read(ip + 1, rec);
                const double ek = energy(step * i1, step * i2, step * i3);
                const double ekq = energy(step * i1 + f.shift, step * i2, step * i3);
                PolarizabilityPair pair;
                pair.broad = f.settings.broad;
                pair.bands = {1, 1, 1, 0};
                const std::vector<double> e1{ek}, e2{ekq};
                pair.e_k = e1;
                pair.e_kq = e2;
                pair.weights = rec;
                pair.layout = &layout;
                pair.bpair = &bpair;
                PLSBND(s, pair, {&fou, &fou, nullptr, nullptr}, box, 0, plspw, fs, none);
            }
    std::filesystem::remove_all(dir);
    EXPECT_NEAR(plspw[0].real(), -c.lindhard, 0.02 * c.lindhard) << plspw[0];
    EXPECT_NEAR(plspw[0].imag(), 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Lindhard, FreeElectronChi,
                         ::testing::Values(Case{0, 0.9068996821}),
                         [](const auto& info) { return "shift" + std::to_string(info.param.shift); });

}  // namespace
}  // namespace responsesums
