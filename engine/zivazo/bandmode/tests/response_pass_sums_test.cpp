// The band-pair matrices and sums of the band-mode response pass on a real
// band pass (the copper-like fcc cell at q = 0).  A potential change
// constant over the sphere, dV = c there and nothing outside, changes no
// radial function: the band matrices are c times the states' sphere
// overlap o (the pass's states also reach into the interstitial, so o is
// short of the unit matrix) with no overlap change, and the sphere charge of
// the first-order density that the pass's sums give through the radial
// functions equals the same change formed in band space from the pair
// weights of WGTFILE: sum over k, occupied m and partners n of
// (W_h - W_g) |dV_mn|^2 / c, the sphere share of the first-order states.
#include "bandmode/response_pass_sums.h"

#include "bandmode/chi_task.h"
#include "bandmode/response_records.h"
#include "response_pass_fixture.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_setup/band_pair_weights.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using lrt_setup::cplx;
using testing::constant_potential;
using testing::FccCell;
using testing::kPar;
using testing::kSqrt4Pi;
using testing::PassAtGamma;
using testing::response_dims;

TEST(ResponsePassSums, SphereShiftChargeIsTheBandSpaceSumOfThePairWeights) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        PassAtGamma g(nspin);
        FccCell& cell = g.cell;
        BandPassWork& work = *g.work;
        const int nb = work.nband(1), nk = work.points_per_panel().at(0);
        const auto [w1, w2] = work.window_bands();
        const fs::path dir = engine::testing::unique_temp_path("response_pass_sums");
        fs::create_directories(dir);
        const fs::path wgt = dir / "weights", radial_file = dir / "radial";

        // WGTFILE of the window bands at the pass's Fermi level.
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        const kmesh::GroupOps ops = kmesh::group_ops(rot);
        ResponseWeightsInput r;
        r.kmesh = &cell.mesh;
        r.b = cell.geometry.B;
        r.ops = &ops;
        r.group = &cell.group;
        r.volume = kPar * kPar * kPar / 4.0;
        r.broad = 0.01;
        const kmesh::QTables q = response_q_tables(r);
        const auto chi = run_until_stop([&] { response_weights(r, work, q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(chi.stopped) << chi.message << chi.printed;
        ASSERT_EQ(chi.printed.find("IERR"), std::string::npos) << chi.printed;

        // The panel's set-up in dV = c.
        const cplx c(0.04, 0.015);
        const lrt_chi::ResponsePair dv = constant_potential(cell, c, 3);
        lrt_setup::ResponseArrays records;
        records.LRT_ALLOCATE('A', response_dims(cell.setup, nb), nullptr);
        ResponseSphereInput in;
        in.setup = &cell.setup;
        in.potential = &cell.potential;
        in.parameters = &cell.parameters;
        in.response = &dv;
        in.lmaxv = {3};
        ResponseSphereSetup setup;
        const auto made = run_until_stop([&] { setup = response_sphere_setup(in, 0, records, radial_file); });
        ASSERT_FALSE(made.stopped) << made.message;

        const lrt_kernel::CoefficientTables t = coefficient_tables(work, g.kept.file.get(), cell.mesh, q, cell.group, 2);
        ResponsePassSumsInput p;
        p.pass = &work;
        p.tables = &t;
        p.sphere = &setup;
        p.records = &records;
        p.read_radial = [&](int ispin, int iorb) {
            lrt_setup::LRT_DIRFILE(records, one_centre_sizes(cell.setup, 0), radial_file, ispin, iorb, 'R', true, 2);
        };
        p.wgtfile = wgt;
        p.runtask_state = 2;
        p.broad = r.broad;
        const int nrad = cell.potential.sorts[0].mesh.nrad;
        p.shape.natom = 1;
        p.shape.nspin = nspin;
        p.shape.nradmax = nrad;
        p.shape.nlmv = 16;
        p.shape.nloc = 1 + 9 + 25;
        p.shape.atom_sort = {1};
        p.shape.lmaxv = {3};
        p.shape.lmaxb = {2};
        p.shape.nrad = {nrad};

        // The same change in band space: for the occupied band m and its
        // partners n the pair weights of the record (m at k to n at k + q and
        // back) times |dV_mn|^2 / c, the sphere charge of the first-order
        // states.
        const lrt_chi::WgtFileReader file(wgt);
        const lrt_chi::WeightRecordLayout layout((w2 - w1 + 1) * nspin, 0);
        const bands::BandTable e = work.panel1_bands();
        double worst_dov = 0.0;
        cplx band_space;
        std::vector<cplx> radial, local;
        const auto pass = run_until_stop([&] {
            ResponsePassSums sums(p);
            for (int ik = 1; ik <= nk; ++ik) {
                ASSERT_GE(q.kstar(1, ik), 0);
                ASSERT_EQ(t.kq(t.kq_index, ik, t.star_op.at(0), 1), ik);
                lrt_kernel::CoefficientPair pair;
                lrt_kernel::LRT_GETCOEF(t, ik, 1, 1, pair);
                lrt_kernel::PairMatrix d, dov;
                sums.pair_matrices(pair, 1, d, dov);
                std::vector<double> record(static_cast<std::size_t>(layout.reals));
                file.read(ik + 1, record);
                lrt_setup::BandPairWeights w(record, layout, {nspin, w1, w2, nb, 1, r.broad, 1, 2}, "test");
                for (int s = 1; s <= nspin; ++s)
                    for (int m = 1; m <= w2; ++m)
                        for (int n = w1; n <= nb; ++n) {
                            const int im = (m - 1) * nspin + s, in = (n - 1) * nspin + s;
                            const double dh = e(im, ik) - e(in, ik), dg = e(in, ik) - e(im, ik);
                            const auto pw = w.pair(m, s, n, s, dh, dg, 1.0);
                            band_space += pw.wh * d(in, im) * std::conj(d(in, im)) / std::conj(c) -
                                          pw.wg * d(im, in) * std::conj(d(im, in)) / std::conj(c);
                        }
                for (int m = 1; m <= nb * nspin; ++m)
                    for (int n = 1; n <= nb * nspin; ++n) worst_dov = std::max(worst_dov, std::abs(dov(m, n)));
                sums.add_pair(pair, ik, 1, d, dov);
            }
            sums.sphere_density(radial, local);
        });
        ASSERT_FALSE(pass.stopped) << pass.printed;
        EXPECT_EQ(pass.printed.find("ERROR IN WEIGHTS"), std::string::npos) << pass.printed;
        EXPECT_LT(worst_dov, 1e-8) << worst_dov;

        // The charge of the sphere density, rho = sum_LM i^L rho_LM(r) Y_LM.
        const radial::RadialMesh& mesh = cell.potential.sorts[0].mesh;
        cplx charge;
        for (int s = 1; s <= nspin; ++s) {
            std::vector<cplx> f;
            for (int i = 0; i <= nrad; ++i) {
                const auto u = static_cast<std::size_t>(i);
                f.push_back(radial[p.shape.radial(i, 1, 1, s, 1)] * mesh.r[u] * mesh.r[u] * mesh.dr[u]);
            }
            charge += kSqrt4Pi * radial::csimpson_total(mesh.h, f);
        }
        ASSERT_GT(std::abs(band_space), 0.1 * std::abs(c));
        EXPECT_LT(std::abs(charge - band_space), 1e-8 * std::abs(band_space)) << charge << " " << band_space;
        fs::remove_all(dir);
    }
}

// A weight file made for another window of the pass would pair the states
// of its records with the wrong bands: the sums refuse it, naming the field.
TEST(ResponsePassSums, WeightsOfAnotherWindowStop) {
    PassAtGamma g(1);
    FccCell& cell = g.cell;
    BandPassWork& work = *g.work;
    const auto [w1, w2] = work.window_bands();
    const fs::path dir = engine::testing::unique_temp_path("response_pass_window");
    fs::create_directories(dir);
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    const kmesh::GroupOps ops = kmesh::group_ops(rot);
    ResponseWeightsInput r;
    r.kmesh = &cell.mesh;
    r.b = cell.geometry.B;
    r.ops = &ops;
    r.group = &cell.group;
    r.volume = kPar * kPar * kPar / 4.0;
    r.broad = 0.01;
    const kmesh::QTables q = response_q_tables(r);
    const lrt_kernel::CoefficientTables t = coefficient_tables(work, g.kept.file.get(), cell.mesh, q, cell.group, 2);
    struct Case {
        int first, last;
        std::string says;
    };
    const Case cases[] = {
        {w1 + 1, w2, "holds first window band " + std::to_string(w1 + 1)},
        {w1, w2 - 1, "holds last window band " + std::to_string(w2 - 1)},
    };
    ResponseSphereSetup setup;
    lrt_setup::ResponseArrays records;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const fs::path wgt = dir / ("weights" + std::to_string(c.first) + std::to_string(c.last));
        const auto chi = run_until_stop([&] { response_weights(r, work, q, g.ef, c.first, c.last, wgt); });
        ASSERT_FALSE(chi.stopped) << chi.message;
        ResponsePassSumsInput p;
        p.pass = &work;
        p.tables = &t;
        p.sphere = &setup;
        p.records = &records;
        p.read_radial = [](int, int) {};
        p.wgtfile = wgt;
        const auto made = run_until_stop([&] { ResponsePassSums sums(p); });
        EXPECT_TRUE(made.stopped);
        const std::string said = made.message + made.printed;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find(wgt.string()), std::string::npos) << said;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bandmode
