// The cluster solver of the LDA+DMFT impurity step on an s shell: the
// Hubbard atom at particle-hole symmetry (levels -U/2 below the cycle's
// chemical potential) solved exactly from a RATFILE beside the cycle, with
// no bath (method shells) and with a bath level that does not couple
// far above the chemical potential (clsdr2); without interaction, baths from
// the RATFILE, the cycle's hybridisation poles and the tight-binding model;
// and the files and methods refused.

#include "qmc_fits/impurity_rat.h"

#include "hopping_model_fixture.h"

#include "engine/run_stop.h"
#include "engine/testing/run_until_stop.h"
#include "hubfile/hub_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace qmc_fits {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using impurity::cplx;

constexpr double kU = 2.0, kMu = 0.3, kVdc = 0.2, kT = 0.25;

// The file's own mesh, temperature and chemical potential differ from the
// cycle's: the cycle's are used.
std::string rat_file(const std::string& method = "shells", const std::string& bath = "") {
    return "<FILE=RATFILE,INPUT=MODERN>\n"
           "<section=ctrl>\nmethod = " + method + "\norbmom = none\n"
           "<section=mesh>\nnmsb = 12\nnmsl = 12\ntemp = 0.1\nchem = 0.7\nfill = 1\nkfrm = keep\n"
           "<section=shel>\ncstate = El@0::1s\nnfill = 1\nnfluc = 1\neloc(:) = 0.5 0.5      ! Local level energies\n"
           "f0 = 2.0\nsigint = none\n" + bath;
}

struct Fixture {
    fs::path dir;
    zivazo::hub::CorrTables corr;
    dmftmesh::FrequencyMeshes meshes;
    QmcfileCycle cycle;
    impurity::ShellProblem p;
    impurity::ImpurityEnergies e{1.0, 1.0, 1.0, 1.0, 1.0};

