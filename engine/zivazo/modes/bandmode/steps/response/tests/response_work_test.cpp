// The file work of the band-mode Response step on the run's scratch names:
// the names and the removal of what an earlier run left, the density-file
// pass into and out of the perturbation's files, the Fermi-level density as
// their part G, and nothing of the step left in the scratch folder.

#include "bandmode/response_work.h"
#include "lrt_loop/response_update.h"

#include "../../../../../groundstate/density/tests/sphere_fixture.h"

#include "engine/scratch_names.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace bandmode {
namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;

// A run whose scratch folder has a blank in its name, beside a folder named
// as its part before the blank; a two-sort cell with plane waves and its
// density file, the density in memory distinct from the stored one in every
// kept slot and marked in the slots a site does not keep.
struct ResponseRun {
    fs::path root = engine::testing::unique_temp_path("response_work");
    fs::path scratch = root / "my run";
    fs::path outside = root / "my";
    density::testing::FileCase f;
    density::DensityArrays on_file, memory;
    engine::ScratchNames registry;
    ResponseWorkInput in;

    ResponseRun() : f((fs::create_directories(root / "my run"), fs::create_directories(root / "my"),
               density::testing::make_case(root / "my run" / "cu.scf", 3))) {
        const density::Layout& lay = f.cell.layout;
        density::RHOFILES(f.run, '!', 'A', on_file);
        density::RHOFILES(f.run, '!', 'A', memory);
        int n = 0;
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int a = 0; a < lay.NATOM; ++a)
                    for (int c = 0; c < on_file.RHO_MT.nlmc(); ++c)
                        for (int i = 0; i <= lay.NRADMAX; ++i, ++n) {
                            const bool kept = c < f.cell.comps.NLMC_AT[static_cast<std::size_t>(a)];
                            on_file.RHO_MT(i, c, a, s, b) = kept ? cplx(0.5 + 1e-3 * n, -0.25) : cplx{};
                            memory.RHO_MT(i, c, a, s, b) = kept ? cplx(0.75 - 2e-3 * n, 0.125) : cplx(99.0, 0.0);
                        }
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int g = 0; g <= lay.NPLW; ++g, ++n) {
                    on_file.RHO_PW(g, s, b) = cplx(0.01 * n, 0.5);
                    memory.RHO_PW(g, s, b) = cplx(-0.02 * n, 0.25);
                }
        density::RHOFILES(f.run, 'W', ' ', on_file);

        for (int u = 1; u <= 99; ++u) {
            const std::string two = (u < 10 ? "0" : "") + std::to_string(u);
            in.unit_paths.push_back((scratch / ("cu.scr" + two)).string());
        }
        in.plzmax = 2;
        in.scratch_folder = scratch;
        in.registry = &registry;
        in.density_file = &f.run;
        in.density = &memory;
        for (int g = 0; g <= lay.NPLW; ++g) in.gplw.push_back({0.1 * g, -0.2 * g, g / 3.0});
    }
    ~ResponseRun() { fs::remove_all(root); }

    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    // Every file in the scratch folder but the density file.
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(scratch))
            if (e.path().filename() != "cu.scf") out.push_back(e.path().filename().string());
        return out;
    }
};

