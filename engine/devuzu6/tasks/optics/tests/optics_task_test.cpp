#include "cubic_mesh.h"
#include "engine/testing/read_file.h"
#include "engine/testing/unique_temp_path.h"
#include "optics_tb/optics_run.h"
#include "tb_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace devuzu6 {
namespace {

namespace fs = std::filesystem;
using testing::Site;

constexpr int N = 12;
constexpr double kAlat = 4.0;

struct OpticsRun {
    fs::path dir = engine::testing::unique_temp_path("optics_task");
    std::unique_ptr<TbBandPass> pass;
    TbIntegration in;
    TbOpticsSettings s;
    explicit OpticsRun(const TbModel& m, int nspin = 1) {
        fs::create_directories(dir);
        TbBandSettings b;
        b.nspin = nspin;
        in.settings.nspin = nspin;
        b.kmain = testing::cubic_points(N);
        b.vectors = dir / "vectors";
        pass = std::make_unique<TbBandPass>(b, m);
        pass->run();
        in.meshes = testing::cubic_meshes(N);
        in.meshes.lattice_constant = kAlat;
        in.volume = kAlat * kAlat * kAlat;
        for (int f = 0; f <= 20; ++f) s.omega.push_back(0.05 * f);
        s.file.file = dir / "case.opt";
        s.file.ndiv = s.file.ndiw = {N, N, N};
    }
    ~OpticsRun() { fs::remove_all(dir); }
    std::vector<std::vector<double>> lines() const {
        std::istringstream in(engine::testing::read_file(s.file.file));
        std::vector<std::vector<double>> out;
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (++n >= 11) {
                std::istringstream l(line);
                out.emplace_back();
                for (double x; l >> x;) out.back().push_back(x);
            }
        return out;
    }
};

// The 48 operations of the cube: every permutation of x, y, z with every
// choice of signs (the permutations make the spherical blocks complex).
std::vector<Rotation3> cubic_group() {
    std::vector<Rotation3> out;
    std::array<int, 3> p{0, 1, 2};
    do {
        for (int g = 0; g < 8; ++g) {
            Rotation3 M{};
            for (int r = 0; r < 3; ++r) M[static_cast<std::size_t>(r)][static_cast<std::size_t>(p[static_cast<std::size_t>(r)])] = (g >> r) & 1 ? -1.0 : 1.0;
            out.push_back(M);
        }
    } while (std::next_permutation(p.begin(), p.end()));
    return out;
}

// The half-filled simple cubic band: the plasma frequencies of the
// intraband tensor (line 12, the k-sum of the squared band-diagonal
// velocity matrix elements at E_F) and of the Fermi-surface velocity sum
// (line 11) both lie within 1 % of the Fermi-surface integral of
// plasma_frequency.py, 9.857 eV = 0.72448 Ry, isotropic; the average over
// the cubic group leaves no off-diagonal part; one band has no interband
// part.
TEST(OlderOpticsTask, IntrabandTensorMatchesTheFermiSurfaceSum) {
    // One spin channel holding both spins, or two channels of one each: the
    // same tensors.
    for (int nspin : {1, 2}) {
        auto f = testing::simple_cubic(-0.125, nspin);
        f->model->fill = 1.0;
        OpticsRun r(*f->model, nspin);
        r.s.rotations = cubic_group();
        const TbOpticsResult res = FTB_OPTRUN(*r.pass, r.in, r.s, 0.2);
        EXPECT_NEAR(res.efermi, 0.0, 1e-7) << nspin;
        const auto l = r.lines();
        ASSERT_EQ(l.size(), 2u + 21u);
        ASSERT_EQ(l[0].size(), 9u);
        ASSERT_EQ(l[1].size(), 9u);
        const double exact = 9.857077923187468 / 13.6058;
        for (int d : {0, 4, 8}) {
            EXPECT_NEAR(l[0][d], exact, 0.01 * exact) << d << " nspin " << nspin;
            EXPECT_NEAR(l[1][d], exact, 0.01 * exact) << d << " nspin " << nspin;
            EXPECT_NEAR(l[1][d], l[1][0], 1e-9) << d;
        }
        for (int o : {1, 2, 3, 5, 6, 7}) {
            EXPECT_LT(std::abs(l[0][o]), 1e-3);  // the square root of the 1e-7 Ry corner shifts
            EXPECT_EQ(l[1][o], 0.0);
        }
        for (std::size_t f2 = 2; f2 < l.size(); ++f2)
            for (std::size_t x = 1; x < l[f2].size(); ++x) EXPECT_EQ(l[f2][x], 0.0);
    }
}

// Two bands of a chain along x with the direct gap 2d = 0.2 Ry at the zone
// boundary and the widest transition 2 sqrt(d^2 + 4 t^2) = 0.8246 Ry, the
// lower one full: eps_2 is zero below the gap and above the widest
// transition, positive in between, along the chain only; no Drude part.
TEST(OlderOpticsTask, InterbandAbsorptionBetweenTheGapAndTheBandWidth) {
    const std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0, 0}};
    testing::ModelFixture f(1, 1, tau, {{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}}, {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}});
    f.t(1, 0) = -0.1;
    f.t(2, 0) = 0.1;
    f.s(1, 0) = f.s(2, 0) = 1.0;
    for (int a = 1; a <= 2; ++a)
        for (int n = 1; n <= 2; ++n) f.t(a, n) = -0.2;
    f.model->fill = 2.0;
    OpticsRun r(*f.model);
    const TbOpticsResult res = FTB_OPTRUN(*r.pass, r.in, r.s, 0.0);
    EXPECT_GT(res.efermi, -0.1);
    EXPECT_LT(res.efermi, 0.1);
    const auto l = r.lines();
    for (double x : l[1]) EXPECT_EQ(x, 0.0);
    int absorbing = 0;
    for (std::size_t f2 = 2; f2 < l.size(); ++f2) {
        const double w = l[f2][0], xx = l[f2][1];
        if (w < 0.2 - 1e-9 || w > 0.8246) {
            EXPECT_EQ(xx, 0.0) << w;
        }
        if (w > 0.2 + 1e-9 && w < 0.8246) {
            EXPECT_GT(xx, 0.0) << w;
            ++absorbing;
        }
        for (std::size_t x = 2; x < l[f2].size(); ++x) EXPECT_EQ(l[f2][x], 0.0) << w << " " << x;
    }
    EXPECT_EQ(absorbing, 12);
}

}  // namespace
}  // namespace devuzu6
