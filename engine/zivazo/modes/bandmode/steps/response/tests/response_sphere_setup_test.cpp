// The sphere set-up of the band-mode response pass on a real band pass.
// A change of the energy zero, dV = c in the sphere, changes no function:
// read back from the radial records, the sphere part of the band-pair
// matrices is c times the states' sphere overlap with no overlap change,
// and the occupation-weighted diagonal of that overlap is the sphere charge
// that the pass's own one-centre sums hold.

#include "bandmode/response_sphere_setup.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/response_records.h"
#include "fcc_cell.h"
#include "response_pass_fixture.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "lrt_kernel/sphere_matrices.h"
#include "potpar/parameter_stage.h"
#include "runcontrol/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <memory>
#include <unistd.h>
#include <utility>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using lrt_setup::cplx;
using testing::FccCell;
using testing::pass_input;
using testing::constant_potential;
using testing::kSqrt4Pi;
using testing::PassAtGamma;
using testing::RemovedAtEnd;
using testing::response_dims;

TEST(ResponseSphereSetup, ChangeOfTheEnergyZeroGivesTheSphereOverlapTimesTheShift) {
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        PassAtGamma g(nspin);
        FccCell& cell = g.cell;
        BandPassWork& work = *g.work;
        const int nb = work.nband(1), nk = work.points_per_panel().at(0);
        const cplx c(0.04, 0.015);
        const lrt_chi::ResponsePair dv = constant_potential(cell, c, 3);

        lrt_setup::ResponseArrays records;
        records.LRT_ALLOCATE('A', response_dims(cell.setup, nb), nullptr);
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("lrt_radial_" + std::to_string(::getpid()) + "_" + std::to_string(nspin));
        g.kept.path = file;
        ResponseSphereInput in;
        in.setup = &cell.setup;
        in.potential = &cell.potential;
        in.parameters = &cell.parameters;
        in.response = &dv;
        in.lmaxv = {3};
        ResponseSphereSetup setup;
        const auto made = run_until_stop([&] { setup = response_sphere_setup(in, 0, records, file); });
        ASSERT_FALSE(made.stopped) << made.message;

        // The channel energies move by c, the functions do not change.
        for (int s = 0; s < nspin; ++s)
            for (cplx d : setup.shifts[setup.slot(0, s)][0]) EXPECT_LT(std::abs(d - c), 1e-10 * std::abs(c)) << s;
        const lrt_kernel::AugmentationFunctions& f = setup.function(0, nspin - 1, 0);
        for (std::size_t l = 0; l < f.ft.size(); ++l)
            for (std::size_t i = 0; i < f.ft[l].size(); i += 40)
                for (int v = 0; v < 2; ++v) {
                    EXPECT_LT(std::abs(f.dft[v][l][i]), 1e-6 * (std::abs(f.ft[l][i]) + 1e-3)) << l << " " << i;
                    EXPECT_LT(std::abs(f.dfb[v][l][i]), 1e-6 * (std::abs(f.fb[l][i]) + 1e-3)) << l << " " << i;
                }

        // The sphere overlap of the states: the same matrices fed the
        // unperturbed one-centre overlaps as their blocks and integrals.
        lrt_setup::ResponseArrays unperturbed;
        unperturbed.LRT_ALLOCATE('A', response_dims(cell.setup, nb), nullptr);
        for (int s = 0; s < nspin; ++s) {
            const ResponseChannels& ch = setup.channels[static_cast<std::size_t>(s)];
            lrt_setup::OneCentreBlocks ob;
            ob.nk = 1;
            ob.nlm = (ch.lmaxt + 1) * (ch.lmaxt + 1);
            lrt_setup::RadialOverlapChanges orad;
            orad.nk = 1;
            orad.lmbmax = ch.lmaxb;
            orad.lmaxt = ch.lmaxt;
            const std::vector<cplx>* el[4] = {&ch.elements.bb, &ch.elements.tb, &ch.elements.bt, &ch.elements.tt};
            for (int w = 0; w < 4; ++w) {
                ob.b[w].assign(static_cast<std::size_t>(ob.nlm * ob.nlm), cplx{});
                for (int l = 0; l <= ch.lmaxt; ++l)
                    for (int lm = l * l; lm < (l + 1) * (l + 1); ++lm)
                        ob.b[w][ob.index(lm, lm, 0, 0)] = (*el[w])[static_cast<std::size_t>(l)];
                if (w < 3) orad.rmb[w].assign(el[w]->begin(), el[w]->begin() + ch.lmaxb + 1);
            }
            orad.rmt = ch.elements.tt;
            put_sphere_records(unperturbed, 1, s + 1, 1, ob, orad);
            // Both spins share the one-centre blocks: keep each spin's slice.
            lrt_setup::LRT_DIRFILE(unperturbed, one_centre_sizes(cell.setup, 0), file.string() + ".s", s + 1, 1, 'W',
                                   true, 1);
        }

        const lrt_kernel::CoefficientTables t = coefficient_tables(work, g.kept.file.get(), cell.mesh, g.q, cell.group, 1);
        const auto matrices = [&](lrt_setup::ResponseArrays& r, const std::filesystem::path& name) {
            lrt_kernel::SphereMatrixInputs m;
            m.records = &r;
            m.read_slice = [&r, &cell, name](int ispin, int iorb) {
                lrt_setup::LRT_DIRFILE(r, one_centre_sizes(cell.setup, 0), name, ispin, iorb, 'R', true, 1);
            };
            m.basis_code = [&cell](int l, int, int k, int ipan) { return cell.setup.is_basis(l, 0, k - 1, ipan - 1) ? 1 : 0; };
            return m;
        };
        const lrt_kernel::SphereMatrixInputs perturbed = matrices(records, file),
                                             plain = matrices(unperturbed, file.string() + ".s");
        const auto [w1, w2] = work.window_bands();
        const tetrahedra::BandWeights& occ = work.weights();
        double weighted = 0.0, worst_dv = 0.0, worst_dov = 0.0, largest = 0.0;
        int formed = 0;
        const auto r = run_until_stop([&] {
            for (int ik = 1; ik <= nk; ++ik) {
                lrt_kernel::CoefficientPair pair;
                lrt_kernel::LRT_GETCOEF(t, ik, 1, 1, pair);
                lrt_kernel::PairMatrix h, o, d, dov;
                lrt_kernel::LRT_DELVEC(t, plain, pair, 1, h, o);
                lrt_kernel::LRT_DELVEC(t, perturbed, pair, 1, d, dov);
                for (int m = 1; m <= nb * nspin; ++m) {
                    weighted += occ.tos(m, ik) * o(m, m).real();
                    for (int n = 1; n <= nb * nspin; ++n) {
                        largest = std::max(largest, std::abs(o(m, n)));
                        worst_dov = std::max(worst_dov, std::abs(dov(m, n)));
                        const int bm = (m - 1) / nspin + 1, bn = (n - 1) / nspin + 1;
                        if (!((bm <= w2 && bn >= w1) || (bm >= w1 && bn <= w2))) continue;
                        ++formed;
                        worst_dv = std::max(worst_dv, std::abs(d(m, n) - c * o(m, n)));
                    }
                }
            }
        });
        ASSERT_FALSE(r.stopped) << r.message;
        std::error_code ec;
        std::filesystem::remove(file.string() + ".s", ec);
        ASSERT_GT(largest, 0.5);
        ASSERT_GT(formed, 0);
        EXPECT_LT(worst_dv, 1e-8 * std::abs(c)) << worst_dv;
        EXPECT_LT(worst_dov, 1e-8) << worst_dov;
        double sphere = 0.0;
        for (int l = 0; l <= cell.setup.sorts[0].lmaxt; ++l) sphere += work.sphere_charge(l, 1);
        // The tetrahedron weights carry the spin factor of the sums.
        EXPECT_NEAR(weighted, sphere, 1e-10 * sphere) << weighted << " " << sphere;
    }
}