// The names are the units' scratch paths: the files proper on units 30,
// 31, 36 and 37, the working files on the per-perturbation names.  A file
// an earlier run left under a per-perturbation or per-plane-wave name is
// removed and reported on the
// first step only; a file of the same leaf name outside the scratch folder
// stays.  The orderly stop gets the names once.
TEST(ResponseWork, StorageNamesTheUnitsAndRemovesWhatAnEarlierRunLeft) {
    ResponseRun r;
    ResponseWork work(r.in);
    const std::string u = r.in.unit_paths[32];
    ResponseRun::touch(u + "v");
    const std::string plz = r.in.unit_paths[24] + "g2";  // the PLZFILE of plane wave 2
    ResponseRun::touch(plz);
    ResponseRun::touch(r.outside / "cu.scr33v");
    const auto first = engine::testing::run_until_stop([&] { work.storage(); });
    ASSERT_FALSE(first.stopped) << first.message;
    EXPECT_NE(first.printed.find(u + "v DELETED !"), std::string::npos) << first.printed;
    EXPECT_NE(first.printed.find(plz + " DELETED !"), std::string::npos) << first.printed;
    EXPECT_TRUE(r.left().empty());
    EXPECT_TRUE(fs::exists(r.outside / "cu.scr33v"));

    EXPECT_EQ(work.file_name(32), fs::path(r.in.unit_paths[29]));
    EXPECT_EQ(work.file_name(34), fs::path(r.in.unit_paths[30]));
    EXPECT_EQ(work.file_name(36), fs::path(r.in.unit_paths[35]));
    EXPECT_EQ(work.file_name(37), fs::path(r.in.unit_paths[36]));
    EXPECT_EQ(work.file_name(33), fs::path(u + "v"));
    EXPECT_EQ(work.file_name(35), fs::path(r.in.unit_paths[34] + "v"));

    ResponseRun::touch(u + "v");
    const std::size_t registered = r.registry.registry(1).size() + r.registry.registry(2).size();
    const auto second = engine::testing::run_until_stop([&] { work.storage(); });
    EXPECT_EQ(second.printed.find("DELETED"), std::string::npos) << second.printed;
    EXPECT_FALSE(fs::exists(u + "v"));
    EXPECT_EQ(r.registry.registry(1).size() + r.registry.registry(2).size(), registered);
    const auto& one = r.registry.registry(1);
    EXPECT_NE(std::find(one.begin(), one.end(), u + "v"), one.end());
}

// One step's files: "SET" puts the new density minus the stored one into
// the perturbation's files under the run's names, the Fermi-level density
// becomes their part G (read back by handlers of their own), "GET" with no
// iteration between gives the density in memory back, and the step's end
// leaves nothing of it in the scratch folder.
TEST(ResponseWork, OneStepsFilesGoThroughTheRunsNamesAndAreGoneAfterIt) {
    ResponseRun r;
    density::DensityArrays fermi = r.memory;
    for (std::size_t k = 0; k < fermi.RHO_MT.size(); ++k) fermi.RHO_MT.data()[k] *= cplx(0.0, 2.0);
    for (std::size_t k = 0; k < fermi.RHO_PW.size(); ++k) fermi.RHO_PW.data()[k] += cplx(3.0, 0.0);
    int fermi_calls = 0;
    r.in.fermi_level_density = [&] {
        ++fermi_calls;
        return fermi;
    };
    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    const density::DensityArrays before = r.memory;
    const density::Layout& lay = r.f.cell.layout;
    const auto done = engine::testing::run_until_stop([&] {
        steps.storage();
        steps.open_densities();
        steps.set_densities();
        steps.fermi_density();
        steps.open_potentials();
        ASSERT_NE(work.files(), nullptr);
        const lrt_chi::ResponseFileSetup& setup = work.files()->setup();
        lrt_chi::DroFiles dro(lrt_chi::DroLayout(setup.spheres, {{32, work.file_name(32)}, {33, work.file_name(33)}}));
        dro.call(32, 'R', 'A', 'A');
        lrt_chi::DpsFiles dps(lrt_chi::DpsLayout(setup.waves, {{34, work.file_name(34)}, {35, work.file_name(35)}}));
        dps.call(34, 'R', 'A', 'A');
        int bad = 0, kept = 0;
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < lay.NSPIN; ++s) {
                for (int a = 0; a < lay.NATOM; ++a)
                    for (int lm = 1; lm <= 9; ++lm) {
                        const int c = r.f.cell.comps.component(lm, a);
                        kept += c >= 0;
                        for (int i = 0; i <= lay.NRADMAX; ++i) {
                            const cplx start = c >= 0 ? r.memory.RHO_MT(i, c, a, s, b) - r.on_file.RHO_MT(i, c, a, s, b) : cplx{};
                            bad += dro.layout().rad('D', i, lm, a + 1, s + 1, b + 1) != start;
                            bad += dro.layout().rad('T', i, lm, a + 1, s + 1, b + 1) != start;
                            bad += dro.layout().rad('G', i, lm, a + 1, s + 1, b + 1) !=
                                   (c >= 0 ? fermi.RHO_MT(i, c, a, s, b) : cplx{});
                        }
                    }
                for (int g = 0; g <= lay.NPLW; ++g) {
                    bad += dps.layout().at('D', g, s + 1, b + 1) != r.memory.RHO_PW(g, s, b) - r.on_file.RHO_PW(g, s, b);
                    bad += dps.layout().at('G', g, s + 1, b + 1) != fermi.RHO_PW(g, s, b);
                }
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(kept, 0);
        EXPECT_TRUE(fs::exists(work.file_name(33)));
        EXPECT_TRUE(fs::exists(work.file_name(35)));
        // The ground state read back is the density on file; the density
        // in memory stays the new one.
        steps.read_ground_density();
        double off = 0.0;
        for (std::size_t k = 0; k < r.on_file.RHO_MT.size(); ++k)
            off = std::max(off, std::abs(work.ground_density().RHO_MT.data()[k] - r.on_file.RHO_MT.data()[k]));
        for (std::size_t k = 0; k < r.on_file.RHO_PW.size(); ++k)
            off = std::max(off, std::abs(work.ground_density().RHO_PW.data()[k] - r.on_file.RHO_PW.data()[k]));
        EXPECT_LT(off, 1e-12);
        EXPECT_EQ(r.memory.RHO_MT(3, 0, 1, 0, 0), before.RHO_MT(3, 0, 1, 0, 0));
        // WGTFILE, which the weights step makes, goes with the rest.
        ResponseRun::touch(work.names().wgtfile);
        steps.get_densities();
        steps.remove_files();
    });
    ASSERT_FALSE(done.stopped) << done.message;
    EXPECT_EQ(fermi_calls, 1);
    EXPECT_EQ(work.files(), nullptr);
    EXPECT_TRUE(r.left().empty()) << r.left().front();
    double worst = 0.0;
    for (std::size_t k = 0; k < before.RHO_MT.size(); ++k)
        worst = std::max(worst, std::abs(r.memory.RHO_MT.data()[k] - before.RHO_MT.data()[k]));
    for (std::size_t k = 0; k < before.RHO_PW.size(); ++k)
        worst = std::max(worst, std::abs(r.memory.RHO_PW.data()[k] - before.RHO_PW.data()[k]));
    EXPECT_LT(worst, 1e-13);  // (m - f) + f, rounded, on values up to about 10

    // The step of the next SCF iteration makes them afresh.
    const auto again = engine::testing::run_until_stop([&] {
        steps.storage();
        steps.open_densities();
        steps.set_densities();
    });
    ASSERT_FALSE(again.stopped) << again.message;
    EXPECT_TRUE(fs::exists(work.file_name(32)));
}

