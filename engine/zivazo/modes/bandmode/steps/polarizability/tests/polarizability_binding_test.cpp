// The plane-wave potential the polarizability band sums respond to, on the
// simple-cubic two-sphere cell of the response tests (a = 6, spheres 2.4 at
// the origin and 2.0 at the cube centre), against closed forms:
//  - interstitial: coefficient 1 at the wave, nothing elsewhere;
//  - spheres: the wave's Rayleigh components
//    f_lm(r) = 4 pi j_l(kr) conj(Y_lm(k)) e^{ik.tau}, at the boundary and
//    inside; whatever the phase convention, the spherical average (l = 0) is
//    sqrt(4 pi) j_0(kr) e^{ik.tau} and each l carries
//    sum_m |f_lm|^2 = 4 pi (2l + 1) j_l(kr)^2;
//  - step product: the coefficient at q + G is the interstitial's integral
//    of exp(-iKr) at K = G - G_i (the pass's step products carry the cell
//    volume), Omega delta - sum_a 4 pi S_a^3 j_1(KS_a) / (KS_a) e^{-iK.tau_a}.
// Written for one wave, it is read back from PLZFILE and PLSFILE as the
// dielectric matrix reads them.

#include "bandmode/polarizability_binding.h"
#include "general_pass_polarizability.h"

