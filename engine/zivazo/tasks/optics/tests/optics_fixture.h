/*
 * Runs the whole optics task on a small model so that tests can read its output file. The
 * constructor builds the mesh and solves the bands, fermi_level sets the chemical potential and
 * the DOS weights, and run fills the rest of the task and loops over the points. Call fermi_level
 * before run, which does not set the chemical potential itself. States and points count from 1
 * throughout.
 */
#pragma once
// The optics task on a tight-binding model over a plain k-mesh of the
// reciprocal cell (the identity alone, every mesh point its own k-point):
// the band step with its eigenvectors kept, the tetrahedron meshes, the
// DOS weights at a Fermi level, and the task's loop over the points.

#include "honeycomb_models.h"

#include "optics/optics_driver.h"
#include "tetrahedra/band_pass.h"
#include "kmesh/reduce.h"

#include <cmath>
#include <numbers>

namespace optics::testing {

using topology::testing::KeptBands;
using topology::testing::ModelFixture;

struct MeshOptics {
    // Held by reference and changed: the constructor writes alat into it, and later calls read its
    // band energies, so the model must outlive this object.
    ModelFixture& f;
    std::array<int, 3> n;
    double alat;
    double volume;  // bohr^3
    std::vector<Vec3> points;
    tetrahedra::BandPassMeshes meshes;
    KeptBands kept;
    tetrahedra::BandWeights weights;
    OpticsTask task;
    double tos = 0.0;

