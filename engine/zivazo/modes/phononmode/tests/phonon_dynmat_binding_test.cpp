// The DynMat step and PHNFILE of the phonon run through their binding, on a
// nearest-neighbour central-force fcc crystal (the spring model of the
// phonon perturbation tests) handed in as band sums in spherical components
// and real-space pieces: which formula the spectrum is taken from, which
// run tasks solve and write, what stays unbound, the masses and names the
// run gives, and the file of the last iteration.

#include "phononmode/phonon_dynmat_binding.h"

#include "engine/run_stop.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"
#include "phonon_ptb/phonon_modes.h"
#include "spring_model.h"
#include "supercond/qpoint_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace phononmode {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using phonon_ptb::cplx;
using namespace phonon_ptb::testing;

// eV per sqrt(Ry bohr^-2 amu^-1) with the engine's constants (1.7e-4
// above CODATA's 0.450667).
const double FACTOR = std::sqrt(phonon_ptb::kMassScaleSingle) * phonon_ptb::kEigenToEv;

// The Cartesian components of the spherical ones, x = c (A-1 - A+1),
// y = i c (A-1 + A+1), z = A0, as a 3x3 matrix M(i, mu).
cplx M(int i, int mu) {
    const double c = 0.70710678118655;
    const cplx I(0, 1);
    if (i == 3) return mu == 0 ? 1.0 : 0.0;
    if (mu == 0) return 0.0;
    if (i == 1) return mu == -1 ? c : -c;
    return I * c;
}

// A Cartesian (3, natom, 3, natom) matrix as band sums in spherical
// components: X = M^+ D conj(M) per pair, so that M X M^T = D (M is unitary
// to 1e-14).  Kinds 1 and 3 of panel 1 take a quarter each, kind 6 of
// panel 2 the other half; kind 10 holds each panel's total, kinds 7 and 8
// hold numbers the dynamical matrix does not read.
std::vector<responsesums::DynamicalSums> band_sums(int natom, const std::vector<cplx>& D) {
    std::vector<responsesums::DynamicalSums> panels(2);
    for (auto& p : panels) p.resize(natom);
    for (int a = 1; a <= natom; ++a)
        for (int b = 1; b <= natom; ++b)
            for (int m = -1; m <= 1; ++m)
                for (int n = -1; n <= 1; ++n) {
                    cplx x = 0;
                    for (int i = 1; i <= 3; ++i)
                        for (int j = 1; j <= 3; ++j) x += std::conj(M(i, m)) * D[at(i - 1, a, j - 1, b, natom)] * std::conj(M(j, n));
                    panels[0].at(m, a, n, b, 1) = 0.25 * x;
                    panels[0].at(m, a, n, b, 3) = 0.25 * x;
                    panels[0].at(m, a, n, b, 10) = 0.5 * x;
                    panels[1].at(m, a, n, b, 6) = 0.5 * x;
                    panels[1].at(m, a, n, b, 10) = 0.5 * x;
                    panels[0].at(m, a, n, b, 7) = 3.0;
                    panels[1].at(m, a, n, b, 8) = -7.0;
                }
    return panels;
}

// Copies a Cartesian matrix into slot s of a four-slot piece array.
void put(std::vector<cplx>& t, const std::vector<cplx>& D, int s, double f) {
    for (std::size_t e = 0; e < D.size(); ++e) t[e + D.size() * static_cast<std::size_t>(s - 1)] += f * D[e];
}

// The spring model D split into band terms D - P and pieces that add P to
// formula 1 (TVZ1 = P; THA1 = THA2 = TPW1 = Q/2 cancel there) but take
// Q/2 off formula 2, and a nuclear term 5 D that only formula 4 sees
// without step-function terms.
struct SplitModel {
    int natom;
    Vec3 q;
    std::vector<cplx> D, P, Q;
    std::vector<responsesums::DynamicalSums> band;
    SplitModel(int n, Vec3 qv, double kappa = KAPPA)
        : natom(n), q(qv), D(spring_matrix(n, qv, kappa)), P(spring_matrix(n, qv, 0.3 * kappa)),
          Q(spring_matrix(n, {0.1, 0.2, 0.3}, 0.7 * kappa)) {
        std::vector<cplx> rest = D;
        for (std::size_t e = 0; e < D.size(); ++e) rest[e] -= P[e];
        band = band_sums(n, rest);
    }
    phonon_ptb::DynMatPieces pieces() const {
        phonon_ptb::DynMatPieces p;
        p.sphgrad = [this](std::vector<cplx>& t) { put(t, D, 1, 5.0); };
        p.vzero = [this](std::vector<cplx>& t) { put(t, P, 1, 1.0); };
        p.hartree = [this](std::vector<cplx>& t) {
            put(t, Q, 1, 0.5);
            put(t, Q, 2, 0.5);
        };
        p.plwsph = [this](std::vector<cplx>& t) { put(t, Q, 1, 0.5); };
        return p;
    }
};

