// Time per k-point of one band pass of the engine, for the basis of the fcc
// Cu example (one atom; s, p, d heads with the two tail energies −0.1 and
// −1.0 Ry; one-centre expansions to l = 6; atomic spheres) and for an 8-atom
// supercell of it (the fcc lattice of twice the lattice constant, eight
// atoms per cell), with the shares of the pass's steps:
//   set-up       the potential-parameter stage of the panel, the Bloch sums,
//                structure constants and k-point matrices of every k-point;
//   eigen-solve  the band problem with the band coefficients;
//   band sums    the one-centre sums of both passes and their closing
//                (symmetrisation over the space group);
//   other        the rest of the pass: the tetrahedron counts of the Fermi
//                search, the weights and the band-count check.
// The pass is the engine's own (BND_BANDS with the steps of BandPassWork,
// run level scf), on a copper-like spherical potential; the space group and
// the irreducible k-mesh come from the engine's set-up routines.  Each step
// of the pass is timed where BND_BANDS calls it.  The copper cell runs on
// the example's 16 x 16 x 16 mesh; the supercell on 4 x 4 x 4 of its own
// (8 x 8 x 8 of the small cell), which keeps the bench to seconds.
#include "bandmode/band_pass.h"
#include "bandmode/band_pass_work.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "harmonics/gaunt.h"
#include "kmesh/group_ops.h"
#include "kmesh/makettr.h"
#include "lattice/ewald.h"
#include "lattice/vecgen.h"
#include "radial/mesh.h"
#include "radial/radial_solutions.h"
#include "runcontrol/run_state.h"
#include "scfsetup/space_group_setup.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using lattice::Vec3;

constexpr double kPar = 6.822;  // bohr, the example's par0
constexpr double kZ = 29.0;

struct Shares {
    double setup = 0, solve = 0, sums = 0;
};

// The crystal: `cells` = 1 is the one-atom fcc cell, 2 the fcc cell of twice
// the lattice constant with the eight atoms of the small lattice inside it.
struct Case {
    potpar::OrbitalSetup setup;
    potpar::SphericalPotentialInput potential;
    potpar::ParameterArrays parameters;
    lattice::LatticeInput geometry;
    lattice::LatticeLists lists;
    harmonics::GauntTable gnt;
    kmesh::KMesh mesh;
    scfsetup::GroupSetup group;
    bandmode::BandSums sums;
    std::string scratch;
    double volume = 0.0;

    Case(int cells, int ndiv) {
        const int lmaxb = 2, lmaxt = 6, nkap = 2;
        const std::vector<Vec3> fcc{Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}};
        std::vector<Vec3> tau;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                for (int k = 0; k < cells; ++k)
                    tau.push_back(Vec3{(j + k) * 0.5, (i + k) * 0.5, (i + j) * 0.5});
        const int natom = static_cast<int>(tau.size());
        volume = kPar * kPar * kPar / 4.0 * natom;
        // Atomic spheres: the Wigner–Seitz radius of one atom.
        const double sws = std::cbrt(3.0 / (16.0 * std::numbers::pi)) * kPar;
        gnt = harmonics::make_gaunt_table(lmaxt + lmaxb + 3);

        setup.nspin = 1;
        setup.npan = 1;
        setup.method = 1;
        setup.nkapmax = nkap;
        setup.alat = kPar;
        setup.sorts.push_back({lmaxb, lmaxt, 1, sws, natom, kZ, 1.0, lmaxt});
        setup.lmaxtmax = lmaxt;
        setup.lmaxbmax = lmaxb;
        setup.atom_sort.assign(static_cast<std::size_t>(natom), 0);
        setup.nkap = {nkap};
        setup.ek.resize({nkap, 1});
        setup.ek(0, 0) = -0.1;
        setup.ek(1, 0) = -1.0;
        setup.allocate_tables();
        setup.sortpan(0, 0) = 1;
        for (int k = 0; k < nkap; ++k)
            for (int l = 0; l <= lmaxt; ++l) {
                setup.sbasis(l, 0, k, 0) = l <= lmaxb;
                setup.orbclass(l, 0, k, 0) = 1;
            }

        // A copper-like sphere: −rV = 2Z e^{−r/1.5} + 2.
        potpar::SortSphere sphere{radial::make_radial_mesh(sws, 800, 12.0 / 800), {}};
        std::vector<double> rv;
        for (double r : sphere.mesh.r) rv.push_back(2.0 * kZ * std::exp(-r / 1.5) + 2.0);
        sphere.rv.push_back(rv);
        potential.sorts.push_back(sphere);
        potpar::AtomPotential v;
        v.allocate(sphere.mesh.nrad, 1, 1, 1, 0);
        v.harmonic_of[0] = 0;
        for (int i = 1; i <= sphere.mesh.nrad; ++i)
            v.at(i, 0, 0, 0) = -std::sqrt(4.0 * std::numbers::pi) * rv[static_cast<std::size_t>(i)] /
                               sphere.mesh.r[static_cast<std::size_t>(i)];
        potential.atoms.assign(static_cast<std::size_t>(natom), v);
        potpar::ensure_orbital_tables(parameters, setup);
        const double enu[] = {-0.2, -0.1, 0.0};
        for (int k = 0; k < nkap; ++k)
            for (int l = 0; l <= lmaxt; ++l) {
                parameters.ENU(l, 0, k, 0, 0) = enu[std::min(l, lmaxb)];
                const radial::Phase ph = radial::RAD_PHASE(parameters.ENU(l, 0, k, 0, 0), l, rv, sphere.view(), 0);
                setup.mqn(l, 0, k, 0) = static_cast<int>(std::floor(ph.phase));
            }

