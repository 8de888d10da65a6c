// The core step: the density change it adds to the working DROFILE and
// the level shifts it prints equal the central differences of two core
// searches in the ground-state potential moved by ±ε times the first-order
// potential; the core keeps its charge; frozen and empty spheres, excluded
// states and the switches leave things alone; a level the search cannot
// find stops the run naming it.

#include "lrt_loop/core_response_step.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "radial/core_search.h"
#include "radial/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

constexpr int kN = 800;
constexpr double kZ = 4.0;

// One sort in the Coulomb potential of Z = 4, spin-split by ±0.05 Ry when
// there are two spins, and a smooth first-order potential
// dV(r) = c·exp(−r²/2)·(1 + 0.2·spin), c complex, that vanishes where
// the levels' tails leave the sphere.
struct CoreCell {
    scfsetup::RadialMeshes mesh;
    lrt_scf::ResponseGeometry geo;
    lrt_scf::SphericalResponse spherical;
    fs::path dir = engine::testing::unique_temp_path("core_step");
    cplx c{0.02, -0.01};

    explicit CoreCell(int nspin) {
        const radial::RadialMesh rm = radial::make_radial_mesh(5.0, kN, 0.014);
        mesh.nsort = 1;
        mesh.NRADMAX = kN;
        mesh.NRAD = {kN};
        mesh.HRAD = {rm.h};
        mesh.R = rm.r;
        mesh.DRDX = rm.dr;
        for (int i = 0; i <= kN; ++i) mesh.WRAD.push_back(4.0 * lrt_scf::PI * rm.r[i] * rm.r[i] * rm.dr[i]);
        geo.natom = geo.nsort = 1;
        geo.nspin = nspin;
        geo.sort = {0};
        geo.ilsv = {0};
        geo.smt = {5.0};
        geo.tau = {{0, 0, 0}};
        geo.mesh = &mesh;
        lrt_scf::PairSpherical& p = spherical.pair(2, 1, geo);
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= kN; ++i) p.potential[static_cast<std::size_t>(i + (kN + 1) * s)] = dv(i, s) * lrt_scf::SQRT4PI;
        fs::create_directories(dir);
    }
    ~CoreCell() { fs::remove_all(dir); }

    double v0(int i, int s) const {
        const double r = mesh.R[static_cast<std::size_t>(i)];
        return -2.0 * kZ / r + (geo.nspin == 2 ? (s == 0 ? -0.05 : 0.05) : 0.0);
    }
    cplx dv(int i, int s) const {
        const double r = mesh.R[static_cast<std::size_t>(i)];
        return c * std::exp(-0.5 * r * r) * (1.0 + 0.2 * s);
    }
    // The spin-averaged potential moved by x·(real or imaginary part of dV).
    std::vector<double> moved_rv(double x, bool imag) const {
        std::vector<double> rv(kN + 1);
        rv[0] = 2.0 * kZ;
        for (int i = 1; i <= kN; ++i) {
            const int ns = geo.nspin;
            const cplx d = (dv(i, 0) + dv(i, ns - 1)) / 2.0;
            const double v = (v0(i, 0) + v0(i, ns - 1)) / 2.0 + x * (imag ? d.imag() : d.real());
            rv[static_cast<std::size_t>(i)] = -mesh.R[static_cast<std::size_t>(i)] * v;
        }
        return rv;
    }

    ResponseFileSetup files() const {
        ResponseFileSetup x;
        SphereSizes& s = x.spheres;
        s.natom = s.nsort = 1;
        s.nspin = geo.nspin;
        s.sort_of = {1};
        s.lmaxv = {0};
        s.lmaxb = {0};
        s.nrad = {kN};
        s.rmesh = {mesh.R};
        s.nradmax = kN;
        s.lmaxvmem = 0;
        s.axmag = {{0, 0, 1}};
        x.name = [this](int, int, int unit) { return dir / ("be.u" + std::to_string(unit)); };
        return x;
    }

    CoreStepInputs inputs() const {
        CoreStepInputs in;
        in.geo = &geo;
        in.delcor = true;
        CoreSort s;
        s.znuc = kZ;
        s.zcor = 2.0;
        s.soft = true;
        s.name = "Be";
        s.states = {{1, 0, 1, 2.0, -16.0, true}, {2, 0, 1, 2.0, -4.0, true}, {2, 1, 3, 1.0, -4.0, false}};
        in.sorts = {s};
        in.v0 = [this](int i, int, int sp) { return v0(i, sp); };
        in.spherical = &spherical;
        in.sort_name = {"Be"};
        return in;
    }
};