DynMatBinding binding(const SplitModel& m, int mode) {
    DynMatBinding b;
    b.mode = mode;
    b.frcpul = mode == 4 ? phonon_ptb::kPulayFull : phonon_ptb::kPulayNone;
    b.phnflag = mode == 4 ? 1 : 0;
    b.epiflag = mode == 5 ? 1 : 0;
    b.phnfile = "phn";
    b.qvector = "7";
    const Vec3 q = m.q;
    b.q = [q] { return std::array<double, 3>{q[0], q[1], q[2]}; };
    b.natom = m.natom;
    b.isort = sorts_of(m.natom);
    b.sortname = {"Cu", "Al"};
    b.amas = masses();
    b.task.assign(static_cast<std::size_t>(3 * m.natom), 1);
    b.band_sums = [&m] { return std::span<const responsesums::DynamicalSums>(m.band); };
    b.pieces = [&m] { return m.pieces(); };
    return b;
}

std::vector<double> thz_spectrum(const fs::path& file) {
    std::ifstream in(file);
    std::vector<double> v;
    bool on = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("S P E C T R U M") != std::string::npos) {
            on = line.find("(THz)") != std::string::npos;
            continue;
        }
        if (!on) continue;
        if (line.find('<') != std::string::npos) break;
        std::istringstream s(line);
        for (std::string item; std::getline(s, item, ',');) v.push_back(std::stod(item));
    }
    return v;
}

// Each case in a scratch folder of its own, which is the run folder: the
// file names are relative, as in a run.
class DynMatBindingTest : public engine::testing::ScratchFolderTest {
protected:
    DynMatBindingTest() : ScratchFolderTest("dynmat_binding_test") {}
    void SetUp() override {
        ScratchFolderTest::SetUp();
        home = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(home);
        ScratchFolderTest::TearDown();
    }
    fs::path home;
};