    explicit Fixture(const std::string& tag, const std::string& text = rat_file()) {
        dir = fs::temp_directory_path() / ("impurity_rat_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "case.rat") << text;
        auto tab = [](auto v) { return zivazo::hub::ShellTable<decltype(v)>(0, 1, v); };
        corr.impinfo = tab(std::vector<std::string>{"ratfile = CASE"});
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
        ms.temp = kT;
        dmftmesh::HUB_MSBMESH(ms, meshes);
        cycle.nspin = 2;
        cycle.scheme = 3;
        cycle.chem = kMu;
        cycle.mesh.nmsb = 31;
        cycle.mesh.nmsl = 31;
        cycle.mesh.temp = kT;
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
        // The local Green function: the atom's own, z / (z^2 - U^2/4).
        for (int n = 0; n <= meshes.nfrq; ++n) {
            const cplx zn = meshes.zfrq[static_cast<std::size_t>(n)];
            for (int k = 1; k <= 2; ++k) p.local_green(n, k, k) = zn / (zn * zn - kU * kU / 4.0);
        }
    }
    ~Fixture() { fs::remove_all(dir); }
    void solve() { IMP_IMPRATF(0, 1, p, e, cycle, corr); }

    // The cycle's tight-binding model: the shell's s orbital on atom 1 hops
    // by V to the s orbital of level eb on its one neighbour.
    std::unique_ptr<testing::HoppingModelFixture> model;
    void use_dimer(double eb, double V) {
        model = std::make_unique<testing::HoppingModelFixture>(1, std::vector<std::string>{"Imp", "Ligand"},
                                                               std::vector<int>{0, 0}, std::vector<std::vector<int>>{{0}, {0}},
                                                               std::vector<int>{2});
        model->set(1, 0, 0, 0, 0, 0, 7.0);  // the shell's own on-site level is not the solver's
        model->set(2, 0, 0, 0, 0, 0, eb);
        model->set(1, 1, 0, 0, 0, 0, V);
        cycle.tight_binding = &model->model;
    }
};

// The Hubbard atom at particle-hole symmetry, exactly at any temperature:
// Sigma(z) = U/2 + U^2 / (4 z), one electron, and the energy terms.  With
// this G, (Sigma - U/2) G = -(U^2/4) / (w^2 + U^2/4) on the Matsubara axis,
// summed with the mesh weights for EintW.  A bath level that couples to
// nothing (vhyb 0) must leave the shell's result as it is.
TEST(ImpurityRat, HubbardAtomHasTheExactAtomicSelfEnergy) {
    const std::string uncoupled = "<section=clus>\nnbat = 1\n<section=blev>\nbstate = bath\nndeg = 2\n"
                                  "ebat(:) = 50.0 50.0\nvhyb(:) = 0.0 0.0 0.0 0.0\n";
    for (const auto& [what, text] : {std::pair{"shells", rat_file()}, std::pair{"clsdr2", rat_file("clsdr2", uncoupled)}}) {
        Fixture fx(what, text);
        fx.solve();
        const impurity::ShellProblem& p = fx.p;
        EXPECT_NEAR(p.impurity_electrons, 1.0, 1e-12) << what;
        EXPECT_DOUBLE_EQ(p.lattice_electrons, 1.0) << what;
        double expected_w = 0.0;
        for (int n = 0; n <= fx.meshes.nfrq; ++n) {
            const cplx zn = fx.meshes.zfrq[static_cast<std::size_t>(n)];
            const double wn = zn.imag();
            expected_w += 2.0 * kT * fx.meshes.sfrq[static_cast<std::size_t>(n)] * (-kU * kU / 4.0) / (wn * wn + kU * kU / 4.0);
            for (int k = 1; k <= 2; ++k)
                EXPECT_LT(std::abs(p.sigma(n, k, k) - (kU / 2.0 + kU * kU / (4.0 * zn))), 1e-10) << what << " point " << n;
            EXPECT_LT(std::abs(p.sigma(n, 1, 2)), 1e-12) << what;
        }
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NEAR(p.impurity_levels(k, k).real(), -kU / 2.0, 1e-14) << what;  // ELOUT = level - MU
            EXPECT_NEAR(p.sigma_inf(k, k).real(), kU / 2.0, 1e-12) << what;         // C3 = U n(-s)
            EXPECT_EQ(p.double_counting(k, k), cplx(kVdc)) << what;                  // dcount none
        }
        EXPECT_NEAR(fx.e.eint_w, 1.0 + expected_w, 1e-10) << what;
        EXPECT_NEAR(fx.e.eint_s, 1.5, 1e-12) << what;  // 1/2 C3 n, both spins
        EXPECT_NEAR(fx.e.eint_g, 1.5, 1e-12) << what;
        EXPECT_NEAR(fx.e.edbc_s, 1.1, 1e-12) << what;  // 1/2 VDC n
        EXPECT_NEAR(fx.e.edbc_g, 1.1, 1e-12) << what;
        // Over the whole Matsubara axis, half the trace of the sum is
        // -(U/4) tanh(beta U / 4); the mesh's tail (above 31 points) is cut off.
        EXPECT_NEAR(expected_w, -kU / 4.0 * std::tanh(kU / (4.0 * kT)), 0.01);
    }
}