// The spherical density component of the core, occupation-weighted, of
// the potential −rv/r: the ground-state core density.
std::vector<double> core_component(const CoreCell& cc, const std::vector<double>& rv, int nspin, double* e1s = nullptr,
                                   double* e2s = nullptr) {
    std::vector<double> rho(kN + 1, 0.0), g(kN + 1), f(kN + 1);
    const radial::MeshView view{kN, cc.mesh.HRAD[0], cc.mesh.R, cc.mesh.DRDX};
    for (int n : {1, 2}) {
        const radial::CoreResult r = radial::CORSCH(n == 1 ? -16.0 : -4.0, n - 1, 0, 1, rv, g, f, view, 2);
        EXPECT_TRUE(r.ok());
        if (n == 1 && e1s) *e1s = r.e;
        if (n == 2 && e2s) *e2s = r.e;
        for (int i = 0; i <= kN; ++i) rho[static_cast<std::size_t>(i)] += 2.0 / nspin * lrt_scf::Y00 * (g[i] * g[i] + f[i] * f[i]);
    }
    return rho;
}

TEST(CoreResponseStep, DensityChangeAndLevelShiftsEqualCentralDifferences) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(std::to_string(nspin) + " spins");
        CoreCell cc(nspin);
        ResponseFileSet set(cc.files());
        DroFiles& dro = set.dro(2, 1);
        dro.call(33, 'I');
        for (int s = 1; s <= nspin; ++s)
            for (int i = 0; i <= kN; ++i) dro.layout().rad('D', i, 1, 1, s, 1) = 0.125;  // the kernel's share
        dro.call(33, 'W', 'D');

        engine::testing::CapturedOutput out;
        LRT_DELCOR(cc.inputs(), set);
        const std::string text = out.str();

        // Central differences of the core, real and imaginary part of dV
        // each on its own.
        const double eps = 1e-4;
        std::vector<cplx> want(kN + 1);
        cplx de1, de2;
        for (bool imag : {false, true}) {
            double e1p, e2p, e1m, e2m;
            const auto p = core_component(cc, cc.moved_rv(eps, imag), nspin, &e1p, &e2p);
            const auto m = core_component(cc, cc.moved_rv(-eps, imag), nspin, &e1m, &e2m);
            const cplx unit = imag ? cplx(0, 1) : cplx(1, 0);
            for (int i = 0; i <= kN; ++i) want[static_cast<std::size_t>(i)] += unit * (p[i] - m[i]) / (2 * eps);
            de1 += unit * (e1p - e1m) / (2 * eps);
            de2 += unit * (e2p - e2m) / (2 * eps);
        }
        DroFiles back(DroLayout(cc.files().spheres, {{33, cc.dir / "be.u33"}}));
        back.call(33, 'R', 'D', 'A');
        double worst = 0.0, scale = 0.0;
        for (int s = 1; s <= nspin; ++s)
            for (int i = 1; i <= kN; ++i) {
                const cplx got = back.layout().rad('D', i, 1, 1, s, 1) - 0.125;
                worst = std::max(worst, std::abs(got - want[static_cast<std::size_t>(i)]));
                scale = std::max(scale, std::abs(want[static_cast<std::size_t>(i)]));
            }
        EXPECT_LT(worst, 1e-3 * scale) << "largest change " << scale;

        // The printed shifts, and dDcor ≈ 0: the core keeps its charge.
        EXPECT_NE(text.find(" Linear Response Self-Consistency Accelerator"), std::string::npos) << text;
        EXPECT_NE(text.find("  # el. Level Changes(Ry)         Be; Zcor=" + kernels::format_G(2.0, 12, 5) +
                            "; dDcor=( 0.0000000, 0.0000000)"),
                  std::string::npos)
            << text;
        // The level shifts take the large component only, as the level's
        // first-order energy; the difference of two searches holds the small
        // component's share too, of order (Zα)², 2e-4 here.
        for (auto [label, level, fd] : {std::tuple{" 1s1/2    1  0  1/2    2   ", -16.0, de1},
                                        std::tuple{" 2s1/2    2  0  1/2    2   ", -4.0, de2}}) {
            const std::size_t at = text.find(std::string(label) + kernels::format_G(level, 14, 7) + "; (");
            ASSERT_NE(at, std::string::npos) << text;
            double re = 0, im = 0;
            ASSERT_EQ(std::sscanf(text.c_str() + text.find("; (", at) + 3, "%lf,%lf", &re, &im), 2);
            EXPECT_LT(std::abs(cplx(re, im) - fd), 3e-4 * std::abs(fd)) << label << cplx(re, im) << " against " << fd;
        }
        EXPECT_EQ(text.find("2p3/2"), std::string::npos);  // excluded state: neither solved nor printed
    }
}

