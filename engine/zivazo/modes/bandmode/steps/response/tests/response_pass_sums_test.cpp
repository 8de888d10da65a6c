// The band-pair matrices and sums of the band-mode response pass on a real
// band pass (the copper-like fcc cell at q = 0 and at X).  A potential
// change constant over the sphere, dV = c there and nothing outside (at X
// with the phase exp(iX.R) from cell to cell), changes no radial function:
// the band matrices are c times the sphere overlap o of the states at k + q
// and at k (the pass's states also reach into the interstitial, so at q = 0
// o is short of the unit matrix) with no overlap change, and the sphere
// charge of the first-order density that the pass's sums give through the
// radial functions equals the same change formed in band space from the
// pair weights of WGTFILE: sum over the visited pairs (k, k + q), occupied
// m and partners n of (W_h - W_g) |dV_nm|^2 / c, the sphere share of the
// first-order states.
#include "bandmode/response_pass_sums.h"

#include "bandmode/chi_task.h"
#include "bandmode/response_records.h"
#include "bandmode/response_work.h"
#include "response_pass_fixture.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_loop/response_file_set.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/density_symmetry.h"
#include "lrt_setup/band_pair_weights.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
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
using testing::kSqrt4Pi;
using testing::pass_input;
using testing::PassAtGamma;
using testing::response_dims;

struct WaveVector {
    const char* name;
    kmesh::Vec3 q;  // Cartesian, units 2 pi / A
};
const WaveVector kWaveVectors[] = {{"Gamma", {0.0, 0.0, 0.0}}, {"X", {0.0, 0.0, 1.0}}};

