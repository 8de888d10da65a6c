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
#include <memory>
#include <utility>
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
using testing::pass_input;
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

// A spherical potential change that is not a constant changes the radial
// functions as well: the sphere charge of the summed density (the states'
// first-order coefficients, the functions' changes with the pass's own
// density matrices, the overlap changes) is the change of the pass's sphere
// charge at a fixed Fermi level.  Two band passes on V0 +- eps dV, their
// channel energies moved by the set-up's shifts, give it at a fixed electron
// count; the move of their Fermi level times the sphere charge of the
// Fermi-level states takes it to the fixed level.
TEST(ResponsePassSums, SphereChargeChangeIsTheDerivativeOfThePassesCharge) {
    FccCell cell(4, 1);
    const int n = cell.potential.sorts[0].mesh.nrad;
    const std::vector<double>& rr = cell.potential.sorts[0].mesh.r;
    lrt_chi::ResponsePair dv;
    dv.f.v_mt.allocate(n, 16, 1, 1, 1);
    for (int i = 0; i <= n; ++i)
        dv.f.v_mt(i, 0, 0, 0, 0) = 0.2 * std::exp(-rr[static_cast<std::size_t>(i)] / 0.9) * kSqrt4Pi;
    const lrt_chi::ResponsePair shift = constant_potential(cell, cplx(1.0, 0.0), 3);
    const auto stage = [&cell] {
        potpar::SearchReport report;
        const potpar::StageContext ctx{cell.setup, cell.potential, cell.parameters, report, {}, nullptr, nullptr};
        potpar::BND_POTPAR(ctx, 0);
        potpar::BND_PARALLOC(ctx, 0);
    };
    const fs::path dir = engine::testing::unique_temp_path("response_pass_charge");
    fs::create_directories(dir);
    const fs::path radial_file = dir / "radial", shift_file = dir / "shift", wgt = dir / "weights";
    const auto set_up = [&](const lrt_chi::ResponsePair& v, int nband, const fs::path& file) {
        lrt_setup::ResponseDims dims = response_dims(cell.setup, nband);
        auto records = std::make_unique<lrt_setup::ResponseArrays>();
        records->LRT_ALLOCATE('A', dims, nullptr);
        ResponseSphereInput in;
        in.setup = &cell.setup;
        in.potential = &cell.potential;
        in.parameters = &cell.parameters;
        in.response = &v;
        in.lmaxv = {3};
        ResponseSphereSetup made;
        const auto run = run_until_stop([&] { made = response_sphere_setup(in, 0, *records, file); });
        EXPECT_FALSE(run.stopped) << run.printed;
        return std::pair{std::move(records), std::move(made)};
    };
    stage();
    const std::vector<std::vector<cplx>> shifts = set_up(dv, 1, radial_file).second.shifts[0];

    const double eps = 1e-4;
    const std::vector<double> rv0 = cell.potential.sorts[0].rv[0];
    const potpar::AtomPotential v0 = cell.potential.atoms[0];
    const int lmaxt = cell.setup.sorts[0].lmaxt;
    std::vector<double> enu0;
    for (int l = 0; l <= lmaxt; ++l) enu0.push_back(cell.parameters.ENU(l, 0, 0, 0, 0));
    struct Pass {
        std::unique_ptr<BandPassWork> work;
        double ef = 0.0, charge = 0.0;
    };
    const auto pass = [&](double f, bool keep) {
        for (int i = 0; i <= n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            const double d = f * dv.f.v_mt(i, 0, 0, 0, 0).real();
            cell.potential.sorts[0].rv[0][u] = rv0[u] - rr[u] * d / kSqrt4Pi;
            cell.potential.atoms[0].at(i, 0, 0, 0) = v0.at(i, 0, 0, 0) + d;
        }
        for (int l = 0; l <= lmaxt; ++l)
            cell.parameters.ENU(l, 0, 0, 0, 0) = enu0[static_cast<std::size_t>(l)] + f * shifts[0][static_cast<std::size_t>(l)].real();
        BandPassWorkInput w = cell.input();
        w.window = {5, 9, 5, 9};
        w.keep_all_bands = keep;
        Pass out;
        out.work = std::make_unique<BandPassWork>(w);
        BandPassInput pin = pass_input(*out.work, 11.0);
        pin.input_first = 5;
        pin.input_last = 7;
        zivazo::RunState run;
        FermiWindow window;
        const auto done = run_until_stop([&] { BND_BANDS(run, pin, out.work->steps(), out.ef, window); });
        EXPECT_FALSE(done.stopped) << done.message;
        for (int l = 0; l <= lmaxt; ++l) out.charge += out.work->sphere_charge(l, 1);
        // The passes share the cell's band sums, which the next pass clears:
        // only the kept pass may outlive its successor.
        if (!keep) out.work.reset();
        return out;
    };
    const Pass up = pass(eps, false), down = pass(-eps, false);
    Pass base = pass(0.0, true);
    BandPassWork& work = *base.work;
    testing::RemovedAtEnd kept;
    kept.file = work.take_all_band_records();
    stage();
    const int nb = work.nband(1), nk = work.points_per_panel().at(0);
    const auto [w1, w2] = work.window_bands();
    auto [records, setup] = set_up(dv, nb, radial_file);
    auto [shift_records, shift_setup] = set_up(shift, nb, shift_file);

    cell.group.group.RDC.assign(3 * 48, 0.0);
    cell.group.rot = {};
    cell.group.rot.lrotg = 4;
    harmonics::WIGMAT(cell.group.rot, 4, 'C');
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
    const auto chi = run_until_stop([&] { response_weights(r, work, q, base.ef, w1, w2, wgt); });
    ASSERT_FALSE(chi.stopped) << chi.message;
    const lrt_kernel::CoefficientTables t = coefficient_tables(work, kept.file.get(), cell.mesh, q, cell.group, 2);

    const auto sums_input = [&](lrt_setup::ResponseArrays& rec, const ResponseSphereSetup& set, const fs::path& file) {
        ResponsePassSumsInput p;
        p.pass = &work;
        p.tables = &t;
        p.sphere = &set;
        p.records = &rec;
        p.read_radial = [&rec, &cell, file](int ispin, int iorb) {
            lrt_setup::LRT_DIRFILE(rec, one_centre_sizes(cell.setup, 0), file, ispin, iorb, 'R', true, 2);
        };
        p.wgtfile = wgt;
        p.broad = r.broad;
        p.runtask_state = 2;
        p.shape.natom = 1;
        p.shape.nradmax = n;
        p.shape.nlmv = 16;
        p.shape.nloc = 1 + 9 + 25;
        p.shape.atom_sort = {1};
        p.shape.lmaxv = {3};
        p.shape.lmaxb = {2};
        p.shape.nrad = {n};
        return p;
    };
    std::vector<cplx> radial, local;
    double fermi_share = 0.0;
    const tetrahedra::BandWeights& occ = work.weights();
    const auto summed = run_until_stop([&] {
        ResponsePassSums sums(sums_input(*records, setup, radial_file));
        const ResponsePassSums overlap(sums_input(*shift_records, shift_setup, shift_file));
        for (int ik = 1; ik <= nk; ++ik) {
            lrt_kernel::CoefficientPair pair;
            lrt_kernel::LRT_GETCOEF(t, ik, 1, 1, pair);
            lrt_kernel::PairMatrix d, dov, o, none;
            overlap.pair_matrices(pair, 1, o, none);
            for (int m = w1; m <= w2; ++m) fermi_share += occ.dos(m, ik) * o(m, m).real();
            sums.pair_matrices(pair, 1, d, dov);
            sums.add_pair(pair, ik, 1, d, dov);
        }
        sums.sphere_density(radial, local);
    });
    ASSERT_FALSE(summed.stopped) << summed.message << summed.printed;
    const radial::RadialMesh& mesh = cell.potential.sorts[0].mesh;
    std::vector<cplx> f;
    for (int i = 0; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        f.push_back(radial[u] * mesh.r[u] * mesh.r[u] * mesh.dr[u]);
    }
    const cplx response = kSqrt4Pi * radial::csimpson_total(mesh.h, f);
    const double fixed_count = (up.charge - down.charge) / (2.0 * eps);
    const double level = (up.ef - down.ef) / (2.0 * eps);
    const double fixed_level = fixed_count - level * fermi_share;
    ASSERT_GT(std::abs(fixed_level), 1e-2);
    // The energy derivatives of the radial solutions are five-point
    // differences: they set the agreement, about 2e-4.
    EXPECT_LT(std::abs(response - fixed_level), 1e-3 * std::abs(fixed_level)) << response << " " << fixed_level;
    EXPECT_LT(std::abs(response.imag()), 1e-10);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bandmode