#include "../../../../../response/lrt_scf/tests/response_cell.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"
#include "phonon_ptb/polarizability_matrix.h"
#include "scfsetup/step_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using lattice::Vec3;
constexpr double kPi = 3.141592653589793;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct Wave {
    const char* name;
    Vec3 q, G;
};
const Wave kWaves[] = {
    {"q + G = 0", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    {"q off the axes, G = 0", {0.25, 0.125, 0.0}, {0.0, 0.0, 0.0}},
    {"q and G = (1, 0, -1)", {0.25, 0.125, 0.0}, {1.0, 0.0, -1.0}},
    {"G = (0, 1, 1) alone", {0.0, 0.0, 0.0}, {0.0, 1.0, 1.0}},
};

double bessel(int l, double x) {
    std::vector<double> j(at(l + 1)), dj(j.size());
    lattice::LIB_BESSR(x, j, dj, l);
    return j[at(l)];
}

struct Cell {
    lrt_scf::testing::Cell c = lrt_scf::testing::make_cell(2.5, 3, 1, 2.0, 400, 0.02);
    scfsetup::PlaneWaves pw = lrt_scf::testing::integer_waves(c.geo);
    scfsetup::SphereSet spheres;
    lrt_scf::StepInputs step;
    Cell() {
        spheres.par = c.geo.par;
        spheres.vcell = c.geo.vcell;
        spheres.tau = c.geo.tau;
        spheres.smt = c.geo.smt;
        step.pw = &pw;
        step.spheres = &spheres;
    }
};

TEST(PlaneWavePotential, IsTheWaveOutsideAndInsideTheSpheresAndItsStepProduct) {
    Cell cell;
    const lrt_scf::ResponseGeometry& geo = cell.c.geo;
    for (const Wave& w : kWaves) {
        SCOPED_TRACE(w.name);
        const int g = lrt_scf::testing::wave_index(geo, w.G);
        ASSERT_GE(g, 0);
        const Vec3 qg = lattice::operator+(w.q, w.G);
        const lrt_chi::ResponsePair p = plane_wave_potential(geo, cell.step, qg, g);

        for (int n = 0; n <= geo.nplw(); ++n) EXPECT_EQ(p.f.v_pw(n, 0, 0), n == g ? 1.0 : 0.0) << n;

        const double scale = 2.0 * kPi / geo.par;
        const Vec3 k{scale * qg[0], scale * qg[1], scale * qg[2]};
        const double kl = lattice::norm(k);
        const int L = geo.lmax();
        std::vector<lrt_scf::cplx> y(at((L + 1) * (L + 1)));
        if (kl > 0.0) harmonics::LIB_YLM(k[0] / kl, k[1] / kl, k[2] / kl, L, y);
        for (int a = 0; a < geo.natom; ++a) {
            const int t = geo.sort_of(a), nrad = geo.nrad_of(a);
            const lrt_scf::cplx ph = std::polar(1.0, 2.0 * kPi * lattice::dot(qg, geo.tau[at(a)]));
            for (int l = 0; l <= L; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * l + l + m + 1;
                    for (int i : {nrad, nrad / 2, 0}) {
                        const double r = geo.mesh->r(i, t);
                        const lrt_scf::cplx want =
                            kl == 0.0 ? (l == 0 ? std::sqrt(4.0 * kPi) : 0.0)
                                      : 4.0 * kPi * bessel(l, kl * r) * std::conj(y[at(lm - 1)]) * ph;
                        EXPECT_LT(std::abs(p.f.v_mt(i, lm - 1, a, 0, 0) - want), 1e-8 * std::max(1.0, std::abs(want)))
                            << "atom " << a + 1 << " lm " << lm << " point " << i << ": " << p.f.v_mt(i, lm - 1, a, 0, 0)
                            << " against " << want;
                    }
                }
            for (int i : {nrad, nrad / 2}) {
                const double r = geo.mesh->r(i, t);
                const lrt_scf::cplx average = std::sqrt(4.0 * kPi) * bessel(0, kl * r) * ph;
                EXPECT_LT(std::abs(p.f.v_mt(i, 0, a, 0, 0) - average), 1e-10) << "atom " << a + 1 << " point " << i;
                for (int l = 0; l <= L; ++l) {
                    double power = 0.0;
                    for (int m = -l; m <= l; ++m) power += std::norm(p.f.v_mt(i, l * l + l + m, a, 0, 0));
                    const double want = 4.0 * kPi * (2.0 * l + 1.0) * std::pow(bessel(l, kl * r), 2);
                    EXPECT_NEAR(power, want, 1e-10 * std::max(1.0, want)) << "atom " << a + 1 << " l " << l << " point " << i;
                }
            }
        }

        for (int n = 0; n <= geo.nplw(); ++n) {
            const Vec3 K = lattice::operator-(geo.gplw[at(n)], w.G);
            const double Kl = scale * lattice::norm(K);
            lrt_scf::cplx theta = lattice::norm(K) == 0.0 ? geo.vcell : 0.0;
            for (int a = 0; a < geo.natom; ++a) {
                const double S = geo.smt_of(a);
                const double form = Kl == 0.0 ? 1.0 / 3.0 : bessel(1, Kl * S) / (Kl * S);
                theta -= 4.0 * kPi * S * S * S * form * std::polar(1.0, -2.0 * kPi * lattice::dot(K, geo.tau[at(a)]));
            }
            EXPECT_LT(std::abs(p.dvstp(n, 0, 0) - theta), 1e-10 * geo.vcell)
                << "wave " << n << ": " << p.dvstp(n, 0, 0) << " " << theta;
        }
    }
}

// A column written to the member's files is what the dielectric matrix's
// reader gives back, for the member's own q + G; the files of another
// vector are refused.
TEST(PolarizabilityFiles, AColumnComesBackFromItsFiles) {
    Cell cell;
    const lrt_scf::ResponseGeometry& geo = cell.c.geo;
    lrt_chi::SphereSizes s;
    s.natom = geo.natom;
    s.nsort = geo.nsort;
    s.nspin = 1;
    s.norbs = 1;
    s.sort_of = {1, 2};
    s.lmaxv = geo.ilsv;
    s.lmaxb = {2, 1};
    s.nrad = geo.mesh->NRAD;
    s.nradmax = geo.mesh->NRADMAX;
    s.lmaxvmem = geo.lmax();
    for (int t = 0; t < geo.nsort; ++t) {
        const auto r = geo.mesh->radii(t);
        s.rmesh.emplace_back(r.begin(), r.end());
    }
    s.axmag = {{0, 0, 1}, {0, 0, 1}};
    s.plzmax = 2;
    lrt_chi::PlaneWaveSizes w;
    w.nplw = w.nplwmem = geo.nplw();
    w.gplw = geo.gplw;
    w.nspin = 1;
    w.norbs = 1;
    w.a = w.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(s);
    PolarizabilityColumn c;
    auto value = [](std::size_t k) { return lrt_scf::cplx(std::sin(0.37 * k + 0.1), std::cos(0.11 * k)); };
    for (std::size_t k = 0; k < shape.radial_size(); ++k) c.radial.push_back(value(k));
    for (std::size_t k = 0; k < shape.local_size(); ++k) c.local.push_back(value(k + 7));
    for (int k = 0; k <= geo.nplw(); ++k) c.plane.push_back(value(at(k) + 3));
    // The reader takes the radial part on each sort's own points only.
    for (int a = 1; a <= shape.natom; ++a)
        for (int L = 1; L <= shape.nlmv; ++L)
            for (int r = 0; r <= shape.nradmax; ++r)
                if (r > shape.nrad[at(shape.sort(a) - 1)] ||
                    L > (shape.lmaxv[at(shape.sort(a) - 1)] + 1) * (shape.lmaxv[at(shape.sort(a) - 1)] + 1))
                    c.radial[shape.radial(r, L, a, 1, 1)] = 0.0;

    const fs::path dir = engine::testing::unique_temp_path("polarizability_files");
    fs::create_directories(dir);
    const Vec3 qg{0.25, 0.125, 1.0};
    write_polarizability_files(s, w, c, qg, dir / "plz1", dir / "pls1");
    phonon_ptb::InducedDensity d;
    phonon_ptb::polarizability_file_reader(s, w, {dir / "plz1"}, {dir / "pls1"}, {qg}, s.nlmvmem())(1, d);
    ASSERT_EQ(d.sphere.size(), c.radial.size());
    for (std::size_t k = 0; k < d.sphere.size(); ++k) ASSERT_EQ(d.sphere[k], c.radial[k]) << k;
    EXPECT_EQ(d.plane, c.plane);
    const auto other = engine::testing::run_until_stop([&] {
        phonon_ptb::polarizability_file_reader(s, w, {dir / "plz1"}, {dir / "pls1"}, {{0.25, 0.125, 0.0}}, s.nlmvmem())(1, d);
    });
    EXPECT_TRUE(other.stopped) << other.printed;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bandmode
