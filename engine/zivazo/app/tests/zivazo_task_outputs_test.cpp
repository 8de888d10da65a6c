// End-to-end runs of the band tasks on converged copper with atomic
// spheres: the density-of-states, fat-band and Fermi-surface files are
// written by a bands-only run on the converged density (copied to the
// starting-density file, which carries the self-consistent run's Fermi
// energy) and read back by the band workbench's own readers.

#include "engine_runs.h"
#include "readers/dos_readers.h"
#include "readers/fat_readers.h"
#include "readers/frs_readers.h"
#include "readers/result_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;
namespace rd = nalbora::readers;

// The copper run shared by the tests: converged once, then each test writes
// its task file and runs the bands-only mode on the same density.
class TaskOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<Folder>("tasks");
        copy_example(*folder_, "cu", {{"fulpot = PLW", "fulpot = ASA"}});
        EngineRun scf(*folder_, "cu", "cu.ctr");
        ASSERT_EQ(scf.wait(), 0);
        const std::string out = scf.out();
        ASSERT_TRUE(converged(out)) << out;
        // The density file is the mixed density of the converged iteration;
        // it carries the Fermi energy of that iteration's band pass.
        ef_ = last_number_after(out, " EF,TOS,DOS==");
        const std::string heading = " Energy bands at the Gamma-point are\n";
        const auto at = out.rfind(heading);
        ASSERT_NE(at, std::string::npos);
        std::istringstream levels(out.substr(at + heading.size(), 400));
        gamma_.clear();
        for (double x; levels >> x;) gamma_.push_back(x);
        fs::copy_file(folder_->path("cu.scf"), folder_->path("cu.scs"), fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Writes the task file and runs the task's RUNMODE on the converged
    // density; returns the run's listing.
    static std::string run_task(const std::string& code, const std::string& task_file) {
        folder_->write("cu." + code, task_file);
        folder_->write(code + ".ctr", "cu\nini+str+scs\n" + code + "\n");
        EngineRun run(*folder_, "cu", code + ".ctr");
        EXPECT_EQ(run.wait(), 0) << run.out();
        EXPECT_NE(run.out().find("No SCF loop"), std::string::npos) << run.out();
        return run.out();
    }
    static std::string path(const std::string& name) { return folder_->path(name); }
    static const std::vector<double>& gamma_energies() { return gamma_; }

    static inline std::unique_ptr<Folder> folder_;
    static inline double ef_ = 0.0;
    // The band energies at Gamma of the last band pass of the run.
    static inline std::vector<double> gamma_;
};

// One energy of the DOS file: TOS and DOS of the single spin channel and the
// diagonal of the projected blocks per l, as states per Rydberg.
struct DosPoint {
    double e = 0.0, tos = 0.0, dos = 0.0;
    std::array<double, 3> by_l{};
};

