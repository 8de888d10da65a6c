#pragma once
// The band-mode Response step's small run on files: a simple-cubic cell of
// two spheres whose ground state on file is the uniform gas, and the
// response work's inputs for it (the band-mode response and phonon tests).

#include "bandmode/response_work.h"

#include "../../../response/lrt_scf/tests/response_cell.h"

#include "engine/scratch_names.h"
#include "engine/testing/unique_temp_path.h"

#include <cmath>
#include <filesystem>

namespace bandmode::testing {

inline constexpr double kGasRs = 1.0;

// A simple-cubic cell (a = 6, spheres 2.4 and 2.0 at the corner and the
// centre, the integer waves up to |G| = 2.5) with its density file in a
// scratch folder: the ground state on file is the uniform gas at r_s = 1,
// the density in memory that plus one plane wave e^{iG0·r} (its Rayleigh
// expansion in the spheres), so the step's source is that wave.
struct ScreeningRun {
    static std::size_t idx(int i) { return static_cast<std::size_t>(i); }

    std::filesystem::path root = engine::testing::unique_temp_path("response_potential");
    lrt_scf::testing::Cell cell, wave;
    lattice::Vec3 G0{1.0, 0.0, -1.0};
    double n0 = 3.0 / (4.0 * lrt_scf::PI * kGasRs * kGasRs * kGasRs);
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
    supercond::LinearResponseSettings lrt;
    std::vector<int> point_atoms;
    ResponseWorkInput in;