// A dynmat run: the spectrum is formula 1 of the band terms and pieces,
// which is the spring model, and PHNFILE holds that matrix and spectrum.
// References are closed forms: at Gamma the rigid translation (three zero
// modes, the sum rule the model obeys), at X omega_L = sqrt(2) omega_T =
// sqrt(8 kappa / M), at L omega_L = 2 omega_T = sqrt(8 kappa / M); for the
// four-atom cell of two masses at Gamma numpy's eigh of the mass-weighted
// matrix (phonon_ptb/tests/data/fcc_spring_modes.py).
TEST_F(DynMatBindingTest, DynmatRunSolvesFormulaOneAndWritesIt) {
    const double wt = std::sqrt(4 * KAPPA / MASS_A) * FACTOR, wl = std::sqrt(8 * KAPPA / MASS_A) * FACTOR;
    struct Case {
        int natom;
        Vec3 q;
        std::vector<double> freq;
    };
    const Case cases[] = {
        {1, {0, 0, 0}, {0, 0, 0}},
        {1, {1, 0, 0}, {wt, wt, wl}},
        {1, {.5, .5, .5}, {wl / 2, wl / 2, wl}},
        {4, {0, 0, 0}, {0, 0, 0, 3.093484266034393e-02, 3.093484266034393e-02, 3.093484266034394e-02,
                        3.880719935029665e-02, 3.880719935029665e-02, 3.880719935029665e-02, 5.190835087618594e-02,
                        5.190835087618595e-02, 5.190835087618596e-02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.natom << " atoms, q = " << c.q[0] << " " << c.q[1] << " " << c.q[2]);
        fs::remove("phn7");
        const SplitModel m(c.natom, c.q);
        PhononResponseSteps s;
        const auto r = bind_dynamical_matrix(binding(m, 4), s);
        ASSERT_TRUE(s.dynamical_matrix && s.result_files);
        const auto run = run_until_stop([&] {
            s.dynamical_matrix();
            s.result_files();
        });
        ASSERT_FALSE(run.stopped) << run.message;
        // Formula 1 is the model; formula 2 lies Q/2 below it, and formula 4
        // (full step-function terms) is 5 D + D - P.
        const std::size_t n = m.D.size();
        ASSERT_EQ(r->DYNQ.size(), 4 * n);
        for (std::size_t e = 0; e < n; ++e) {
            EXPECT_NEAR(std::abs(r->DYNQ[e] - m.D[e]), 0.0, 1e-13) << e;
            EXPECT_NEAR(std::abs(r->DYNQ[e + n] - (m.D[e] - 0.5 * m.Q[e])), 0.0, 1e-13) << e;
            EXPECT_NEAR(std::abs(r->DYNQ[e + 3 * n] - (6.0 * m.D[e] - m.P[e])), 0.0, 1e-13) << e;
        }
        ASSERT_EQ(r->PHNFREQ.size(), c.freq.size());
        for (std::size_t l = 0; l < c.freq.size(); ++l)
            EXPECT_NEAR(r->PHNFREQ[l], c.freq[l], c.freq[l] == 0 ? 1e-8 : 1e-12) << l;

        // The file: the matrix to its seven decimals, the spectrum in THz
        // to its five digits.
        ASSERT_TRUE(fs::exists("phn7"));
        const supercond::PhononFileData f = supercond::read_phonon_file("phn7", c.natom, {c.q[0], c.q[1], c.q[2]});
        ASSERT_EQ(f.D.size(), n);
        for (std::size_t e = 0; e < n; ++e) EXPECT_NEAR(std::abs(f.D[e] - m.D[e]), 0.0, 1e-7) << e;
        const std::vector<double> thz = thz_spectrum("phn7");
        ASSERT_EQ(thz.size(), c.freq.size());
        for (std::size_t l = 0; l < c.freq.size(); ++l)
            EXPECT_NEAR(thz[l], c.freq[l] * phonon_ptb::kEvToTerahertz, 5e-5 * std::abs(thz[l]) + 1e-6) << l;
    }
}

// Which run tasks form the matrix, solve it and write it.  Outside a dynmat
// run the band terms are not read (here they would stop the run: they hold
// a different number of atoms), the spectrum is not made and no file is
// written; an epimat run calls no piece, and bound without the
// electron-phonon sums and Fermi-surface values of EPIFILE it leaves its
// result step empty.
TEST_F(DynMatBindingTest, OnlyADynmatRunSolvesAndWrites) {
    const SplitModel m(1, {1, 0, 0});
    std::vector<responsesums::DynamicalSums> wrong(1);
    wrong[0].resize(2);
    for (int mode = 1; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        fs::remove("phn7");
        DynMatBinding b = binding(m, mode);
        if (mode != 4) b.band_sums = [&wrong] { return std::span<const responsesums::DynamicalSums>(wrong); };
        if (mode == 5) b.pieces = [] () -> phonon_ptb::DynMatPieces { engine::TERMINATE("no piece in epimat"); };
        PhononResponseSteps s;
        const auto r = bind_dynamical_matrix(b, s);
        ASSERT_TRUE(s.dynamical_matrix);
        EXPECT_EQ(static_cast<bool>(s.result_files), mode != 5);
        const auto run = run_until_stop([&] {
            s.dynamical_matrix();
            if (s.result_files) s.result_files();
        });
        ASSERT_FALSE(run.stopped) << run.message;
        EXPECT_EQ(fs::exists("phn7"), mode == 4);
        EXPECT_EQ(r->PHNFREQ.empty(), mode != 4);
        if (mode == 5) {
            EXPECT_TRUE(r->DYNQ.empty());
            continue;
        }
        // Without band terms formula 1 is the pieces' P; formula 4 without
        // step-function terms is the nuclear term alone.
        const std::size_t n = m.D.size();
        ASSERT_EQ(r->DYNQ.size(), 4 * n);
        for (std::size_t e = 0; e < n; ++e) {
            const cplx f1 = mode == 4 ? m.D[e] : m.P[e];
            const cplx f4 = mode == 4 ? 6.0 * m.D[e] - m.P[e] : 5.0 * m.D[e];
            EXPECT_NEAR(std::abs(r->DYNQ[e] - f1), 0.0, 1e-13) << e;
            EXPECT_NEAR(std::abs(r->DYNQ[e + 3 * n] - f4), 0.0, 1e-13) << e;
        }
    }
    // In a dynmat run band terms of another cell stop the step, naming both
    // counts, before anything is solved.
    DynMatBinding b = binding(m, 4);
    b.band_sums = [&wrong] { return std::span<const responsesums::DynamicalSums>(wrong); };
    PhononResponseSteps s;
    const auto r = bind_dynamical_matrix(b, s);
    const auto run = run_until_stop([&] { s.dynamical_matrix(); });
    EXPECT_TRUE(run.stopped);
    EXPECT_NE(run.message.find("band terms of the DelBnd pass hold 2 atoms; the run has 1."), std::string::npos)
        << run.message;
    EXPECT_TRUE(r->PHNFREQ.empty());
}

// An epimat run's result step writes EPIFILE from the electron-phonon sums
// and the Fermi-surface values, and the supra mode's reader gives back what
// was put in: sums made in spherical components from chosen Cartesian
// matrices (X = M^+ D conj(M) per pair, so that M X M^T = D) come back as
// those matrices to the file's seven decimals, every harmonic of l = 0 .. L;
// the transport sums as the traces of half their matrices over the velocity
// sum, and out1 + out2 - 2 in.  Without the EPIFILE flag nothing is written.
TEST_F(DynMatBindingTest, EpimatRunWritesTheCouplingFileTheSupraReaderReads) {
    for (int L = 0; L <= 2; ++L)
        for (int natom : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << "l-wave " << L << ", " << natom << " atoms");
            fs::remove("epi7");
            const SplitModel m(natom, {0.5, 0.5, 0.5});
            responsesums::ElectronPhononSums e;
            e.resize(natom, L);
            const std::size_t np = e.blocks();
            // Cartesian targets: harmonic h and transport (t, a, b) of pair
            // element (i, atom, j, atom'), magnitudes 0.05 .. 1.
            auto cart = [&](std::size_t set, int i, int a1, int j, int a2) {
                const double u = static_cast<double>(set * 131 + static_cast<std::size_t>(i + 3 * (a1 - 1) + 7 * j + 19 * (a2 - 1)));
                return cplx(0.05 + 0.5 * (1.0 + std::sin(0.37 * u)), 0.3 * std::cos(1.3 * u));
            };
            auto spherical = [&](std::size_t set, int mu, int a1, int nu, int a2) {
                cplx x = 0;
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) x += std::conj(M(i, mu)) * cart(set, i, a1, j, a2) * std::conj(M(j, nu));
                return x;
            };
            for (int a1 = 1; a1 <= natom; ++a1)
                for (int a2 = 1; a2 <= natom; ++a2)
                    for (int mu = -1; mu <= 1; ++mu)
                        for (int nu = -1; nu <= 1; ++nu) {
                            for (int h = 0; h <= e.nlmm; ++h) e.sum(mu, a1, nu, a2, h) = spherical(static_cast<std::size_t>(h), mu, a1, nu, a2);
                            for (int t = 1; t <= 3; ++t)
                                for (int a = 1; a <= 3; ++a)
                                    for (int b = 1; b <= 3; ++b)
                                        e.trn(mu, a1, nu, a2, t, a, b) =
                                            2.0 * spherical(static_cast<std::size_t>(100 + t + 3 * a + 9 * b), mu, a1, nu, a2);
                        }
            FermiSurfaceValues f;
            f.dos = 6.004566;
            f.v2 = {3.331298, 2.5, 1.25};
            for (int k = 0; k <= (L + 1) * (L + 1); ++k) f.norms.push_back(1.0 / (k + 1.0));
            DynMatBinding b = binding(m, 5);
            b.epifile = "epi";
            b.lwave = L;
            b.coupling_sums = [&e]() -> const responsesums::ElectronPhononSums& { return e; };
            b.fermi = [&f] { return f; };
            for (int flag : {0, 1}) {
                b.epiflag = flag;
                PhononResponseSteps s;
                bind_dynamical_matrix(b, s);
                ASSERT_TRUE(s.result_files);
                const auto run = run_until_stop([&] { s.result_files(); });
                ASSERT_FALSE(run.stopped) << run.message;
                EXPECT_EQ(fs::exists("epi7"), flag == 1);
            }
            const supercond::CouplingFileData d = supercond::read_coupling_file("epi7", natom, L, false, {}, {});
            EXPECT_NEAR(d.q[0], 0.5, 1e-7);
            EXPECT_NEAR(d.q[2], 0.5, 1e-7);
            EXPECT_NEAR(d.dos, f.dos, 1e-6);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.vel[static_cast<std::size_t>(c)], f.v2[static_cast<std::size_t>(c)], 1e-6);
            ASSERT_EQ(d.weights.size(), f.norms.size());
            for (std::size_t k = 0; k < f.norms.size(); ++k) EXPECT_NEAR(d.weights[k], f.norms[k], 5e-7 * std::abs(f.norms[k]));
            ASSERT_EQ(d.W.size(), np * static_cast<std::size_t>(e.nlmm + 1));
            ASSERT_EQ(d.T.size(), np * 4);
            const double norm = f.v2[0] + f.v2[1] + f.v2[2];
            for (int a1 = 1; a1 <= natom; ++a1)
                for (int a2 = 1; a2 <= natom; ++a2)
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) {
                            const std::size_t at = supercond::pair_index(i, a1, j, a2, natom);
                            for (int h = 0; h <= e.nlmm; ++h)
                                EXPECT_NEAR(std::abs(d.W[at + np * static_cast<std::size_t>(h)] -
                                                     cart(static_cast<std::size_t>(h), i + 1, a1, j + 1, a2)),
                                            0.0, 2e-7)
                                    << "harmonic " << h << " (" << i << ", " << a1 << "; " << j << ", " << a2 << ")";
                            std::array<cplx, 3> tr{};
                            for (int t = 1; t <= 3; ++t)
                                for (int a = 1; a <= 3; ++a)
                                    tr[static_cast<std::size_t>(t - 1)] += cart(static_cast<std::size_t>(100 + t + 3 * a + 9 * a), i + 1, a1, j + 1, a2);
                            for (int t = 0; t < 3; ++t)
                                EXPECT_NEAR(std::abs(d.T[at + np * static_cast<std::size_t>(t)] - tr[static_cast<std::size_t>(t)] / norm), 0.0, 1e-6)
                                    << "transport " << t + 1;
                            EXPECT_NEAR(std::abs(d.T[at + np * 3] - (tr[0] + tr[1] - 2.0 * tr[2]) / norm), 0.0, 2e-6);
                        }
        }
}

