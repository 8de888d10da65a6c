// The response iteration of the band-mode Response step on the run's files:
// the first-order potential of a first-order density over the ground-state
// density read back from the density file, against the Coulomb potential
// 8π/k² and the exchange-correlation kernel of the uniform gas.

#include "bandmode/response_work.h"

#include "../../lrt_scf/tests/response_cell.h"

#include "engine/scratch_names.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_chi/dsvfile.h"
#include "lrt_chi/interstitial_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using lrt_scf::cplx;

// dv/dn of the uniform gas at r_s = 1, exchange and Perdew-Wang 92
// correlation, unpolarised (Ry bohr³), from libxc 5.2.3: the generator is
// lrt_scf/tests/xc_kernel_reference.c.
constexpr double kRs = 1.0;
constexpr double kKernel = -1.7738556413648696;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// A simple-cubic cell (a = 6, spheres 2.4 and 2.0 at the corner and the
// centre, the integer waves up to |G| = 2.5) with its density file in a
// scratch folder: the ground state on file is the uniform gas at r_s = 1,
// the density in memory that plus one plane wave e^{iG0·r} (its Rayleigh
// expansion in the spheres), so the step's source is that wave.
struct ScreeningRun {
    fs::path root = engine::testing::unique_temp_path("response_potential");
    lrt_scf::testing::Cell cell = lrt_scf::testing::make_cell(2.5, 2, 1, 2.0, 500, 0.018);
    lrt_scf::testing::Cell wave = lrt_scf::testing::make_cell(2.5, 2, 1, 2.0, 500, 0.018);
    lattice::Vec3 G0{1.0, 0.0, -1.0};
    double n0 = 3.0 / (4.0 * lrt_scf::PI * kRs * kRs * kRs);
    density::Layout layout;
    density::SiteComponents comps;
    density::MomentInputs moments;
    density::DataFileRun file;
    density::DensityArrays on_file, memory;
    scfsetup::PlaneWaves pw;
    density::MeshGeometry mesh;
    scfsetup::SphereSet spheres;
    harmonics::GauntTable gaunt;
    engine::ScratchNames registry;
    ResponseWorkInput in;

