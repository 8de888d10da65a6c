// The response iteration of the band-mode Response step on the run's files:
// the first-order potential of a first-order density over the ground-state
// density read back from the density file, against the Coulomb potential
// 8π/k² and the exchange-correlation kernel of the uniform gas.

#include "bandmode/response_work.h"

#include "screening_run.h"
#include "../../../../../response/lrt_scf/tests/response_cell.h"

#include "engine/scratch_names.h"
#include "kernels/fortran_format.h"
#include "runcontrol/run_state.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/dsvfile.h"
#include "lrt_chi/interstitial_files.h"
#include "radial/core_search.h"
#include "harmonics/rotation_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

// dv/dn of the uniform gas at r_s = 1, exchange and Perdew-Wang 92
// correlation, unpolarised (Ry bohr³), from libxc 5.2.3: the generator is
// lrt_scf/tests/xc_kernel_reference.c.
constexpr double kKernel = -1.7738556413648696;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using testing::ScreeningRun;


// The potential files after DelPot, read by handlers of their own.
struct WrittenPotential {
    lrt_chi::DsvFiles dsv;
    lrt_chi::DpvFiles dpv;
    explicit WrittenPotential(ResponseWork& work)
        : dsv(lrt_chi::DsvLayout(work.files()->setup().spheres, 0, work.file_name(36))),
          dpv(lrt_chi::DpvLayout(work.files()->setup().waves, work.file_name(37))) {
        dsv.call(36, 'R', 'D', 'A');
        dpv.call(37, 'R', 'D', 'A');
    }
};