// The number of states at E_F is the valence charge; the DOS integrates to
// it; the projections onto s, p and d add up to the total within the part
// of the band norm that lies outside the basis channels of the spheres.
TEST_F(TaskOutputs, DensityOfStatesCountsElevenElectronsAndItsProjectionsAddUp) {
    run_task("dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 900\nemindos = -0.2\n"
                    "emaxdos = 0.7\nk-grid = gbas\nfatdata = true\n");
    rd::ResultFile file(path("cu.dos"));
    rd::DosHead head = rd::read_dos_head(file);
    rd::read_orbital_tables(file, head);
    ASSERT_EQ(head.natom, 1);
    ASSERT_EQ(head.nspin, 1);
    EXPECT_NEAR(head.efermi, ef_, 1e-5);
    EXPECT_NEAR(head.emin, -0.2, 1e-12);
    EXPECT_NEAR(head.emax, 0.7, 1e-12);
    ASSERT_EQ(head.nenrdos, 900);
    ASSERT_EQ(head.flags.at(0), (std::vector<int>{1, 1, 1}));  // s, p, d in the basis
    std::vector<DosPoint> mesh;
    for (int i = 0; i <= head.nenrdos; ++i) {
        DosPoint p;
        {
            rd::Statement st(file);
            p.e = st.real("energy");
            p.tos = st.real("tos");
            p.dos = st.real("dos");
        }
        for (int l = 0; l <= 2; ++l) {
            const int n = 2 * l + 1;
            rd::Statement st(file);
            for (int e = 0; e < n * n; ++e) {
                // The blocks hold -i pi PDOS: the diagonal's imaginary part
                // is -pi times the states per Rydberg.
                const std::complex<double> v = st.complex("pdos");
                if (e % n == e / n) p.by_l[static_cast<std::size_t>(l)] -= v.imag() / std::numbers::pi;
            }
        }
        mesh.push_back(p);
    }
    EXPECT_TRUE(file.at_end());
    ASSERT_EQ(mesh.size(), 901u);

    double integral = 0.0, at_ef = std::nan("");
    for (std::size_t i = 0; i + 1 < mesh.size(); ++i) {
        const DosPoint &a = mesh[i], &b = mesh[i + 1];
        EXPECT_NEAR(a.e, -0.2 + 0.001 * static_cast<double>(i), 1e-12);
        EXPECT_LE(a.tos, b.tos + 1e-12);
        if (b.e <= ef_) integral += 0.5 * (a.dos + b.dos) * (b.e - a.e);
        if (a.e <= ef_ && ef_ < b.e) at_ef = a.tos + (b.tos - a.tos) * (ef_ - a.e) / (b.e - a.e);
    }
    EXPECT_EQ(mesh.front().tos, 0.0);  // below the bottom of the bands
    EXPECT_NEAR(at_ef, 11.0, 2e-3);
    // The trapezoids miss the curvature of the d-band peaks.
    EXPECT_NEAR(integral, 11.0, 0.03);
    for (const DosPoint& p : mesh) {
        if (p.dos < 0.5) continue;
        const double sum = p.by_l[0] + p.by_l[1] + p.by_l[2];
        EXPECT_NEAR(sum / p.dos, 1.0, 0.02) << "E = " << p.e;
        for (double x : p.by_l) EXPECT_GE(x, -1e-9) << "E = " << p.e;
    }
    // Copper's d band carries the peaks between 0.3 and 0.55 Ry.
    const DosPoint& peak = mesh[690];
    ASSERT_NEAR(peak.e, 0.49, 1e-12);
    EXPECT_GT(peak.by_l[2], 0.9 * peak.dos);
}