    ScreeningRun() {
        fs::create_directories(root);
        const lrt_scf::ResponseGeometry& g = cell.geo;
        scfsetup::RadialMeshes& m = *cell.mesh;
        m.VSPH.assign(at((m.NRADMAX + 1) * g.nsort * g.nspin), 0.0);
        layout.NATOM = g.natom;
        layout.NSORT = g.nsort;
        layout.NSPIN = g.nspin;
        layout.NORBS = g.norbs;
        layout.IS = g.sort;
        layout.LMAXV = g.ilsv;
        layout.NRAD = m.NRAD;
        layout.NRADMAX = m.NRADMAX;
        layout.NPLW = g.nplw();
        comps = density::all_components(std::vector<int>{2, 2});

        moments.layout = &layout;
        moments.comps = &comps;
        moments.meshes = &m;
        moments.ZNUC = {1.0, 1.0};
        moments.SMT = g.smt;
        moments.PAR = g.par;
        moments.VCELL = g.vcell;
        moments.TAU = g.tau;
        moments.GPLW = g.gplw;
        moments.RSMH = g.eta;
        moments.lmax_rsmh = g.lmax_eta;

        file.path = root / "cu.scf";
        file.layout = &layout;
        file.comps = &comps;
        file.meshes = &m;
        density::DensityFileContent& c = file.frame;
        c.a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        c.b = c.a;
        c.par0 = g.par;
        c.strain = c.a;
        c.strain_inv = c.a;
        c.tau0 = {0, 0, 0, 0.5, 0.5, 0.5};
        c.tau = c.tau0;
        c.znuc = moments.ZNUC;
        c.smt = g.smt;
        c.axmag = {0, 0, 1, 0, 0, 1};
        c.nfft = {12, 12, 12};
        for (const lattice::Vec3& v : g.gplw) c.gplw.insert(c.gplw.end(), v.begin(), v.end());
        c.nkap = 1;
        c.lmaxt = {2, 2};
        c.lmaxb = {2, 2};
        c.enu.assign(6, -0.1);
        c.dnu.assign(6, -1.0);
        c.mnu.assign(6, 4);
        c.mqn.assign(6, 3);

        density::allocate_density(on_file, layout, comps, m.VSPH, nullptr);
        for (int a = 0; a < g.natom; ++a)
            for (int i = 0; i <= m.NRADMAX; ++i) on_file.RHO_MT(i, 0, a, 0, 0) = lrt_scf::SQRT4PI * n0;
        on_file.RHO_PW(0, 0, 0) = n0;
        density::RHOFILES(file, 'W', ' ', on_file);
        memory = on_file;
        lrt_scf::testing::set_plane_wave(wave, {0.0, 0.0, 0.0}, G0);
        for (int a = 0; a < g.natom; ++a)
            for (int lm = 1; lm <= 9; ++lm)
                for (int i = 0; i <= m.NRADMAX; ++i)
                    memory.RHO_MT(i, comps.component(lm, a), a, 0, 0) += wave.f.rho_mt(i, lm - 1, a, 0, 0);
        for (int k = 0; k <= g.nplw(); ++k) memory.RHO_PW(k, 0, 0) += wave.f.rho_pw(k, 0, 0);

        pw = lrt_scf::testing::integer_waves(g);
        mesh = lrt_scf::testing::cubic_mesh(g, 12);
        spheres.par = g.par;
        spheres.vcell = g.vcell;
        spheres.tau = g.tau;
        spheres.smt = g.smt;

        for (int u = 1; u <= 99; ++u)
            in.unit_paths.push_back((root / ("cu.scr" + std::string(u < 10 ? "0" : "") + std::to_string(u))).string());
        in.plzmax = 2;
        in.scratch_folder = root;
        in.registry = &registry;
        in.density_file = &file;
        in.density = &memory;
        in.gplw = g.gplw;
        in.moments = &moments;
        in.mesh = &mesh;
        in.plane_waves = &pw;
        in.spheres = &spheres;
        in.gaunt = &gaunt;
        in.znuc = moments.ZNUC;
        in.sort_names = {"Cu        ", "O         "};
        in.xc = {xc::LDA_PERDEW, xc::GGA_NONE, 1};
        in.radpot = 2;
        in.delrad = lrt_scf::kDelradOn;
    }
    ~ScreeningRun() { fs::remove_all(root); }

    double coulomb() const {
        const double k = lattice::norm(cell.geo.wave({0.0, 0.0, 0.0}, lrt_scf::testing::wave_index(cell.geo, G0)));
        return 8.0 * lrt_scf::PI / (k * k);
    }
};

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
// l > 0).  The ground state the kernel is taken at is the one on file
// (the density in memory, the new density, is not uniform), and the
// density is the one the working files hold.
TEST(ResponsePotential, DelPotOfAPlaneWaveIsItsCoulombAndKernelPotential) {
    ScreeningRun r;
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
    WrittenPotential v(work);
    for (int g = 0; g <= geo.nplw(); ++g) {
        const cplx want = g == g0 ? cplx(total) : cplx{};
        EXPECT_LT(std::abs(v.dpv.layout().v(g, 1, 1) - want), 2e-6 * total) << "wave " << g;
    }
    int inner = 0;
    for (int a = 0; a < 2; ++a)
        for (int i : {150, 300, 450, 500})
            for (int lm = 1; lm <= 9; ++lm) {
                const cplx rho = r.wave.f.rho_mt(i, lm - 1, a, 0, 0);
                const bool spherical_xc = geo.mesh->r(i, a) < 0.03;
                inner += spherical_xc && lm == 1;
                const double factor = spherical_xc && lm > 1 ? coul : total;
                EXPECT_LT(std::abs(v.dsv.layout().rad('D', i, lm, a + 1, 1, 1) - factor * rho), 2e-6 * total * lrt_scf::FOUR_PI)
                    << "atom " << a << " point " << i << " lm " << lm;
            }
    EXPECT_EQ(inner, 2);
    EXPECT_NE(done.printed.find(" Linear Response Self-Consistency Accelerator"), std::string::npos);
}

}  // namespace
}  // namespace bandmode
