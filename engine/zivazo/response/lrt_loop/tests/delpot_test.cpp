// The DelPot step: a plane-wave first-order density in a uniform ground
// state under a uniform applied field gives, everywhere, the field plus the
// Coulomb potential 8π/k² and the exchange-correlation kernel times the
// wave; the pairs run in their order, inactive pairs and the local-orbital
// fields are left alone.

#include "lrt_loop/delpot.h"

#include "response_cell.h"

#include "engine/testing/captured_output.h"
#include "scfsetup/step_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace lrt_chi {
namespace {

using lrt_scf::cplx;
using lrt_scf::testing::Cell;
using lrt_scf::testing::make_cell;

// dv/dn of the uniform gas at r_s = 1, exchange and Perdew-Wang 92
// correlation, unpolarised (Ry bohr³), from libxc 5.2.3: the generator is
// lrt_scf/tests/xc_kernel_reference.c.
constexpr double kRs = 1.0;
constexpr double kKernel = -1.7738556413648696;
constexpr double kField = 0.3;  // the applied field's scale

// The pair's files: hands out a stored density, records what was written.
class FakeFiles : public DelPotFiles {
public:
    explicit FakeFiles(const lrt_scf::FirstOrderFields& density) : density_(density) {}
    void read_density(int my, int iptb, ResponsePair& p) override {
        calls.push_back("R " + std::to_string(my) + " " + std::to_string(iptb));
        p.f.rho_mt = density_.rho_mt;
        p.f.rho_pw = density_.rho_pw;
    }
    void write_potential(int my, int iptb, const ResponsePair& p) override {
        calls.push_back("W " + std::to_string(my) + " " + std::to_string(iptb));
        written.push_back(p);
    }
    std::vector<std::string> calls;
    std::vector<ResponsePair> written;

private:
    const lrt_scf::FirstOrderFields& density_;
};

// A uniform, unpolarised ground state of density n at r_s = 1 in the
// spheres and the interstitial, the magnon scheme's scalar applied field of
// vector 0 (a uniform potential) and the cell's step function.
struct Fixture {
    Cell c;
    scfsetup::PlaneWaves pw;
    density::MeshGeometry mesh;
    scfsetup::SphereSet spheres;
    density::Layout lay;
    density::SiteComponents comps;
    density::SphereField rho0_mt;
    density::PlaneWaveField rho0_pw;
    DelPotInputs in;

    Fixture(int nrad, double h, double gmax = 2.5) : c(make_cell(gmax, 2, 1, 2.0, nrad, h)) {
        c.geo.scheme = lrt_scf::kMagnons;
        pw = lrt_scf::testing::integer_waves(c.geo);
        mesh = lrt_scf::testing::cubic_mesh(c.geo, 12);
        spheres.par = c.geo.par;
        spheres.vcell = c.geo.vcell;
        spheres.tau = c.geo.tau;
        spheres.smt = c.geo.smt;
        const double n = 3.0 / (4.0 * lrt_scf::PI * kRs * kRs * kRs);
        lay = lrt_scf::testing::two_sphere_layout(2, nrad, 1, 1);
        comps = density::all_components(std::vector<int>{2, 2});
        rho0_mt.allocate(nrad, comps.NLMC, 2, 1, 1);
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= nrad; ++i) rho0_mt(i, 0, a, 0, 0) = lrt_scf::SQRT4PI * n;
        rho0_pw.allocate(c.geo.nplw(), 1, 1);
        rho0_pw(0, 0, 0) = n;

        in.geo = &c.geo;
        in.q = {0.0, 0.0, 0.0};
        in.nptb = 1;
        in.my_lowest = in.my_highest = 2;
        in.field = [](int, int) {
            lrt_scf::AppliedField f;
            f.pfield = lrt_scf::kPlwave0;
            f.scale = {0.0, 0.0, 0.0, kField};
            return f;
        };
        in.sphere_xc.layout = &lay;
        in.sphere_xc.comps = &comps;
        in.sphere_xc.rho0 = &rho0_mt;
        in.sphere_xc.znuc = {1.0, 1.0};
        in.sphere_xc.keys = {xc::LDA_PERDEW, xc::GGA_NONE, 1};
        in.plane_wave_xc = {&mesh, &pw, &rho0_pw, {xc::LDA_PERDEW, xc::GGA_NONE, 1}};
        in.lrwf = 2;
        in.delrad = lrt_scf::kDelradOn;
        in.step = {&pw, &spheres, nullptr, 1};
        in.report.sort_name = {"Cu", "O"};
    }
};