    // With two spins the ground state and the wave are shared equally
    // between them: wave holds each spin's half.
    explicit ScreeningRun(int nspin = 1)
        : cell(lrt_scf::testing::make_cell(2.5, 2, nspin, 2.0, 500, 0.018)),
          wave(lrt_scf::testing::make_cell(2.5, 2, nspin, 2.0, 500, 0.018)) {
        std::filesystem::create_directories(root);
        const lrt_scf::ResponseGeometry& g = cell.geo;
        scfsetup::RadialMeshes& m = *cell.mesh;
        m.VSPH.assign(idx((m.NRADMAX + 1) * g.nsort * g.nspin), 0.0);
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
        c.enu.assign(idx(6 * nspin), -0.1);
        c.dnu.assign(idx(6 * nspin), -1.0);
        c.mnu.assign(6, 4);
        c.mqn.assign(6, 3);

        density::allocate_density(on_file, layout, comps, m.VSPH, nullptr);
        for (int a = 0; a < g.natom; ++a)
            for (int s = 0; s < nspin; ++s)
                for (int i = 0; i <= m.NRADMAX; ++i) on_file.RHO_MT(i, 0, a, s, 0) = lrt_scf::SQRT4PI * n0 / nspin;
        for (int s = 0; s < nspin; ++s) on_file.RHO_PW(0, s, 0) = n0 / nspin;
        density::RHOFILES(file, 'W', ' ', on_file);
        memory = on_file;
        lrt_scf::testing::set_plane_wave(wave, {0.0, 0.0, 0.0}, G0);
        for (std::size_t k = 0; k < wave.f.rho_mt.size(); ++k) wave.f.rho_mt.data()[k] /= nspin;
        for (std::size_t k = 0; k < wave.f.rho_pw.size(); ++k) wave.f.rho_pw.data()[k] /= nspin;
        for (int s = 0; s < nspin; ++s) {
            for (int a = 0; a < g.natom; ++a)
                for (int lm = 1; lm <= 9; ++lm)
                    for (int i = 0; i <= m.NRADMAX; ++i)
                        memory.RHO_MT(i, comps.component(lm, a), a, s, 0) += wave.f.rho_mt(i, lm - 1, a, s, 0);
            for (int k = 0; k <= g.nplw(); ++k) memory.RHO_PW(k, s, 0) += wave.f.rho_pw(k, s, 0);
        }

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

        // The LRTFILE tables of the one perturbation and the atom holding
        // each point of the real-space mesh.
        supercond::LrtIterationTables& t = lrt.iter;
        t.mymin = 2;
        t.ncomp = 1;
        t.nptb = 1;
        t.niter = {40};
        t.epsrho = {1e-12};
        t.counter1 = t.counter2 = {0};
        t.lbroy = {-1};
        t.ibroy = {0};
        t.admix = {{0.3, 0.3, 0.3, 0.3}};
        t.adspin = t.admix;
        t.admixb = {0.4};
        t.admixh = {0.3};
        lrt.scheme = supercond::LRT_LRTSCF;
        in.lrt = &lrt;
        in.nbroy = 15;
        for (int j3 = 0; j3 < mesh.n[2]; ++j3)
            for (int j2 = 0; j2 < mesh.n[1]; ++j2)
                for (int j1 = 0; j1 < mesh.n[0]; ++j1) {
                    const lattice::Vec3 x{double(j1) / mesh.n[0], double(j2) / mesh.n[1], double(j3) / mesh.n[2]};
                    int atom = 0;
                    for (int a = 0; a < g.natom; ++a) {
                        double d2 = 0.0;
                        for (int k = 0; k < 3; ++k) {
                            double d = x[idx(k)] - g.tau[idx(a)][idx(k)];
                            d -= std::round(d);
                            d2 += d * d * g.par * g.par;
                        }
                        if (d2 < g.smt_of(a) * g.smt_of(a)) atom = a + 1;
                    }
                    point_atoms.push_back(atom);
                }
        // As the run's table: sized for the Miller box, (n + 1)³ entries,
        // the mesh's points first.
        point_atoms.resize(idx((mesh.n[0] + 1) * (mesh.n[1] + 1) * (mesh.n[2] + 1)), 0);
        in.point_atoms = &point_atoms;
    }
    // A phonon run's work instead: the displacements (-1, 1) and (1, 1) at
    // q = (0, 0, 1/2) on files of their own, their LRTFILE tables, and the
    // uniform gas on file as the ground state the displaced spheres carry.
    density::Moments phonon_moments;
    lrt_scf::GroundCharge phonon_ground;
    void phonon_pairs() {
        supercond::LrtIterationTables& t = lrt.iter;
        t.mymin = -1;
        t.ncomp = 3;
        t.nptb = 1;
        t.niter = {40, 0, 40};
        t.epsrho.assign(3, 1e-12);
        t.counter1 = t.counter2 = {0, 0, 0};
        t.lbroy.assign(3, 2);
        t.ibroy.assign(3, 0);
        t.admix.assign(3, {0.3, 0.3, 0.3, 0.3});
        t.adspin = t.admix;
        t.admixb.assign(3, 0.4);
        t.admixh.assign(3, 0.3);
        lrt.scheme = supercond::LRT_PHONONS;
        in.pairs = {{-1, 1}, {1, 1}};
        in.my_lowest = -1;
        in.my_highest = 1;
        in.q = {0.0, 0.0, 0.5};
        in.scheme = lrt_scf::kPhonons;
        density::RHO_BESEXP(moments, on_file, phonon_moments);
        density::MULTFTR(moments, on_file, phonon_moments);
        phonon_ground = {&on_file.RHO_PW, &on_file.AUX_PW, &phonon_moments, &comps};
        in.ground = &phonon_ground;
        const std::filesystem::path dir = root;
        in.names = [dir](int my, int iptb, int unit) {
            return dir / ("ptb" + std::to_string(my + 1) + std::to_string(iptb) + "u" + std::to_string(unit));
        };
    }

    ~ScreeningRun() { std::filesystem::remove_all(root); }

    double coulomb() const {
        const double k = lattice::norm(cell.geo.wave({0.0, 0.0, 0.0}, lrt_scf::testing::wave_index(cell.geo, G0)));
        return 8.0 * lrt_scf::PI / (k * k);
    }
};

}  // namespace bandmode::testing