// The first-order potential of the wave the step screens: in the
// interstitial 8π/k² plus the exchange-correlation kernel of the gas at
// G0 and nothing at any other wave; in the spheres the same factor on
// every component of the wave's expansion (near the nucleus, where the
// exchange-correlation term is spherical, the Coulomb factor alone on
// l > 0).  At q = 0 the potential is measured from its mean l = 0 value
// on the sphere boundaries, as the ground state's is: by Rayleigh that
// level is the factor times the mean of j0(k R) e^{iG0·τ} over the atoms,
// and it comes off the G = 0 wave and every sphere's l = 0 component.
// The ground state the kernel is taken at is the one on file (the density
// in memory, the new density, is not uniform), and the density is the one
// the working files hold.
TEST(ResponsePotential, DelPotOfAPlaneWaveIsItsCoulombAndKernelPotential) {
  for (int nspin : {1, 2}) {
    SCOPED_TRACE(std::to_string(nspin) + " spins");
    ScreeningRun r(nspin);
    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    const auto done = engine::testing::run_until_stop([&] {
        steps.storage();
        steps.open_densities();
        steps.set_densities();
        lrt_chi::ResponsePair p;
        p.f.allocate(work.geometry());
        p.f.rho_mt = r.wave.f.rho_mt;
        p.f.rho_pw = r.wave.f.rho_pw;
        work.files()->write_density(2, 1, p);
        steps.open_potentials();
        steps.read_ground_density();
        steps.potential(1);
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
    const lrt_scf::ResponseGeometry& geo = r.cell.geo;
    const double coul = r.coulomb(), total = coul + kKernel;
    const int g0 = lrt_scf::testing::wave_index(geo, r.G0);
    const double k = std::sqrt(8.0 * lrt_scf::PI / coul);
    cplx level = 0.0;
    for (int a = 0; a < geo.natom; ++a) {
        const double x = k * geo.smt_of(a);
        double phase = 0.0;
        for (int c = 0; c < 3; ++c) phase += 2.0 * lrt_scf::PI * r.G0[at(c)] * geo.tau[at(a)][at(c)];
        level += total * std::sin(x) / x * std::exp(cplx(0.0, phase));
    }
    level /= static_cast<double>(geo.natom);
    ASSERT_GT(std::abs(level), 0.01 * total) << "the fixture's level is too small to show";
    // Each spin sees the potential of the whole wave.
    WrittenPotential v(work);
    for (int s = 0; s < nspin; ++s) {
        for (int g = 0; g <= geo.nplw(); ++g) {
            const cplx want = g == g0 ? cplx(total) : g == 0 ? -level : cplx{};
            EXPECT_LT(std::abs(v.dpv.layout().v(g, s + 1, 1) - want), 2e-6 * total) << "wave " << g << " spin " << s;
        }
        int inner = 0;
        for (int a = 0; a < 2; ++a)
            for (int i : {150, 300, 450, 500})
                for (int lm = 1; lm <= 9; ++lm) {
                    const cplx rho = static_cast<double>(nspin) * r.wave.f.rho_mt(i, lm - 1, a, s, 0);
                    const bool spherical_xc = geo.mesh->r(i, a) < 0.03;
                    inner += spherical_xc && lm == 1;
                    const double factor = spherical_xc && lm > 1 ? coul : total;
                    const cplx shift = lm == 1 ? level * lrt_scf::SQRT4PI : cplx{};
                    EXPECT_LT(std::abs(v.dsv.layout().rad('D', i, lm, a + 1, s + 1, 1) - (factor * rho - shift)),
                              2e-6 * total * lrt_scf::FOUR_PI)
                        << "atom " << a << " point " << i << " lm " << lm << " spin " << s;
                }
        EXPECT_EQ(inner, 2);
    }
    EXPECT_NE(done.printed.find(" Linear Response Self-Consistency Accelerator"), std::string::npos);
  }
}

// The density the iteration hands on (part D of the files proper), as
// multiples of the source wave: the largest deviation from c times the
// wave over the sphere and interstitial values.
double off_multiple(ResponseWork& work, const ScreeningRun& r, double c) {
    lrt_chi::ResponsePair p;
    p.f.allocate(work.geometry());
    work.files()->spheres().read_input(2, 1, p);
    work.files()->interstitial().read_input(2, 1, p);
    double off = 0.0;
    for (std::size_t k = 0; k < p.f.rho_mt.size(); ++k)
        off = std::max(off, std::abs(p.f.rho_mt.data()[k] - c * r.wave.f.rho_mt.data()[k]));
    for (std::size_t k = 0; k < p.f.rho_pw.size(); ++k)
        off = std::max(off, std::abs(p.f.rho_pw.data()[k] - c * r.wave.f.rho_pw.data()[k]));
    return off;
}

// The response iteration with a pass whose output is a fixed linear map of
// its input, out = 0.6 in + b, b the wave the step screens (the start the
// files hold after the density pass into them): the fixed point is 2.5 b.
// The updates and the Broyden mixing see the pass only through the working
// files.  The first iteration is one linear step with the LRTFILE weight
// (x0 + w (out − x0)) or, with a Broyden stage over every component, the
// first Broyden step with its mixing value; the linear mixing crawls
// (factor 1 − 0.4 w per iteration), the Broyden stage reaches the fixed
// point in a few iterations and says it has converged; what the step hands
// back to the density in memory is that fixed point added to the ground
// state.
TEST(ResponsePotential, UpdatesAndBroydenMixingReachTheFixedPointOfALinearPass) {
    constexpr double kSlope = 0.6;
    struct Case {
        int lbroy;
        double first;  // the first iteration's weight
        int limit;     // iterations the loop may take
        bool converges;
    };
    for (const Case c : {Case{-1, 0.3, 6, false}, Case{2, 0.4, 12, true}}) {
        SCOPED_TRACE(c.lbroy);
        ScreeningRun r;
        r.lrt.iter.lbroy = {c.lbroy};
        r.lrt.iter.niter = {c.limit};
        ResponseWork work(r.in);
        ResponseSteps steps;
        work.join(steps);
        int iterations = 0;
        bool converged = false;
        double after_first = 1.0;
        const auto done = engine::testing::run_until_stop([&] {
            steps.storage();
            steps.open_densities();
            steps.set_densities();
            steps.open_potentials();
            steps.update(0);
            for (int i = 1; i <= c.limit && !converged; ++i) {
                steps.mix(i, 1);
                lrt_chi::ResponsePair p;
                p.f.allocate(work.geometry());
                work.files()->read_density(2, 1, p);
                for (std::size_t k = 0; k < p.f.rho_mt.size(); ++k)
                    p.f.rho_mt.data()[k] = kSlope * p.f.rho_mt.data()[k] + r.wave.f.rho_mt.data()[k];
                for (std::size_t k = 0; k < p.f.rho_pw.size(); ++k)
                    p.f.rho_pw.data()[k] = kSlope * p.f.rho_pw.data()[k] + r.wave.f.rho_pw.data()[k];
                work.files()->write_density(2, 1, p);
                steps.mix(i, 2);
                converged = steps.update(i);
                iterations = i;
                // x0 = b, out0 = 1.6 b.
                if (i == 1) after_first = off_multiple(work, r, 1.0 + c.first * kSlope);
            }
            EXPECT_EQ(work.start_mode(), 2);
        });
        ASSERT_FALSE(done.stopped) << done.message << done.printed;
        EXPECT_LT(after_first, 1e-12);
        EXPECT_EQ(converged, c.converges);
        const double off = off_multiple(work, r, 2.5);
        if (c.converges) {
            EXPECT_LE(iterations, 6);
            EXPECT_LT(off, 1e-8);
            // The density in memory becomes the ground state plus the
            // converged response.
            const density::DensityArrays before = r.memory;
            const auto got = engine::testing::run_until_stop([&] { steps.get_densities(); });
            ASSERT_FALSE(got.stopped) << got.message;
            double worst = 0.0;
            for (int a = 0; a < 2; ++a)
                for (int lm = 1; lm <= 9; ++lm)
                    for (int i = 0; i <= r.layout.NRADMAX; ++i)
                        worst = std::max(worst, std::abs(r.memory.RHO_MT(i, r.comps.component(lm, a), a, 0, 0) -
                                                         r.on_file.RHO_MT(i, r.comps.component(lm, a), a, 0, 0) -
                                                         2.5 * r.wave.f.rho_mt(i, lm - 1, a, 0, 0)));
            for (int g = 0; g <= r.layout.NPLW; ++g)
                worst = std::max(worst, std::abs(r.memory.RHO_PW(g, 0, 0) - r.on_file.RHO_PW(g, 0, 0) -
                                                 2.5 * r.wave.f.rho_pw(g, 0, 0)));
            EXPECT_LT(worst, 1e-8);
            EXPECT_TRUE(fs::exists(work.history_file()));
        } else {
            EXPECT_EQ(iterations, c.limit);
            // Still short of the fixed point by (1 − 0.4 w)^n of its distance.
            // The largest value of the wave is its l = 0 sphere value at
            // the nucleus, √4π.
            EXPECT_NEAR(off / (1.5 * lrt_scf::SQRT4PI), std::pow(1.0 - 0.4 * c.first, c.limit), 1e-6);
            EXPECT_FALSE(fs::exists(work.history_file()));
        }
    }
}

// The pair's arrays with `rho` in the layout of the first-order fields.
lrt_chi::ResponsePair pair_of(ResponseWork& work, const lrt_scf::FirstOrderFields& rho, double c = 1.0) {
    lrt_chi::ResponsePair p;
    p.f.allocate(work.geometry());
    for (std::size_t k = 0; k < p.f.rho_mt.size(); ++k) p.f.rho_mt.data()[k] = c * rho.rho_mt.data()[k];
    for (std::size_t k = 0; k < p.f.rho_pw.size(); ++k) p.f.rho_pw.data()[k] = c * rho.rho_pw.data()[k];
    return p;
}

// The cubic point group about the origin of the cell, 48 elements, each
// atom its own image (the corner and the centre), no translations.
scfsetup::GroupSetup cubic_group(int natom, int lmax) {
    scfsetup::GroupSetup g;
    g.rot.lrotg = lmax;
    harmonics::WIGMAT(g.rot, lmax, 'C');
    g.group.natom = natom;
    for (int e = 1; e <= 48; ++e) {
        g.group.IRGRP.push_back(e);
        for (int a = 1; a <= natom; ++a) g.group.IPATOM.push_back(a);
        g.group.TAUGRP.insert(g.group.TAUGRP.end(), {0.0, 0.0, 0.0});
        g.group.USPINGRP.insert(g.group.USPINGRP.end(), {1.0, 0.0, 0.0, 1.0});
    }
    g.group.RDC.assign(at(3 * natom * 48), 0.0);
    g.group.NGRP = 48;
    return g;
}

// The band pass's closing symmetrisation on the files: the pass has
// accumulated twice the wave e^{iG0·r} over the irreducible points, and
// the source term is the wave.  The average over the cubic group of a wave
// is its star, the twelve waves with |G|² = 2 each carrying 1/12 of it; in
// the spheres its l = 0 part stays and its l = 1 and l = 2 parts vanish (the
// cubic group leaves no vector and no l = 2 harmonic invariant).  The
// average is scaled by the density step's valence renormalisation, and
// the source term is added unscaled.
TEST(ResponsePotential, ThePassDensityBecomesItsCubicStarPlusTheSource) {
    constexpr double kRenorm = 0.9;
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(std::to_string(nspin) + " spins");
        ScreeningRun r(nspin);
        const scfsetup::GroupSetup group = cubic_group(2, 2);
        r.in.group = &group;
        r.in.translations = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        r.in.renormalisation = [] { return kRenorm; };
        ResponseWork work(r.in);
        ResponseSteps steps;
        work.join(steps);
        lrt_chi::ResponsePair back;
        const auto done = engine::testing::run_until_stop([&] {
            steps.storage();
            steps.open_densities();
            steps.set_densities();
            work.files()->write_density(2, 1, pair_of(work, r.wave.f, 2.0));
            work.symmetrise();
            back.f.allocate(work.geometry());
            work.files()->read_density(2, 1, back);
        });
        ASSERT_FALSE(done.stopped) << done.message << done.printed;
        const lrt_scf::ResponseGeometry& geo = r.cell.geo;
        const cplx w0 = r.wave.f.rho_pw(lrt_scf::testing::wave_index(geo, r.G0), 0, 0);
        ASSERT_GT(std::abs(w0), 0.1);
        int star = 0;
        for (int s = 0; s < nspin; ++s)
            for (int g = 0; g <= geo.nplw(); ++g) {
                const lattice::Vec3& G = geo.gplw[at(g)];
                const bool in_star = std::abs(lattice::dot(G, G) - 2.0) < 1e-9;
                star += in_star && s == 0;
                const cplx want = r.wave.f.rho_pw(g, s, 0) + (in_star ? kRenorm * 2.0 * w0 / 12.0 : cplx{});
                EXPECT_LT(std::abs(back.f.rho_pw(g, s, 0) - want), 1e-12) << "wave " << g << " spin " << s;
            }
        EXPECT_EQ(star, 12);
        double biggest = 0.0;
        for (int s = 0; s < nspin; ++s)
            for (int a = 0; a < 2; ++a)
                for (int lm = 1; lm <= 9; ++lm)
                    for (int i = 0; i <= geo.mesh->NRADMAX; i += 50) {
                        const cplx w = r.wave.f.rho_mt(i, lm - 1, a, s, 0);
                        biggest = std::max(biggest, std::abs(w));
                        const cplx want = lm == 1 ? (1.0 + 2.0 * kRenorm) * w : w;
                        EXPECT_LT(std::abs(back.f.rho_mt(i, lm - 1, a, s, 0) - want), 1e-10)
                            << "atom " << a << " lm " << lm << " point " << i << " spin " << s;
                    }
        EXPECT_GT(biggest, 0.1);
    }
}

// The band pass's files: its sums start from nothing (the start density
// that SET wrote into the working files is cleared), each panel's sphere
// sums (in the pass's record layout) and interstitial sums are added to
// the same slots, local matrices included, and sums of another size stop.
// The potential the pass works in is the one written to the potential
// files, step product included.
TEST(ResponsePotential, ThePassSumsItsPanelsIntoTheWorkingFilesAndReadsThePotential) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(std::to_string(nspin) + " spins");
        ScreeningRun r(nspin);
        ResponseWork work(r.in);
        ResponseSteps steps;
        work.join(steps);
        lrt_chi::ResponsePair cleared, summed;
        const auto done = engine::testing::run_until_stop([&] {
            steps.storage();
            steps.open_densities();
            steps.set_densities();
            work.clear_pass_density();
            cleared.f.allocate(work.geometry());
            work.files()->read_density(2, 1, cleared);
            const responsesums::SphereRecordShape s = work.pass_sphere_shape();
            std::vector<cplx> radial(s.radial_size()), local(s.local_size()), dps(r.wave.f.rho_pw.data());
            for (int sp = 1; sp <= nspin; ++sp)
                for (int a = 1; a <= 2; ++a)
                    for (int lm = 1; lm <= std::min(s.nlmv, r.wave.f.rho_mt.nlmc()); ++lm)
                        for (int i = 0; i <= s.nradmax; ++i)
                            radial[s.radial(i, lm, a, sp, 1)] = r.wave.f.rho_mt(i, lm - 1, a - 1, sp - 1, 0);
            work.add_pass_density(radial, local, dps);  // panel 1
            local[s.local(0, 2, nspin, 1)] = cplx(0.5, -0.25);
            work.add_pass_density(radial, local, dps);  // panel 2
            summed.f.allocate(work.geometry());
            work.files()->read_density(2, 1, summed);
        });
        ASSERT_FALSE(done.stopped) << done.message << done.printed;
        double off_clear = 0.0, off_sum = 0.0;
        for (const cplx& v : cleared.f.rho_mt.data()) off_clear = std::max(off_clear, std::abs(v));
        for (const cplx& v : cleared.f.rho_pw.data()) off_clear = std::max(off_clear, std::abs(v));
        for (std::size_t k = 0; k < summed.f.rho_mt.size(); ++k)
            off_sum = std::max(off_sum, std::abs(summed.f.rho_mt.data()[k] - 2.0 * r.wave.f.rho_mt.data()[k]));
        for (std::size_t k = 0; k < summed.f.rho_pw.size(); ++k)
            off_sum = std::max(off_sum, std::abs(summed.f.rho_pw.data()[k] - 2.0 * r.wave.f.rho_pw.data()[k]));
        EXPECT_EQ(off_clear, 0.0);
        EXPECT_LT(off_sum, 1e-14);
        EXPECT_EQ(summed.dd(0, 2, nspin, 1), cplx(0.5, -0.25));
        EXPECT_EQ(summed.dd(0, 1, nspin, 1), cplx{});

        // Sums of another size stop.
        const auto bad = engine::testing::run_until_stop([&] { work.add_pass_density({}, {}, {}); });
        EXPECT_TRUE(bad.stopped);
        EXPECT_NE(bad.message.find("the response files hold"), std::string::npos) << bad.message;

        // The potential back from the files.
        lrt_chi::ResponsePair v;
        v.f.allocate(work.geometry());
        v.dvstp.allocate(r.cell.geo.nplw(), nspin, 1);
        for (std::size_t k = 0; k < v.f.v_mt.size(); ++k) v.f.v_mt.data()[k] = 3.0 * r.wave.f.rho_mt.data()[k];
        for (std::size_t k = 0; k < v.f.v_pw.size(); ++k) {
            v.f.v_pw.data()[k] = 3.0 * r.wave.f.rho_pw.data()[k];
            v.dvstp.data()[k] = cplx(0.0, -1.0) * r.wave.f.rho_pw.data()[k];
        }
        const lrt_chi::ResponsePair* p = nullptr;
        const auto read = engine::testing::run_until_stop([&] {
            steps.open_potentials();
            work.files()->write_potential(2, 1, v);
            p = &work.read_pass_potential();
        });
        ASSERT_FALSE(read.stopped) << read.message << read.printed;
        EXPECT_EQ(p->f.v_mt.data(), v.f.v_mt.data());
        EXPECT_EQ(p->f.v_pw.data(), v.f.v_pw.data());
        EXPECT_EQ(p->dvstp.data(), v.dvstp.data());
    }
}