        geometry.PAR = kPar;
        for (int i = 0; i < 3; ++i) geometry.A[static_cast<std::size_t>(i)] = lattice::operator*(double(cells), fcc[static_cast<std::size_t>(i)]);
        geometry.B = lattice::reciprocal(geometry.A);
        geometry.TAU = tau;
        geometry.IS.assign(static_cast<std::size_t>(natom), 1);
        geometry.LMAXB = {lmaxb};
        geometry.LMAXT = {lmaxt};
        geometry.LMAXV = {lmaxt};
        geometry.NKAP = {nkap};

        scfsetup::GroupInput g;
        g.nsort = 1;
        g.is.assign(static_cast<std::size_t>(natom), 1);
        g.znuc = {kZ};
        g.namein = {"Cu        "};
        g.tau = tau;
        g.tran = geometry.A;
        g.rsys = 1;
        g.lgnt = lmaxt + 1;
        group = scfsetup::MAKEGRP(g);

        kmesh::KMeshInput k;
        k.NDIV = k.NDIW = k.NDIC = {ndiv, ndiv, ndiv};
        k.BZVEC = k.B = geometry.B;
        k.ops = kmesh::group_ops(group.rot, group.group);
        mesh = kmesh::MAKETTR(k);
        geometry.XKP = mesh.XKP;
        lists = lattice::VECGEN(geometry);
        setup.avw = lattice::EwaldSums(lists, geometry.A, natom).w() * kPar;
        scratch = (std::filesystem::temp_directory_path() / ("band_pass_bench_" + std::to_string(::getpid()))).string();
    }

    bandmode::BandPassWorkInput input() {
        bandmode::BandPassWorkInput in;
        in.setup = &setup;
        in.potential = &potential;
        in.parameters = &parameters;
        in.geometry = &geometry;
        in.lists = &lists;
        in.gaunt = &gnt;
        in.kmesh = &mesh;
        in.volume = volume;
        in.scratch = scratch;
        in.sums = &sums;
        in.group = &group;
        return in;
    }
};

// Adds the time of every call of `f` to `into`.
template <class... A>
std::function<void(A...)> timed(std::function<void(A...)> f, double& into) {
    if (!f) return f;
    return [f = std::move(f), &into](A... a) {
        const auto t0 = Clock::now();
        f(a...);
        into += std::chrono::duration<double>(Clock::now() - t0).count();
    };
}

void report(const char* name, int cells, int ndiv) {
    Case c(cells, ndiv);
    const int natom = cells * cells * cells;
    bandmode::BandPassWork work(c.input());
    bandmode::BandPassInput in;
    in.nk = work.points_per_panel();
    in.nk_tetra = work.weights_mesh_points();
    in.nelec = 11.0 * natom;
    in.input_first = 5 * natom + 1;
    in.input_last = 6 * natom;
    in.panel1_bands = [&work] { return work.panel1_bands(); };
    in.panel1_kpoints = work.panel1_kpoints();

    Shares t;
    bandmode::BandPassSteps s = work.steps();
    s.open_panel = timed(s.open_panel, t.setup);
    s.panel_parameters = timed(s.panel_parameters, t.setup);
    s.k_matrices = timed(s.k_matrices, t.setup);
    // On threads the matrices of a batch are prepared and made before each
    // is handed over, and the batch's eigenproblems solved at once.
    s.k_prepare = timed(s.k_prepare, t.setup);
    s.k_build = timed(s.k_build, t.setup);
    s.k_stage = timed(s.k_stage, t.setup);
    s.k_solve = timed(s.k_solve, t.solve);
    s.close_panel = timed(s.close_panel, t.setup);
    s.k_bands = timed(s.k_bands, t.solve);
    s.k_sums = timed(s.k_sums, t.sums);
    s.open_reaccumulation = timed(s.open_reaccumulation, t.sums);
    s.reaccumulate_point = timed(s.reaccumulate_point, t.sums);
    s.close_reaccumulation = timed(s.close_reaccumulation, t.sums);
    s.close_pass = timed(s.close_pass, t.sums);

    zivazo::RunState run;
    double ef = 0.0;
    bandmode::FermiWindow window;
    const auto t0 = Clock::now();
    bandmode::BND_BANDS(run, in, s, ef, window);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const int nk = in.nk.at(0);
    std::printf("%-28s basis %4d  %4d k  %9.3f ms/k  set-up %5.1f%%  eigen-solve %5.1f%%  band sums %5.1f%%  other %5.1f%%"
                "  (E_F %.4f Ry, pass %.2f s)\n",
                name, work.nband(1), nk, 1e3 * wall / nk, 100 * t.setup / wall, 100 * t.solve / wall,
                100 * t.sums / wall, 100 * (wall - t.setup - t.solve - t.sums) / wall, ef, wall);
    std::fflush(stdout);
}

}  // namespace

int main() {
    // The engine runs on one thread; a threaded BLAS would only add its
    // start-up cost to the small products of one k-point.
    engine::blas_on_calling_thread();
    std::ostringstream log;  // the pass's own lines are not the bench's output
    engine::set_output(&log);
    try {
        report("fcc Cu (1 atom)", 1, 16);
        report("fcc Cu supercell (8 atoms)", 2, 4);
    } catch (const engine::RunStop& stop) {
        engine::set_output(nullptr);
        std::printf("stopped: %s\n", stop.message().c_str());
        std::fputs(log.str().c_str(), stdout);
        return 1;
    }
    engine::set_output(nullptr);
    return 0;
}
