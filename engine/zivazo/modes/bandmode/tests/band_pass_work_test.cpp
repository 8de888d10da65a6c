// The band pass with its real per-k-point work on a one-atom fcc cell: the
// parameter stage of a copper-like sphere, Bloch sums, k-point matrices and
// the band problem at the irreducible points of a cubic mesh, then the
// chemical potential from the tetrahedron count.

#include "bandmode/band_pass_work.h"
#include "fcc_cell.h"
#include "sphere_fixture.h"
#include "bandmode/band_sum_density.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "harmonics/gaunt.h"
#include "harmonics/rotation_data.h"
#include "radial/radial_solutions.h"
#include "runcontrol/run_state.h"
#include "scfsetup/space_group_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <unistd.h>

namespace bandmode {
namespace {

using lattice::Vec3;
using engine::testing::run_until_stop;

using testing::FccCell;
using testing::kPar;
using testing::pass_input;

// One band pass of the work's cell: how it ended and the Fermi level it found.
struct PassResult {
    engine::testing::Stopped outcome;
    double ef = 0.0;
};

PassResult run_pass(BandPassWork& work, const BandPassInput& in) {
    zivazo::RunState run;
    FermiWindow window;
    PassResult r;
    r.outcome = run_until_stop([&] { BND_BANDS(run, in, work.steps(), r.ef, window); });
    return r;
}

double weight_sum(const BandPassWork& work, int states) {
    double sum = 0.0;
    const auto& w = work.weights();
    for (int p = 1; p <= w.points; ++p)
        for (int st = 1; st <= states; ++st) sum += w.tos(st, p);
    return sum;
}

// The weights the pass leaves count the valence electrons of copper (11)
// whatever the spin set-up; the Fermi level lies inside the bands, and with
// two equal spins it is the one-spin level.
TEST(BandPassWork, ChemicalPotentialWeightsCountTheValenceElectrons) {
    double ef_one = 0.0;
    for (int nspin : {1, 2}) {
        FccCell cell(6, nspin);
        BandPassWork work(cell.input());
        const BandPassInput in = pass_input(work, 11.0);
        zivazo::RunState run;
        double ef = 0.0;
        FermiWindow window;
        const auto o = run_until_stop([&] { BND_BANDS(run, in, work.steps(), ef, window); });
        ASSERT_FALSE(o.stopped) << o.message;
        EXPECT_TRUE(work.tally().clean());
        EXPECT_NEAR(weight_sum(work, nspin * work.nband(1)), 11.0, 1e-6) << nspin;
        const bands::BandTable t = work.panel1_bands();
        double bottom = t(1, 1), top = t(1, 1);
        for (int ik = 1; ik <= t.nk; ++ik)
            for (int j = 1; j <= nspin * t.nband; ++j) {
                bottom = std::min(bottom, t(j, ik));
                top = std::max(top, t(j, ik));
            }
        EXPECT_GT(ef, bottom);
        EXPECT_LT(ef, top);
        if (nspin == 1) ef_one = ef;
        else EXPECT_NEAR(ef, ef_one, 1e-8);
        // Five and a half bands filled: the window holds band 6.
        EXPECT_LE(window.nbfirst, 6);
        EXPECT_GE(window.nblast, 6);
    }
}

// The potential step's arrays taken over for the stage: the run's radial
// mesh (r = b (exp(x) - 1), kept as r and dr/dx) and -rV of the meshes' VSPH with
// the harmonic components of V_MT give the stage the same sphere, so the
// pass lands on the same chemical potential as with the sphere made
// directly.
TEST(BandPassWork, IterationPotentialIsTheSphereOfThePotentialStep) {
    FccCell direct(4), taken(4);
    const potpar::SortSphere& sphere = direct.potential.sorts[0];
    const int nrad = sphere.mesh.nrad;
    scfsetup::RadialMeshes meshes;
    meshes.nsort = 1;
    meshes.NRADMAX = nrad + 2;  // rows beyond the sort's points stay unused
    meshes.NRAD = {nrad};
    meshes.HRAD = {sphere.mesh.h};
    meshes.R.assign(static_cast<std::size_t>(meshes.NRADMAX + 1), 0.0);
    meshes.DRDX = meshes.R;
    meshes.VSPH = meshes.R;
    for (int i = 0; i <= nrad; ++i) {
        meshes.R[static_cast<std::size_t>(i)] = sphere.mesh.r[static_cast<std::size_t>(i)];
        meshes.DRDX[static_cast<std::size_t>(i)] = sphere.mesh.dr[static_cast<std::size_t>(i)];
    }
    density::Layout layout;
    layout.NATOM = layout.NSORT = 1;
    layout.IS = {0};
    layout.LMAXV = {2};
    layout.NRAD = {nrad};
    layout.NRADMAX = meshes.NRADMAX;
    const std::vector<int> lmaxv{2};
    const density::SiteComponents comps = density::all_components(lmaxv);
    density::PotentialArrays p;
    density::allocate_potential(p, layout, comps, nullptr);
    for (int i = 0; i <= nrad; ++i) {
        meshes.vsph(i, 0, 0) = sphere.rv[0][static_cast<std::size_t>(i)];
        p.V_MT(i, 0, 0, 0, 0) = direct.potential.atoms[0].at(i, 0, 0, 0);
    }
    p.V_MT(nrad / 2, 4, 0, 0, 0) = {0.01, -0.02};  // a d component, carried along

    taken.potential = iteration_potential(meshes, layout, comps, p);
    const potpar::SortSphere& got = taken.potential.sorts[0];
    EXPECT_NEAR(got.mesh.b, sphere.mesh.b, 1e-13 * sphere.mesh.b);
    EXPECT_EQ(got.smt(), sphere.smt());
    ASSERT_EQ(taken.potential.atoms.size(), 1u);
    const potpar::AtomPotential& v = taken.potential.atoms[0];
    EXPECT_EQ(v.harmonic(0), 0);
    EXPECT_EQ(v.harmonic(4), 4);
    EXPECT_EQ(v.harmonic(9), -1);  // above the potential's l cut-off
    EXPECT_EQ(v.at(nrad / 2, 4, 0, 0), (density::cplx{0.01, -0.02}));
    p.V_MT(nrad / 2, 4, 0, 0, 0) = 0.0;
    taken.potential = iteration_potential(meshes, layout, comps, p);

    std::vector<double> ef;
    for (FccCell* cell : {&direct, &taken}) {
        BandPassWork work(cell->input());
        const auto [o, e] = run_pass(work, pass_input(work, 11.0));
        ASSERT_FALSE(o.stopped) << o.message;
        ef.push_back(e);
    }
    EXPECT_NEAR(ef[1], ef[0], 1e-12);
}

// A weights mesh finer than the valence mesh: the pass solves its points in
// mode 1 before panel 1's own, and the chemical potential comes from the
// fine bands, as on a valence mesh of the same divisions.
TEST(BandPassWork, FinerWeightsMeshIsSolvedBeforeThePanel) {
    std::vector<double> ef;
    for (auto [n, nw] : {std::pair{4, 8}, std::pair{8, 8}}) {
        FccCell cell(n, 1, nw);
        BandPassWork work(cell.input());
        const auto [o, e] = run_pass(work, pass_input(work, 11.0));
        ASSERT_FALSE(o.stopped) << o.message;
        EXPECT_NEAR(weight_sum(work, work.nband(1)), 11.0, 1e-6) << n;
        ef.push_back(e);
    }
    EXPECT_NEAR(ef[0], ef[1], 1e-9);
}

// The band sums close on the valence charge: bands below the window count
// as filled with the k-point weights of the panel pass, the window bands
// with their occupations at the new chemical potential in the
// re-accumulation, and together they hold the 11 electrons whatever the
// window, as long as the bands below it are filled at every k-point.  The
// l-resolved sums of the spheres take the same two paths: they, too, must
// not depend on the window, nor on whether two equal spins are summed.  A
// window from band 0 (what a pass leaves with "nfull" at its preset -1)
// holds the bands from the first up to its top, not every band.
TEST(BandPassWork, BandSumsHoldTheValenceCharge) {
    std::vector<double> first_case;
    for (int nspin : {1, 2}) {
        std::vector<std::int64_t> record_bytes;
        for (int first : {0, 1, 2}) {
            FccCell cell(6, nspin);
            BandPassWorkInput w = cell.input();
            w.window = {first, 8, 9 - first, 9};
            BandPassWork work(w);
            BandPassInput in = pass_input(work, 11.0);
            in.input_first = first;
            in.input_last = 8;
            const auto [o, ef] = run_pass(work, in);
            ASSERT_FALSE(o.stopped) << o.message;
            ASSERT_TRUE(cell.sums.window_records);
            record_bytes.push_back(cell.sums.window_records->record_bytes());
            EXPECT_NEAR(work.summed_charge(1), 11.0, 1e-6) << nspin << " " << first;
            std::vector<double> q;
            double spheres = 0.0;
            for (int l = 0; l <= 3; ++l) {
                q.push_back(work.sphere_charge(l, 1));
                spheres += q.back();
                EXPECT_GT(q.back(), 0.0) << l;
            }
            EXPECT_LT(spheres, 11.0);  // the rest lies between the spheres
            if (first_case.empty()) first_case = q;
            for (std::size_t l = 0; l < q.size(); ++l) EXPECT_NEAR(q[l], first_case[l], 1e-6) << nspin << " " << first << " l " << l;
        }
        EXPECT_EQ(record_bytes[0], record_bytes[1]) << nspin;  // bands 1..8 both
        EXPECT_GT(record_bytes[1], record_bytes[2]) << nspin;
    }
}

// The abort file is polled once a k-point: after each point of the panel,
// and at each point of a finer weights mesh solved before it (beyond that
// only the panel's set-up polls, the same number of times whatever the
// mesh); a poll that finds the file stops the pass there.
TEST(BandPassWork, AbortIsPolledOnceAKPoint) {
    std::vector<int> beyond_points;
    for (auto [n, nw] : {std::pair{4, 0}, std::pair{6, 0}, std::pair{4, 8}})
        for (int stop_at : {0, 3}) {
            FccCell cell(n, 1, nw);
            BandPassWorkInput w = cell.input();
            int polls = 0;
            w.check_abort = [&] {
                if (++polls == stop_at) throw engine::RunStop("Aborted.", engine::StopKind::aborted);
            };
            BandPassWork work(w);
            const BandPassInput in = pass_input(work, 11.0);
            const int points = in.nk.at(0) + (in.nk_tetra > in.nk.at(0) ? in.nk_tetra : 0);
            const auto [o, ef] = run_pass(work, in);
            EXPECT_EQ(o.stopped, stop_at > 0) << o.message;
            if (stop_at > 0) {
                EXPECT_EQ(polls, stop_at);
            } else {
                EXPECT_GT(points, 0);
                beyond_points.push_back(polls - points);
            }
        }
    ASSERT_EQ(beyond_points.size(), 3u);
    EXPECT_EQ(beyond_points[0], beyond_points[1]);
    EXPECT_EQ(beyond_points[0], beyond_points[2]);
}

// Every pass starts the window bands' coefficient records over in the one
// file the sums keep, whatever the window's width: a pass after passes with
// other windows sums what the same pass sums in a new cell, and the file
// goes with the sums.
TEST(BandPassWork, CoefficientRecordsStartedOverGiveTheSameSums) {
    auto pass = [](FccCell& cell, int first) {
        BandPassWorkInput w = cell.input();
        w.window = {first, 9, 10 - first, 9};
        BandPassWork work(w);
        BandPassInput in = pass_input(work, 11.0);
        in.input_first = first;
        in.input_last = 9;
        const auto [o, ef] = run_pass(work, in);
        EXPECT_FALSE(o.stopped) << o.message;
        std::vector<double> sums = {ef, work.summed_charge(1)};
        for (int l = 0; l <= 3; ++l) sums.push_back(work.sphere_charge(l, 1));
        return sums;
    };
    std::string path;
    {
        FccCell fresh(6);
        const std::vector<double> expected = pass(fresh, 2);
        FccCell cell(6);
        pass(cell, 2);
        ASSERT_TRUE(cell.sums.window_records);
        path = cell.sums.window_records->path();
        EXPECT_TRUE(std::filesystem::exists(path));  // kept for the next pass
        pass(cell, 1);  // a wider window: longer records
        EXPECT_EQ(pass(cell, 2), expected);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The band sums outlive the pass that made them, symmetrised: the k-points
// cover the irreducible wedge only, so before the average over the cubic
// group the one-centre density matrix of the atom has no cubic symmetry;
// after it the p block is a multiple of the unit matrix and the s-p block
// vanishes.  Clearing the sums deletes their records.
TEST(BandPassWork, BandSumsOutliveThePassSymmetrised) {
    FccCell cell(6);
    {
        BandPassWork work(cell.input());
        const auto [o, ef] = run_pass(work, pass_input(work, 11.0));
        ASSERT_FALSE(o.stopped) << o.message;
    }
    ASSERT_TRUE(cell.sums.complete);
    ASSERT_TRUE(std::filesystem::exists(cell.sums.density_path));
    const density::BandRecord r = band_sum_records(cell.sums)(1);
    ASSERT_EQ(r.lb, 9);
    ASSERT_EQ(r.lt, 16);
    const double pp = r.HH(1, 1).real();
    EXPECT_GT(pp, 0.0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(std::abs(r.HH(0, i)), 0.0, 1e-10 * pp) << i;
        for (int j = 1; j <= 3; ++j)
            EXPECT_NEAR(std::abs(r.HH(i, j) - (i == j ? pp : 0.0)), 0.0, 1e-10 * pp) << i << " " << j;
    }
    const auto no_record = run_until_stop([&] { band_sum_records(cell.sums)(2); });
    EXPECT_TRUE(no_record.stopped);
    cell.sums.clear();
    EXPECT_FALSE(std::filesystem::exists(cell.sums.density_path));
}

// The panel-1 bands of one pass over the cell, reading the Bloch sums of
// the mesh from `confile` when it fits (empty: the pass sums every point),
// and keeping them in `kept` for the next pass; `log` receives what the pass
// printed.
std::vector<double> pass_bands(FccCell& cell, const std::string& confile, potpar::BlochSumCache* kept = nullptr,
                               std::string* log = nullptr) {
    BandPassWorkInput w = cell.input();
    w.confile = confile;
    w.bloch_sums = kept;
    BandPassWork work(w);
    const auto [o, ef] = run_pass(work, pass_input(work, 11.0));
    EXPECT_FALSE(o.stopped) << o.message;
    if (log) *log = o.printed;
    const bands::BandTable t = work.panel1_bands();
    return {t.values.begin(), t.values.end()};
}

// CONFILE of the cell's lattice as the Strmsh step writes it, for the
// k-points of `mesh` and the tail energy `ek`.
void write_confile(const FccCell& cell, const kmesh::KMesh& mesh, lattice::cplx ek, const std::string& path) {
    lattice::StrmshSetup s;
    s.geometry = &cell.geometry;
    s.lists = &cell.lists;
    s.lmto = cell.setup.lmto;
    s.NDIV = mesh.NDIV;
    s.NDIC = mesh.NDIC;
    s.EK = {{ek}};
    s.XKP = mesh.XKP;
    s.confile_mode = lattice::kConfileCreate;
    s.confile = path;
    s.madelung = path + ".mad";
    engine::testing::CapturedOutput quiet;
    lattice::STRMSH(s);
    std::filesystem::remove(s.madelung);
}

// With the run's CONFILE the pass takes the Bloch sums of its points from
// the file instead of summing them again: the bands are the same to the last
// bit.  A value changed in the file fails its record's checksum: the pass
// says so and sums the points itself.  A file summed for
// other tail energies or another k-point list is not read: the pass then
// sums every point itself, as without a file.
TEST(BandPassWork, BlochSumsOfTheMeshComeFromAFittingConfile) {
    FccCell cell(4);
    const std::string con = cell.scratch + ".con";
    const std::vector<double> summed = pass_bands(cell, "");
    write_confile(cell, cell.mesh, cell.setup.ek(0, 0), con);
    EXPECT_EQ(pass_bands(cell, con), summed);

    {
        // The first Bloch sum of the first record (k-point 1, vector 1).
        const std::int64_t record = lattice::sealed_bytes(lattice::record_bytes(cell.lists.RECLCON));
        const std::int64_t records = static_cast<std::int64_t>(cell.mesh.XKP[0].size()) * cell.lists.NDVEC;
        const std::int64_t first = static_cast<std::int64_t>(std::filesystem::file_size(con)) - 16 - records * record + 8;
        std::fstream f(con, std::ios::in | std::ios::out | std::ios::binary);
        double re = 0.0;
        f.seekg(first);
        f.read(reinterpret_cast<char*>(&re), sizeof re);
        re *= 1.25;
        f.seekp(first);
        f.write(reinterpret_cast<const char*>(&re), sizeof re);
    }
    std::string log;
    EXPECT_EQ(pass_bands(cell, con, nullptr, &log), summed);
    EXPECT_NE(log.find("has a damaged record (its checksum does not match)"), std::string::npos) << log;

    const FccCell other_mesh(3);
    const struct {
        const char* what;
        const kmesh::KMesh* mesh;
        lattice::cplx ek;
    } stale[] = {{"tail energy", &cell.mesh, -0.35}, {"k-points", &other_mesh.mesh, cell.setup.ek(0, 0)}};
    for (const auto& c : stale) {
        write_confile(cell, *c.mesh, c.ek, con);
        EXPECT_EQ(pass_bands(cell, con), summed) << c.what;
    }
    std::filesystem::remove(con);
    EXPECT_EQ(pass_bands(cell, con), summed) << "no file";
}

// Without CONFILE the Bloch sums of one pass serve the next through the
// loop's cache: the bands are the same to the last bit whether every point,
// only some of them (the cache full) or none were kept.  After other tail
// energies the kept sums are not used.
TEST(BandPassWork, BlochSumsKeptFromPassToPassGiveTheSameBands) {
    FccCell cell(4);
    const std::vector<double> summed = pass_bands(cell, "");
    potpar::BlochSumCache all(std::size_t{64} << 20);
    EXPECT_EQ(pass_bands(cell, "", &all), summed);
    EXPECT_EQ(all.entries(), cell.mesh.XKP[0].size());
    EXPECT_EQ(pass_bands(cell, "", &all), summed) << "every point kept";

    potpar::BlochSumCache some(all.bytes() / 3);
    EXPECT_EQ(pass_bands(cell, "", &some), summed);
    EXPECT_GT(some.entries(), 0u);
    EXPECT_LT(some.entries(), all.entries());
    EXPECT_EQ(pass_bands(cell, "", &some), summed) << "the first points kept, the rest summed";

    cell.setup.ek(0, 0) = -0.35;
    const std::vector<double> other = pass_bands(cell, "");
    EXPECT_NE(other, summed);
    EXPECT_EQ(pass_bands(cell, "", &all), other) << "other tail energy";
    EXPECT_EQ(pass_bands(cell, "", &all), other);
}

// A potential that is not finite stops the pass naming the step before the
// parameter stage sees it.
TEST(BandPassWork, NonFinitePotentialStopsNamingTheStep) {
    FccCell cell(2);
    cell.potential.sorts[0].rv[0][100] = std::numeric_limits<double>::quiet_NaN();
    BandPassWork work(cell.input());
    const auto [o, ef] = run_pass(work, pass_input(work, 11.0));
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.message.find("Bands"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find("non-finite"), std::string::npos) << o.message;
}

// The Fermi-level pass weighs every window state with its density of states
// at the Fermi level.  With Gaussian occupations that weight is the
// derivative of the occupation with respect to the level, so the records
// are the derivative of the pass's own records: they equal the central
// difference of two passes that keep the level at EF + d and EF - d (the
// tetrahedron occupations carry a correction whose derivative the
// density-of-states weight leaves out, about 10 % of these records here).
// The pass's own sums stay as they were, and a pass whose sums were never
// closed has no Fermi-level records.
TEST(BandPassWork, FermiLevelRecordsAreTheDerivativeOfTheRecordsWithTheLevel) {
    constexpr double d = 2.5e-5;
    constexpr int bzint = 2;  // Gaussian, width 0.015 Ry
    for (int nspin : {1, 2}) {
        // The records of a pass that keeps the level at `ef` (0: found).
        auto records = [nspin, bzint](double ef, bool fermi, double* found, double* charge) {
            FccCell cell(6, nspin);
            BandPassWorkInput w = cell.input();
            w.window = {1, 9, 9, 9};
            w.integration.bzint = bzint;
            BandPassWork work(w);
            BandPassInput in = pass_input(work, 11.0);
            in.input_first = 1;
            in.input_last = 9;
            if (ef != 0.0) in.kfrm = KFRM_KEEP;
            zivazo::RunState run;
            FermiWindow window;
            double level = ef;
            const auto o = run_until_stop([&] { BND_BANDS(run, in, work.steps(), level, window); });
            EXPECT_FALSE(o.stopped) << o.message;
            if (found) *found = level;
            const density::BandRecord own = band_sum_records(cell.sums)(1);
            std::vector<density::BandRecord> r;
            if (fermi) {
                const auto f = run_until_stop([&] { work.fermi_level_sums(); });
                EXPECT_FALSE(f.stopped) << f.message;
                for (long long n = 1; n <= nspin; ++n) r.push_back(fermi_level_records(cell.sums)(n));
                // The pass's own sums are untouched.
                const density::BandRecord after = band_sum_records(cell.sums)(1);
                EXPECT_EQ(after.hh, own.hh);
                EXPECT_EQ(after.tt, own.tt);
                if (charge) *charge = work.summed_charge(1);
                EXPECT_TRUE(run_until_stop([&] { fermi_level_records(cell.sums)(nspin + 1); }).stopped);
            } else {
                for (long long n = 1; n <= nspin; ++n) r.push_back(band_sum_records(cell.sums)(n));
            }
            return r;
        };
        double ef = 0.0, charge = 0.0;
        const auto fermi = records(0.0, true, &ef, &charge);
        EXPECT_NEAR(charge, 11.0, 1e-6) << nspin;
        const auto up = records(ef + d, false, nullptr, nullptr);
        const auto down = records(ef - d, false, nullptr, nullptr);
        ASSERT_EQ(fermi.size(), static_cast<std::size_t>(nspin));
        for (int s = 0; s < nspin; ++s) {
            const auto& f = fermi[static_cast<std::size_t>(s)];
            const auto& u = up[static_cast<std::size_t>(s)];
            const auto& l = down[static_cast<std::size_t>(s)];
            double scale = 0.0, worst = 0.0;
            auto compare = [&](const std::vector<bands::cplx>& fv, const std::vector<bands::cplx>& uv,
                               const std::vector<bands::cplx>& lv) {
                ASSERT_EQ(fv.size(), uv.size());
                for (std::size_t i = 0; i < fv.size(); ++i) {
                    scale = std::max(scale, std::abs(fv[i]));
                    worst = std::max(worst, std::abs(fv[i] - (uv[i] - lv[i]) / (2.0 * d)));
                }
            };
            compare(f.hh, u.hh, l.hh);
            compare(f.th, u.th, l.th);
            compare(f.ht, u.ht, l.ht);
            compare(f.tt, u.tt, l.tt);
            EXPECT_GT(scale, 0.1) << nspin;  // d states at the Fermi level of copper
            EXPECT_LT(worst, 1e-5 * scale) << nspin << " spin " << s << ": " << worst << " of " << scale;
        }
    }
    FccCell cell(4);
    BandPassWork open(cell.input());
    EXPECT_TRUE(run_until_stop([&] { open.fermi_level_sums(); }).stopped);
}

// The Fermi-level density in the spheres, made from the Fermi-level records
// with the radial functions of the pass, holds the sphere part of the
// density of states at the Fermi level that the pass's own l sums counted
// from the states' one-centre norms (a separate path: overlap integrals of
// the coefficients, not a radial density); the whole density of states of
// the weights is larger, the rest lying between the spheres.
TEST(BandPassWork, FermiLevelDensityHoldsTheSphereDensityOfStates) {
    for (int nspin : {1, 2}) {
        FccCell cell(6, nspin);
        BandPassWorkInput w = cell.input();
        w.window = {1, 9, 9, 9};
        BandPassWork work(w);
        BandPassInput in = pass_input(work, 11.0);
        in.input_first = 1;
        in.input_last = 9;
        const auto [o, ef] = run_pass(work, in);
        ASSERT_FALSE(o.stopped) << o.message;
        bands::BandArray<bands::cplx> smooth;
        const auto f = run_until_stop([&] { smooth = work.fermi_level_sums(); });
        ASSERT_FALSE(f.stopped) << f.message;
        double spheres_dos = 0.0;
        for (int s = 1; s <= nspin; ++s)
            for (int l = 0; l <= 3; ++l) spheres_dos += work.arrays().TOSMAT(l, 1, 1, 1, 1, s).real();
        double dos = 0.0;
        const auto& wt = work.weights();
        for (int p = 1; p <= wt.points; ++p)
            for (int st = 1; st <= 9 * nspin; ++st) dos += wt.dos(st, p);

        const potpar::SortSphere& sphere = cell.potential.sorts[0];
        const int nrad = sphere.mesh.nrad;
        density::testing::Cell d =
            density::testing::make_cell({sphere.mesh.r.back()}, 3, nspin, 1, nrad, sphere.mesh.h);
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= nrad; ++i) d.meshes.vsph(i, 0, s) = sphere.rv[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)];
        density::ValenceInputs v;
        v.layout = &d.layout;
        v.comps = &d.comps;
        v.meshes = &d.meshes;
        v.SMT = {sphere.mesh.r.back()};
        v.LMAXT = {3};
        v.LMAXB = {2};
        v.LRTV = {0};
        v.gaunt = &cell.gnt;
        v.orbitals = valence_orbitals(cell.setup, cell.parameters);
        const density::DensityArrays rho = fermi_level_density(v, cell.sums, smooth, d.rho);
        double q = 0.0;
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= nrad; ++i) {
                const double simpson = (i == 0 || i == nrad) ? 1.0 : (i % 2 ? 4.0 : 2.0);
                q += simpson * rho.RHO_MT(i, 0, 0, s, 0).real() / std::sqrt(4.0 * std::numbers::pi) * d.meshes.wrad(i, 0);
            }
        q *= sphere.mesh.h / 3.0;
        EXPECT_GT(spheres_dos, 1.0) << nspin;
        EXPECT_NEAR(q, spheres_dos, 1e-8 * spheres_dos) << nspin;  // 9.7148528 states/Ry both
        EXPECT_GT(dos, spheres_dos) << nspin;
    }
}

}  // namespace
}  // namespace bandmode