// Without a group, or with rotation data short of the density's l, the
// symmetrisation stops before it changes the files.
TEST(ResponsePotential, TheSymmetrisationNeedsTheGroupUpToTheDensitysL) {
    ScreeningRun r;
    const scfsetup::GroupSetup short_group = cubic_group(2, 1);
    for (const scfsetup::GroupSetup* g : {static_cast<const scfsetup::GroupSetup*>(nullptr), &short_group}) {
        r.in.group = g;
        ResponseWork work(r.in);
        ResponseSteps steps;
        work.join(steps);
        const auto done = engine::testing::run_until_stop([&] {
            steps.storage();
            steps.open_densities();
            steps.set_densities();
            work.symmetrise();
        });
        EXPECT_TRUE(done.stopped);
        EXPECT_NE(done.message.find(g ? "reach l = 1" : "no space group"), std::string::npos) << done.message;
    }
}

// The Fermi-level steps over part G, the uniform density n_F of the pass's
// Fermi-level states: its cell charge n_F·Ω is the density of states that
// PolarZ (without polarizability shells) prints, and LrtFrm takes the
// multiple of it out of an output density that carries a charge, leaving
// the neutral wave.  Polarizability shells stop the binding that has no
// band sums of the polarizability (the band loop binds its own PolarZ).
TEST(ResponsePotential, FermiLevelStepsNeutraliseTheOutputWithPartG) {
    ScreeningRun r;
    const double nF = 0.05;
    density::DensityArrays fermi = r.on_file;
    for (std::size_t k = 0; k < fermi.RHO_MT.size(); ++k) fermi.RHO_MT.data()[k] = 0.0;
    for (std::size_t k = 0; k < fermi.RHO_PW.size(); ++k) fermi.RHO_PW.data()[k] = 0.0;
    lrt_scf::testing::Cell uniform = lrt_scf::testing::make_cell(2.5, 2, 1, 2.0, 500, 0.018);
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i <= r.layout.NRADMAX; ++i)
            fermi.RHO_MT(i, 0, a, 0, 0) = uniform.f.rho_mt(i, 0, a, 0, 0) = lrt_scf::SQRT4PI * nF;
    fermi.RHO_PW(0, 0, 0) = uniform.f.rho_pw(0, 0, 0) = nF;
    r.in.fermi_level_density = [&] { return fermi; };
    r.lrt.plzshl = 0;
    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    const auto done = engine::testing::run_until_stop([&] {
        steps.storage();
        steps.open_densities();
        steps.set_densities();
        steps.fermi_density();
        steps.polarizability();
        steps.open_potentials();
        steps.update(0);
        lrt_chi::ResponsePair out = pair_of(work, r.wave.f);
        const lrt_chi::ResponsePair charged = pair_of(work, uniform.f, 0.7);
        for (std::size_t k = 0; k < out.f.rho_mt.size(); ++k) out.f.rho_mt.data()[k] += charged.f.rho_mt.data()[k];
        for (std::size_t k = 0; k < out.f.rho_pw.size(); ++k) out.f.rho_pw.data()[k] += charged.f.rho_pw.data()[k];
        work.files()->write_density(2, 1, out);
        steps.fermi_correction();
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
    const std::vector<std::string> lines = done.lines();
    const auto dos = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Density of States") != std::string::npos; });
    ASSERT_NE(dos, lines.end()) << done.printed;
    const double cel = std::stod(dos->substr(dos->find('(') + 1));
    EXPECT_NEAR(cel, nF * r.cell.geo.vcell, 1e-5 * nF * r.cell.geo.vcell) << *dos;
    EXPECT_NE(done.printed.find("Change in the CEL charge="), std::string::npos);

    lrt_chi::ResponsePair left = pair_of(work, r.wave.f, 0.0);
    work.files()->read_density(2, 1, left);
    double off = 0.0;
    for (std::size_t k = 0; k < left.f.rho_mt.size(); ++k)
        off = std::max(off, std::abs(left.f.rho_mt.data()[k] - r.wave.f.rho_mt.data()[k]));
    for (std::size_t k = 0; k < left.f.rho_pw.size(); ++k)
        off = std::max(off, std::abs(left.f.rho_pw.data()[k] - r.wave.f.rho_pw.data()[k]));
    EXPECT_LT(off, 1e-6);

    r.lrt.plzshl = 1;
    const auto shells = engine::testing::run_until_stop([&] { steps.polarizability(); });
    EXPECT_TRUE(shells.stopped);
    EXPECT_NE(shells.message.find("was started without the band sums of the polarizability."), std::string::npos) << shells.message;
}

// The steps up to ScrPot of the first iteration, with an output density of
// a quarter of the input wave written for pair (2, 1) before it.
engine::testing::Stopped screen_a_quarter_of_the_wave(ScreeningRun& r, ResponseWork& work, ResponseSteps& steps) {
    return engine::testing::run_until_stop([&] {
        steps.storage();
        steps.open_densities();
        steps.set_densities();
        steps.open_potentials();
        steps.update(0);
        steps.read_ground_density();
        steps.potential(1);
        work.files()->write_density(2, 1, pair_of(work, r.wave.f, 0.25));
        steps.screening();
    });
}

// ScrPot sets the charges the kernel pass left in the working files
// against those the DelPot report kept of the input: an output of a quarter
// of the input shows a quarter in every sphere's l = 0 and l = 1 rows.
TEST(ResponsePotential, ScrPotSetsTheOutputChargesAgainstTheInputOnes) {
    ScreeningRun r;
    r.lrt.plzshl = 0;
    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    const auto done = screen_a_quarter_of_the_wave(r, work, steps);
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
    const std::vector<std::string> lines = done.lines();
    const auto table = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Input/output induced charge transfer") != std::string::npos;
    });
    ASSERT_NE(table, lines.end()) << done.printed;
    int rows = 0, seen = 0;
    for (auto it = table; it != lines.end(); ++it) {
        if (it->find("TOTAL") != std::string::npos) break;
        const auto colon = it->find(" :");
        if (colon == std::string::npos || it->find("l=") == std::string::npos) continue;
        ++rows;
        // "(re,im)  (re,im)"
        const std::string rest = it->substr(colon + 2);
        const auto p1 = rest.find('('), p2 = rest.find('(', p1 + 1);
        const double in = std::stod(rest.substr(p1 + 1)), out = std::stod(rest.substr(p2 + 1));
        const double in_im = std::stod(rest.substr(rest.find(',', p1) + 1)), out_im = std::stod(rest.substr(rest.find(',', p2) + 1));
        if (std::hypot(in, in_im) < 1e-3) continue;
        ++seen;
        EXPECT_NEAR(out, 0.25 * in, 2e-5) << *it;
        EXPECT_NEAR(out_im, 0.25 * in_im, 2e-5) << *it;
    }
    EXPECT_EQ(rows, 8);  // two spheres, l = 0 and the three l = 1
    EXPECT_GE(seen, 4);
}