TEST(DelPot, PlaneWaveDensityUnderAUniformFieldGivesThePiecesSum) {
    Fixture fx(1000, 0.009);
    const lattice::Vec3 G0{1.0, 0.0, -1.0};
    Cell density = make_cell(2.5, 2, 1, 2.0, 1000, 0.009);
    lrt_scf::testing::set_plane_wave(density, fx.in.q, G0);
    FakeFiles files(density.f);
    DelPotState st;
    engine::testing::CapturedOutput out;
    LRT_DELPOT(fx.in, files, st);

    ASSERT_EQ(files.calls, (std::vector<std::string>{"R 2 1", "W 2 1"}));
    const ResponsePair& p = files.written.front();
    const lrt_scf::ResponseGeometry& geo = fx.c.geo;
    const int g0 = lrt_scf::testing::wave_index(geo, G0);
    const double k = lattice::norm(geo.wave(fx.in.q, g0));
    const double coul = 8.0 * lrt_scf::PI / (k * k);  // 10.13... Ry
    const double total = coul + kKernel;

    // Interstitial: the field at G = 0, the wave's potential at G0.
    for (int g = 0; g <= geo.nplw(); ++g) {
        const cplx want = g == g0 ? cplx(total) : g == 0 ? cplx(kField) : cplx{};
        EXPECT_LT(std::abs(p.f.v_pw(g, 0, 0) - want), 1e-6 * total) << "wave " << g;
    }
    // Spheres: every component of the wave times the same factor, the field
    // in the spherical component (√4π times the constant).  Near the nucleus
    // (r < 0.03·∛Z) the exchange-correlation term is spherical only.
    int inner = 0;
    for (int a = 0; a < 2; ++a)
        for (int i : {200, 600, 900, 1000})
            for (int lm = 1; lm <= 9; ++lm) {
                const cplx rho = density.f.rho_mt(i, lm - 1, a, 0, 0);
                const bool spherical_xc = geo.mesh->r(i, a) < 0.03;
                inner += spherical_xc && lm == 1;
                const double factor = spherical_xc && lm > 1 ? coul : total;
                const cplx want = factor * rho + (lm == 1 ? lrt_scf::SQRT4PI * kField : 0.0);
                EXPECT_LT(std::abs(p.f.v_mt(i, lm - 1, a, 0, 0) - want), 1e-6 * total * lrt_scf::FOUR_PI)
                    << "atom " << a << " point " << i << " lm " << lm;
            }
    EXPECT_EQ(inner, 2);  // point 200 of both spheres
    // The spherical potential kept for the radial functions: at the
    // boundary the wave's j0(kR) e^{ik·τ} times the factor, plus the field.
    for (int a = 0; a < 2; ++a) {
        const double R = geo.smt_of(a), x = k * R;
        const cplx ph = std::polar(1.0, lrt_scf::TWO_PI * lattice::dot(G0, geo.tau[static_cast<std::size_t>(a)]));
        const cplx want = total * (std::sin(x) / x) * ph + kField;
        EXPECT_LT(std::abs(st.spherical.boundary(2, 1, a, 0) - want), 1e-6 * total) << "atom " << a;
    }
    // The step product of the finished interstitial potential: the step
    // function's Fourier integral at each difference.
    for (int i = 0; i <= geo.nplw(); ++i) {
        const lattice::Vec3& Gi = geo.gplw[static_cast<std::size_t>(i)];
        const cplx want = scfsetup::LIB_PHASES(fx.spheres, {G0[0] - Gi[0], G0[1] - Gi[1], G0[2] - Gi[2]}) * total +
                          scfsetup::LIB_PHASES(fx.spheres, {-Gi[0], -Gi[1], -Gi[2]}) * kField;
        EXPECT_LT(std::abs(p.dvstp(i, 0, 0) - want), 1e-6 * total) << "wave " << i;
    }
    // The report closed the pair and kept its moments.
    EXPECT_NE(out.str().find("Perturbation Index"), std::string::npos);
    EXPECT_EQ(st.stores.sphere.count({2, 1}), 1u);
}

// Pairs run IPTB outer, MY inner; a pair whose counter is not positive is
// neither read nor written; a local-orbital field adds nothing; a pair's
// potential does not carry over from the pair before.
TEST(DelPot, PairOrderActivityAndLocalOrbitalFields) {
    Fixture fx(60, 0.1, 1.5);
    Cell density = make_cell(1.5, 2, 1, 2.0, 60, 0.1);
    FakeFiles files(density.f);  // zero first-order density
    fx.in.nptb = 2;
    fx.in.my_lowest = -1;
    fx.in.my_highest = 2;
    fx.in.activity = [](int my, int iptb) { return (my == 0 && iptb == 1) || (my == 1 && iptb == 2) ? 0 : 1 - 2 * (my == -1 && iptb == 2); };
    fx.in.field = [](int my, int iptb) {
        lrt_scf::AppliedField f;
        f.pfield = iptb == 1 ? lrt_scf::kPlwave0 : 11;  // "locorb0" for the second perturbation
        f.scale = {0.0, 0.0, 0.0, kField};
        (void)my;
        return f;
    };
    DelPotState st;
    engine::testing::CapturedOutput out;
    LRT_DELPOT(fx.in, files, st);
    const std::vector<std::string> want{"R -1 1", "W -1 1", "R 1 1", "W 1 1", "R 2 1", "W 2 1",
                                        "R 0 2",  "W 0 2",  "R 2 2", "W 2 2"};
    EXPECT_EQ(files.calls, want);
    ASSERT_EQ(files.written.size(), 5u);
    // The scalar field (MY = 2) of the plane-wave code reaches G = 0; the
    // transverse polarisations of one spin and the local-orbital code add nothing.
    const double g0_want[5] = {0.0, 0.0, kField, 0.0, 0.0};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_LT(std::abs(files.written[k].f.v_pw(0, 0, 0) - g0_want[k]), 1e-12) << files.calls[2 * k + 1];
        EXPECT_LT(std::abs(files.written[k].f.v_mt(30, 0, 0, 0, 0) - lrt_scf::SQRT4PI * g0_want[k]), 1e-12)
            << files.calls[2 * k + 1];
    }
}

}  // namespace
}  // namespace lrt_chi