// The orbital characters at Gamma, X and L.  Group theory fixes which l may
// appear in each level of the fcc lattice: at Gamma the lowest level is pure
// s, the next five pure d, the three above them pure p; at X the four d
// levels above the lowest carry neither s nor p and the next is pure p; at L
// the level just above the d band is pure p.  The characters
// of a band add up to its norm in the spheres' s, p and d channels, which
// holds all but a few per cent of each occupied band.  The atom weights are those characters summed.
TEST_F(TaskOutputs, FatBandCharactersFollowTheSymmetryOfTheLevels) {
    const std::string points = "<section=klst>\n3\n0 0 0\n1 0 0\n0.5 0.5 0.5\n";
    run_task("fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\nfatdata = true\n"
                    "winbot = 3.0\nwintop = 3.0\n" + points);
    rd::ResultFile file(path("cu.fat"));
    ASSERT_EQ(rd::fat_mode(file), 1);
    file.rewind();
    const rd::FatHead head = rd::open_fat_head(file);
    ASSERT_EQ(head.nkp, 3);
    ASSERT_EQ(head.nspin, 1);
    const int nbw = head.nbnd;
    ASSERT_GE(nbw, 9);
    // [point][band] -> (energy, s, p, d)
    std::vector<std::vector<std::array<double, 4>>> c(3, std::vector<std::array<double, 4>>(static_cast<std::size_t>(nbw)));
    for (auto& point : c) {
        {
            rd::Statement st(file);
            for (int i = 0; i < 3; ++i) st.real("k");
            for (auto& band : point) band[0] = st.real("energy");
        }
        for (int l = 0; l <= 2; ++l) {
            const int n = 2 * l + 1;
            rd::Statement st(file);
            for (auto& band : point)
                for (int e = 0; e < n * n; ++e) {
                    const std::complex<double> v = st.complex("character");
                    if (e % n == e / n) band[static_cast<std::size_t>(l + 1)] += v.real();
                }
        }
    }
    EXPECT_TRUE(file.at_end());
    // The characters' scratch records went with the pass.
    EXPECT_FALSE(fs::exists(path("cu.bnd.fat")));
    auto expect_only = [](const std::array<double, 4>& band, int l, const std::string& what) {
        for (int m = 0; m <= 2; ++m)
            if (m != l) {
                EXPECT_NEAR(band[static_cast<std::size_t>(m + 1)], 0.0, 1e-8) << what << " l=" << m;
            }
        EXPECT_GT(band[static_cast<std::size_t>(l + 1)], 0.3) << what;
    };
    const auto& gamma = c[0];
    expect_only(gamma[0], 0, "Gamma 1");
    for (int b = 1; b <= 5; ++b) expect_only(gamma[static_cast<std::size_t>(b)], 2, "Gamma " + std::to_string(b + 1));
    for (int b = 6; b <= 8; ++b) expect_only(gamma[static_cast<std::size_t>(b)], 1, "Gamma " + std::to_string(b + 1));
    for (int b = 1; b <= 4; ++b) expect_only(c[1][static_cast<std::size_t>(b)], 2, "X " + std::to_string(b + 1));
    expect_only(c[1][5], 1, "X 6");
    expect_only(c[2][5], 1, "L 6");
    for (const auto& point : c)
        for (const auto& band : point)
            if (band[0] < ef_) {
                EXPECT_NEAR(band[1] + band[2] + band[3], 1.0, 0.07) << "E = " << band[0];
            }

    // The same points with one weight per atom.
    run_task("fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\nfatdata = atom\n"
                    "winbot = 3.0\nwintop = 3.0\n" + points);
    rd::ResultFile atoms(path("cu.fat"));
    ASSERT_EQ(rd::fat_mode(atoms), 2);
    atoms.rewind();
    ASSERT_EQ(rd::open_fat_head(atoms).nbnd, nbw);
    for (const auto& point : c) {
        {
            rd::Statement st(atoms);
            for (int i = 0; i < 3 + nbw; ++i) st.real("k-point record");
        }
        rd::Statement st(atoms);
        for (const auto& band : point) EXPECT_NEAR(st.real("weight"), band[1] + band[2] + band[3], 1e-10);
    }
    EXPECT_TRUE(atoms.at_end());

    // On the drawing cube every point of its 3 x 3 x 3 mesh has a block; the
    // middle one is Gamma, with Gamma's levels and weights.
    run_task("fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = cube\nndiv(:) = 2 2 2\n"
                    "fatdata = atom\nwinbot = 3.0\nwintop = 3.0\n");
    rd::ResultFile cube(path("cu.fat"));
    const rd::FatHead cube_head = rd::open_fat_head(cube);
    ASSERT_EQ(cube_head.nkp, 27);
    // The window starts at the lowest band on every grid; the cube's reaches
    // other bands than the three points.
    const int cube_bands = cube_head.nbnd;
    ASSERT_GE(cube_bands, nbw);
    for (int point = 0; point < 27; ++point) {
        std::vector<double> record, weights;
        {
            rd::Statement st(cube);
            st.reals(static_cast<std::size_t>(3 + cube_bands), record, "k-point record");
        }
        {
            rd::Statement st(cube);
            st.reals(static_cast<std::size_t>(cube_bands), weights, "weights");
        }
        if (point != 13) continue;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(record[static_cast<std::size_t>(i)], 0.0, 1e-12);
        for (std::size_t b = 0; b < static_cast<std::size_t>(nbw); ++b) {
            const auto& band = c[0][b];
            EXPECT_NEAR(record[3 + b], band[0], 1e-8);
            EXPECT_NEAR(weights[b], band[1] + band[2] + band[3], 1e-8);
        }
    }
    EXPECT_TRUE(cube.at_end());
}