// The joined entries are those this object does; the others stay empty
// for the step to name.
// A phonon run's work: several (polarisation, atom) pairs at a q off Gamma,
// on the names its file plan gives.  Every pair's four files lie under its
// own names and carry q, which a reader at another q refuses; the arrays of
// the open handlers are held on the memory book (16 bytes a value: three
// groups of radial functions and matrices and the polarizability values of
// the density, three groups of plane waves, two radial groups and two
// matrix sets of the potential, and its two plane-wave arrays; with the
// copy of the plane-wave list each interstitial file keeps) and given back
// with the files.
TEST(ResponseWork, SeveralPairsAtQLieUnderTheirNamesAndAreHeldOnTheBook) {
    ResponseRun r;
    engine::MemoryBook book;
    book.add(1.0, "EARLIER");
    r.in.pairs = {{-1, 1}, {0, 1}, {1, 2}};
    r.in.nptb = 2;
    r.in.my_lowest = -1;
    r.in.my_highest = 1;
    r.in.q = {0.5, 0.0, 0.25};
    r.in.scheme = lrt_scf::kPhonons;
    r.in.memory = &book;
    const fs::path folder = r.scratch;
    r.in.names = [folder](int my, int iptb, int unit) {
        return folder / ("ptb" + std::to_string(my + 1) + std::to_string(iptb) + "u" + std::to_string(unit));
    };
    ResponseWork work(r.in);
    const auto done = engine::testing::run_until_stop([&] {
        work.storage();  // the plan named the files: nothing to do
        work.open_densities();
        work.open_potentials();
        ASSERT_NE(work.files(), nullptr);
        const lrt_chi::ResponseFileSetup& setup = work.files()->setup();
        EXPECT_EQ(setup.q, r.in.q);
        const lrt_chi::SphereSizes& sp = setup.spheres;
        const lrt_chi::PlaneWaveSizes& w = setup.waves;
        const double per = sp.natom * sp.nspin * sp.norbs;
        const double rad = (sp.nradmax + 1.0) * sp.nlmvmem() * per, mat = sp.nlbmat() * per;
        const double waves = (w.nplwmem + 1.0) * w.nspin * w.norbs;
        const double values = 3 * (3 * rad + 3 * mat + sp.plzmax + 3 * waves + 2 * rad + 2 * mat + 2 * waves);
        const double lists = 3 * 2 * 24.0 * static_cast<double>(w.gplw.size());
        EXPECT_GT(waves, 0.0);
        EXPECT_GT(lists, 0.0);
        EXPECT_NEAR(book.current(), 1.0 + (16.0 * values + lists) / 1048576.0, 1e-12);
        EXPECT_NEAR(work.held_megabytes(), (16.0 * values + lists) / 1048576.0, 1e-12);
        EXPECT_EQ(book.peak_routine(), "<DROFILES> Subroutine");
        for (const auto& [my, iptb] : r.in.pairs) {
            lrt_chi::DroFiles& dro = work.files()->dro(my, iptb);
            dro.call(32, 'I');
            work.files()->dsv(my, iptb).call(36, 'I', ' ');
            EXPECT_TRUE(fs::exists(r.in.names(my, iptb, 32))) << my << " " << iptb;
            EXPECT_TRUE(fs::exists(r.in.names(my, iptb, 36))) << my << " " << iptb;
            EXPECT_EQ(work.file_name(my, iptb, 33), r.in.names(my, iptb, 33));
        }
        // Read at the run's q the file is taken; at another it is refused.
        for (const auto& [q, refused] : {std::pair{r.in.q, false}, std::pair{std::array<double, 3>{0.5, 0.0, 0.0}, true},
                                         std::pair{std::array<double, 3>{}, true}}) {
            lrt_chi::DroFiles other(lrt_chi::DroLayout(setup.spheres, {{32, r.in.names(0, 1, 32)}}));
            other.layout().q() = q;
            const auto read = engine::testing::run_until_stop([&] { other.call(32, 'R', 'A', 'A'); });
            EXPECT_EQ(read.stopped, refused) << q[2] << read.message;
        }
        work.remove_files();
    });
    ASSERT_FALSE(done.stopped) << done.message;
    EXPECT_NEAR(book.current(), 1.0, 1e-12);
    EXPECT_EQ(work.held_megabytes(), 0.0);
}

