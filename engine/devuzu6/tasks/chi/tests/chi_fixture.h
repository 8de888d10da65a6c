#pragma once
// The susceptibility of the simple cubic band on the full N^3 mesh without
// symmetry (the identity alone): the band pass, the q tables of a q that is
// a whole number of mesh steps, and the records of one (q, omega).

#include "chi_tb/chi_sums.h"
#include "cubic_mesh.h"
#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"
#include "engine/testing/unique_temp_path.h"
#include "tb_fixture.h"

#include <filesystem>
#include <memory>

namespace devuzu6::testing {

// The tables of q = step / N (units 2 pi / a) with the identity alone.
inline kmesh::QTables identity_qtables(int N, const std::array<int, 3>& step) {
    kmesh::QTables t;
    for (int a = 0; a < 3; ++a) t.q[static_cast<std::size_t>(a)] = static_cast<double>(step[static_cast<std::size_t>(a)]) / N;
    t.NSTAR = t.NGQ = 1;
    t.ISTAR = {{1}};
    t.nkp = t.nkw = N * N * N;
    auto wrap = [N](int i) { return ((i % N) + N) % N; };
    for (int i3 = 0; i3 < N; ++i3)
        for (int i2 = 0; i2 < N; ++i2)
            for (int i1 = 0; i1 < N; ++i1)
                t.IKQ.push_back(1 + wrap(i1 + step[0]) + N * (wrap(i2 + step[1]) + N * wrap(i3 + step[2])));
    t.IOPKQ.assign(t.IKQ.size(), 1);
    t.KSTAR.assign(t.IKQ.size(), 1);
    t.IKQW = t.IKQ;
    t.KSTGRID.reset({N, N, N});
    std::fill(t.KSTGRID.v.begin(), t.KSTGRID.v.end(), 1);
    return t;
}

// The identity for a model of natom atoms with harmonics up to lmax: every
// atom its own image, no lattice shift.
inline std::vector<ChiOperation> identity_operation(int natom, int lmax) {
    ChiOperation o;
    for (int a = 1; a <= natom; ++a) o.atom.push_back(a);
    o.image.assign(static_cast<std::size_t>(natom), Vec3{});
    o.rotation.assign(static_cast<std::size_t>(harmonics::lblock_length(lmax)), cplx{});
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) o.rotation[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
    return {o};
}

struct CubicChi {
    int N;
    double alat = 4.0;
    std::filesystem::path dir = engine::testing::unique_temp_path("chi_tb");
    std::unique_ptr<ModelFixture> model;
    std::unique_ptr<TbBandPass> pass;
    TbIntegration in;
    ChiBands bands;
    kmesh::GridIndex ops;
    double efermi = 0.0, dos = 0.0;

    CubicChi(int n, double t, int nspin) : N(n), model(simple_cubic(t, nspin)) {
        std::filesystem::create_directories(dir);
        TbBandSettings b;
        b.nspin = nspin;
        b.kmain = cubic_points(N);
        b.vectors = dir / "vectors";
        pass = std::make_unique<TbBandPass>(b, *model->model);
        model->model->fill = 1.0;  // half filling
        pass->run();
        in.meshes = cubic_meshes(N);
        in.meshes.lattice_constant = alat;
        in.volume = alat * alat * alat;
        in.settings.nspin = nspin;
        ops.reset({N, N, N});
        std::fill(ops.v.begin(), ops.v.end(), 1);
        engine::testing::CapturedOutput quiet;
        tetrahedra::BandWeights w;
        efermi = tb_fermi_level(0.1, *pass, in, w);
        dos = TTRINT(efermi, 1, *pass, in, w).dos;
        bands = chi_bands(*pass, in);
    }
    ~CubicChi() { std::filesystem::remove_all(dir); }

    ChiWeightInput weight_input(const kmesh::QTables& t, double delta) const {
        ChiWeightInput wi;
        wi.bands = &bands;
        wi.integration = &in;
        wi.q = &t;
        wi.weight_operations = &ops;
        wi.window = {1, 1, pass->settings().nspin, 1};
        wi.broad = delta;
        wi.efermi = efermi;
        return wi;
    }

    // Every channel-pair record of one (q, omega), broadening delta.
    ChiRecords records(const std::array<int, 3>& step, double omega, double delta) const {
        const kmesh::QTables t = identity_qtables(N, step);
        const ChiWeightInput wi = weight_input(t, delta);
        engine::testing::CapturedOutput quiet;
        const ChiWeights w = CHITET(wi, t.q, omega);
        const ChiPairs pairs = chi_pairs(pass->model().basis);
        ChiRecords rec(wi.window.nspin, 0, pairs.npair, 1);
        INTCHI_SETUP(rec, wi.window.nspin, 1, 0);
        ChiSumInput si;
        si.bands = &bands;
        si.pairs = &pairs;
        si.window = wi.window;
        si.broad = delta;
        si.omega = omega;
        si.efermi = efermi;
        si.nbnd = pass->last_band();
        const auto opsz = identity_operation(1, 0);
        for (int ik = 1; ik <= t.nkp; ++ik) INTCHI(rec, si, w, t, FTBVEC(*pass, t, opsz, ik, 1), ik, 1, 1, 0);
        return rec;
    }
};

}  // namespace devuzu6::testing