TEST(ResponsePassSums, SphereShiftChargeIsTheBandSpaceSumOfThePairWeights) {
    for (const testing::Metal& metal : {testing::kCopper, testing::kAluminium, testing::kAluminiumLattice})
    for (const WaveVector& wv : kWaveVectors)
    for (int nspin : {1, 2}) {
        SCOPED_TRACE(std::string(metal.name) + ", q " + wv.name + ", spins " + std::to_string(nspin));
        PassAtGamma g(nspin, metal);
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
        r.volume = std::pow(cell.geometry.PAR, 3) / 4.0;
        r.broad = 0.01;
        r.q = wv.q;
        const kmesh::QTables q = response_q_tables(r);
        ASSERT_EQ(q.NSTAR == 1, wv.q[2] == 0.0);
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
        p.q = wv.q;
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
        // m at k + q to n at k) times |dV_nm|^2 / c, the sphere charge of the
        // first-order states.
        const lrt_chi::WgtFileReader file(wgt);
        const lrt_chi::WeightRecordLayout layout((w2 - w1 + 1) * nspin, 0);
        const bands::BandTable e = work.panel1_bands();
        double worst_dov = 0.0;
        cplx band_space;
        std::vector<cplx> radial, local;
        int visited = 0, moved = 0;
        const auto pass = run_until_stop([&] {
            ResponsePassSums sums(p);
            for (int icls = 1; icls <= q.NSTAR; ++icls)
                for (int ik = 1; ik <= nk; ++ik) {
                    if (q.kstar(icls, ik) < 0) continue;
                    ++visited;
                    const int ikq = t.kq(t.kq_index, ik, t.star_op.at(static_cast<std::size_t>(icls - 1)), 1);
                    if (wv.q[2] == 0.0) {
                        ASSERT_EQ(ikq, ik);
                    }
                    moved += ikq != ik;
                    lrt_kernel::CoefficientPair pair;
                    lrt_kernel::LRT_GETCOEF(t, ik, icls, 1, pair);
                    lrt_kernel::PairMatrix d, dov;
                    sums.pair_matrices(pair, 1, d, dov);
                    std::vector<double> record(static_cast<std::size_t>(layout.reals));
                    file.read(static_cast<std::int64_t>(icls - 1) * nk + ik + 1, record);
                    lrt_setup::BandPairWeights w(record, layout, {nspin, w1, w2, nb, 1, r.broad, 1, 2}, "test");
                    // The sums give the states of a degenerate group their
                    // group's weights; the band-space sum takes them alike.
                    std::vector<double> at_k, at_kq;
                    for (int m = w1; m <= w2; ++m)
                        for (int s = 1; s <= nspin; ++s) {
                            at_k.push_back(e((m - 1) * nspin + s, ik));
                            at_kq.push_back(e((m - 1) * nspin + s, ikq));
                        }
                    w.average_over_degenerate_states(at_k, at_kq, ik == ikq);
                    for (int s = 1; s <= nspin; ++s)
                        for (int m = 1; m <= w2; ++m)
                            for (int n = w1; n <= nb; ++n) {
                                const int im = (m - 1) * nspin + s, in = (n - 1) * nspin + s;
                                const double dh = e(im, ik) - e(in, ikq), dg = e(in, ik) - e(im, ikq);
                                const auto pw = w.pair(m, s, n, s, dh, dg, 1.0);
                                band_space += pw.wh * d(in, im) * std::conj(d(in, im)) / std::conj(c) -
                                              pw.wg * d(im, in) * std::conj(d(im, in)) / std::conj(c);
                            }
                    for (int m = 1; m <= nb * nspin; ++m)
                        for (int n = 1; n <= nb * nspin; ++n) worst_dov = std::max(worst_dov, std::abs(dov(m, n)));
                    sums.add_pair(pair, ik, icls, d, dov);
                }
            sums.sphere_density(radial, local);
        });
        EXPECT_GT(visited, 0);
        if (wv.q[2] != 0.0) {
            EXPECT_GT(moved, 0);
        }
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
    r.volume = std::pow(cell.geometry.PAR, 3) / 4.0;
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
    r.volume = std::pow(cell.geometry.PAR, 3) / 4.0;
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

// The weights input of the kept pass at wave vector q, with its tables.
struct WeightsOfQ {
    kmesh::GroupOps ops;
    ResponseWeightsInput r;
    kmesh::QTables q;
    WeightsOfQ(FccCell& cell, const kmesh::Vec3& qv) {
        harmonics::RotationData rot;
        rot.lrotg = 1;
        harmonics::WIGMAT(rot, 1, 'C');
        ops = kmesh::group_ops(rot);
        r.kmesh = &cell.mesh;
        r.b = cell.geometry.B;
        r.ops = &ops;
        r.group = &cell.group;
        r.volume = std::pow(cell.geometry.PAR, 3) / 4.0;
        r.broad = 0.01;
        r.q = qv;
        q = response_q_tables(r);
    }
};

// The sums of every visited pair (k, k + q) of the kept pass for one
// first-order potential, the radial functions changed with it: the
// unsymmetrised sphere density of the pass.
struct SphereSums {
    std::vector<cplx> radial, local;
    responsesums::SphereRecordShape shape;
    bool stopped = false;
    std::string said;  // the stop's message and what the sums printed
};
SphereSums sphere_sums(PassAtGamma& g, const WeightsOfQ& wq, const lrt_chi::ResponsePair& dv, const fs::path& wgt,
                       const fs::path& radial_file) {
    FccCell& cell = g.cell;
    BandPassWork& work = *g.work;
    const int nb = work.nband(1), nk = work.points_per_panel().at(0);
    lrt_setup::ResponseArrays records;
    records.LRT_ALLOCATE('A', response_dims(cell.setup, nb), nullptr);
    ResponseSphereInput in;
    in.setup = &cell.setup;
    in.potential = &cell.potential;
    in.parameters = &cell.parameters;
    in.response = &dv;
    in.lmaxv = {3};
    ResponseSphereSetup setup;
    SphereSums out;
    const auto made = run_until_stop([&] { setup = response_sphere_setup(in, 0, records, radial_file); });
    EXPECT_FALSE(made.stopped) << made.message;
    if (made.stopped) return out;
    const lrt_kernel::CoefficientTables t = coefficient_tables(work, g.kept.file.get(), cell.mesh, wq.q, cell.group, 2);
    ResponsePassSumsInput p;
    p.pass = &work;
    p.tables = &t;
    p.sphere = &setup;
    p.records = &records;
    p.read_radial = [&](int ispin, int iorb) {
        lrt_setup::LRT_DIRFILE(records, one_centre_sizes(cell.setup, 0), radial_file, ispin, iorb, 'R', true, 2);
    };
    p.wgtfile = wgt;
    p.q = wq.r.q;
    p.runtask_state = 2;
    p.broad = wq.r.broad;
    const int nrad = cell.potential.sorts[0].mesh.nrad;
    p.shape.natom = 1;
    p.shape.nspin = cell.setup.nspin;
    p.shape.nradmax = nrad;
    p.shape.nlmv = 16;
    p.shape.nloc = 1 + 9 + 25;
    p.shape.atom_sort = {1};
    p.shape.lmaxv = {3};
    p.shape.lmaxb = {2};
    p.shape.nrad = {nrad};
    out.shape = p.shape;
    const auto pass = run_until_stop([&] {
        ResponsePassSums sums(p);
        lrt_kernel::CoefficientPair pair;
        for (int icls = 1; icls <= wq.q.NSTAR; ++icls)
            for (int ik = 1; ik <= nk; ++ik)
                if (wq.q.kstar(icls, ik) >= 0) sums.visit(ik, icls, 1, pair);
        sums.sphere_density(out.radial, out.local);
    });
    out.stopped = pass.stopped;
    out.said = pass.message + pass.printed;
    return out;
}

// A first-order potential of the sphere with a radial shape in the
// spherical harmonic and a smaller one in a d harmonic of the cube, both
// with the complex factor c.
lrt_chi::ResponsePair shaped_potential(const FccCell& cell, cplx c) {
    lrt_chi::ResponsePair p;
    const int n = cell.potential.sorts[0].mesh.nrad;
    const std::vector<double>& r = cell.potential.sorts[0].mesh.r;
    p.f.v_mt.allocate(n, 16, 1, cell.setup.nspin, 1);
    for (int s = 0; s < cell.setup.nspin; ++s)
        for (int i = 0; i <= n; ++i) {
            const double x = r[static_cast<std::size_t>(i)];
            p.f.v_mt(i, 0, 0, s, 0) = c * 0.2 * std::exp(-x / 0.9) * kSqrt4Pi;
            p.f.v_mt(i, 6, 0, s, 0) = c * 0.05 * x * x * std::exp(-x);  // L = 2, M = 0
        }
    return p;
}

// At X, where -X is X up to a reciprocal vector, time reversal with the
// inversion of the cube makes the static response of a real potential
// real, each pair (k, k + X) with its partner (-k, -k - X) in the
// spherical component; and the pass is linear over the complex numbers: i dV
// gives i times the density of dV (a conjugated potential or coefficient
// on either side of the pair breaks one of the two).
TEST(ResponsePassSums, ResponseAtXIsRealForARealPotentialAndComplexLinear) {
    for (const testing::Metal& metal : {testing::kCopper, testing::kAluminium, testing::kAluminiumLattice}) {
        SCOPED_TRACE(metal.name);
        PassAtGamma g(1, metal);
        const fs::path dir = engine::testing::unique_temp_path("response_pass_x");
        fs::create_directories(dir);
        const WeightsOfQ wq(g.cell, {0.0, 0.0, 1.0});
        ASSERT_GT(wq.q.NSTAR, 1);
        const auto [w1, w2] = g.work->window_bands();
        const fs::path wgt = dir / "weights";
        const auto chi = run_until_stop([&] { response_weights(wq.r, *g.work, wq.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(chi.stopped) << chi.message;
        const SphereSums real = sphere_sums(g, wq, shaped_potential(g.cell, 1.0), wgt, dir / "radial");
        const SphereSums imag = sphere_sums(g, wq, shaped_potential(g.cell, cplx(0.0, 1.0)), wgt, dir / "radial");
        ASSERT_FALSE(real.stopped) << real.said;
        ASSERT_FALSE(imag.stopped) << imag.said;
        ASSERT_EQ(real.radial.size(), imag.radial.size());
        double size = 0.0, off = 0.0, im00 = 0.0, size00 = 0.0;
        for (std::size_t k = 0; k < real.radial.size(); ++k) {
            size = std::max(size, std::abs(real.radial[k]));
            off = std::max(off, std::abs(imag.radial[k] - cplx(0.0, 1.0) * real.radial[k]));
        }
        for (int i = 0; i <= real.shape.nradmax; ++i) {
            const cplx v = real.radial[real.shape.radial(i, 1, 1, 1, 1)];
            size00 = std::max(size00, std::abs(v));
            im00 = std::max(im00, std::abs(v.imag()));
        }
        for (std::size_t k = 0; k < real.local.size(); ++k)
            off = std::max(off, std::abs(imag.local[k] - cplx(0.0, 1.0) * real.local[k]));
        ASSERT_GT(size00, 1e-6);
        EXPECT_LT(off, 1e-12 * size) << off << " of " << size;
        EXPECT_LT(im00, 1e-10 * size00) << im00 << " of " << size00;
        fs::remove_all(dir);
    }
}

// WGTFILE pairs k with k + q: a file made for another wave vector, of
// the same mesh, bands and window, stops the sums naming both vectors; the
// weights step of the pass's own q makes the file anew over it, and the
// sums take that.
TEST(ResponsePassSums, WeightsOfAnotherWaveVectorAreRefusedAndMadeAgain) {
    PassAtGamma g(1);
    const fs::path dir = engine::testing::unique_temp_path("response_pass_q");
    fs::create_directories(dir);
    const auto [w1, w2] = g.work->window_bands();
    const fs::path wgt = dir / "weights";
    struct Case {
        kmesh::Vec3 file, pass;
        std::string says;
    };
    const Case cases[] = {
        {{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0},
         "holds q (0.000000, 0.000000, 1.000000); the band pass works at q (0.000000, 0.000000, 0.000000)"},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0},
         "holds q (0.000000, 0.000000, 0.000000); the band pass works at q (0.000000, 0.000000, 1.000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const WeightsOfQ other(g.cell, c.file), own(g.cell, c.pass);
        const auto left = run_until_stop([&] { response_weights(other.r, *g.work, other.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(left.stopped) << left.message;
        const lrt_chi::ResponsePair dv = constant_potential(g.cell, cplx(0.03, 0.0), 3);
        const SphereSums refused = sphere_sums(g, own, dv, wgt, dir / "radial");
        EXPECT_TRUE(refused.stopped);
        EXPECT_NE(refused.said.find(c.says), std::string::npos) << refused.said;
        EXPECT_NE(refused.said.find(wgt.string()), std::string::npos) << refused.said;

        const auto made = run_until_stop([&] { response_weights(own.r, *g.work, own.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(made.stopped) << made.message;
        const auto header = lrt_chi::read_wgt_header(wgt);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->q[2], c.pass[2]);
        const SphereSums taken = sphere_sums(g, own, dv, wgt, dir / "radial");
        EXPECT_FALSE(taken.stopped) << taken.said;
    }
    fs::remove_all(dir);
}

// A WGTFILE the phonon or magnon run keeps under its name (flag 2) is taken
// as it stands only when its header fits the run: one of another wave
// vector, of the same mesh, bands and window, is made again, the output
// naming the file and the field, and comes out as the file a fresh weights
// step makes at the run's q, byte for byte, which the sums then take; one
// made at the run's own q is neither rewritten nor reported.
TEST(ResponsePassSums, KeptWeightsOfAnotherWaveVectorAreMadeAgainAndThoseOfTheRunTaken) {
    PassAtGamma g(1);
    const fs::path dir = engine::testing::unique_temp_path("response_pass_kept");
    fs::create_directories(dir);
    const auto [w1, w2] = g.work->window_bands();
    const fs::path wgt = dir / "wgt3", fresh = dir / "fresh";
    struct Case {
        kmesh::Vec3 file, pass;
    };
    const Case cases[] = {{{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}, {{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("file at q_z " + std::to_string(c.file[2]) + ", pass at q_z " + std::to_string(c.pass[2]));
        const WeightsOfQ other(g.cell, c.file);
        WeightsOfQ own(g.cell, c.pass);
        const auto left = run_until_stop([&] { response_weights(other.r, *g.work, other.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(left.stopped) << left.message;
        const auto made = run_until_stop([&] { response_weights(own.r, *g.work, own.q, g.ef, w1, w2, fresh); });
        ASSERT_FALSE(made.stopped) << made.message;

        own.r.wgtfile_flag = 2;
        const auto again = run_until_stop([&] { response_weights(own.r, *g.work, own.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(again.stopped) << again.message;
        const std::string says = " <CHITET>:: WGTFILE " + wgt.string() + " does not fit the run (q): it is made again";
        EXPECT_NE(again.printed.find(says), std::string::npos) << again.printed;
        EXPECT_EQ(again.printed.find("IERR"), std::string::npos) << again.printed;
        EXPECT_EQ(engine::testing::read_file(wgt), engine::testing::read_file(fresh));
        const lrt_chi::ResponsePair dv = constant_potential(g.cell, cplx(0.03, 0.0), 3);
        const SphereSums taken = sphere_sums(g, own, dv, wgt, dir / "radial");
        EXPECT_FALSE(taken.stopped) << taken.said;

        // Now the file is the run's own: kept untouched.
        const auto stamp = fs::last_write_time(wgt) - std::chrono::hours(1);
        fs::last_write_time(wgt, stamp);
        const auto kept = run_until_stop([&] { response_weights(own.r, *g.work, own.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(kept.stopped) << kept.message;
        EXPECT_EQ(kept.printed.find("WGTFILE"), std::string::npos) << kept.printed;
        EXPECT_EQ(kept.printed.find("IERR"), std::string::npos) << kept.printed;
        EXPECT_EQ(fs::last_write_time(wgt), stamp);
        EXPECT_EQ(engine::testing::read_file(wgt), engine::testing::read_file(fresh));
    }
    fs::remove_all(dir);
}

// The pass as the response loop runs it at q: the first-order potential
// goes to disk through the potential handlers (DSVFILE, DPVFILE, written
// with the run's q), the pass reads it back from there, and its density goes
// to the working DROFILE, whence a handler of its own reads it.  The files
// change nothing: the density equals the one of the potential in memory,
// value for value.  A potential file read by a run at `other` is refused,
// naming q.
void pass_runs_from_the_handlers_potential(const kmesh::Vec3& at, const std::array<double, 3>& other) {
    for (const testing::Metal& metal : {testing::kCopper, testing::kAluminium, testing::kAluminiumLattice}) {
        SCOPED_TRACE(metal.name);
        PassAtGamma g(1, metal);
        FccCell& cell = g.cell;
        const fs::path dir = engine::testing::unique_temp_path("response_pass_files");
        fs::create_directories(dir);
        const WeightsOfQ wq(cell, at);
        const auto [w1, w2] = g.work->window_bands();
        const fs::path wgt = dir / "weights";
        const auto chi = run_until_stop([&] { response_weights(wq.r, *g.work, wq.q, g.ef, w1, w2, wgt); });
        ASSERT_FALSE(chi.stopped) << chi.message;

        const int n = cell.potential.sorts[0].mesh.nrad;
        lrt_chi::ResponseFileSetup x;
        lrt_chi::SphereSizes& sp = x.spheres;
        sp.sort_of = {1};
        sp.lmaxv = {3};
        sp.lmaxb = {2};
        sp.nrad = {n};
        sp.rmesh = {cell.potential.sorts[0].mesh.r};
        sp.nradmax = n;
        sp.lmaxvmem = 3;
        sp.axmag = {{0.0, 0.0, 1.0}};
        x.waves.nspin = 1;
        x.q = {wq.r.q[0], wq.r.q[1], wq.r.q[2]};
        x.name = [&dir](int, int, int unit) { return dir / ("unit" + std::to_string(unit)); };

        const lrt_chi::ResponsePair dv = shaped_potential(cell, cplx(0.7, -0.4));
        lrt_chi::ResponsePair back;
        back.f.v_mt.allocate(n, 16, 1, 1, 1);
        SphereSums from_file;
        {
            lrt_chi::ResponseFileSet files(x);
            const auto run = run_until_stop([&] {
                files.write_potential(2, 1, dv);
                lrt_chi::ResponseFileSet reader(x);
                reader.read_potential(2, 1, back);
            });
            ASSERT_FALSE(run.stopped) << run.message << run.printed;
            ASSERT_TRUE(fs::exists(dir / "unit36"));
            from_file = sphere_sums(g, wq, back, wgt, dir / "radial");
            ASSERT_FALSE(from_file.stopped) << from_file.said;
            const auto put = run_until_stop([&] {
                clear_pass_density(files);
                add_pass_density(files, from_file.radial, from_file.local, {});
            });
            ASSERT_FALSE(put.stopped) << put.message << put.printed;
        }
        const SphereSums in_memory = sphere_sums(g, wq, dv, wgt, dir / "radial");
        ASSERT_FALSE(in_memory.stopped) << in_memory.said;
        ASSERT_EQ(from_file.radial.size(), in_memory.radial.size());
        double size = 0.0, off = 0.0;
        for (std::size_t k = 0; k < in_memory.radial.size(); ++k) {
            size = std::max(size, std::abs(in_memory.radial[k]));
            off = std::max(off, std::abs(from_file.radial[k] - in_memory.radial[k]));
        }
        ASSERT_GT(size, 1e-6);
        EXPECT_EQ(off, 0.0);

        // The working DROFILE read by a handler of its own, at the run's q.
        lrt_chi::DroFiles dro(lrt_chi::DroLayout(sp, {{32, dir / "unit32"}, {33, dir / "unit33"}}));
        dro.layout().q() = x.q;
        const auto read = run_until_stop([&] { dro.call(33, 'R', 'D', 'A'); });
        ASSERT_FALSE(read.stopped) << read.message << read.printed;
        const responsesums::SphereRecordShape& shape = in_memory.shape;
        double file_off = 0.0;
        for (int L = 1; L <= shape.nlmv; ++L)
            for (int i = 0; i <= n; ++i)
                file_off = std::max(file_off, std::abs(dro.layout().rad('D', i, L, 1, 1, 1) -
                                                       in_memory.radial[shape.radial(i, L, 1, 1, 1)]));
        for (int e = 1; e <= shape.nloc; ++e)
            file_off = std::max(file_off, std::abs(dro.layout().mat('D', e, 1, 1, 1) -
                                                   in_memory.local[shape.local(e - 1, 1, 1, 1)]));
        EXPECT_EQ(file_off, 0.0);

        // The potential file read by a run at the other q.
        lrt_chi::ResponseFileSetup elsewhere = x;
        elsewhere.q = other;
        const auto refused = run_until_stop([&] {
            lrt_chi::ResponseFileSet reader(elsewhere);
            reader.read_potential(2, 1, back);
        });
        EXPECT_TRUE(refused.stopped);
        const std::string said = refused.message + refused.printed;
        const std::string says = "The file " + (dir / "unit36").string() + " was written for another q";
        EXPECT_NE(said.find(says), std::string::npos) << said;
        fs::remove_all(dir);
    }
}

TEST(ResponsePassSums, PassAtXRunsFromTheHandlersPotentialIntoTheDensityFile) {
    pass_runs_from_the_handlers_potential({0.0, 0.0, 1.0}, {0.0, 0.0, 0.0});
}

TEST(ResponsePassSums, PassAtGammaRunsFromTheHandlersPotentialIntoTheDensityFile) {
    pass_runs_from_the_handlers_potential({0.0, 0.0, 0.0}, {0.0, 0.0, 1.0});
}

// The static response of potentials that change no radial function (a
// constant and harmonics above l = 0 of the sphere) is Hermitian:
// <dV2|drho(dV1)> = conj <dV1|drho(dV2)>, at q = 0 (the pass's Fermi level
// fixed) and at X.  One side comes from the density the pass builds from
// the radial functions and the harmonics' products, the other from the band
// matrices of the radial integrals: a conjugation, a harmonic's phase or a
// Gaunt factor wrong on either side shows.  (A spherical potential with a
// shape is left out: it changes the linearised functions, whose terms are
// not the derivative of an energy.)
TEST(ResponsePassSums, ResponseIsHermitianInPotentialsThatKeepTheRadialFunctions) {
    for (const testing::Metal& metal : {testing::kCopper, testing::kAluminium, testing::kAluminiumLattice})
        for (const WaveVector& wv : kWaveVectors) {
            SCOPED_TRACE(std::string(metal.name) + ", q " + wv.name);
            PassAtGamma g(1, metal);
            const radial::RadialMesh& mesh = g.cell.potential.sorts[0].mesh;
            const fs::path dir = engine::testing::unique_temp_path("response_pass_hermitian");
            fs::create_directories(dir);
            const WeightsOfQ wq(g.cell, wv.q);
            const auto [w1, w2] = g.work->window_bands();
            const fs::path wgt = dir / "weights";
            const auto chi = run_until_stop([&] { response_weights(wq.r, *g.work, wq.q, g.ef, w1, w2, wgt); });
            ASSERT_FALSE(chi.stopped) << chi.message;
            // dV1: shapes in (L, M) = (2, 0), (2, 2) and (4, 0); dV2: a
            // constant and a shape in (2, 0).
            lrt_chi::ResponsePair dv1;
            dv1.f.v_mt.allocate(mesh.nrad, 25, 1, 1, 1);
            lrt_chi::ResponsePair dv2 = constant_potential(g.cell, cplx(0.3, 0.2), 3);
            for (int i = 0; i <= mesh.nrad; ++i) {
                const double x = mesh.r[static_cast<std::size_t>(i)];
                dv1.f.v_mt(i, 6, 0, 0, 0) = cplx(0.5, -0.1) * x * x * std::exp(-x);
                dv1.f.v_mt(i, 8, 0, 0, 0) = cplx(0.0, 0.2) * x * x;
                dv1.f.v_mt(i, 20, 0, 0, 0) = 0.1 * x * x * x * x;
                dv2.f.v_mt(i, 6, 0, 0, 0) = cplx(-0.2, 0.4) * x * x;
            }
            const SphereSums rho1 = sphere_sums(g, wq, dv1, wgt, dir / "radial1");
            const SphereSums rho2 = sphere_sums(g, wq, dv2, wgt, dir / "radial2");
            ASSERT_FALSE(rho1.stopped) << rho1.said;
            ASSERT_FALSE(rho2.stopped) << rho2.said;
            // Sum over the harmonics both hold of conj(v) rho r^2 dr.
            const auto project = [&mesh](const lrt_chi::ResponsePair& v, const SphereSums& rho) {
                cplx total;
                for (int L = 1; L <= std::min(rho.shape.nlmv, v.f.v_mt.nlmc()); ++L) {
                    std::vector<cplx> f;
                    for (int i = 0; i <= mesh.nrad; ++i) {
                        const auto u = static_cast<std::size_t>(i);
                        const cplx density = rho.radial[rho.shape.radial(i, L, 1, 1, 1)];
                        f.push_back(std::conj(v.f.v_mt(i, L - 1, 0, 0, 0)) * density * mesh.r[u] * mesh.r[u] * mesh.dr[u]);
                    }
                    total += radial::csimpson_total(mesh.h, f);
                }
                return total;
            };
            const cplx a = project(dv2, rho1), b = std::conj(project(dv1, rho2));
            ASSERT_GT(std::abs(a), 1e-4);
            EXPECT_LT(std::abs(a - b), 1e-8 * std::abs(a)) << a << " " << b;
            fs::remove_all(dir);
        }
}

// The group of X the tables list keeps X itself, not -X (eight of the 48
// operations), and so holds no inversion; but -X is X up to a reciprocal
// vector, and the inversion of the cube carries a potential even in r onto
// itself at X.  The pass's density, summed over the irreducible points and
// the star's members and averaged over those eight operations, must then
// be even as well: every odd harmonic of the sphere vanishes.  That only
// holds when the star's members and the partners k + q cover the zone.
void density_at_x_is_even(const testing::Metal& metal, int n) {
    PassAtGamma g(1, metal, 0, n);
    const fs::path dir = engine::testing::unique_temp_path("response_pass_parity");
    fs::create_directories(dir);
    const WeightsOfQ wq(g.cell, {0.0, 0.0, 1.0});
    const auto [w1, w2] = g.work->window_bands();
    const fs::path wgt = dir / "weights";
    const auto chi = run_until_stop([&] { response_weights(wq.r, *g.work, wq.q, g.ef, w1, w2, wgt); });
    ASSERT_FALSE(chi.stopped) << chi.message;
    SphereSums rho = sphere_sums(g, wq, shaped_potential(g.cell, cplx(0.6, 0.3)), wgt, dir / "radial");
    ASSERT_FALSE(rho.stopped) << rho.said;

    const std::vector<int>& own = wq.q.ISTAR.front();
    ASSERT_EQ(own.size(), 8u);
    const numkernels::SpaceGroup& group = g.cell.group.group;
    lrt_kernel::BandModeSymmetry sym;
    sym.q = {wq.r.q[0], wq.r.q[1], wq.r.q[2]};
    std::vector<lrt_kernel::ImageOperation> images;
    for (int e : own) images.push_back(lrt_kernel::image_operation(group, g.cell.group.rot, e));
    for (std::size_t k = 0; k < own.size(); ++k) {
        lrt_kernel::QOperation op;
        op.rot = images[k].lmat;
        op.uspin = images[k].spin;
        op.opatom = images[k].atom;
        op.optrans = group.taugrp(own[k]);
        sym.ops.push_back(op);
    }
    const auto parts = [&rho] {
        std::array<double, 2> size{};  // even, odd l
        for (int l = 0; l <= 3; ++l)
            for (int L = l * l + 1; L <= (l + 1) * (l + 1); ++L)
                for (int i = 0; i <= rho.shape.nradmax; ++i)
                    size[static_cast<std::size_t>(l % 2)] =
                        std::max(size[static_cast<std::size_t>(l % 2)], std::abs(rho.radial[rho.shape.radial(i, L, 1, 1, 1)]));
        return size;
    };
    const std::array<double, 2> summed = parts();
    const std::vector<cplx> zero_radial(rho.radial.size()), zero_local(rho.local.size());
    const auto done = run_until_stop([&] {
        lrt_kernel::LRT_SYMDRO(rho.shape, sym, rho.radial, rho.local, zero_radial, zero_local);
    });
    ASSERT_FALSE(done.stopped) << done.message;
    const std::array<double, 2> averaged = parts();
    // The irreducible sum alone is not even: the average makes it so.
    EXPECT_GT(summed[1], 1e-3 * summed[0]) << summed[1] << " of " << summed[0];
    ASSERT_GT(averaged[0], 1e-6);
    EXPECT_LT(averaged[1], 1e-10 * averaged[0]) << averaged[1] << " of " << averaged[0];
    fs::remove_all(dir);
}

TEST(ResponsePassSums, DensityAtXAveragedOverItsGroupIsEvenInTheSphere) {
    for (const testing::Metal& metal : {testing::kCopper, testing::kAluminium})
        for (int n : {6}) {
            SCOPED_TRACE(std::string(metal.name) + ", mesh " + std::to_string(n));
            density_at_x_is_even(metal, n);
        }
}

// The same on meshes whose divisions are multiples of 4, which hold W,
// k = (0, 1/2, 1) 2 pi / A, whose group holds no inversion and whose bands
// are partly degenerate.  One of W's pairs has its partner k + X on a
// rotated W, whose states the partner rotation gives as one unitary mixing
// of each degenerate group among many; the tetrahedra weigh the states of
// such a group differently.  Unless the sums give every state of a group
// the group's mean weights, the mixing shows as odd harmonics: 1e-3 (4
// divisions), 8e-5 (8) and 4e-5 (12) of the even ones in the copper-like
// cell, 2e-4, 2e-6 and 3e-10 in the aluminium-like one.
//
// The aluminium-like cell on 4 divisions also holds (1/2, 1/2, 0) 2 pi / A
// on the line to K, whose partners at two members of the star are images
// of itself.  The transition energies of its tetrahedra crowd together;
// a log kernel that snapped a corner value within 1e-4 of an earlier one to
// it made a tetrahedron's weights depend on the order of its corners, and
// the two records, which the symmetry makes equal, 7e-9 apart (odd
// harmonics 5.8e-9 of the even ones).  The kernel integrates close values
// as they are, and the odd parts are 7e-18 there, 2e-18 and 5e-18 on 8 and
// 12 divisions (measured).
TEST(ResponsePassSums, DensityAtXAveragedOverItsGroupIsEvenOnMeshesHoldingW) {
    struct Case {
        const testing::Metal& metal;
        int n;
    } cases[] = {{testing::kCopper, 4},     {testing::kCopper, 8},     {testing::kCopper, 12},
                 {testing::kAluminium, 4}, {testing::kAluminium, 8}, {testing::kAluminium, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.metal.name) + ", mesh " + std::to_string(c.n));
        density_at_x_is_even(c.metal, c.n);
    }
}

}  // namespace
}  // namespace bandmode