// Without interaction the shell and a bath level of coupling V are a free
// two-level system per spin: no self-energy, and the shell holds
// sum_k |<d|k>|^2 f(E_k) electrons per spin at the cycle's temperature.
// Every cluster filling 0..4 is admitted (fill 2, nfluc 2).
TEST(ImpurityRat, FreeShellWithABathLevelHoldsTheTwoLevelOccupation) {
    const double ed = -kU / 2.0, eb = 0.0, V = 0.5;
    std::string text = rat_file("clsdr2", "<section=clus>\nnbat = 1\n<section=blev>\nbstate = bath\nndeg = 2\n"
                                          "ebat(:) = 0.0 0.0\nvhyb(:) = 0.5 0.0 0.0 0.5\n");
    text.replace(text.find("fill = 1"), 8, "fill = 2");
    text.replace(text.find("nfluc = 1"), 9, "nfluc = 2");
    text.replace(text.find("f0 = 2.0"), 8, "f0 = 0.0");
    Fixture fx("free", text);
    fx.corr.slater(0, 1) = {0.0};
    fx.p.uavg = 0.0;
    fx.solve();
    const double mid = (ed + eb) / 2.0, half = std::sqrt((ed - eb) * (ed - eb) / 4.0 + V * V);
    double nd = 0.0;
    for (double E : {mid - half, mid + half}) {
        const double weight = V * V / (V * V + (E - ed) * (E - ed));  // |<d|k>|^2
        nd += weight / (std::exp(E / kT) + 1.0);
    }
    EXPECT_NEAR(fx.p.impurity_electrons, 2.0 * nd, 1e-10);
    for (int n = 0; n <= fx.meshes.nfrq; ++n)
        for (int k = 1; k <= 2; ++k) EXPECT_LT(std::abs(fx.p.sigma(n, k, k)), 1e-10) << "point " << n;
}

// bathlev scfhyb: the bath is the cycle's hybridisation, one pole per
// spin-orbital (level eb = 0.15 above MU, coupling V = 0.45), not the blev
// section's levels: the shell holds the two-level occupation of those.
TEST(ImpurityRat, FittedBathIsTheCyclesHybridisationPoles) {
    const double ed = -kU / 2.0, eb = 0.15, V = 0.45;
    std::string text = rat_file("clsdr2", "npld = 1\n<section=clus>\nnbat = 1\nbathlev = scfhyb\n<section=blev>\n"
                                          "bstate = bath\nndeg = 2\nebat(:) = 0.9 0.9\nvhyb(:) = 0.1 0.0 0.0 0.1\n");
    text.replace(text.find("fill = 1"), 8, "fill = 2");
    text.replace(text.find("nfluc = 1"), 9, "nfluc = 2");
    text.replace(text.find("f0 = 2.0"), 8, "f0 = 0.0");
    Fixture fx("fitted", text);
    fx.corr.slater(0, 1) = {0.0};
    fx.p.uavg = 0.0;
    for (int k = 1; k <= 2; ++k) {
        fx.p.delta_poles.right(k, k, 1) = fx.p.delta_poles.left(k, k, 1) = V;
        fx.p.delta_poles.position(k, k, 1) = eb;
        fx.p.delta_poles.factor(k, k, 1) = 1.0;
    }
    fx.solve();
    const double mid = (ed + eb) / 2.0, half = std::sqrt((ed - eb) * (ed - eb) / 4.0 + V * V);
    double nd = 0.0;
    for (double E : {mid - half, mid + half}) {
        const double weight = V * V / (V * V + (E - ed) * (E - ed));  // |<d|k>|^2
        nd += weight / (std::exp(E / kT) + 1.0);
    }
    EXPECT_NEAR(fx.p.impurity_electrons, 2.0 * nd, 1e-10);
    for (int n = 0; n <= fx.meshes.nfrq; ++n)
        for (int k = 1; k <= 2; ++k) EXPECT_LT(std::abs(fx.p.sigma(n, k, k)), 1e-10) << "point " << n;
}

