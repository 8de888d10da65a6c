// The QMC solver of the LDA+DMFT impurity step on an s shell: the Hubbard
// atom at particle-hole symmetry (levels -U/2 below the cycle's chemical
// potential, no bath) solved from a QMCFILE beside the cycle, the static
// self-energy, levels, double counting and energy terms handed back, the
// copy with the levels used, and the checks of the file against the shell.

#include "qmc_fits/impurity_qmc.h"

#include "engine/run_stop.h"
#include "engine/testing/run_until_stop.h"
#include "hubfile/hub_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qmc_fits {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using impurity::cplx;

constexpr double kU = 2.0, kMu = 0.3, kVdc = 0.2;

const char* kFile =
    "<FILE=QMCFILE,INPUT=MODERN>\n"
    "<section=ctrl>\nmethod = qmcjw1\n"
    "<section=mesh>\nnmsb = 31\nnmsl = 31\ntemp = 0.25\nchem = 0.7\n"
    "<section=shel>\neloc(:) = 0.5 0.5      ! Local level energies\nf0 = 2.0\nsigint = none\n"
    "<section=sets>\nntau = 16\nnwup = 200\nnswp = 4000\nnsmp = 1\n";

struct Fixture {
    fs::path dir;
    zivazo::hub::CorrTables corr;
    dmftmesh::FrequencyMeshes meshes;
    QmcfileCycle cycle;
    impurity::ShellProblem p;
    impurity::ImpurityEnergies e{1.0, 1.0, 1.0, 1.0, 1.0};

    explicit Fixture(const std::string& tag, const std::string& text = kFile) {
        dir = fs::temp_directory_path() / ("impurity_qmc_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "case.qmc") << text;
        auto tab = [](auto v) { return zivazo::hub::ShellTable<decltype(v)>(0, 1, v); };
        corr.impinfo = tab(std::vector<std::string>{"qmcfile = CASE"});
        corr.ninfo = tab(1);
        corr.crdsys = tab(2);
        corr.slater = tab(std::vector<double>{kU});
        corr.npol = tab(0);
        corr.imprun = tab(1);
        corr.kstates = tab(std::vector<std::vector<int>>{{1, 2}});
        corr.implev = tab(11);
        corr.dcount = tab(0);
        corr.sigmai = tab(21);
        corr.aconst = tab(0.0);
        corr.impinf = tab(0);
        dmftmesh::MeshSettings ms;
        ms.nmsb = 31;
        ms.nmsl = 31;
        ms.temp = 0.25;
        dmftmesh::HUB_MSBMESH(ms, meshes);
        cycle.nspin = 2;
        cycle.scheme = 3;
        cycle.chem = kMu;
        cycle.mesh.nmsb = 31;
        cycle.mesh.nmsl = 31;
        cycle.mesh.temp = 0.25;
        cycle.mesh.grid = 2;
        cycle.mesh.Nmsm = meshes.nfrq;
        cycle.meshes = &meshes;
        cycle.folder = dir;
        p = impurity::ShellProblem(0, meshes.nfrq, 3, 1, 1);
        p.uavg = kU;
        for (int k = 1; k <= 2; ++k) {
            p.occupation(k, k) = 0.5;
            p.double_counting(k, k) = kVdc;
            p.local_levels(k, k) = kMu - kU / 2.0;  // EIMP: the level -U/2 below MU
        }
    }
    ~Fixture() { fs::remove_all(dir); }
    void solve() { IMP_IMPQMC(0, 1, p, e, cycle, corr); }
};

// The Hubbard atom: levels from the cycle, the solver's occupation one
// electron, Re Sigma = U/2 on the mesh, and the static part chosen by
// u(ns-n) = U n(other spin) handed back with the energy terms added to
// what the caller passed.  Over repeated calls (independent draws of the
// same generator) one spin's occupation spreads by 0.06 around 1/2, the
// total stays 1 to 1e-6.
TEST(ImpurityQmc, HubbardAtomFromTheCycle) {
    Fixture fx("atom");
    fx.corr.impinf(0, 1) = 2;
    const std::string before = [&] {
        std::ostringstream s;
        s << std::ifstream(fx.dir / "case.qmc").rdbuf();
        return s.str();
    }();
    fx.solve();
    const impurity::ShellProblem& p = fx.p;
    EXPECT_NEAR(p.impurity_electrons, 1.0, 0.015);
    EXPECT_NEAR(p.occupation(1, 1).real(), 0.5, 1e-15);  // the cycle's own is kept
    EXPECT_DOUBLE_EQ(p.lattice_electrons, 1.0);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_DOUBLE_EQ(p.impurity_levels(k, k).real(), -kU / 2.0);  // ELOUT = level - MU
        EXPECT_NEAR(p.sigma_inf(k, k).real(), kU / 2.0, 1e-14);      // C3 = U n(-s)
        EXPECT_EQ(p.double_counting(k, k), cplx(kVdc));               // dcount none
    }
    // A moment forms at beta U = 8, so each spin's Sigma is shifted; their
    // mean stays U/2 at particle-hole symmetry.
    for (int n : {0, 1, 5, 31})
        EXPECT_NEAR((p.sigma(n, 1, 1).real() + p.sigma(n, 2, 2).real()) / 2.0, kU / 2.0, 0.02) << "point " << n;
    EXPECT_EQ(p.sigma_inf(1, 2), cplx(0.0));
    EXPECT_DOUBLE_EQ(fx.e.eint_w, 1.0);        // no local Green function given
    EXPECT_NEAR(fx.e.eint_s, 1.5, 1e-14);      // 1/2 C3 n, both spins
    EXPECT_NEAR(fx.e.eint_g, 1.5, 1e-14);      // EsigS
    EXPECT_NEAR(fx.e.edbc_s, 1.1, 1e-14);      // 1/2 VDC n
    EXPECT_NEAR(fx.e.edbc_g, 1.1, 1e-14);