TEST(CoreResponseStep, SwitchesAndSpheresWithoutSoftCoreLeaveTheDensity) {
    struct Case {
        const char* what;
        std::function<void(CoreStepInputs&)> change;
        bool heading;
    } cases[] = {
        {"delcor off", [](CoreStepInputs& in) { in.delcor = false; }, false},
        {"delrad off", [](CoreStepInputs& in) { in.delrad = false; }, false},
        {"frozen core", [](CoreStepInputs& in) { in.sorts[0].soft = false; }, true},
        {"empty sphere", [](CoreStepInputs& in) { in.sorts[0].znuc = 1e-6; }, true},
        {"inactive pair", [](CoreStepInputs& in) { in.activity = [](int, int) { return 0; }; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreCell cc(1);
        ResponseFileSet set(cc.files());
        set.dro(2, 1).call(33, 'I');
        CoreStepInputs in = cc.inputs();
        c.change(in);
        int aborts = 0;
        in.check_abort = [&] { ++aborts; };
        engine::testing::CapturedOutput out;
        LRT_DELCOR(in, set);
        EXPECT_EQ(aborts, 1);
        EXPECT_EQ(out.str().find("Level Changes"), std::string::npos);
        EXPECT_EQ(out.str().find("Accelerator") != std::string::npos, c.heading) << out.str();
        DroFiles back(DroLayout(cc.files().spheres, {{33, cc.dir / "be.u33"}}));
        back.call(33, 'R', 'D', 'A');
        EXPECT_EQ(back.layout().rad('D', 100, 1, 1, 1, 1), cplx{});
    }
}

TEST(CoreResponseStep, ALevelTheSearchCannotFindStopsNamingIt) {
    CoreCell cc(1);
    ResponseFileSet set(cc.files());
    set.dro(2, 1).call(33, 'I');
    CoreStepInputs in = cc.inputs();
    // A repulsive sphere: no bound 1s.
    in.v0 = [](int, int, int) { return 30.0; };
    const auto r = engine::testing::run_until_stop([&] { LRT_DELCOR(in, set); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("The core state n = 1, l = 0, 2j = 1 of sort 1 (Be)"), std::string::npos) << r.printed;
    // The search itself stops the run, before the first-order equation
    // would meet the level's missing turning point.
    EXPECT_NE(r.message.find("<LRT_DELCOR>:: CORSCH FAILED"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace lrt_chi