// bathlev fixhop: the bath is the tight-binding model's (the neighbour's
// level eb = 0.15 above MU, hopping V = 0.45), not the blev section's: the
// shell holds the two-level occupation of the model's own dimer, and the
// RSCFILE records that bath.
TEST(ImpurityRat, BathFromTheHoppingsIsTheModelsOwn) {
    const double ed = -kU / 2.0, eb = 0.15, V = 0.45;
    std::string text = rat_file("clsdr2", "<section=clus>\nnbat = 1\nbathlev = fixhop\n<section=blev>\n"
                                          "bstate = bath\nndeg = 2\nebat(:) = 0.9 0.9\nvhyb(:) = 0.1 0.0 0.0 0.1\n");
    text.replace(text.find("fill = 1"), 8, "fill = 2");
    text.replace(text.find("nfluc = 1"), 9, "nfluc = 2");
    text.replace(text.find("f0 = 2.0"), 8, "f0 = 0.0");
    Fixture fx("hopping", text);
    fx.corr.slater(0, 1) = {0.0};
    fx.corr.impinf(0, 1) = 2;
    fx.p.uavg = 0.0;
    fx.use_dimer(eb, V);
    fx.solve();
    const double mid = (ed + eb) / 2.0, half = std::sqrt((ed - eb) * (ed - eb) / 4.0 + V * V);
    double nd = 0.0;
    for (double E : {mid - half, mid + half}) {
        const double weight = V * V / (V * V + (E - ed) * (E - ed));  // |<d|k>|^2
        nd += weight / (std::exp(E / kT) + 1.0);
    }
    EXPECT_NEAR(fx.p.impurity_electrons, 2.0 * nd, 1e-10);
    for (int n = 0; n <= fx.meshes.nfrq; ++n)
        for (int k = 1; k <= 2; ++k) EXPECT_LT(std::abs(fx.p.sigma(n, k, k)), 1e-10) << "point " << n;
    std::ostringstream rsc;
    rsc << std::ifstream(fx.dir / "case.rsc").rdbuf();
    const std::string out = rsc.str();
    const std::size_t levels = out.find("ebat(:) =");
    ASSERT_NE(levels, std::string::npos) << out;
    std::istringstream values(out.substr(levels + 9));
    double eb1 = 0.0, eb2 = 0.0;
    values >> eb1 >> eb2;
    EXPECT_NEAR(eb1, eb, 1e-14);
    EXPECT_NEAR(eb2, eb, 1e-14);
    EXPECT_NE(out.find("vhyb(:) = 0.45000  0.00000  0.00000  0.45000", levels), std::string::npos) << out;
}

// With impinf save the RSCFILE holds chem = 0.0 and the levels used, and the
// RATFILE stays as it was.
TEST(ImpurityRat, SaveWritesTheLevelsUsed) {
    Fixture fx("save");
    fx.corr.impinf(0, 1) = 2;
    fx.solve();
    std::ostringstream rsc, rat;
    rsc << std::ifstream(fx.dir / "case.rsc").rdbuf();
    rat << std::ifstream(fx.dir / "case.rat").rdbuf();
    EXPECT_NE(rsc.str().find("chem = 0.0"), std::string::npos) << rsc.str();
    EXPECT_NE(rsc.str().find("eloc(:) =-1.00000 -1.00000"), std::string::npos) << rsc.str();
    EXPECT_EQ(rat.str(), rat_file());

    // With bath levels: ebat relative to MU and vhyb as the file gave them
    // (before its vscl), so the copy reads back as the bath solved.
    const std::string bath = "<section=clus>\nnbat = 2\n"
                             "<section=blev>\nbstate = b1\nndeg = 1\nebat(:) = 0.1\nvscl = 2.0\nvhyb(:) = 0.25 0.0\n"
                             "<section=blev>\nbstate = b2\nndeg = 1\nebat(:) = -0.2\nvhyb(:) = 0.0 0.5\n";
    Fixture fb("savebath", rat_file("clsdr2", bath));
    fb.corr.impinf(0, 1) = 2;
    fb.solve();
    std::ostringstream rb;
    rb << std::ifstream(fb.dir / "case.rsc").rdbuf();
    const std::string out = rb.str();
    const std::size_t b1 = out.find("bstate = b1"), b2 = out.find("bstate = b2");
    ASSERT_NE(b2, std::string::npos) << out;
    for (const auto& [from, item] : {std::pair{b1, "ebat(:) = 0.1"}, std::pair{b1, "vhyb(:) = 0.25000  0.00000"},
                                     std::pair{b2, "ebat(:) =-0.2"}, std::pair{b2, "vhyb(:) = 0.00000  0.50000"}})
        EXPECT_NE(out.find(item, from), std::string::npos) << item << "\n" << out;
    EXPECT_LT(out.find("vhyb(:) = 0.25000", b1), b2) << out;
}