    // The copy: chem 0 and the levels used; the QMCFILE as it was.
    std::ostringstream qms;
    qms << std::ifstream(fx.dir / "case.qms").rdbuf();
    EXPECT_NE(qms.str().find("chem = 0.0"), std::string::npos) << qms.str();
    EXPECT_NE(qms.str().find("eloc(:) =-1.00000 -1.00000"), std::string::npos) << qms.str();
    std::ostringstream after;
    after << std::ifstream(fx.dir / "case.qmc").rdbuf();
    EXPECT_EQ(after.str(), before);
    for (const auto& entry : fs::directory_iterator(fx.dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// Level codes: fixlev takes the file's eloc, dcount fixlev then gives the
// double counting that turns the bare level into it; implev none is refused.
TEST(ImpurityQmc, LevelCodes) {
    Fixture fx("levels");
    fx.corr.implev(0, 1) = 30;
    fx.corr.dcount(0, 1) = 40;
    fx.corr.sigmai(0, 1) = 0;
    fx.solve();
    for (int k = 1; k <= 2; ++k) {
        EXPECT_DOUBLE_EQ(fx.p.impurity_levels(k, k).real(), 0.5);
        // bare level EIMP - SIGSTAT + VDC = MU - U/2 + 0.2; minus MU and the level.
        EXPECT_NEAR(fx.p.double_counting(k, k).real(), -kU / 2.0 + kVdc - 0.5, 1e-14);
    }
    Fixture none("none");
    none.corr.implev(0, 1) = 0;
    EXPECT_NE(run_until_stop([&] { none.solve(); }).message.find("implev none"), std::string::npos);
}

// Double counting by formula, with the levels taken as minus it (matvdc):
// at n = 1/2 per spin u(ns-a) with a = 1/2 and u(ns-n) both give U/2, so the
// level is -U/2; EdbcS carries 2a where the potential has a.
TEST(ImpurityQmc, FormulaDoubleCounting) {
    struct Case {
        int dcount;
        double vdc, edbc_s;
    };
    const Case cases[] = {
        {11, 1.0, 1.0},  // 1/2 n [U n - 2a U + U n] = 0 per orbital
        {21, 1.0, 1.5},  // factor 1 - 2/NST = 0: U n(-s) only
    };
    for (const Case& c : cases) {
        Fixture fx("dc" + std::to_string(c.dcount));
        fx.corr.implev(0, 1) = 21;
        fx.corr.dcount(0, 1) = c.dcount;
        fx.corr.aconst(0, 1) = 0.5;
        fx.solve();
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NEAR(fx.p.double_counting(k, k).real(), c.vdc, 1e-14) << c.dcount;
            EXPECT_NEAR(fx.p.impurity_levels(k, k).real(), -kU / 2.0, 1e-14) << c.dcount;
        }
        EXPECT_NEAR(fx.e.edbc_s, c.edbc_s, 1e-14) << c.dcount;
        EXPECT_NEAR(fx.p.impurity_electrons, 1.0, 0.015) << c.dcount;
    }
}

// The shell of the tests below with the two spin-orbitals declared
// degenerate (kstates 1 1 in the HUBFILE and the QMCFILE): the solver
// averages the spins, so each holds half the solution's electrons.  The
// cycle's occupation is set apart from it, 0.3 and 0.7, and the interaction
// is that of an s shell, <ab|V|cd> = U when a, c and b, d have the same spin.
struct DegenerateFixture : Fixture {
    static constexpr double kUp = 0.3, kDown = 0.7;
    explicit DegenerateFixture(const std::string& tag)
        : Fixture(tag,
                  "<FILE=QMCFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = qmcjw1\n"
                  "<section=mesh>\nnmsb = 31\nnmsl = 31\ntemp = 0.25\nchem = 0.7\n"
                  "<section=shel>\neloc(:) = 0.5 0.5\nkstates(:) = 1 1\nf0 = 2.0\nsigint = none\n"
                  "<section=sets>\nntau = 16\nnwup = 200\nnswp = 4000\nnsmp = 1\n") {
        corr.kstates(0, 1) = {{1, 1}};
        p.occupation(1, 1) = kUp;
        p.occupation(2, 2) = kDown;
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) p.umat[static_cast<std::size_t>((a - 1) + 2 * (b - 1) + 4 * (a - 1) + 8 * (b - 1))] = kU;
    }
    // The solution's electrons per spin-orbital.
    double nimp() const { return p.impurity_electrons / 2.0; }
};

// The static self-energy by sigmai: the Hartree-Fock self-energy of an s
// shell is U times the other spin's occupation, of the cycle (11, 21) or of
// the solution (12, 22), and EintS is its energy U n_up n_dn.
TEST(ImpurityQmc, HartreeFockCandidates) {
    for (int sigmai : {11, 12, 21, 22}) {
        DegenerateFixture fx("hf" + std::to_string(sigmai));
        fx.corr.sigmai(0, 1) = sigmai;
        fx.solve();
        const bool cycle = sigmai % 10 == 1;
        const double up = cycle ? fx.kUp : fx.nimp(), down = cycle ? fx.kDown : fx.nimp();
        EXPECT_NEAR(fx.p.impurity_electrons, 1.0, 0.015) << sigmai;
        EXPECT_NEAR(fx.p.sigma_inf(1, 1).real(), kU * down, 1e-12) << sigmai;
        EXPECT_NEAR(fx.p.sigma_inf(2, 2).real(), kU * up, 1e-12) << sigmai;
        EXPECT_EQ(fx.p.sigma_inf(1, 2), cplx(0.0)) << sigmai;
        EXPECT_NEAR(fx.e.eint_s - 1.0, kU * up * down, 1e-12) << sigmai;
    }
}

// Double counting from each occupation set: the cycle's spin-averaged
// occupation (12, 22), the solution's (13, 23) and its spin average (14,
// 24).  The spins are solved apart here, so the solution's occupations
// differ (a moment forms at beta U = 8); each is read back from the static
// self-energy U n(other spin) of sigmai 22.  Around the mean field (a = 1/2)
// V_s = U(N - 1/2) - J(N_s - 1/2), energy U/2 N(N-1) - J/2 sum_s N_s(N_s-1);
// around the shell V_s = U N_(-s), energy U N_up N_dn (an s shell has no J
// part).  The cycle hands U/2, the potential of its averaged occupation, so
// that the solver's level stays -U/2.
TEST(ImpurityQmc, FormulaDoubleCountingOfEverySet) {
    constexpr double J = 0.4;
    for (int dcount : {12, 13, 14, 22, 23, 24}) {
        Fixture fx("dcs" + std::to_string(dcount));
        fx.p.occupation(1, 1) = DegenerateFixture::kUp;
        fx.p.occupation(2, 2) = DegenerateFixture::kDown;
        fx.corr.sigmai(0, 1) = 22;
        fx.corr.dcount(0, 1) = dcount;
        fx.corr.aconst(0, 1) = 0.5;
        fx.p.javg = J;
        for (int k = 1; k <= 2; ++k) fx.p.double_counting(k, k) = kU / 2.0;
        fx.solve();
        ASSERT_NEAR(fx.p.impurity_electrons, 1.0, 0.015) << dcount;
        const double up = fx.p.sigma_inf(2, 2).real() / kU, down = fx.p.sigma_inf(1, 1).real() / kU;
        ASSERT_NEAR(up + down, fx.p.impurity_electrons, 1e-12) << dcount;
        // Each spin's share of the set.
        double n[2] = {up, down};
        if (dcount % 10 == 2) n[0] = n[1] = 0.5;
        if (dcount % 10 == 4) n[0] = n[1] = (up + down) / 2.0;
        const double N = n[0] + n[1];
        double vdc[2], edbc = 0.0;
        for (int sp = 0; sp < 2; ++sp) vdc[sp] = dcount < 20 ? kU * (N - 0.5) - J * (n[sp] - 0.5) : kU * n[1 - sp];
        if (dcount < 20) {
            edbc = kU / 2.0 * N * (N - 1.0);
            for (double x : n) edbc -= J / 2.0 * x * (x - 1.0);
        } else {
            edbc = kU * n[0] * n[1];
        }
        for (int k = 1; k <= 2; ++k) EXPECT_NEAR(fx.p.double_counting(k, k).real(), vdc[k - 1], 1e-12) << dcount;
        EXPECT_NEAR(fx.e.edbc_s - 1.0, edbc, 1e-12) << dcount;
        // EdbcG is 1/2 Tr[Vdc n] on the cycle's occupation.
        EXPECT_NEAR(fx.e.edbc_g - 1.0, 0.5 * (vdc[0] * DegenerateFixture::kUp + vdc[1] * DegenerateFixture::kDown), 1e-12)
            << dcount;
    }
}

// The rational scheme with the QMC solver on the Hubbard atom, the spins
// averaged (kstates 1 1): the solver's spectral moments give one Green-
// function pole per part, the pole fit turns them into one self-energy
// pole, and the scheme's sum hands back Sigma(z) = U/2 + V/(z - P).  The
// atom's moments in closed form (levels -U/2 from the chemical potential):
// weight 1, first moment E - mu + Sigma(oo) = 0, occupied weight 1/2 and
// occupied first moment T sum (Sigma - U/2) G = -(U/4) tanh(beta U/4).
// The fit puts its poles at -+a, a = (U/2) tanh(beta U/4), so the self-
// energy pole lies at P = 0 with V = a^2 (U^2/4 at zero temperature).
// Repeated calls draw on the same generator, so they are independent
// samples: mean and standard error over them, 3 sigma.
TEST(ImpurityQmc, RationalSchemeGivesTheAtomsSelfEnergyPole) {
    constexpr int kCalls = 8;
    const double a = kU / 2.0 * std::tanh(4.0 * kU / 4.0);  // beta = 4
    const auto mean_err = [](const std::vector<double>& x) {
        double m = 0.0, v = 0.0;
        for (double y : x) m += y;
        m /= static_cast<double>(x.size());
        for (double y : x) v += (y - m) * (y - m);
        return std::pair{m, std::sqrt(v / static_cast<double>(x.size() - 1) / static_cast<double>(x.size()))};
    };
    for (const char* method : {"qmcjw1", "qmcqx1"}) {
        const std::string text = std::string("<FILE=QMCFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = ") + method +
                                 "\n<section=mesh>\nnmsb = 31\nnmsl = 31\ntemp = 0.25\nchem = 0.7\n"
                                 "<section=shel>\neloc(:) = 0.5 0.5\nkstates(:) = 1 1\nf0 = 2.0\n"
                                 "sigint = mom2\nnpol = 1\n"
                                 "<section=sets>\nntau = 16\nnwup = 200\nnswp = 4000\nnsmp = 1\n";
        std::vector<double> V, P;
        for (int call = 0; call < kCalls; ++call) {
            Fixture fx(std::string("rat") + method + std::to_string(call), text);
            fx.corr.kstates(0, 1) = {{1, 1}};
            fx.corr.npol(0, 1) = 1;
            fx.cycle.scheme = 4;
            fx.solve();
            const impurity::ShellProblem& p = fx.p;
            const cplx r = p.sigma_poles.right(1, 1, 1), l = p.sigma_poles.left(1, 1, 1);
            const cplx pos = p.sigma_poles.position(1, 1, 1), f = p.sigma_poles.factor(1, 1, 1);
            V.push_back((r * l).real());
            P.push_back(pos.real());
            // The averaged spins share their pole; the scheme's sum is that pole on U/2.
            for (int k = 1; k <= 2; ++k) {
                ASSERT_EQ(p.sigma_poles.right(k, k, 1) * p.sigma_poles.left(k, k, 1), r * l) << method;
                for (int n : {0, 3, 31}) {
                    const cplx z = fx.meshes.zfrq[static_cast<std::size_t>(n)];
                    EXPECT_LT(std::abs(p.sigma(n, k, k) - (kU / 2.0 + r * l / (z * f - pos))), 1e-12) << method << n;
                }
            }
        }
        const auto [v, dv] = mean_err(V);
        const auto [pp, dp] = mean_err(P);
        EXPECT_LT(dv, 0.01) << method;
        EXPECT_NEAR(v, a * a, 3.0 * dv) << method;
        EXPECT_NEAR(pp, 0.0, 3.0 * dp + 1e-9) << method;
    }
}

// The file against the shell, and the names of the files.
TEST(ImpurityQmc, RefusedFiles) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"no information", [](Fixture& f) { f.corr.ninfo(0, 1) = 0; }, "<IMP_IMPQMC>:: IMPINFO is empty"},
        {"no file", [](Fixture& f) { f.corr.impinfo(0, 1) = {"qmcfile = other"}; }, "<QMCFILE> not found!"},
        {"format", [](Fixture& f) { std::ofstream(f.dir / "case.qmc") << "<FILE=QMCFILE>\n"; },
         "<QMCFILE> format not recognized!"},
        {"crdsys", [](Fixture& f) { f.corr.crdsys(0, 1) = 1; }, "<QMCFILE>:  Coordinate system mismatch"},
        {"slater", [](Fixture& f) { f.corr.slater(0, 1) = {kU + 1e-9}; }, "<QMCFILE>: Slater integrals mismatch"},
        {"npol", [](Fixture& f) { f.corr.npol(0, 1) = 1; }, "<QMCFILE>: nPol mismatch"},
        {"runs", [](Fixture& f) { f.corr.imprun(0, 1) = 2; }, "<QMCFILE>: NrunSHL mismatch"},
        {"states", [](Fixture& f) { f.corr.kstates(0, 1) = {{1, 1}}; }, "<QMCFILE>: KstSHL(:) mismatch"},
        {"temperature", [](Fixture& f) { f.cycle.mesh.temp = 0.2; }, "<QMCFILE>: temp mismatch"},
        {"momn", [](Fixture& f) {
             std::string text = kFile;
             text.replace(text.find("sigint = none"), 13, "sigint = momn\nnpol = 3");
             std::ofstream(f.dir / "case.qmc") << text;
             f.corr.npol(0, 1) = 3;
         },
         "sigint momn with npol = 3 needs the spectral moments up to order 3"},
        {"outside", [](Fixture& f) {
             f.corr.impinf(0, 1) = 2;
             f.corr.impinfo(0, 1) = {"qmcfile = sub/../../" + f.dir.filename().string() + "_out"};
             fs::create_directories(f.dir / "sub");
             std::ofstream(f.dir.parent_path() / (f.dir.filename().string() + "_out.qmc")) << kFile;
         },
         "lies outside the working folder"},
    };
    for (const Case& c : cases) {
        Fixture fx(std::string("refused_") + c.what);
        c.change(fx);
        const auto stop = run_until_stop([&] { fx.solve(); });
        EXPECT_NE(stop.message.find(c.message), std::string::npos) << c.what << ": " << stop.message;
        fs::remove(fx.dir.parent_path() / (fx.dir.filename().string() + "_out.qmc"));
        EXPECT_FALSE(fs::exists(fx.dir / "case.qms")) << c.what;
    }
}

}  // namespace
}  // namespace qmc_fits