// The Fermi surface with band velocities, on the reciprocal cell with the
// task's own divisions (starting at Gamma) and on the task's drawing cube,
// the default, with the settings' divisions (starting at minus
// its fourth vector, so that its middle point is Gamma): every mesh point,
// its energies and its velocities are read back.  The point at Gamma holds
// the band energies the self-consistent run printed there; inside the cube,
// where all eight octants average, inversion makes its velocities vanish.
TEST_F(TaskOutputs, FermiSurfaceFileIsReadBackWhole) {
    const std::vector<double> gamma = gamma_energies();
    const struct {
        std::string grid;
        int div;
        bool inner;  // Gamma in the middle of the mesh
    } cases[] = {{"k-grid = gbas\nndiv(:) = 8 8 8\n", 8, false}, {"", 16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid.empty() ? "cube" : "gbas");
        run_task("frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\n" + c.grid +
                            "vecdata = evel\nwinbot = 0.05\nwintop = 0.05\n");
        rd::ResultFile file(path("cu.frs"));
        const rd::FrsGrid g = rd::read_frs(file, true);
        EXPECT_NEAR(g.efermi, ef_, 1e-5);
        const int n = c.div;
        ASSERT_EQ(g.ndiv, (std::array<int, 3>{n, n, n}));
        ASSERT_EQ(g.nspin, 1);
        ASSERT_EQ(g.nvec, 1);
        ASSERT_EQ(g.points(), static_cast<std::size_t>((n + 1) * (n + 1) * (n + 1)));
        ASSERT_GE(g.nbnd, 1);
        EXPECT_TRUE(file.at_end());
        // The window's bands come within 0.05 Ry of E_F.
        double lowest = 1e9, highest = -1e9;
        for (double e : g.energies) {
            ASSERT_TRUE(std::isfinite(e));
            lowest = std::min(lowest, e);
            highest = std::max(highest, e);
        }
        EXPECT_LT(lowest, ef_ + 0.05);
        EXPECT_GT(highest, ef_ - 0.05);
        const std::size_t p = c.inner ? static_cast<std::size_t>(n / 2 * (1 + (n + 1) * (1 + (n + 1)))) : 0;
        for (double x : g.k[p]) EXPECT_NEAR(x, 0.0, 1e-12);
        const auto nb = static_cast<std::size_t>(g.nbnd);
        // The window's bands at Gamma are consecutive levels of the print.
        std::size_t first = 0;
        while (first < gamma.size() && std::abs(gamma[first] - g.energies[p * nb]) > 1e-4) ++first;
        ASSERT_LE(first + nb, gamma.size()) << g.energies[p * nb];
        for (std::size_t b = 0; b < nb; ++b) {
            EXPECT_NEAR(g.energies[p * nb + b], gamma[first + b], 1e-4) << b;
            if (c.inner) {
                for (const auto& v : g.vectors) EXPECT_NEAR(v[p * nb + b], 0.0, 1e-6) << b;
            }
        }
    }
}