// A phonon run of the matrix-element mode (epimat, run task 5) starts each
// pair from the stored densities of its own q-point: the start from stored
// q-points puts part D of the main DROFILE and DPSFILE (as an fstart at q
// left them) into the working files, the sphere and the interstitial part
// alike, and leaves the main files as they were.  Outside that mode the
// start from stored q-points has no handler.
TEST(ResponseWork, EpimatStartTakesTheStoredDensitiesOfItsOwnQpoint) {
    for (int mode : {5, 4}) {
        SCOPED_TRACE(mode);
        ResponseRun r;
        r.in.pairs = {{0, 1}};
        r.in.nptb = 1;
        r.in.my_lowest = -1;
        r.in.my_highest = 1;
        r.in.q = {0.0, 0.0, 1.0};
        r.in.scheme = lrt_scf::kPhonons;
        r.in.run_mode = mode;
        const fs::path folder = r.scratch;
        r.in.names = [folder](int my, int iptb, int unit) {
            return folder / ("ptb" + std::to_string(my + 1) + std::to_string(iptb) + "u" + std::to_string(unit));
        };
        ResponseWork work(r.in);
        const auto done = engine::testing::run_until_stop([&] {
            work.open_densities();
            lrt_chi::ResponseFileSet& set = *work.files();
            const lrt_chi::SphereSizes& sp = set.setup().spheres;
            const lrt_chi::PlaneWaveSizes& w = set.setup().waves;
            ASSERT_GE(w.nplw, 0);
            lrt_chi::DroFiles& dro = set.dro(0, 1);
            lrt_chi::DpsFiles& dps = set.dps(0, 1);
            // Main files: D, T and G of distinct values at every held point
            // (each sort's radial mesh and channels); working files: zero.
            for (int u : {32, 33}) dro.call(u, 'I');
            for (int u : {34, 35}) dps.call(u, 'I');
            auto held = [&](auto&& f) {
                for (int a = 1; a <= sp.natom; ++a) {
                    const std::size_t t = static_cast<std::size_t>(sp.sort_of[static_cast<std::size_t>(a - 1)] - 1);
                    const int nlm = (sp.lmaxv[t] + 1) * (sp.lmaxv[t] + 1);
                    for (int s = 1; s <= sp.nspin; ++s)
                        for (int lm = 1; lm <= nlm; ++lm)
                            for (int i = 0; i <= sp.nrad[t]; ++i) f(i, lm, a, s);
                }
            };
            auto value = [](char g, int n) { return cplx(0.001 * n + (g == 'D' ? 1.0 : g == 'T' ? 2.0 : 3.0), -0.5 * g); };
            for (char g : {'D', 'T', 'G'}) {
                int n = 0;
                held([&](int i, int lm, int a, int s) { dro.layout().rad(g, i, lm, a, s, 1) = value(g, ++n); });
                for (int s = 1; s <= w.nspin; ++s)
                    for (int i = 0; i <= w.nplw; ++i) dps.layout().at(g, i, s, 1) = value(g, ++n);
            }
            dro.call(32, 'W', 'A');
            dps.call(34, 'W', 'A');
            const auto start = engine::testing::run_until_stop([&] {
                set.spheres().start(0, 1, lrt_chi::StartHandling::interpolate);
                set.interstitial().start(0, 1, lrt_chi::StartHandling::interpolate);
            });
            EXPECT_EQ(start.stopped, mode != 5) << start.message;
            if (start.stopped) return;
            held([&](int i, int lm, int a, int s) { dro.layout().rad('D', i, lm, a, s, 1) = cplx(-7.0); });
            for (int s = 1; s <= w.nspin; ++s)
                for (int i = 0; i <= w.nplw; ++i) dps.layout().at('D', i, s, 1) = cplx(-7.0);
            dro.call(33, 'R', 'D');
            dps.call(35, 'R', 'D');
            int n = 0, wrong = 0;
            held([&](int i, int lm, int a, int s) { wrong += dro.layout().rad('D', i, lm, a, s, 1) != value('D', ++n); });
            for (int s = 1; s <= w.nspin; ++s)
                for (int i = 0; i <= w.nplw; ++i) wrong += dps.layout().at('D', i, s, 1) != value('D', ++n);
            EXPECT_EQ(wrong, 0);
            dro.call(32, 'R', 'A');
            EXPECT_EQ(dro.layout().rad('T', 0, 1, 1, 1, 1), value('T', 1));
            EXPECT_EQ(dro.layout().rad('G', 0, 1, 1, 1, 1), value('G', 1));
            work.remove_files();
        });
        ASSERT_FALSE(done.stopped) << done.message;
    }
}