    // G: the reciprocal vectors (units 2 pi / a); A: the lattice vectors
    // (units a).
    MeshOptics(ModelFixture& model, std::array<int, 3> div, const std::array<Vec3, 3>& G, const std::array<Vec3, 3>& A,
               double a)
        : f(model), n(div), alat(a) {
        const auto& x = A;
        // The absolute value admits left-handed vectors. For the honeycomb cell with c = 4 and a =
        // 4.65 it gives 4 x 0.866 x 4.65^3, about 348.3 bohr^3.
        volume = std::abs(x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
                          x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0])) *
                 a * a * a;
        // The first index runs fastest; the point numbers in g.map below rely on this order.
        for (int i3 = 0; i3 < n[2]; ++i3)
            for (int i2 = 0; i2 < n[1]; ++i2)
                for (int i1 = 0; i1 < n[0]; ++i1) {
                    Vec3 k{};
                    for (int c = 0; c < 3; ++c)
                        k[static_cast<std::size_t>(c)] = G[0][static_cast<std::size_t>(c)] * i1 / n[0] +
                                                         G[1][static_cast<std::size_t>(c)] * i2 / n[1] +
                                                         G[2][static_cast<std::size_t>(c)] * i3 / n[2];
                    points.push_back(k);
                }
        tetrahedra::TetraGrid g;
        g.div = n;
        g.points = static_cast<int>(points.size());
        // The map includes the closing planes, wrapped back to the first: with n = {2, 2, 1},
        // corner (2, 1, 0) is 1 + 0 + 2 x 1 = 3, the point (0, 1, 0). It thus has 18 entries for 4
        // points.
        for (int i3 = 0; i3 <= n[2]; ++i3)
            for (int i2 = 0; i2 <= n[1]; ++i2)
                for (int i1 = 0; i1 <= n[0]; ++i1)
                    g.map.push_back(1 + (i1 % n[0]) + n[0] * ((i2 % n[1]) + n[1] * (i3 % n[2])));
        for (int d = 0; d < 3; ++d)
            for (int c = 0; c < 3; ++c)
                g.step[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)] = G[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)] / n[static_cast<std::size_t>(d)];
        meshes.coarse = g;
        meshes.fine = g;
        meshes.corners = kmesh::ITETBASE();
        meshes.lattice_constant = alat;
        f.run.s.alat = alat;
        kept.solve(f, points);
    }

    tetrahedra::BandPassBands bands() const {
        // The energies are stored nroot to a point, which is the stride, while nband counts the
        // bands in use.
        const int nr = f.run.nroot();
        tetrahedra::BandPassBands b;
        b.nband = f.run.nbnd();
        b.on_weights_mesh = {f.run.eband, nr};
        b.on_tetrahedron_mesh = {f.run.eband, nr};
        return b;
    }

    // The DOS weights at ef, and the electrons below it.
    void fermi_level(double ef) {
        tetrahedra::BandPassSettings s;
        s.nspin = f.run.s.nspin;
        s.norbs = f.run.s.norbs;
        tos = tetrahedra::BND_TTRINT(ef, 1, meshes, s, bands(), weights).tos;
        task.chempot = ef;
    }

    // The task's loop on the mesh with the frequencies 0..wmax.
    void run(int scheme, int nomg, double wmax, int itbot, int ittop, const std::string& file) {
        task.requested = true;
        task.scheme = scheme;
        task.nomg = nomg;
        task.omg.clear();
        // With nomg = 0 there is the single frequency 0 and no division by zero; nomg = 2 and wmax
        // = 0.1 give 0, 0.05, 0.1.
        for (int i = 0; i <= nomg; ++i) task.omg.push_back(nomg == 0 ? 0.0 : wmax * i / nomg);
        task.nspin = f.run.s.nspin;
        task.norbs = f.run.s.norbs;
        task.nbnd = f.run.nbnd();
        task.nkpt = static_cast<int>(points.size());
        // PairWeightMesh pairs lower bands 1..ittop with upper bands itbot..nbnd, so itbot = 2 and
        // ittop = 1 on two bands leave the one pair (1, 2).
        task.itbot = itbot;
        task.ittop = ittop;
        task.cellvol = volume;
        PairWeightMesh mesh(meshes, [this](int state, int point) {
            return f.run.eband[static_cast<std::size_t>((state - 1) + f.run.nroot() * (point - 1))];
        });
        TbVelocityModel vm;
        vm.model = &f.run.model;
        vm.hop = &f.hop.hop;
        vm.alat = alat;
        // Holds while the band window keeps as many bands as there are orbitals for each spin.
        vm.ntborb = f.run.nbnd();
        vm.kpt = points;
        vm.read_record = [this](int k, std::span<cplx> r) { f.run.window_vectors->read(k, tbmodel::LIST_BAND, r); };
        OpticsRun r;
        r.task = &task;
        r.mesh = &mesh;
        r.group = point_group({identity()});
        r.file.path = kept.file(file.c_str());
        r.file.echo.to_task = [](const Vec3& v) { return v; };
        r.file.alat = alat;
        r.file.ndiv = n;
        r.file.ndiw = n;
        const int nr = f.run.nroot();
        r.energies = [this, nr](int k) {
            return std::vector<double>(f.run.eband.begin() + nr * (k - 1), f.run.eband.begin() + nr * k);
        };
        r.dos_weights = [this, nr](int k) {
            std::vector<double> w(static_cast<std::size_t>(nr), 0.0);
            // Before fermi_level has filled the weights the table is empty, and zeros are handed
            // on.
            if (!weights.wdos.empty())
                for (int j = 1; j <= nr; ++j) w[static_cast<std::size_t>(j - 1)] = weights.dos(j, k);
            return w;
        };
        // The order matters: the second call transforms the matrices the first one fills. vm is a
        // local captured by reference, so this callback must not be used after run returns.
        r.velocities = [&vm, this](int k) {
            OPT_OPTDHK(task, vm, k);
            OPT_GETKFTB(task, vm, k);
        };
        optics_loop(r);
    }

    static std::array<cplx, 9> identity() {
        std::array<cplx, 9> d{};
        for (int i = 0; i < 3; ++i) d[static_cast<std::size_t>(4 * i)] = 1.0;
        return d;
    }
};

}  // namespace optics::testing