// The spin vector fields of a spin-orbit run (two spin channels, copper
// started with its default splitting, two iterations): the field of every
// band at every mesh point is a spin one-half expectation value, |S| <= 1/2,
// and the lowest level at Gamma, an s state that spin-orbit coupling leaves
// alone, is fully polarised along the axis.
TEST(TaskOutputsSpinOrbit, SpinFieldsAreSpinOneHalfExpectationValues) {
    Folder run("spinorbit");
    copy_example(run, "cu",
                 {{"fulpot = PLW", "fulpot = ASA"}, {"nspin = 1", "nspin = 2"}, {"norbs = 1", "norbs = 2"},
                  {"niter1 = 30", "niter1 = 2"}});
    {
        EngineRun scf(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 3) << scf.out();  // the iteration bound, not converged
    }
    fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
    run.write("cu.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 4 4 4\n"
                        "vecdata = spin\nwinbot = 0.3\nwintop = 0.3\n");
    run.write("frs.ctr", "cu\nini+str+scs\nfrs\n");
    {
        EngineRun task(run, "cu", "frs.ctr");
        EXPECT_EQ(task.wait(), 0) << task.out();
    }
    rd::ResultFile file(run.path("cu.frs"));
    const rd::FrsGrid g = rd::read_frs(file, true);
    EXPECT_TRUE(file.at_end());
    // Spin-orbit runs announce both spin blocks as one channel.
    ASSERT_EQ(g.nspin, 1);
    ASSERT_EQ(g.nvec, 2);
    ASSERT_EQ(g.points(), 125u);
    ASSERT_GE(g.nbnd, 2);
    for (std::size_t i = 0; i < g.energies.size(); ++i) {
        const double sx = g.vectors[0][i], sy = g.vectors[1][i], sz = g.vectors[2][i];
        ASSERT_TRUE(std::isfinite(sx) && std::isfinite(sy) && std::isfinite(sz)) << i;
        EXPECT_LE(sx * sx + sy * sy + sz * sz, 0.25 + 1e-6) << i;
    }
    // Point 0 is Gamma; its lowest level (after sorting) is the s state.
    for (double x : g.k[0]) EXPECT_NEAR(x, 0.0, 1e-12);
    EXPECT_NEAR(std::abs(g.vectors[2][0]), 0.5, 1e-6);
    EXPECT_NEAR(g.vectors[0][0], 0.0, 1e-6);
    EXPECT_NEAR(g.vectors[1][0], 0.0, 1e-6);
}

// A task file's "enrfile" names the stored bands of the mesh for weights.
// A fat-band file of every band on the DOS task's mesh has the stored-band
// layout: read back through the file section, it gives the DOS the run
// computes itself, number for number.  A named file that does not exist
// stops the run.
TEST_F(TaskOutputs, StoredBandsOfTheWeightsMeshAreReadFromTheNamedFile) {
    run_task("fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = gbas\nndiv(:) = 8 8 8\nfatdata = none\n"
                    "winbot = 50.0\nwintop = 50.0\n");
    fs::copy_file(path("cu.fat"), path("stored.enr"), fs::copy_options::overwrite_existing);
    const std::string dos = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = 100\nemindos = -0.2\nemaxdos = 0.7\n"
                            "k-grid = gbas\nndiv(:) = 8 8 8\nfatdata = none\n";
    const auto data = [](const std::string& text) { return text.substr(text.find("<SECTION=DATA>")); };
    run_task("dos", dos);
    const std::string computed = data(read_file(path("cu.dos")));
    run_task("dos", dos + "<section=file>\nenrfile = stored.enr\n");
    EXPECT_EQ(data(read_file(path("cu.dos"))), computed);

    folder_->write("cu.dos", dos + "<section=file>\nenrfile = absent.enr\n");
    folder_->write("absent.ctr", "cu\nini+str+scs\ndos\n");
    EngineRun run(*folder_, "cu", "absent.ctr");
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.out().find("<BND_GETENR>:: ENRFILE SHOULD EXIST!"), std::string::npos) << run.out();
}