TEST(ResponseWork, JoinsItsOwnEntriesOnly) {
    ResponseRun r;
    ResponseWork work(r.in);
    ResponseSteps steps;
    work.join(steps);
    EXPECT_EQ(missing_response_steps(steps),
              (std::vector<std::string>{"DelStr", "ChiTet", "LrtBnd"}));
}

}  // namespace
}  // namespace bandmode

namespace bandmode {
namespace {

// A simple-cubic cell (a = 6) of two sorts with distinct smoothing per
// (l, sort), fine radial meshes and the integer plane waves up to |G| = 1.5.
struct MomentCell {
    density::testing::Cell c;
    density::MomentInputs in;
    MomentCell() : c(density::testing::make_cell({2.1, 2.4}, 2, 2, 1, 800, 0.015, 1, waves().size() - 1)) {
        in.layout = &c.layout;
        in.comps = &c.comps;
        in.meshes = &c.meshes;
        in.ZNUC = {26.0, 8.0};
        in.SMT = c.smt;
        in.PAR = 6.0;
        in.VCELL = 216.0;
        in.TAU = {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}};
        in.GPLW = waves();
        in.lmax_rsmh = 2;
        in.RSMH = {1.1, 1.3, 1.5, 0.9, 1.2, 1.4};
    }
    static std::vector<lattice::Vec3> waves() {
        std::vector<lattice::Vec3> g{{0.0, 0.0, 0.0}};
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k)
                    if ((i || j || k) && i * i + j * j + k * k <= 2) g.push_back({double(i), double(j), double(k)});
        return g;
    }
};