// Entries whose sources are missing stay empty, and the run's stop names
// them: the pieces in every run but epimat, the band terms in a dynmat run.
TEST_F(DynMatBindingTest, StepsWithoutTheirSourcesStayUnbound) {
    const SplitModel m(1, {1, 0, 0});
    struct Case {
        int mode;
        bool pieces, band, bound;
    };
    const Case cases[] = {
        {1, false, true, false}, {1, true, false, true}, {3, false, false, false},
        {4, true, false, false}, {4, false, true, false}, {4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " pieces " << c.pieces << " band " << c.band);
        DynMatBinding b = binding(m, c.mode);
        if (!c.pieces) b.pieces = nullptr;
        if (!c.band) b.band_sums = nullptr;
        PhononResponseSteps s;
        bind_dynamical_matrix(b, s);
        EXPECT_EQ(static_cast<bool>(s.dynamical_matrix), c.bound);
        EXPECT_EQ(static_cast<bool>(s.result_files), c.bound);
        const std::vector<std::string> missing = missing_phonon_steps(s);
        EXPECT_EQ(std::count(missing.begin(), missing.end(), "DynMat (BNDMAT, PHN_DYNEIG)"), c.bound ? 0 : 1);
        EXPECT_EQ(std::count(missing.begin(), missing.end(), "WRIPHN/WRIEPI"), c.bound ? 0 : 1);
    }
    // A binding of inconsistent sizes stops at once.
    DynMatBinding b = binding(m, 4);
    b.isort = {1, 2};
    PhononResponseSteps s;
    const auto run = run_until_stop([&] { bind_dynamical_matrix(b, s); });
    EXPECT_TRUE(run.stopped);
    EXPECT_NE(run.message.find("bound with 1 atoms, 2 sorts of atoms"), std::string::npos) << run.message;
}