// RUNMODE psi and psk keep the band coefficients under the case's names:
// one record a k-point of the band list (145 on copper's 16^3 mesh), each
// the heads (CLMB), the screened heads (CLMBD) and the tails' one-centre
// expansion (CLMV) of each band in turn, per band 2 tail energies x 9 heads
// and 2 x 64 tail harmonics (l up to lmaxt + 1 = 7).  PSKFILE holds all 18
// bands, PSIFILE the window bands, which are bands of PSKFILE.  At Gamma the
// lowest band is pure s: its p and d heads vanish.
TEST_F(TaskOutputs, CoefficientFilesOfRunModePsiAndPsk) {
    folder_->write("psi.ctr", "cu\nini+str+scs\npsi+psk\n");
    {
        EngineRun run(*folder_, "cu", "psi.ctr");
        EXPECT_EQ(run.wait(), 0) << run.out();
    }
    const std::size_t points = 145, heads = 18, tails = 128, per_band = 2 * heads + tails, nband = 18;
    const std::string psk = read_file(path("cu.psk")), psi = read_file(path("cu.psi"));
    ASSERT_EQ(psk.size(), points * nband * per_band * 16);
    ASSERT_EQ(psi.size() % (points * per_band * 16), 0u);
    const std::size_t nwin = psi.size() / (points * per_band * 16);
    ASSERT_GE(nwin, 1u);
    auto values = [](const std::string& bytes, std::size_t record, std::size_t length) {
        std::vector<std::complex<double>> v(length);
        std::memcpy(v.data(), bytes.data() + record * length * 16, length * 16);
        return v;
    };
    const auto all = values(psk, 0, nband * per_band), window = values(psi, 0, nwin * per_band);
    // The heads of the first window band are those of one band of PSKFILE.
    bool found = false;
    for (std::size_t b = 0; b < nband && !found; ++b) {
        double diff = 0.0;
        for (std::size_t i = 0; i < heads; ++i) diff += std::abs(window[i] - all[b * heads + i]);
        found = diff < 1e-12;
    }
    EXPECT_TRUE(found);
    for (std::size_t kappa = 0; kappa < 2; ++kappa) {
        EXPECT_GT(std::abs(all[kappa * 9]), 1e-3) << kappa;
        for (std::size_t lm = 1; lm < 9; ++lm) EXPECT_LT(std::abs(all[kappa * 9 + lm]), 1e-8) << kappa << " " << lm;
    }
}

// A density of states over a k-point list has no tetrahedra to integrate:
// the run stops at once naming what it cannot do, and leaves the task file
// as it was.
// The susceptibility task on the LMTO bands: at q = 0 and w = 0 the
// diagonal of the band-pair real part is minus each band's density of
// states at the Fermi level, and their sum the band pass's DOS there; the
// band pairs of the window come as one record per q-mesh point.
TEST_F(TaskOutputs, SusceptibilityAtZeroQIsTheDensityOfStates) {
    folder_->write("cu.hiq", "<FILE=HIQFILE,INPUT=MODERN>\n<section=ctrl>\nl-wave = s\ntbharm = cubic\nnomgchi = 0\n"
                             "ndiv(:) = 8 8 8\nndiw(:) = 8 8 8\nwindow = 0.05\n");
    folder_->write("cu.pnt", "<FILE=PNTFILE,INPUT=MODERN>\n<section=ctrl>\nnqdiv(:) = 2 2 2\nnqpnt = 0\n");
    folder_->write("hiq.ctr", "cu\nini+str+scs+pnt\nhiq\n");
    EngineRun run(*folder_, "cu", "hiq.ctr");
    ASSERT_EQ(run.wait(), 0) << run.out();
    EXPECT_NE(run.out().find("No SCF loop"), std::string::npos) << run.out();
    const double dos = last_number_after(run.out(), " EF,TOS,DOS==", 2);
    const std::string hiq = read_file(path("cu.hiq"));
    std::istringstream in(hiq.substr(hiq.find("<SECTION=REHI>")));
    std::string line;
    std::getline(in, line);  // the section
    std::getline(in, line);  // the frequency
    std::getline(in, line);  // q = 0
    // The record runs to the q line of the next mesh point, b1 / 2.
    std::vector<double> record;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<double> v;
        for (double x; l >> x;) v.push_back(x);
        if (v == std::vector<double>{-0.5, 0.5, 0.5}) break;
        record.insert(record.end(), v.begin(), v.end());
    }
    const std::size_t n = static_cast<std::size_t>(std::lround(std::sqrt(double(record.size() - 1))));
    ASSERT_EQ(n * n + 1, record.size()) << hiq;
    double diagonal = 0.0, all = 0.0;
    for (std::size_t b = 0; b < n; ++b) diagonal += record[b + n * b];
    for (std::size_t i = 0; i < n * n; ++i) all += record[i];
    EXPECT_NEAR(-diagonal, dos, 1e-4 * dos) << hiq;
    EXPECT_NEAR(record[n * n], all, 1e-4 * std::abs(all));
}