TEST(ImpurityRat, RefusedFilesAndMethods) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> change;
        std::string message;
    };
    const auto file = [](const std::string& text) { return [text](Fixture& f) { std::ofstream(f.dir / "case.rat") << text; }; };
    const Case cases[] = {
        {"no information", [](Fixture& f) { f.corr.ninfo(0, 1) = 0; }, "<IMP_IMPRATF>:: IMPINFO is empty"},
        {"no file", [](Fixture& f) { f.corr.impinfo(0, 1) = {"ratfile = other"}; }, "<RATFILE> not found!"},
        {"format", file("<FILE=RATFILE>\n"), "<RATFILE> format not recognized!"},
        {"crdsys", [](Fixture& f) { f.corr.crdsys(0, 1) = 1; }, "<RATFILE>:  Coordinate system mismatch"},
        {"slater", [](Fixture& f) { f.corr.slater(0, 1) = {kU + 1e-9}; }, "<RATFILE>: Slater integrals mismatch"},
        {"npol", [](Fixture& f) { f.corr.npol(0, 1) = 1; }, "<RATFILE>: nPol mismatch"},
        {"runs", [](Fixture& f) { f.corr.imprun(0, 1) = 2; }, "<RATFILE>: NrunSHL mismatch"},
        {"states", [](Fixture& f) { f.corr.kstates(0, 1) = {{1, 1}}; }, "<RATFILE>: KstSHL(:) mismatch"},
        {"ratscf", file(rat_file("ratscf")), "method ratscf"},
        {"clsbn1", file(rat_file("clsbn1")), "<RAT_CLSDAR>:: the method clsbn1 computes no Green function"},
        {"fixhop without a HOPFILE", file(rat_file("clsdr1", "<section=clus>\nnbat = 0\nbathlev = fixhop\n")),
         "<IMPRATF>: HOPFILE must be given at the input (RATFILE"},
        {"fixhop, levels against the model's",
         [file](Fixture& f) {
             file(rat_file("clsdr1", "<section=clus>\nnbat = 1\nbathlev = fixhop\n<section=blev>\nndeg = 4\n"
                                     "ebat(:) = 0 0 0 0\nvhyb(:) = 0.1 0 0 0.1 0.1 0 0 0.1\n"))(f);
             f.use_dimer(0.1, 0.2);
         },
         "<IMPRATF>: Nhyb mismatch in HOPFILE (RATFILE"},
        {"scfhyb, levels against poles",
         file(rat_file("clsdr1", "npld = 2\n<section=clus>\nnbat = 1\nbathlev = scfhyb\n<section=blev>\nndeg = 2\n"
                                 "ebat(:) = 0 0\nvhyb(:) = 0.1 0 0 0.1\n")),
         "<IMPRATF>: Nhyb should be Npld*Ndim (RATFILE"},
        {"scfhyb, more poles than the cycle's",
         file(rat_file("clsdr1", "npld = 2\n<section=clus>\nnbat = 1\nbathlev = scfhyb\n<section=blev>\nndeg = 4\n"
                                 "ebat(:) = 0 0 0 0\nvhyb(:) = 0.1 0 0 0.1 0.1 0 0 0.1\n")),
         "asks for npld = 2 poles per spin-orbital; the cycle's hybridisation has 1"},
    };
    for (const Case& c : cases) {
        Fixture fx(std::string("refused_") + c.what);
        fx.corr.impinf(0, 1) = 2;
        c.change(fx);
        const auto stop = run_until_stop([&] { fx.solve(); });
        EXPECT_NE(stop.message.find(c.message), std::string::npos) << c.what << ": " << stop.message;
        EXPECT_FALSE(fs::exists(fx.dir / "case.rsc")) << c.what;
    }
}

}  // namespace
}  // namespace qmc_fits