// A first-order potential that does not fit the run, or spinor channels in a
// pass that takes none,
// stops naming what does not fit; nothing is written.
TEST(ResponseSphereSetup, PotentialsThatDoNotFitStop) {
    FccCell cell(2, 2);
    potpar::SearchReport report;
    const potpar::StageContext ctx{cell.setup, cell.potential, cell.parameters, report, {}, nullptr, nullptr};
    potpar::BND_POTPAR(ctx, 0);
    potpar::BND_PARALLOC(ctx, 0);
    const int n = cell.potential.sorts[0].mesh.nrad;
    struct Case {
        const char* what;
        int nrad, natom, nspin, norbs, ipan;
        const char* says;
    };
    const Case cases[] = {
        {"one spin of two", n, 1, 1, 1, 0, "holds 1 atoms and 1 spins; the run has 1 and 2"},
        {"two atoms of one", n, 2, 2, 1, 0, "holds 2 atoms and 2 spins"},
        {"short radial mesh", n - 5, 1, 2, 1, 0, "radial points; the sphere has"},
        {"spinor channels", n, 1, 2, 2, 0, "met spinor orbitals (norbs = 2) in a pass that does not take them"},
        {"no such panel", n, 1, 2, 1, 1, "has no panel 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lrt_chi::ResponsePair p;
        p.f.v_mt.allocate(c.nrad, 16, c.natom, c.nspin, c.norbs);
        lrt_setup::ResponseArrays records;
        records.LRT_ALLOCATE('A', response_dims(cell.setup, 6), nullptr);
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("lrt_radial_refused_" + std::to_string(::getpid()));
        ResponseSphereInput in;
        in.setup = &cell.setup;
        in.potential = &cell.potential;
        in.parameters = &cell.parameters;
        in.response = &p;
        in.lmaxv = {3};
        const auto r = run_until_stop([&] { (void)response_sphere_setup(in, c.ipan, records, file); });
        EXPECT_TRUE(r.stopped);
        EXPECT_NE(r.printed.find(c.says), std::string::npos) << r.printed;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// The band energies' first-order change in a spherical potential change
// of the sphere that is not a constant: Re(dV - e dO) on the diagonal of
// the band-pair matrices that the set-up's records give, summed over each
// group of degenerate bands, against central differences of the band
// energies of two band passes on V0 +- eps dV, whose channel energies move
// by +- eps times the set-up's shifts (the change of the basis the
// response describes).
TEST(ResponseSphereSetup, BandEnergyChangesAreTheDerivativeOfThePassesBands) {
    FccCell cell(4, 1);
    const int n = cell.potential.sorts[0].mesh.nrad;
    const std::vector<double>& r = cell.potential.sorts[0].mesh.r;
    lrt_chi::ResponsePair dv;
    dv.f.v_mt.allocate(n, 16, 1, 1, 1);
    for (int i = 0; i <= n; ++i) dv.f.v_mt(i, 0, 0, 0, 0) = 0.2 * std::exp(-r[static_cast<std::size_t>(i)] / 0.9) * kSqrt4Pi;
    const auto stage = [&cell] {
        potpar::SearchReport report;
        const potpar::StageContext ctx{cell.setup, cell.potential, cell.parameters, report, {}, nullptr, nullptr};
        potpar::BND_POTPAR(ctx, 0);
        potpar::BND_PARALLOC(ctx, 0);
    };
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lrt_radial_bands_" + std::to_string(::getpid()));
    RemovedAtEnd removed;
    removed.path = file;
    ResponseSphereInput in;
    in.setup = &cell.setup;
    in.potential = &cell.potential;
    in.parameters = &cell.parameters;
    in.response = &dv;
    in.lmaxv = {3};
    lrt_setup::ResponseDims dims = response_dims(cell.setup, 1);
    const auto set_up = [&](int nband) {
        dims.nbfs = dims.nball = {nband};
        auto records = std::make_unique<lrt_setup::ResponseArrays>();
        records->LRT_ALLOCATE('A', dims, nullptr);
        ResponseSphereSetup made;
        const auto run = run_until_stop([&] { made = response_sphere_setup(in, 0, *records, file); });
        EXPECT_FALSE(run.stopped) << run.printed;
        return std::pair{std::move(records), std::move(made)};
    };
    stage();
    const std::vector<std::vector<cplx>> shifts = set_up(1).second.shifts[0];

    // The band energies of the passes at V0 + eps dV and V0 - eps dV.
    const double eps = 1e-4;
    const std::vector<double> rv0 = cell.potential.sorts[0].rv[0];
    const potpar::AtomPotential v0 = cell.potential.atoms[0];
    const int lmaxt = cell.setup.sorts[0].lmaxt;
    std::vector<double> enu0;
    for (int l = 0; l <= lmaxt; ++l) enu0.push_back(cell.parameters.ENU(l, 0, 0, 0, 0));
    const auto pass = [&](double f, bool keep) {
        for (int i = 0; i <= n; ++i) {
            const double d = f * dv.f.v_mt(i, 0, 0, 0, 0).real();
            cell.potential.sorts[0].rv[0][static_cast<std::size_t>(i)] = rv0[static_cast<std::size_t>(i)] - r[static_cast<std::size_t>(i)] * d / kSqrt4Pi;
            cell.potential.atoms[0].at(i, 0, 0, 0) = v0.at(i, 0, 0, 0) + d;
        }
        for (int l = 0; l <= lmaxt; ++l) cell.parameters.ENU(l, 0, 0, 0, 0) = enu0[static_cast<std::size_t>(l)] + f * shifts[0][static_cast<std::size_t>(l)].real();
        BandPassWorkInput w = cell.input();
        w.window = {5, 9, 5, 9};
        w.keep_all_bands = keep;
        auto work = std::make_unique<BandPassWork>(w);
        BandPassInput pin = pass_input(*work, 11.0);
        pin.input_first = 5;
        pin.input_last = 7;
        zivazo::RunState run;
        double ef = 0.0;
        FermiWindow window;
        const auto done = run_until_stop([&] { BND_BANDS(run, pin, work->steps(), ef, window); });
        EXPECT_FALSE(done.stopped) << done.message;
        for (int l = 0; l <= lmaxt; ++l)
            EXPECT_EQ(cell.parameters.ENU(l, 0, 0, 0, 0), enu0[static_cast<std::size_t>(l)] + f * shifts[0][static_cast<std::size_t>(l)].real());
        return work;
    };
    const auto energies = [](const BandPassWork& w) {
        const bands::BandTable t = w.panel1_bands();
        std::vector<double> e;
        for (int k = 1; k <= t.nk; ++k)
            for (int b = 1; b <= t.nband; ++b) e.push_back(t.band(b, 1, k));
        return e;
    };
    const std::vector<double> up = energies(*pass(eps, false)), down = energies(*pass(-eps, false));

    // The base pass, its set-up and the band-pair matrices of every band.
    std::unique_ptr<BandPassWork> work = pass(0.0, true);
    removed.file = work->take_all_band_records();
    stage();
    const int nb = work->nband(1), nk = work->points_per_panel().at(0);
    auto [records, setup] = set_up(nb);
    cell.group.group.RDC.assign(3 * 48, 0.0);
    cell.group.rot = {};
    cell.group.rot.lrotg = 4;
    harmonics::WIGMAT(cell.group.rot, 4, 'C');
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    kmesh::QTables q;
    {
        engine::testing::CapturedOutput quiet;
        q = kmesh::BZMESH(cell.mesh, cell.geometry.B, {0, 0, 0}, kmesh::group_ops(rot), {0, 0, 0}, 1);
    }
    // Run task 4 forms the Hamiltonian change of every pair.
    const lrt_kernel::CoefficientTables t = coefficient_tables(*work, removed.file.get(), cell.mesh, q, cell.group, 4);
    lrt_kernel::SphereMatrixInputs m;
    m.records = records.get();
    m.read_slice = [&](int ispin, int iorb) {
        lrt_setup::LRT_DIRFILE(*records, one_centre_sizes(cell.setup, 0), file, ispin, iorb, 'R', true, 4);
    };
    m.basis_code = [&cell](int l, int, int k, int ipan) { return cell.setup.is_basis(l, 0, k - 1, ipan - 1) ? 1 : 0; };
    const std::vector<double> e0 = energies(*work);
    double worst = 0.0, largest = 0.0;
    int groups = 0;
    const auto run = run_until_stop([&] {
        for (int ik = 1; ik <= nk; ++ik) {
            lrt_kernel::CoefficientPair pair;
            lrt_kernel::LRT_GETCOEF(t, ik, 1, 1, pair);
            lrt_kernel::PairMatrix d, dov;
            lrt_kernel::LRT_DELVEC(t, m, pair, 1, d, dov);
            const auto e = [&](const std::vector<double>& x, int b) { return x[static_cast<std::size_t>((ik - 1) * nb + b - 1)]; };
            for (int b = 1; b <= nb;) {
                int last = b;
                while (last < nb && std::abs(e(e0, last + 1) - e(e0, b)) < 1e-6) ++last;
                double response = 0.0, difference = 0.0;
                for (int j = b; j <= last; ++j) {
                    response += (d(j, j) - e(e0, j) * dov(j, j)).real();
                    difference += (e(up, j) - e(down, j)) / (2.0 * eps);
                }
                worst = std::max(worst, std::abs(response - difference));
                largest = std::max(largest, std::abs(difference));
                ++groups;
                b = last + 1;
            }
        }
    });
    ASSERT_FALSE(run.stopped) << run.printed;
    ASSERT_GT(groups, nk);
    ASSERT_GT(largest, 1e-2);
    // The energy derivatives of the radial solutions are five-point
    // differences (step 0.025 Ry): they set the agreement, about 1e-5.
    EXPECT_LT(worst, 3e-5 * largest) << worst << " of " << largest;
}

}  // namespace
}  // namespace bandmode

// LRT_RADSUM's shells of one atom and spin: the potential is the one the
// valence panel's one-centre records carry (LDA+U potential less the double
// counting plus the constraining potential), not the LDA+U matrix alone,
// which for copper's d shell is 2.22 Ry against a net -0.10 Ry; the
// first-order matrices are the pair's; only the correlated shells' blocks
// are taken, and matrices that stop short of a correlated shell stop the run.
TEST(ResponseSphereSetup, CorrelatedShellsTakeThePotentialTheRecordsCarry) {
    const int nlm = 35;  // l-blocks 0..2
    zivazo::hub::LocalSet vhub(nlm, 2, 2, 1), vdbc(nlm, 2, 2, 1), vcns(nlm, 2, 2, 1), dv(nlm, 2, 2, 1);
    for (int e = 0; e < nlm; ++e)
        for (int a = 1; a <= 2; ++a)
            for (int s = 1; s <= 2; ++s) {
                vhub(e, a, s, 1) = {2.0 + 0.01 * e, 0.1 * a};
                vdbc(e, a, s, 1) = {2.3, -0.05 * s};
                vcns(e, a, s, 1) = {0.001 * e, 0.0};
                dv(e, a, s, 1) = {1e-3 * e + a, -1e-4 * s};
            }
    potpar::HubbardInput hub;
    hub.scheme = 2;
    hub.vhub = &vhub;
    hub.vdbc = &vdbc;
    hub.vcns = &vcns;
    hub.shell_correlated = {{0, 0, 0}, {0, 0, 1}};
    std::vector<lrt_setup::cplx> v, dvv;
    const lrt_setup::CorrelatedShells sh = bandmode::correlated_shells(hub, dv, 1, 1, 3, v, dvv, 1);
    EXPECT_EQ(sh.correlated, (std::vector<bool>{false, false, true, false}));
    ASSERT_EQ(sh.v.size(), 84u);  // the l-blocks up to lmaxb 3
    ASSERT_EQ(sh.dv.size(), 84u);
    for (int e = 0; e < 84; ++e) {
        const lrt_setup::cplx want = e < nlm ? vhub(e, 2, 2, 1) - vdbc(e, 2, 2, 1) + vcns(e, 2, 2, 1) : lrt_setup::cplx{};
        EXPECT_EQ(sh.v[static_cast<std::size_t>(e)], want) << e;
        EXPECT_EQ(sh.dv[static_cast<std::size_t>(e)], e < nlm ? dv(e, 2, 2, 1) : lrt_setup::cplx{}) << e;
    }
    zivazo::hub::LocalSet short_dv(10, 2, 2, 1);  // l-blocks 0..1 only
    const auto r = engine::testing::run_until_stop([&] { (void)bandmode::correlated_shells(hub, short_dv, 1, 0, 2, v, dvv, 1); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE((r.printed + r.message).find("do not reach its correlated shells"), std::string::npos) << r.printed << r.message;
}