TEST_F(TaskOutputs, DensityOfStatesOnAListIsRefused) {
    const std::string task = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\n<section=klst>\n1\n0 0 0\n";
    folder_->write("cu.dos", task);
    folder_->write("list.ctr", "cu\nini+str+scs\ndos\n");
    EngineRun run(*folder_, "cu", "list.ctr");
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.out().find("The density-of-states output BND_WRIDOS on k-point lines or lists is not available in "
                             "this build."),
              std::string::npos)
        << run.out();
    EXPECT_EQ(read_file(path("cu.dos")), task);
}

// A task that cannot give its file stops with status 1 and leaves the task
// file as it was.
TEST_F(TaskOutputs, TaskFilesThatCannotGiveTheirFileAreRefused) {
    struct Case {
        std::string code;
        std::string task;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\nnenrdos = -5\nk-grid = gbas\n", "nenrdos = -5 in cu.dos cannot be negative."},
        {"frs", "<FILE=FRSFILE,INPUT=MODERN>\n<section=ctrl>\nndiv(:) = 0 4 4\n", "ndiv(:) = 0 4 4"},
        {"fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = klst\nfatdata = none\n<section=klst>\n"
                "2000000000\n0 0 0\n", "ends before its record 3"},
        {"fat", "<FILE=FATFILE,INPUT=MODERN>\n<section=ctrl>\nk-grid = dirs\nndivdir = 2147483646\n",
         "ndivdir = 2147483646"},
        // Optics meshes without room for their points or without a range:
        // once a crash, or data read from outside the mesh with status 0.
        {"opt", "<FILE=OPTFILE,INPUT=MODERN>\n<section=ctrl>\nnomgopt = -5\nk-grid = gbas\n",
         "nomgopt = -5 in cu.opt cannot be negative."},
        {"opt", "<FILE=OPTFILE,INPUT=MODERN>\n<section=ctrl>\nnomgopt = -1\nk-grid = gbas\n",
         "nomgopt = -1 in cu.opt cannot be negative."},
        {"opt", "<FILE=OPTFILE,INPUT=MODERN>\n<section=ctrl>\nwminopt = 0.5\nwmaxopt = 0.5\nmeshopt = linear\n",
         "needs wminopt below wmaxopt"},
        {"opt", "<FILE=OPTFILE,INPUT=MODERN>\n<section=ctrl>\nwmaxopt = 1e308\nwbndopt = 0.1\nmeshopt = log\n",
         "mesh is not a number; the limits are too large"},
        {"hiq", "<FILE=HIQFILE,INPUT=MODERN>\n<section=ctrl>\nnomgchi = -1\nwmaxchi = 1.0\n",
         "nomgchi = -1 in cu.hiq cannot be negative."},
    };
    for (const Case& c : cases) {
        folder_->write("cu." + c.code, c.task);
        folder_->write("refused.ctr", "cu\nini+str+scs\n" + c.code + "\n");
        EngineRun run(*folder_, "cu", "refused.ctr");
        EXPECT_EQ(run.wait(), 1) << c.task << run.out();
        EXPECT_NE(run.out().find(c.said), std::string::npos) << c.said << "\n" << run.out();
        EXPECT_EQ(read_file(path("cu." + c.code)), c.task);
    }
}

}  // namespace