// The response Coulomb step on the geometry made from the ground-state
// moment inputs sees the spheres, atoms, waves and smoothing the ground
// state sees: for one density the sphere and plane-wave moments and the
// auxiliary coefficients of RHO_BESEXP come back component by component,
// the sphere l = 0 moment short of the nucleus alone (Z/nspin per spin).
// The sorts differ in radius, mesh and smoothing at every l, so a swapped
// sort, a shifted smoothing table, a wave or a position read in other
// units shows up.  The geometry is made once and kept by the response
// work.
TEST(ResponseGeometry, TheResponseCoulombStepSeesTheGroundStateMoments) {
    MomentCell m;
    const lrt_scf::ResponseGeometry geo = response_geometry(m.in);
    density::DensityArrays& rho = m.c.rho;
    const density::Layout& lay = m.c.layout;
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 2; ++a)
            for (int lm = 1; lm <= 9; ++lm) {
                const int c = m.c.comps.component(lm, a);
                for (int i = 0; i <= lay.NRADMAX; ++i) {
                    const double r = m.c.meshes.r(i, lay.IS[static_cast<std::size_t>(a)]);
                    rho.RHO_MT(i, c, a, s, 0) = cplx(std::exp(-r * (1.0 + 0.1 * lm)) * (1 + s), 0.1 * lm * r * r);
                }
            }
    for (int s = 0; s < 2; ++s)
        for (int g = 0; g <= lay.NPLW; ++g) rho.RHO_PW(g, s, 0) = cplx(0.01 * (g + 1), -0.003 * g * (s + 1));
    density::Moments ground;
    density::RHO_BESEXP(m.in, rho, ground);

    lrt_scf::FirstOrderFields f;
    f.allocate(geo);
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 2; ++a)
            for (int lm = 1; lm <= 9; ++lm)
                for (int i = 0; i <= lay.NRADMAX; ++i)
                    f.rho_mt(i, lm - 1, a, s, 0) = rho.RHO_MT(i, m.c.comps.component(lm, a), a, s, 0);
    f.rho_pw = rho.RHO_PW;
    lrt_scf::CoulombState st;
    lrt_scf::LRT_PLWSPH(2, 1, {0.0, 0.0, 0.0}, geo, f, nullptr, st);
    const lrt_scf::PairCoulomb& p = st.pair(2, 1);
    const auto close = [](cplx x, cplx y) { return std::abs(x - y) <= 1e-10 * std::max(1.0, std::abs(y)); };
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 2; ++a)
            for (int lm = 1; lm <= 9; ++lm) {
                const int c = m.c.comps.component(lm, a);
                const std::size_t k = st.at(lm, a, s);
                const double nucleus = lm == 1 ? m.in.ZNUC[static_cast<std::size_t>(a)] / 2.0 : 0.0;
                EXPECT_PRED2(close, p.true_moments[k], ground.qmom_mt(c, a, s, 0) + nucleus) << s << a << lm;
                EXPECT_PRED2(close, p.pw_moments[0][k], ground.qmom_pw(c, a, s, 0)) << s << a << lm;
                if (lm > 1) {
                    EXPECT_PRED2(close, p.aux_coef[0][k], ground.caux(c, a, s)) << s << a << lm;
                }
            }
    EXPECT_GT(std::abs(p.aux_coef[0][st.at(5, 1, 1)]), 1e-2);  // l = 2 really carries a charge

    // The response work builds it once from the run's moment inputs.
    ResponseRun r;
    r.in.moments = &m.in;
    ResponseWork work(r.in);
    const lrt_scf::ResponseGeometry& kept = work.geometry();
    EXPECT_EQ(&kept, &work.geometry());
    EXPECT_EQ(kept.eta, m.in.RSMH);
    EXPECT_EQ(kept.gplw, m.in.GPLW);
    r.in.moments = nullptr;
    ResponseWork without(r.in);
    const auto stop = engine::testing::run_until_stop([&] { without.geometry(); });
    EXPECT_TRUE(stop.stopped);
}

}  // namespace
}  // namespace bandmode