// ScrPot of a phonon run after its first iteration (start mode 2) on two
// displacements of different atoms at q: each pair's output charges are
// set, which needs the ground-state charge the displaced spheres carry and
// every atom's pairs, not only those of atom 1.
TEST(ResponsePotential, ScrPotOfAPhononRunSetsTheChargesOfEveryDisplacement) {
    ScreeningRun r;
    r.phonon_pairs();
    supercond::LrtIterationTables& t = r.lrt.iter;
    t.nptb = 2;
    t.niter = {40, 0, 40, 40, 0, 40};
    t.epsrho.assign(6, 1e-12);
    t.counter1 = t.counter2 = {0, 0, 0, 0, 0, 0};
    t.lbroy.assign(6, 2);
    t.ibroy.assign(6, 0);
    t.admix.assign(6, {0.3, 0.3, 0.3, 0.3});
    t.adspin = t.admix;
    t.admixb.assign(6, 0.4);
    t.admixh.assign(6, 0.3);
    r.in.pairs = {{-1, 1}, {1, 2}};
    r.in.nptb = 2;
    r.lrt.plzshl = 1;
    r.in.lplz = 0;
    ResponseWork work(r.in);
    const auto done = engine::testing::run_until_stop([&] {
        work.open_densities();
        work.open_potentials();
        work.update(0);
        // Iteration 1 (ScrPot does nothing in it) turns the start mode to 2.
        for (const auto& [my, iptb] : r.in.pairs) work.files()->write_density(my, iptb, pair_of(work, r.wave.f, 0.5));
        work.mix(1, 1);
        work.mix(1, 2);
        work.update(1);
        ASSERT_EQ(work.start_mode(), 2);
        for (const auto& [my, iptb] : r.in.pairs) work.files()->write_density(my, iptb, pair_of(work, r.wave.f, 0.5));
        work.screening();
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
    std::size_t tables = 0;
    for (std::size_t at = done.printed.find("Input/output induced charge transfer"); at != std::string::npos;
         at = done.printed.find("Input/output induced charge transfer", at + 1))
        ++tables;
    EXPECT_EQ(tables, 2u) << done.printed;
}

// ScrPot screens with the polarizability shells the run's PolarZ step
// left, not with the LRTFILE's "plzshl": a phonon run at Gamma or on the
// zone boundary with "plzshl" 1 is switched to no shells there, and its
// ScrPot then only sets the charges, as without shells in LRTFILE.
TEST(ResponsePotential, ScrPotScreensWithTheShellsThePolarizabilityStepLeft) {
    struct Case {
        int plzshl, lplz;
        bool stops;
    };
    const Case cases[] = {{0, -1, false}, {1, 0, false}, {1, -1, true}, {0, 1, true}};
    for (const Case& c : cases) {
        ScreeningRun r;
        r.lrt.plzshl = c.plzshl;
        r.in.lplz = c.lplz;
        ResponseWork work(r.in);
        ResponseSteps steps;
        work.join(steps);
        const auto done = screen_a_quarter_of_the_wave(r, work, steps);
        EXPECT_EQ(done.stopped, c.stops) << c.plzshl << " " << c.lplz << ": " << done.message << done.printed;
        if (c.stops)
            EXPECT_NE((done.printed + done.message).find("internal error: screening by the polarizability shells"), std::string::npos)
                << done.message << done.printed;
        else
            EXPECT_NE(done.printed.find("Input/output induced charge transfer"), std::string::npos) << done.printed;
    }
}

// The core step on the run's data: the deep-core levels of a soft-core
// sort are found in the iteration's spherical potential (a bare nucleus
// Z = 3 here, stored as the l = 0 component of V_MT) and moved by the
// spherical first-order potential the DelPot step kept; the density change
// added to the output equals the central difference of two core searches
// in V0 ± ε δV.  A valence level of the configuration and a frozen-core
// sort take no part; with "delcor" off nothing changes.
TEST(ResponsePotential, LrtCorAddsTheCoreChangeInTheKeptSphericalPotential) {
    constexpr double kZ = 3.0;
    ScreeningRun r;
    std::vector<zivazo::SortSettings> sorts(2);
    sorts[0].znuc = kZ;
    sorts[0].zcor = 2.0;
    sorts[0].icor = 1;
    sorts[0].name = "Li        ";
    sorts[0].conf = {{1, 0, 1, 2.0, -9.0, zivazo::DEEP_CORE}, {2, 0, 1, 1.0, -1.0, zivazo::VALENCE_LEVEL}};
    sorts[1].znuc = kZ;
    sorts[1].icor = 0;
    sorts[1].name = "O         ";
    sorts[1].conf = {{1, 0, 1, 2.0, -9.0, zivazo::DEEP_CORE}};
    density::PotentialArrays pot;
    density::allocate_potential(pot, r.layout, r.comps, nullptr);
    const scfsetup::RadialMeshes& m = *r.cell.mesh;
    for (int a = 0; a < 2; ++a)
        for (int i = 1; i <= m.NRADMAX; ++i) pot.V_MT(i, 0, a, 0, 0) = -2.0 * kZ / m.r(i, a) / lrt_scf::Y00;
    r.in.sorts = &sorts;
    r.in.potential = &pot;
    int polls = 0;
    r.in.check_abort = [&] { ++polls; };
    r.lrt.delcor = 2;
    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    const auto done = engine::testing::run_until_stop([&] {
        steps.storage();
        steps.open_densities();
        steps.set_densities();
        steps.open_potentials();
        steps.update(0);
        steps.read_ground_density();
        steps.potential(1);
        work.files()->write_density(2, 1, pair_of(work, r.wave.f, 0.0));
        steps.core();
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
    EXPECT_EQ(polls, 1);
    EXPECT_NE(done.printed.find("1s1/2"), std::string::npos) << done.printed;
    EXPECT_EQ(done.printed.find("2s1/2"), std::string::npos) << done.printed;

    const int n = m.NRAD[0];
    const std::span<const cplx> dv = work.potential_state().spherical.potential(2, 1, 0, 0);
    const radial::MeshView view{n, m.HRAD[0], std::span<const double>(m.R.data() + m.at(0, 0), at(n + 1)),
                                std::span<const double>(m.DRDX.data() + m.at(0, 0), at(n + 1))};
    const double eps = 1e-4;
    std::vector<double> want(at(n + 1), 0.0), g(at(n + 1)), f(at(n + 1)), rv(at(n + 1));
    for (double sign : {1.0, -1.0}) {
        for (int i = 0; i <= n; ++i)
            rv[at(i)] = i == 0 ? 2.0 * kZ : 2.0 * kZ - sign * eps * m.r(i, 0) * dv[at(i)].real() / lrt_scf::SQRT4PI;
        const radial::CoreResult c = radial::CORSCH(-9.0, 0, 0, 1, rv, g, f, view, 2);
        ASSERT_TRUE(c.ok());
        for (int i = 0; i <= n; ++i) want[at(i)] += sign * 2.0 * lrt_scf::Y00 * (g[at(i)] * g[at(i)] + f[at(i)] * f[at(i)]) / (2 * eps);
    }
    lrt_chi::ResponsePair got = pair_of(work, r.wave.f, 0.0);
    work.files()->read_density(2, 1, got);
    double worst = 0.0, scale = 0.0;
    for (int i = 1; i <= n; ++i) {
        worst = std::max(worst, std::abs(got.f.rho_mt(i, 0, 0, 0, 0) - want[at(i)]));
        scale = std::max(scale, std::abs(want[at(i)]));
    }
    EXPECT_GT(scale, 1e-3);
    EXPECT_LT(worst, 1e-3 * scale) << "largest change " << scale;
    // Only the l = 0 component of the soft-core sphere changed.
    double other = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int lm = 1; lm <= 9; ++lm)
            for (int i = 0; i <= m.NRADMAX; ++i)
                if (a != 0 || lm != 1) other = std::max(other, std::abs(got.f.rho_mt(i, lm - 1, a, 0, 0)));
    EXPECT_EQ(other, 0.0);

    // "delcor" off: the output stays as the pass left it.
    r.lrt.delcor = 1;
    work.files()->write_density(2, 1, pair_of(work, r.wave.f, 0.0));
    const auto off = engine::testing::run_until_stop([&] { steps.core(); });
    ASSERT_FALSE(off.stopped) << off.message;
    work.files()->read_density(2, 1, got);
    double left = 0.0;
    for (std::size_t k = 0; k < got.f.rho_mt.size(); ++k) left = std::max(left, std::abs(got.f.rho_mt.data()[k]));
    EXPECT_EQ(left, 0.0);
}

// The whole step through BND_RESPONSE with every entry of the response
// work joined and a stand-in for the kernel pass whose output is the
// linear map out = 0.6 in + b of the density it finds in the working files
// (b the wave the step screens; the q tables and weights, which need a band
// pass, do nothing here): the iterations run DelPot, the pass, the core,
// Fermi-level and screening steps, the Broyden mixing and the updates on
// the same files until the updates call it converged; the density in
// memory comes back as the ground state plus the fixed point 2.5 b, the
// history records the iterations, and none of the step's files is left.
// Two displacements of a phonon run at iteration 1 on their own files: the
// start clears both files of each, the Broyden mixing keeps a history per
// pair under the pair's unit-23 name, and with inputs and outputs of the
// second pair twice those of the first (a linear stand-in pass), its mixed
// density stays twice the first's: no pair's history or state reaches the
// other.
TEST(ResponsePotential, SeveralPairsMixOnHistoriesOfTheirOwn) {
    ScreeningRun r;
    r.phonon_pairs();
    ResponseWork work(r.in);
    const double scale[] = {1.0, 2.0};
    const auto done = engine::testing::run_until_stop([&] {
        work.open_densities();
        work.open_potentials();
        work.update(0);
        for (std::size_t k = 0; k < 2; ++k) {
            const auto [my, iptb] = r.in.pairs[k];
            EXPECT_TRUE(fs::exists(r.in.names(my, iptb, 32)));
            EXPECT_TRUE(fs::exists(r.in.names(my, iptb, 33)));
            work.files()->write_density(my, iptb, pair_of(work, r.wave.f, scale[k]));
        }
        work.mix(1, 1);
        for (std::size_t k = 0; k < 2; ++k) {
            const auto [my, iptb] = r.in.pairs[k];
            lrt_chi::ResponsePair p = pair_of(work, r.wave.f, 0.0);
            work.files()->read_density(my, iptb, p);
            for (std::size_t j = 0; j < p.f.rho_mt.size(); ++j)
                p.f.rho_mt.data()[j] = 0.6 * p.f.rho_mt.data()[j] + scale[k] * r.wave.f.rho_mt.data()[j];
            for (std::size_t j = 0; j < p.f.rho_pw.size(); ++j)
                p.f.rho_pw.data()[j] = 0.6 * p.f.rho_pw.data()[j] + scale[k] * r.wave.f.rho_pw.data()[j];
            work.files()->write_density(my, iptb, p);
        }
        work.mix(1, 2);
        lrt_chi::ResponsePair first = pair_of(work, r.wave.f, 0.0), second = first;
        work.files()->read_density(-1, 1, first);
        work.files()->read_density(1, 1, second);
        double top = 0.0, off = 0.0, moved = 0.0;
        for (std::size_t j = 0; j < first.f.rho_mt.size(); ++j) {
            top = std::max(top, std::abs(first.f.rho_mt.data()[j]));
            off = std::max(off, std::abs(second.f.rho_mt.data()[j] - 2.0 * first.f.rho_mt.data()[j]));
            moved = std::max(moved, std::abs(first.f.rho_mt.data()[j] - 1.6 * r.wave.f.rho_mt.data()[j]));
        }
        for (std::size_t j = 0; j < first.f.rho_pw.size(); ++j)
            off = std::max(off, std::abs(second.f.rho_pw.data()[j] - 2.0 * first.f.rho_pw.data()[j]));
        EXPECT_GT(top, 0.0);
        EXPECT_LE(off, 1e-12 * top);
        // The mixing did something: the density is not the stand-in's output.
        EXPECT_GT(moved, 1e-6 * top);
        for (const auto& [my, iptb] : r.in.pairs) EXPECT_TRUE(fs::exists(r.in.names(my, iptb, 23))) << my;
        EXPECT_FALSE(fs::exists(r.in.names(0, 1, 23)));
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
}

// The band pass of a phonon run sums into the files of each displacement
// apart: clearing and summing one pair leaves the other pair's working
// density as it was, and each pair reads back the potential written under
// its own names.
TEST(ResponsePotential, SeveralPairsSumTheirPassDensitiesAndReadTheirPotentialsApart) {
    ScreeningRun r;
    r.in.pairs = {{-1, 1}, {1, 1}};
    r.in.my_lowest = -1;
    r.in.my_highest = 1;
    r.in.scheme = lrt_scf::kPhonons;
    const fs::path root = r.root;
    r.in.names = [root](int my, int iptb, int unit) {
        return root / ("pass" + std::to_string(my + 1) + std::to_string(iptb) + "u" + std::to_string(unit));
    };
    ResponseWork work(r.in);
    const auto done = engine::testing::run_until_stop([&] {
        work.open_densities();
        work.open_potentials();
        for (const auto& [my, iptb] : r.in.pairs) {
            work.clear_pass_density(my, iptb);
            const responsesums::SphereRecordShape s = work.pass_sphere_shape();
            std::vector<cplx> radial(s.radial_size()), local(s.local_size()), dps(r.wave.f.rho_pw.data());
            const double c = my == -1 ? 1.0 : 3.0;
            for (int a = 1; a <= 2; ++a)
                for (int lm = 1; lm <= std::min(s.nlmv, r.wave.f.rho_mt.nlmc()); ++lm)
                    for (int i = 0; i <= s.nradmax; ++i)
                        radial[s.radial(i, lm, a, 1, 1)] = c * r.wave.f.rho_mt(i, lm - 1, a - 1, 0, 0);
            for (cplx& v : dps) v *= c;
            work.add_pass_density(my, iptb, radial, local, dps);
        }
        // The second pair summed again from nothing: the first keeps its sum.
        work.clear_pass_density(1, 1);
        lrt_chi::ResponsePair first = pair_of(work, r.wave.f, 0.0), second = first;
        work.files()->read_density(-1, 1, first);
        work.files()->read_density(1, 1, second);
        double off_first = 0.0, off_second = 0.0, top = 0.0;
        for (std::size_t k = 0; k < first.f.rho_mt.size(); ++k) {
            top = std::max(top, std::abs(r.wave.f.rho_mt.data()[k]));
            off_first = std::max(off_first, std::abs(first.f.rho_mt.data()[k] - r.wave.f.rho_mt.data()[k]));
            off_second = std::max(off_second, std::abs(second.f.rho_mt.data()[k]));
        }
        for (std::size_t k = 0; k < first.f.rho_pw.size(); ++k) {
            off_first = std::max(off_first, std::abs(first.f.rho_pw.data()[k] - r.wave.f.rho_pw.data()[k]));
            off_second = std::max(off_second, std::abs(second.f.rho_pw.data()[k]));
        }
        EXPECT_GT(top, 0.0);
        EXPECT_LT(off_first, 1e-14 * top);
        EXPECT_EQ(off_second, 0.0);

        // The potentials: each pair's own, the step product included.
        for (const auto& [my, iptb] : r.in.pairs) {
            lrt_chi::ResponsePair v;
            v.f.allocate(work.geometry());
            v.dvstp.allocate(r.cell.geo.nplw(), 1, 1);
            const double c = my == -1 ? 2.0 : -5.0;
            for (std::size_t k = 0; k < v.f.v_mt.size(); ++k) v.f.v_mt.data()[k] = c * r.wave.f.rho_mt.data()[k];
            for (std::size_t k = 0; k < v.f.v_pw.size(); ++k) {
                v.f.v_pw.data()[k] = c * r.wave.f.rho_pw.data()[k];
                v.dvstp.data()[k] = cplx(0.0, c) * r.wave.f.rho_pw.data()[k];
            }
            work.files()->write_potential(my, iptb, v);
        }
        for (const auto& [my, iptb] : r.in.pairs) {
            lrt_chi::ResponsePair v;
            work.read_pass_potential(my, iptb, v);
            const double c = my == -1 ? 2.0 : -5.0;
            double off = 0.0;
            for (std::size_t k = 0; k < v.f.v_mt.size(); ++k)
                off = std::max(off, std::abs(v.f.v_mt.data()[k] - c * r.wave.f.rho_mt.data()[k]));
            for (std::size_t k = 0; k < v.f.v_pw.size(); ++k)
                off = std::max({off, std::abs(v.f.v_pw.data()[k] - c * r.wave.f.rho_pw.data()[k]),
                                std::abs(v.dvstp.data()[k] - cplx(0.0, c) * r.wave.f.rho_pw.data()[k])});
            EXPECT_LT(off, 1e-14 * std::abs(c) * top) << my;
        }
    });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;
}

TEST(ResponsePotential, TheStepRunsItsJoinedWorkToTheFixedPointOfAStandInPass) {
    ScreeningRun r;
    density::DensityArrays fermi = r.on_file;
    for (std::size_t k = 0; k < fermi.RHO_MT.size(); ++k) fermi.RHO_MT.data()[k] = 0.0;
    for (std::size_t k = 0; k < fermi.RHO_PW.size(); ++k) fermi.RHO_PW.data()[k] = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i <= r.layout.NRADMAX; ++i) fermi.RHO_MT(i, 0, a, 0, 0) = lrt_scf::SQRT4PI * 0.05;
    fermi.RHO_PW(0, 0, 0) = 0.05;
    r.in.fermi_level_density = [&] { return fermi; };
    std::vector<zivazo::SortSettings> sorts(2);
    density::PotentialArrays pot;
    density::allocate_potential(pot, r.layout, r.comps, nullptr);
    r.in.sorts = &sorts;
    r.in.potential = &pot;
    r.lrt.plzshl = 0;
    r.lrt.niter1 = 12;
    r.lrt.nitoff = 2;
    r.lrt.lastit = 2;
    r.lrt.iter.lbroy = {2};

    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    steps.q_mesh = [] {};
    steps.weights = [] {};
    int passes = 0;
    steps.band_pass = [&] {
        ++passes;
        lrt_chi::ResponsePair p = pair_of(work, r.wave.f, 0.0);
        work.files()->read_density(2, 1, p);
        for (std::size_t k = 0; k < p.f.rho_mt.size(); ++k)
            p.f.rho_mt.data()[k] = 0.6 * p.f.rho_mt.data()[k] + r.wave.f.rho_mt.data()[k];
        for (std::size_t k = 0; k < p.f.rho_pw.size(); ++k)
            p.f.rho_pw.data()[k] = 0.6 * p.f.rho_pw.data()[k] + r.wave.f.rho_pw.data()[k];
        work.files()->write_density(2, 1, p);
    };
    EXPECT_TRUE(missing_response_steps(steps).empty());

    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    zivazo::QPointRecord qpoints;
    FermiWindow window{1, 6, 6, 11};
    ResponseValues values;
    values.lrt = &r.lrt;
    values.qpoints = &qpoints;
    values.window = &window;
    values.band_window = [] { return bands::BandWindow{6, 5, 2}; };
    ResponseStep step;
    const auto done = engine::testing::run_until_stop([&] { step.run(run, 1, values, steps); });
    ASSERT_FALSE(done.stopped) << done.message << done.printed;

    ASSERT_EQ(step.history().size(), 15u);
    const int n = step.history()[0];
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 6);
    EXPECT_EQ(passes, n);
    EXPECT_NE(done.printed.find("ITERATION " + kernels::format_I(n, 3)), std::string::npos);
    EXPECT_EQ(done.printed.find("ITERATION " + kernels::format_I(n + 1, 3)), std::string::npos);
    for (const char* sub : {"DelPot", "LrtBnd", "LrtCor", "LrtFrm", "ScrPot", "PolarZ"})
        EXPECT_NE(done.printed.find(sub), std::string::npos) << sub;
    EXPECT_NE(done.printed.find("Broyden is on!"), std::string::npos);

    double worst = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int lm = 1; lm <= 9; ++lm)
            for (int i = 0; i <= r.layout.NRADMAX; ++i)
                worst = std::max(worst, std::abs(r.memory.RHO_MT(i, r.comps.component(lm, a), a, 0, 0) -
                                                 r.on_file.RHO_MT(i, r.comps.component(lm, a), a, 0, 0) -
                                                 2.5 * r.wave.f.rho_mt(i, lm - 1, a, 0, 0)));
    for (int g = 0; g <= r.layout.NPLW; ++g)
        worst = std::max(worst, std::abs(r.memory.RHO_PW(g, 0, 0) - r.on_file.RHO_PW(g, 0, 0) - 2.5 * r.wave.f.rho_pw(g, 0, 0)));
    EXPECT_LT(worst, 1e-7);

    for (int unit : {32, 33, 34, 35, 36, 37}) EXPECT_FALSE(fs::exists(work.file_name(unit))) << unit;
    EXPECT_FALSE(fs::exists(work.names().wgtfile));
    EXPECT_EQ(work.files(), nullptr);
}

}  // namespace
}  // namespace bandmode