// The run's side: masses and names by sort from INIFILE, the task table,
// the storage flags, and PHNFILE under the name the storage check looked
// for (LRTFILE "phnfile" up to its first blank, then the label); each
// iteration rewrites it with that iteration's matrix.  The four-atom cell
// with Cu at the corner and Al at the face centres.
TEST_F(DynMatBindingTest, RunGivesMassesNamesAndTheFileOfTheLastIteration) {
    PhononModeRun p;
    zivazo::IniSettings& ini = p.d.ini;
    ini.natom = 4;
    ini.is = {1, 2, 2, 2};
    ini.sorts.resize(2);
    ini.sorts[0].name = "Cu        ";
    ini.sorts[0].amas = MASS_A;
    ini.sorts[1].name = "Al        ";
    ini.sorts[1].amas = MASS_B;
    ini.frcpul = phonon_ptb::kPulayFull;
    p.d.lrt.phnfile = "alx  ! the phonon file";
    p.control.MODE = 4;
    p.control.QVEC = "12";
    p.files.PHNFLAG = 1;
    p.ptbtask.natom = 4;
    p.ptbtask.iterations.assign(12, 1);
    const std::string stored = "alx12";  // as the storage check names it

    int iteration = 0;
    const SplitModel first(4, {.2, .3, .1}), second(4, {.2, .3, .1}, 2 * KAPPA);
    DynMatBinding b = dynmat_binding_input(p, [] { return std::array<double, 3>{.2, .3, .1}; });
    EXPECT_EQ(b.amas, (std::vector<double>{MASS_A, MASS_B}));
    EXPECT_EQ(b.isort, (std::vector<int>{1, 2, 2, 2}));
    b.band_sums = [&] { return std::span<const responsesums::DynamicalSums>(iteration == 1 ? first.band : second.band); };
    b.pieces = [&] { return iteration == 1 ? first.pieces() : second.pieces(); };
    PhononResponseSteps s;
    const auto r = bind_dynamical_matrix(b, s);
    ASSERT_TRUE(s.dynamical_matrix && s.result_files);

    // numpy's eigh of the mass-weighted spring matrix (fcc_spring_modes.py);
    // doubling kappa scales every frequency by sqrt(2).
    const std::vector<double> ref{1.418069246949318e-02, 1.703749531930687e-02, 2.402883357584966e-02,
                                  2.953434851441207e-02, 3.053457069832778e-02, 3.437110993279700e-02,
                                  3.527765167770228e-02, 3.913828471077761e-02, 4.221422191828918e-02,
                                  4.570876377800472e-02, 4.745609041491814e-02, 5.017794393170530e-02};
    for (iteration = 1; iteration <= 2; ++iteration) {
        SCOPED_TRACE(iteration);
        const auto run = run_until_stop([&] {
            s.dynamical_matrix();
            s.result_files();
        });
        ASSERT_FALSE(run.stopped) << run.message;
        EXPECT_NE(run.printed.find("Elements: atom # 1 Cu         and # 2 Al"), std::string::npos);
        ASSERT_TRUE(fs::exists(stored));
        const double scale = iteration == 1 ? 1.0 : std::sqrt(2.0);
        ASSERT_EQ(r->PHNFREQ.size(), ref.size());
        for (std::size_t l = 0; l < ref.size(); ++l) EXPECT_NEAR(r->PHNFREQ[l], scale * ref[l], 1e-12) << l;
        const std::vector<double> thz = thz_spectrum(stored);
        ASSERT_EQ(thz.size(), ref.size());
        for (std::size_t l = 0; l < ref.size(); ++l)
            EXPECT_NEAR(thz[l], scale * ref[l] * phonon_ptb::kEvToTerahertz, 5e-5 * std::abs(thz[l])) << l;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace phononmode
