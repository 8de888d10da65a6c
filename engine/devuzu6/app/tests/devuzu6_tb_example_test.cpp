// The tight-binding example of the older engine, examples/devuzu6-tb-sc:
// one s orbital on a simple cubic lattice run through the tight-binding
// loop.  The reference numbers are the linear-tetrahedron sums of
// engine/devuzu6/groundstate/results/tests/simple_cubic_dos.py on the full
// 12^3 mesh (N = 12, energies -0.6 and 0.105) and the Fermi-surface
// integral of plasma_frequency.py beside it.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zivazo_testing;

const std::string kDevuzu6 = std::string(SORVANE_STAGE_DIR) + "/bin/devuzu6";
const std::string kAtomicData = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/Nuvrel/";
const std::string kDir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-tb-sc/";

// The example's s band with its bonds listed along all three axes, for the
// runs whose group (that of the spin axis) no longer adds the other bonds.
const std::string kBondsAlongEveryAxis =
    "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = Bnd1\n yharm = Spherical\n format = Real\n"
    " fill = 1.0\n ntbs = 1\n<section=tbas>\n hstate = X@1::1s\n<section=hopp>\n nhop = 3\n! bonds\n"
    " X@1::1s{s} | X@1::1s{s} | 1.0, 0.0, 0.0 | -0.125 | 0.0\n"
    " X@1::1s{s} | X@1::1s{s} | 0.0, 1.0, 0.0 | -0.125 | 0.0\n"
    " X@1::1s{s} | X@1::1s{s} | 0.0, 0.0, 1.0 | -0.125 | 0.0\n";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

EngineRun run_sc(const Folder& run) {
    return EngineRun({run.dir.string() + "|" + run.dir.string() + "/|" + kAtomicData + "|sc.ctr|sc.log|sc.abr"}, run.dir,
                     kDevuzu6);
}

// A task whose files' control sections serve the next run: a second run in
// the same folder must write each of them again, byte for byte.
void expect_a_second_run_writes_again(const Folder& run, const std::vector<std::pair<std::string, std::string>>& files) {
    EngineRun again = run_sc(run);
    ASSERT_EQ(again.wait(), 0) << again.out();
    for (const auto& [file, first] : files) EXPECT_EQ(read_file((run.dir / file).string()), first) << file;
}

void copy_example(const Folder& run, const std::string& from = "", const std::string& to = "") {
    for (const std::string ext : {".ini", ".str", ".ctr", ".hop", ".pnt"}) {
        std::string text = read_file(kDir + "sc" + ext);
        if (ext == ".ini" && !from.empty()) text.replace(text.find(from), from.size(), to);
        run.write("sc" + ext, text);
    }
}

// The real part of row `row` (0..3), column `col` of the first block after
// the n-th (from 0) " TOTAL PART:" line of the susceptibility listing.
double chi_total(const std::string& out, int n, int row, int col) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) at = out.find(" TOTAL PART:", at + 1);
    std::istringstream in(out.substr(at));
    std::string line;
    for (int i = 0; i < 3 + row; ++i) std::getline(in, line);
    std::replace(line.begin(), line.end(), '|', ' ');
    std::istringstream l(line.substr(3));
    double v[8]{};
    for (double& x : v) l >> x;
    return v[2 * col];
}

// The energy record of E (count and DOS) in the DOSFILE text.
std::pair<double, double> record_at(const std::string& dos, double e) {
    std::istringstream in(dos.substr(dos.find("<SECTION=DATA>")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        double x = 0, n = 0, d = 0;
        if (line.find('(') == std::string::npos && (l >> x >> n >> d) && std::abs(x - e) < 1e-9) return {n, d};
    }
    return {-1, -1};
}

// At run level bands the loop runs its band pass and writes the DOSFILE,
// the FRSFILE and, in its FtbOpt step, the OPTFILE, and lists the
// susceptibility in its FtbChi step:
// the automatic range -6|t|..6|t| around E_F = 0, the tetrahedron sums of
// the reference, all states counted (2 per cell) at the top; the file read
// back as the next run's settings gives the same file again.
TEST(Devuzu6TightBindingExample, BandsRunWritesTheDensityOfStates) {
    Folder run("devuzu6_tb_sc");
    copy_example(run);
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    EXPECT_TRUE(holds(r.out(), "***** FTBands  finished")) << r.out();
    EXPECT_TRUE(holds(r.out(), "\n No SCF loop\n")) << r.out();
    const std::string dos = read_file((run.dir / "sc.dos").string());
    EXPECT_TRUE(holds(dos, " EminDOS=-0.7500000E+00       ! Min.Energy (Ry) for DOS")) << dos;
    EXPECT_TRUE(holds(dos, " EmaxDOS= 0.7500000E+00       ! Max.Energy (Ry) for DOS")) << dos;
    const auto [n1, d1] = record_at(dos, -0.6);
    EXPECT_NEAR(n1, 0.0419530825492117, 1e-6);
    EXPECT_NEAR(d1, 0.515548293339726, 1e-6);
    const auto [n2, d2] = record_at(dos, 0.105);
    EXPECT_NEAR(n2, 1.24514322006997, 1e-6);
    EXPECT_NEAR(d2, 2.32508794781113, 1e-6);
    EXPECT_NEAR(record_at(dos, 0.75).first, 2.0, 1e-9);

    // The FRSFILE: the 13^3 points of the closed box, five lines each.
    const std::string frs = read_file((run.dir / "sc.frs").string());
    EXPECT_EQ(std::count(frs.begin(), frs.end(), '\n'), 12 + 5 * 13 * 13 * 13);
    EXPECT_TRUE(holds(frs, " <SECTION=DATA>               ! FERMI SURFACE DATA:\n"
                           "  0.0000000E+00   12  12  12    1    1\n"
                           " -0.50000E+00 -0.50000E+00 -0.50000E+00\n -0.75000E+00\n"))
        << frs.substr(0, 1000);

    // The OPTFILE: the plasma frequencies (Ry) of the Fermi-surface sum
    // (line 11) and of the intraband k-sum (line 12) within 1 % of the
    // Fermi-surface integral 9.857 eV, isotropic; one band, no eps_2.
    const std::string opt = read_file((run.dir / "sc.opt").string());
    std::istringstream lines(opt);
    std::vector<std::vector<double>> rows;
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        if (++n >= 11) {
            std::istringstream l(line);
            rows.emplace_back();
            for (double x; l >> x;) rows.back().push_back(x);
        }
    ASSERT_EQ(rows.size(), 2u + 11u) << opt;
    const double exact = 9.857077923187468 / 13.6058;
    for (int r = 0; r < 2; ++r)
        for (int d : {0, 4, 8}) EXPECT_NEAR(rows[static_cast<std::size_t>(r)].at(static_cast<std::size_t>(d)), exact, 0.01 * exact) << opt;
    for (std::size_t f = 2; f < rows.size(); ++f) EXPECT_EQ(rows[f].at(1), 0.0) << opt;

    // The FtbChi step: the static susceptibility at the four q-points of the
    // 2^3 q-mesh, each with its group and star (48 operations in all);
    // the weights pass every sum rule.  At q = 0 it is minus the density
    // of states at E_F; at X the tetrahedron sum of the band pairs (CHIT)
    // lies within 2 % of the Lindhard zone average -3.0730 of
    // response/chi/tests/lindhard_sc.py (1.7 % on this 12^3 mesh).
    const std::string out = r.out();
    for (const char* star : {" 1) group of q-vector contains 48 elements\n 2) star  of q-vector contains  1 elements",
                             " 1) group of q-vector contains  8 elements\n 2) star  of q-vector contains  6 elements",
                             " 1) group of q-vector contains  4 elements\n 2) star  of q-vector contains 12 elements",
                             " 1) group of q-vector contains  6 elements\n 2) star  of q-vector contains  8 elements"})
        EXPECT_TRUE(holds(out, star)) << star;
    EXPECT_FALSE(holds(out, "IERR")) << out;
    EXPECT_FALSE(holds(out, "WRONG")) << out;
    EXPECT_TRUE(holds(out, " EF,TOS,DOS==      0.0000000      1.0000000      2.3413111")) << out;
    EXPECT_NEAR(chi_total(out, 0, 3, 3), -2.3413, 1e-4) << out;
    const auto x = out.find(" CHIT,CHID,CHIS==", out.find("q = (     0.5000,     0.0000,     0.0000)"));
    ASSERT_NE(x, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(x + 17, 15)), -3.0730, 0.02 * 3.0730) << out;

    expect_a_second_run_writes_again(run, {{"sc.dos", dos}, {"sc.frs", frs}, {"sc.opt", opt}});
}

// With RUNMODE fat the k-points lie on the structure's high-symmetry lines:
// the FATFILE carries the band at each with the weight 1 of the only
// orbital, and a second run reading its DIRS section back writes it again.
TEST(Devuzu6TightBindingExample, FatBandsAlongTheLines) {
    Folder run("devuzu6_tb_sc_fat");
    copy_example(run);
    run.write("sc.ctr", "sc\nini+str+hop\nfat\n");
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string fat = read_file((run.dir / "sc.fat").string());
    EXPECT_TRUE(holds(fat, " G-X\n  0.00000E+00, 0.00000E+00, 0.00000E+00, 0.00000E+00, 0.50000E+00, 0.00000E+00\n")) << fat;
    // The second point of Gamma-X, k = (0, 0.05, 0): 2t (2 + cos 0.1 pi).
    const auto at = fat.find("\n    0.0000000000000000       0.50000000000000003E-01    0.0000000000000000    ");
    ASSERT_NE(at, std::string::npos) << fat;
    std::istringstream in(fat.substr(at));
    double k1 = 0, k2 = 0, k3 = 0, e = 0;
    in >> k1 >> k2 >> k3 >> e;
    EXPECT_NEAR(e, -0.25 * (2.0 + std::cos(0.1 * 3.14159265358979324)), 1e-14);
    expect_a_second_run_writes_again(run, {{"sc.fat", fat}});
}

// RUNMODE psi keeps the eigenvector file of the band pass as sc.psi: one
// record of 16 n bytes per main-mesh point and band (one orbital, one
// band here), each the orbital's coefficient, of modulus 1.
TEST(Devuzu6TightBindingExample, WaveFunctionFileHoldsEveryPointsEigenvector) {
    Folder run("devuzu6_tb_sc_psi");
    copy_example(run);
    run.write("sc.ctr", "sc\nini+str+hop\npsi\n");
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    const auto at = out.find(" K-points generated  for main valence panel:");
    ASSERT_NE(at, std::string::npos) << out;
    const int nk = std::stoi(out.substr(at + 44, 5));
    const std::string psi = read_file((run.dir / "sc.psi").string());
    ASSERT_EQ(psi.size(), static_cast<std::size_t>(nk) * 16u);
    for (int k = 0; k < nk; ++k) {
        double v[2];
        std::memcpy(v, psi.data() + 16 * k, 16);
        EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0, 1e-12) << k;
    }
}

// The odf task belongs to the real-axis self-energy of lda+sgm: without it
// (no HUBFILE) the task driver returns at once, after a band pass that
// made no DMFT records, and writes no ODFFILE.
TEST(Devuzu6TightBindingExample, OdfTaskWithoutTheRealAxisSchemeReturnsAtOnce) {
    Folder run("devuzu6_tb_sc_odf_plain");
    copy_example(run);
    run.write("sc.ctr", "sc\nini+str+hop\nodf\n");
    EngineRun r = run_sc(run);
    EXPECT_EQ(r.wait(), 0) << r.out();
    EXPECT_TRUE(holds(r.out(), "***** FTBands  finished")) << r.out();
    EXPECT_FALSE(std::filesystem::exists(run.dir / "sc.odf")) << r.out();
}

// The number after the last `label` in the listing.
double last_number_after(const std::string& out, const std::string& label) {
    const auto at = out.rfind(label);
    return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + label.size(), 21));
}

// At run level scf the band task finds E_F = 0 for one electron per site
// and reports the velocity sums; its density matrix holds that electron
// on the site, and the Energy step's band energy is the corrected
// tetrahedron sum of lda_u_mean_field.py beside this test (-0.250765118553
// on the 12^3 mesh; the zone integral is -0.2506055).  The one irreducible
// term of the model, the neighbour along a, is listed as that energy over
// 6t (the band energy is t times the sum of the six neighbours' elements).  With one iteration
// the loop ends unconverged (status 3); with more, the second iteration
// repeats the first (nothing depends on the density) and the energy test
// ends the run.
TEST(Devuzu6TightBindingExample, ScfLevelConvergesOnTheBandEnergy) {
    struct Case {
        std::string niter;
        int status, iterations;
        std::string end;
    };
    for (const Case& c : {Case{"1", 3, 1, "\n Number of iterations exceeded in the SCF1 loop\n"},
                          Case{"4", 0, 2, "\n Total energy convergence reached\n"}}) {
        Folder run("devuzu6_tb_sc_scf_" + c.niter);
        copy_example(run, "lift = Bands", "lift = SCF");
        std::string ini = read_file((run.dir / "sc.ini").string());
        ini.replace(ini.find("niter1 = 1"), 10, "niter1 = " + c.niter);
        run.write("sc.ini", ini);
        run.write("sc.ctr", "sc\nini+str+hop\nscf\n");
        EngineRun r = run_sc(run);
        EXPECT_EQ(r.wait(), c.status) << r.out();
        const std::string out = r.out();
        EXPECT_TRUE(holds(out, c.end)) << out;
        EXPECT_TRUE(holds(out, " EF,TOS,DOS==      0.0000000      1.0000000")) << out;
        const auto at = out.find(" om_p^x=");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NEAR(std::stod(out.substr(at + 8, 14)), 9.857077923187468, 0.01 * 9.857077923187468);
        // The one band crosses E_F: none filled, one in the window.
        EXPECT_TRUE(holds(out, " LR information: # of fully filled bands (nff) =   0\n"
                               " LR information: # of bands crossing  EF (nef) =   1\n"))
            << out;
        EXPECT_TRUE(holds(out, " Total valence charge true/found= 0.10000E+01   0.10000E+01\n"
                               "    Charge:              Moment:\n"
                               " ( 1.00000, 0.00000)  ( 0.00000, 0.00000)  for X     \n"))
            << out;
        EXPECT_TRUE(holds(out, " Calculated density matrix, irreducible terms are:\n"
                               "      <From>       <To> the orbital via connection:              <Value>\n"
                               " X@1::1s{s}       |  X@1::1s{s}       |   1.00000, 0.00000, 0.00000|   0.33435\n"))
            << out;
        EXPECT_NEAR(-0.250765118553 / (6 * -0.125), 0.33435, 5e-6);
        EXPECT_NEAR(last_number_after(out, "*       BAND    ENERGY  ="), -0.250765118553, 1e-7) << out;
        EXPECT_NEAR(last_number_after(out, "*       TOTAL   ENERGY  ="), -0.250765118553, 1e-7) << out;
        int n = 0;
        for (std::size_t i = out.find("ITERATION"); i != std::string::npos; i = out.find("ITERATION", i + 1)) ++n;
        EXPECT_EQ(n, c.iterations) << out;
    }
}

// lda+u on the s orbital of the spin-polarised model at U = F0 = 1.2 Ry,
// beyond the Stoner limit of the half-filled band, from HUBFILE's
// occupations 0.8 and 0.35: the loop mixes the density matrix (Broyden
// weight admixb 0.1: at the default 0.3 the steps overshoot into the
// fully polarised state, where the energy stalls) until the total energy
// settles, and the occupations it ends with are the
// ferromagnetic mean-field fixed point of lda_u_mean_field.py beside this
// test (moment 0.9373330, n_up 0.9686665, n_dn 0.0313335 on the same
// tetrahedron mesh).  Each iteration lists the occupations and writes
// them into the result copy of HUBFILE.
TEST(Devuzu6TightBindingExample, LdaPlusUReachesTheMeanFieldFixedPoint) {
    Folder run("devuzu6_tb_sc_ldau_scf");
    copy_example(run, "lift = Bands", "lift = SCF");
    std::string ini = read_file((run.dir / "sc.ini").string());
    ini.replace(ini.find("niter1 = 1"), 10, "niter1 = 40\nadmixb = 0.1");
    ini.replace(ini.find("nspin = 1"), 9, "nspin = 2");
    run.write("sc.ini", ini);
    run.write("sc.ctr", "sc\nini+str+hop+hub\nhbr\n");
    run.write("sc.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n"
                        "<section=corr>\n cstate = X@1::1s\n split = 0.0\n f0 = 1.2\n solver = matfock\n dcount = u(ns-a)\n"
                        "<section=dhub>\n cState=X@1::1s\n up\n 0.8\n down\n 0.35\n");
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    EXPECT_TRUE(holds(out, "\n Total energy convergence reached\n")) << out;
    EXPECT_TRUE(holds(out, " Broyden Mixing for DenMat, Iter-Weight=")) << out;
    const std::string last = out.substr(out.rfind(" Total valence charge true/found="));
    EXPECT_TRUE(holds(last, " ( 1.00000, 0.00000)  ( 0.93733, 0.00000)  for X     \n")) << last;
    // The occupations of the last DHUB section of a text, up then down.
    auto occupations = [](const std::string& text) {
        const std::string section = text.substr(text.rfind(" <SECTION=DHUB>"));
        const auto up = section.find("REAL,Up-Up\n"), down = section.find("REAL,Dn-Dn\n");
        if (up == std::string::npos || down == std::string::npos) return std::pair<double, double>{-1, -1};
        return std::pair<double, double>{std::stod(section.substr(up + 11, 12)), std::stod(section.substr(down + 11, 12))};
    };
    // The energy test of 1e-7 Ry leaves the occupations within about 1e-7.
    const auto listed = occupations(out);
    EXPECT_NEAR(listed.first, 0.9686665056, 5e-7) << out;
    EXPECT_NEAR(listed.second, 0.0313334944, 5e-7) << out;
    const auto written = occupations(read_file((run.dir / "sc.hbr").string()));
    EXPECT_EQ(written, listed);
}

// The energies of the FRSFILE's points, spin fastest (nspin per point).
std::vector<double> frs_energies(const std::string& frs, int nspin) {
    std::istringstream in(frs.substr(frs.find("<SECTION=DATA>")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<double> e;
    for (int n = 0; std::getline(in, line); ++n) {
        const int in_block = n % (1 + 4 * nspin);
        if (in_block >= 1 && in_block <= nspin) e.push_back(std::stod(line));
    }
    return e;
}

// The static schemes on the s orbital of the spin-polarised model, each
// against the plain run's bands:
// - lda+u (U = F0 = 0.2 Ry, occupations 0.8 up and 0.35 down from HUBFILE,
//   fully localised double counting): the HubPOT step's Hartree-Fock and
//   double-counting potentials are U n(other spin) and U (N - 1/2), printed
//   in the older layout, and every band of a spin moves by the mean-field
//   shift of lda_u_mean_field.py beside this test, -0.06 Ry up and +0.03 Ry
//   down;
// - lda+c: the constraining potential of HUBFILE (0.05 up, -0.02 down) is
//   the whole shift.
TEST(Devuzu6TightBindingExample, StaticSchemesShiftEachSpinByTheirPotential) {
    Folder plain("devuzu6_tb_sc_plain");
    copy_example(plain);
    plain.write("sc.ctr", "sc\nini+str+hop\nfrs\n");
    EngineRun p = run_sc(plain);
    ASSERT_EQ(p.wait(), 0) << p.out();
    const std::vector<double> bands = frs_energies(read_file((plain.dir / "sc.frs").string()), 1);
    ASSERT_EQ(bands.size(), 13u * 13u * 13u);

    struct Case {
        std::string scheme, shell, matrices, listed;
        double shift[2];
    };
    const std::string block = " cState=X@1::1s              ! spin up/dn-up/dn data are :\n      s        REAL,Up-Up\n";
    const Case cases[] = {
        {"lda+u", " f0 = 0.2\n solver = matfock\n dcount = u(ns-a)\n", "<section=dhub>\n cState=X@1::1s\n up\n 0.8\n down\n 0.35\n",
         " <SECTION=VHUB>              ! LDA+U POTENTIAL:\n" + block + "  0.0700000         s    \n      s        REAL,Dn-Dn\n"
         "  0.1600000         s    \n <SECTION=VDBC>              ! DBL.COUNTING POT:\n" + block +
         "  0.1300000         s    \n      s        REAL,Dn-Dn\n  0.1300000         s    \n <SECTION=VCNS>              ! CONSTRAINED POTENTIAL:\n",
         {-0.06, 0.03}},
        {"lda+c", "", "<section=vcns>\n cState=X@1::1s\n up\n 0.05\n down\n -0.02\n",
         " <SECTION=VCNS>              ! CONSTRAINED POTENTIAL:\n" + block + "  0.0500000         s    \n      s        REAL,Dn-Dn\n"
         " -0.0200000         s    \n",
         {0.05, -0.02}},
    };
    for (const Case& c : cases) {
        Folder run("devuzu6_tb_sc_" + c.scheme);
        copy_example(run, "nspin = 1", "nspin = 2");
        run.write("sc.ctr", "sc\nini+str+hop+hub\nfrs\n");
        run.write("sc.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = " + c.scheme + "\n ncrl = 1\n format = real\n"
                            "<section=corr>\n cstate = X@1::1s\n split = 0.0\n" + c.shell + c.matrices);
        EngineRun r = run_sc(run);
        ASSERT_EQ(r.wait(), 0) << c.scheme << r.out();
        const std::string out = r.out();
        EXPECT_TRUE(holds(out, "***** HubPOT   started ;")) << c.scheme << out;
        EXPECT_TRUE(holds(out, c.listed)) << c.scheme << out;
        const std::vector<double> shifted = frs_energies(read_file((run.dir / "sc.frs").string()), 2);
        ASSERT_EQ(shifted.size(), 2 * bands.size()) << c.scheme;
        for (std::size_t k = 0; k < bands.size(); ++k)
            for (std::size_t s = 0; s < 2; ++s)
                ASSERT_NEAR(shifted[2 * k + s], bands[k] + c.shift[s], 1e-5) << c.scheme << " point " << k << " spin " << s;
    }
}

// lda+c with spin-orbit blocks (norbs 2): HUBFILE's constraining potential
// of the s orbital, 0.05 up, -0.02 down and the spin-flip element v = 0.03
// (written, as the older files hold it, times +sqrt 2 up-down and -sqrt 2
// down-up), is the 2 x 2 matrix the band pass adds at every point.  Each
// pair of bands of the plain spin-orbit run, e(k) twice (no spin-orbit
// hopping in the model), becomes e(k) + 0.015 -+ sqrt(0.035^2 + 0.03^2)
// = e(k) + 0.015 -+ 0.0460977; a spin-flip element left scaled would split
// them by 0.0553.
TEST(Devuzu6TightBindingExample, SpinFlipConstrainingPotentialMixesTheSpins) {
    auto spin_orbit = [](const Folder& run) {
        copy_example(run, "nspin = 1\nnorbs = 1", "nspin = 2\nnorbs = 2");
    };
    Folder plain("devuzu6_tb_sc_soc_plain");
    spin_orbit(plain);
    plain.write("sc.ctr", "sc\nini+str+hop\nfrs\n");
    EngineRun p = run_sc(plain);
    ASSERT_EQ(p.wait(), 0) << p.out();
    const std::vector<double> bands = frs_energies(read_file((plain.dir / "sc.frs").string()), 2);
    ASSERT_EQ(bands.size(), 2u * 13u * 13u * 13u);

    Folder run("devuzu6_tb_sc_soc_ldac");
    spin_orbit(run);
    run.write("sc.ctr", "sc\nini+str+hop+hub\nfrs\n");
    run.write("sc.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+c\n ncrl = 1\n format = real\n"
                        "<section=corr>\n cstate = X@1::1s\n split = 0.0\n<section=vcns>\n cState=X@1::1s\n up\n 0.05\n down\n -0.02\n"
                        " up-dn\n 0.042426406871192854\n dn-up\n -0.042426406871192854\n");
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    EXPECT_TRUE(holds(r.out(), "      s        REAL,Up-Dn\n  0.0424264         s    \n")) << r.out();  // listed as stored
    const std::vector<double> mixed = frs_energies(read_file((run.dir / "sc.frs").string()), 2);
    ASSERT_EQ(mixed.size(), bands.size());
    const double half = std::hypot(0.035, 0.03);
    for (std::size_t k = 0; k < bands.size(); k += 2) {
        ASSERT_NEAR(bands[k], bands[k + 1], 1e-12) << "point " << k / 2;
        const double lo = std::min(mixed[k], mixed[k + 1]), hi = std::max(mixed[k], mixed[k + 1]);
        ASSERT_NEAR(lo, bands[k] + 0.015 - half, 1e-5) << "point " << k / 2;
        ASSERT_NEAR(hi, bands[k] + 0.015 + half, 1e-5) << "point " << k / 2;
    }
}

// lda+u with spin-orbit blocks (norbs 2) in the self-consistent loop, from
// HUBFILE's occupations 0.8 up and 0.35 down: the group average turns each
// spinor block by the element's spin rotation, so the run under the group
// (the eight operations that keep the spin axis) goes the same way as the
// run without symmetry (lgroup = Unit), iteration by iteration: the same
// total energies to 1e-12 and the same listed occupations, the spin-flip
// ones zero.  The HOPFILE lists the bonds along all three axes, so that
// both runs have the same model, and the density matrix is taken as it
// comes out (no Broyden steps, whose vector is the independent pairs, of
// which the run without symmetry has more).
TEST(Devuzu6TightBindingExample, SpinOrbitLdaPlusUUnderSymmetryIsTheRunWithout) {
    struct Result {
        std::vector<double> energies;
        std::vector<std::string> occupations;  // every DHUB listing
    };
    auto run_with = [](bool unit) {
        Folder run(unit ? "devuzu6_tb_sc_soc_ldau_unit" : "devuzu6_tb_sc_soc_ldau_group");
        copy_example(run, "nspin = 1\nnorbs = 1", "nspin = 2\nnorbs = 2");
        std::string ini = read_file((run.dir / "sc.ini").string());
        ini.replace(ini.find("lift = Bands"), 12, "lift = SCF");
        ini.replace(ini.find("niter1 = 1"), 10, "niter1 = 40\nlbroy = -1");
        if (unit) ini.replace(ini.find("fulpot = FTB"), 12, "fulpot = FTB\nlgroup = Unit");
        run.write("sc.ini", ini);
        run.write("sc.hop", kBondsAlongEveryAxis);
        run.write("sc.ctr", "sc\nini+str+hop+hub\nhbr\n");
        run.write("sc.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+u\n ncrl = 1\n format = real\n"
                            "<section=corr>\n cstate = X@1::1s\n split = 0.0\n f0 = 1.2\n solver = matfock\n dcount = u(ns-a)\n"
                            "<section=dhub>\n cState=X@1::1s\n up\n 0.8\n down\n 0.35\n up-dn\n 0.0\n dn-up\n 0.0\n");
        EngineRun r = run_sc(run);
        EXPECT_EQ(r.wait(), 0) << r.out();
        const std::string out = r.out();
        EXPECT_TRUE(holds(out, "\n Total energy convergence reached\n")) << out;
        EXPECT_TRUE(std::filesystem::exists(run.dir / "sc.hbr"));
        Result res;
        for (std::size_t i = out.find("TOTAL   ENERGY  ="); i != std::string::npos; i = out.find("TOTAL   ENERGY  =", i + 1))
            res.energies.push_back(std::stod(out.substr(i + 17, 22)));
        for (std::size_t i = out.find(" <SECTION=DHUB>"); i != std::string::npos; i = out.find(" <SECTION=DHUB>", i + 1)) {
            const std::size_t end = out.find("*****", i);
            res.occupations.push_back(out.substr(i, end - i));
        }
        return res;
    };
    const Result group = run_with(false), unit = run_with(true);
    ASSERT_GT(group.energies.size(), 3u);
    ASSERT_EQ(group.energies.size(), unit.energies.size());
    for (std::size_t i = 0; i < group.energies.size(); ++i)
        EXPECT_NEAR(group.energies[i], unit.energies[i], 1e-12) << "iteration " << i + 1;
    ASSERT_FALSE(group.occupations.empty());
    EXPECT_EQ(group.occupations, unit.occupations);
    const std::string& last = group.occupations.back();
    EXPECT_TRUE(holds(last, "      s        REAL,Up-Dn\n  0.0000000         s    \n")) << last;
    EXPECT_TRUE(holds(last, "      s        REAL,Dn-Up\n  0.0000000         s    \n")) << last;
    EXPECT_FALSE(holds(last, "REAL,Up-Up\n  0.8000000")) << last;  // the loop has moved them
}

// The Green-function task of lda+sgm on the band matrices of the band pass:
// with a zero self-energy (a pole of no weight), no broadening and E_F = 0.05
// in HUBFILE, GRFFILE's densities of states are the linear-tetrahedron
// density of states of the band on the 8^3 mesh (both spins, numpy:
// engine/devuzu6/correlated/dmft/tests/ftb_grf_reference.py), reached through the 35
// irreducible points; the one s orbital's local spectral matrix is the same
// number.  With spin-orbit blocks (norbs 2; the HOPFILE then lists the bonds
// along all three axes, since the group keeps only the operations that keep
// the spin axis) each spin has half of it, in the densities and in the
// local matrices.  The file's control section serves the next run, which
// writes the same file again.
TEST(Devuzu6TightBindingExample, GreenFunctionTaskWithoutSelfEnergyGivesTheBandDensityOfStates) {
    const double reference[] = {0.53819601896360514, 1.005584974254782,  1.8109664032999486,
                                2.3616039810363953,  2.4268893465149146, 2.4864311652532938,
                                1.3546661433344118,  0.79832003899107562, 0.42007012947258876};
    for (const int norbs : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "norbs " << norbs);
        const int nspin = norbs;
        Folder run(norbs == 1 ? "devuzu6_tb_sc_grf" : "devuzu6_tb_sc_grf_soc");
        copy_example(run, "temp = 0.0\nndiv(:) = 12 12 12", "temp = 0.001\nndiv(:) = 8 8 8");
        // A matrix of the pole's HUBFILE section: one value per spin block.
        auto matrix = [nspin](const std::string& v) {
            std::string m;
            for (int b = 0; b < nspin * nspin; ++b) m += " t\n " + v + "\n t\n 0\n";
            return m;
        };
        if (norbs == 2) {
            std::string ini = read_file((run.dir / "sc.ini").string());
            ini.replace(ini.find("nspin = 1\nnorbs = 1"), 19, "nspin = 2\nnorbs = 2");
            run.write("sc.ini", ini);
            run.write("sc.hop", kBondsAlongEveryAxis);
        }
        run.write("sc.ctr", "sc\nini+str+hop+hub\ngrf\n");
        run.write("sc.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n"
                            "<section=dmft>\n efermi = 0.05\n brddmf = 0.0\n<section=corr>\n cstate = X@1::1s\n npol = 1\n"
                            "<section=ratp>\n cState=X@1::1s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n" +
                                matrix("0.0") + "!!! V\n iPol = 1\n" + matrix("0.0") + "!!! W\n iPol = 1\n" + matrix("0.0") +
                                "!!! P\n iPol = 1\n" + matrix("5") + "!!! O\n iPol = 1\n" + matrix("1"));
        run.write("sc.grf", "<FILE=GRFFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrGRF = 8\n EminGRF = -0.57\n EmaxGRF = 0.63\n"
                            " nDiv(:) = 8 8 8\n");
        EngineRun r = run_sc(run);
        ASSERT_EQ(r.wait(), 0) << r.out();
        EXPECT_TRUE(holds(r.out(), "***** DMFT     finished")) << r.out();
        const std::string grf = read_file((run.dir / "sc.grf").string());
        std::istringstream in(grf);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        const std::size_t per_point = 1 + static_cast<std::size_t>(nspin);
        ASSERT_EQ(lines.size(), 13u + per_point * 9u) << grf;
        EXPECT_TRUE(holds(lines[3], "nEnrGRF=    8")) << lines[3];
        for (int i = 0; i <= 8; ++i) {
            const std::size_t at = 13 + per_point * static_cast<std::size_t>(i);
            const double want = reference[i] / nspin;
            std::istringstream head(lines[at]);
            double e = 0;
            head >> e;
            EXPECT_NEAR(e, -0.57 + 0.15 * i, 1e-12);
            for (int sp = 1; sp <= nspin; ++sp) {
                double zero = 1;
                head >> zero;
                EXPECT_EQ(zero, 0.0);
            }
            for (int sp = 1; sp <= nspin; ++sp) {
                double d = 0;
                head >> d;
                EXPECT_NEAR(d, want, 1e-7) << "E " << e << " spin " << sp;
                std::string block = lines[at + static_cast<std::size_t>(sp)];
                std::replace(block.begin(), block.end(), '(', ' ');
                std::replace(block.begin(), block.end(), ',', ' ');
                std::istringstream b(block);
                double re = 0, im = 1;
                b >> re >> im;
                EXPECT_NEAR(re, want, 1e-7) << "E " << e << " spin " << sp;
                EXPECT_NEAR(im, 0.0, 1e-12);
            }
        }
        expect_a_second_run_writes_again(run, {{"sc.grf", grf}});
    }
}

// The result copy of HUBFILE after the Hubbard-I loop at half filling: the
// chemical potential 0, the double counting U/2 and at every Matsubara
// point the atom's self-energy U/2 + U^2/(4 i w_n), shifted by
// -U^2/(4 i w_last) so that its last point is the static one.
void expect_atomic_self_energy(const std::string& hbr) {
    constexpr double kU = 0.8;
    std::istringstream in(hbr);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto value_below = [&](std::size_t i) { return std::stod(lines.at(i + 1)); };
    auto find = [&](const std::string& part, std::size_t from = 0) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (holds(lines[i], part)) return i;
        return lines.size();
    };
    const std::size_t ef = find(" efermi =");
    ASSERT_LT(ef, lines.size()) << hbr;
    EXPECT_NEAR(std::stod(lines[ef].substr(lines[ef].find('=') + 1)), 0.0, 1e-5);
    const std::size_t vdbc = find("<SECTION=VDBC>");
    ASSERT_LT(vdbc, lines.size()) << hbr;
    EXPECT_NEAR(value_below(find("REAL,Up-Up", vdbc)), kU / 2, 1e-6);

    // Every Matsubara point of the self-energy: its frequency, then the
    // real and imaginary parts.
    std::vector<double> w;
    std::vector<std::pair<double, double>> sigma;
    const std::size_t sigw = find("<SECTION=SIGW>"), delw = find("<SECTION=DELW>");
    ASSERT_LT(delw, lines.size()) << hbr;
    for (std::size_t i = sigw; i < delw; ++i) {
        const std::size_t at = lines[i].find("wMsb =");
        if (at == std::string::npos) continue;
        w.push_back(std::stod(lines[i].substr(at + 6)));
        sigma.emplace_back(value_below(find("REAL,Up-Up", i)), value_below(find("IMAG,Up-Up", i)));
    }
    ASSERT_EQ(w.size(), 25u) << hbr;
    EXPECT_NEAR(w.front(), std::numbers::pi * 0.01, 1e-8);  // the first is pi T
    for (std::size_t n = 0; n < w.size(); ++n) {
        const double im = -kU * kU / 4 / w[n] + kU * kU / 4 / w.back();
        EXPECT_NEAR(sigma[n].first, kU / 2, 1e-5) << "w " << w[n];
        EXPECT_NEAR(sigma[n].second, im, 1e-5 * std::max(1.0, std::abs(im))) << "w " << w[n];
    }
}

// The example examples/devuzu6-tb-hubbard1, run by its README's recipe: the
// DMFT iteration of lda+ima in the self-consistent loop on the half-filled
// s band with U = 0.8 Ry and the Hubbard-I solver.  Particle-hole symmetry
// keeps the chemical potential at the band centre, 0; the u(ns-n) double
// counting of one electron in the two degenerate states is U/2; and the
// self-energy left in the result copy of HUBFILE is the atom's,
// U/2 + U^2/(4 i w_n), shifted by -U^2/(4 i w_last) so that its last point
// is the static one (the closed form the driver's unit test checks).  The
// band energy does not move, so the loop ends in its second iteration.
TEST(Devuzu6TightBindingExample, HubbardOneDmftLoopGivesTheAtomicSelfEnergyAtHalfFilling) {
    constexpr double kU = 0.8;
    Folder run("devuzu6_tb_sc_hubbard1");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-tb-hubbard1/";
    for (const std::string file : {"sc.ini", "sc.str", "sc.hop", "sc.hub", "sc.ctr"}) run.write(file, read_file(dir + file));
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    EXPECT_TRUE(holds(out, " DMFT ITERATION 1\n")) << out;
    // The DMFT step of the last iteration ends converged.
    const std::size_t last = out.rfind(" DMFT: ");
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_TRUE(holds(out.substr(last, out.find('\n', last) - last), " iterations, converged, chemical potential")) << out;
    EXPECT_TRUE(holds(out, "Total energy convergence reached")) << out;

    // The density matrix is the DMFT final pass's: its charges are listed
    // by the DMFT step (the band task lists none under lda+ima), and the
    // listed nearest-neighbour element is the Hubbard-I one, 0.13503 in the
    // zone integral of two spins (tb_hubbard1_reference.py; the band pass's
    // is 0.3336), here within the 6^3 mesh's error.
    const std::size_t charges = out.rfind(" Total valence charge true/found= 0.10000E+01   0.10000E+01\n");
    ASSERT_NE(charges, std::string::npos) << out;
    EXPECT_LT(out.rfind(" DMFT ITERATION"), charges) << out;
    EXPECT_TRUE(holds(out.substr(charges, last - charges), " ( 1.00000, 0.00000)  ( 0.00000, 0.00000)  for X")) << out;
    const std::string bond = "|   1.00000, 0.00000, 0.00000|";
    const std::size_t listed = out.rfind(bond);
    ASSERT_NE(listed, std::string::npos) << out;
    EXPECT_GT(listed, last) << out;
    const double dnn = std::stod(out.substr(listed + bond.size(), 12));
    EXPECT_NEAR(dnn, 0.13503, 0.012) << out;

    // The DMFT energy terms of the last iteration that formed them, by hand
    // for this case: Sigma_inf = Vdc = U/2 on one electron, so the static
    // term 1/2 Tr[Sigma_inf n] = U/4 and the double counting -1/2 Tr[Vdc n]
    // cancel; the band term is Tr[H rho] = 6 t D(nn) over the six bonds; the
    // frequency part of the interaction is half the k-sum of (Sigma -
    // Sigma_inf) G over both spins, (Esumk - Eband)/2 in the listing's
    // terms, and for the two Hubbard bands (U^2/4) <(f(E+) - f(E-)) /
    // sqrt(e^2 + U^2)> = -0.18824 in the zone integral (within the mesh's
    // error).  The Energy step adds their total as the DMFT correction.
    auto last_value = [&](const std::string& label, std::size_t field, std::size_t width) {
        const std::size_t at = out.rfind(label);
        EXPECT_NE(at, std::string::npos) << label << "\n" << out;
        return at == std::string::npos ? 0.0 : std::stod(out.substr(at + label.size() + field * (width + 1), width));
    };
    const double eband = last_value(" Eband,Esumk ==", 0, 14), esumk = last_value(" Eband,Esumk ==", 1, 14);
    const double eintw = last_value(" EintW,EintS ==", 0, 14), eints = last_value(" EintW,EintS ==", 1, 14);
    const double edbc1 = last_value(" Edbc1,Edbc2 ==", 0, 14);
    EXPECT_NEAR(eints, kU / 4, 1e-6);
    EXPECT_NEAR(edbc1, -kU / 4, 1e-6);
    EXPECT_NEAR(eband, 6 * -0.125 * dnn, 1e-5);
    EXPECT_NEAR(eintw, (esumk - eband) / 2, 1e-6);
    EXPECT_NEAR(eintw, -0.18824, 0.005);
    const double total = last_value(" *     DMFT TOTAL ENERGY =", 0, 20);
    EXPECT_NEAR(total, eband + eintw + eints + edbc1, 1e-6);
    const double correction = last_value(" *       DMFT CORRECTION =", 0, 21);
    EXPECT_NEAR(correction, total, 1e-13);
    EXPECT_NEAR(last_value(" *       TOTAL   ENERGY  =", 0, 21),
                last_value(" *       BAND    ENERGY  =", 0, 21) + correction, 1e-13);

    expect_atomic_self_energy(read_file((run.dir / "sc.hbr").string()));
}

// The same loop with the DMFT iterations cut to two, fewer than the mixing
// needs: every DMFT step ends on its bound unconverged, and although the
// band energy passes the energy test the run ends with status 3.
TEST(Devuzu6TightBindingExample, HubbardOneDmftLoopOnItsIterationBoundEndsUnconverged) {
    Folder run("devuzu6_tb_sc_hubbard1_ndit");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-tb-hubbard1/";
    for (const std::string file : {"sc.ini", "sc.str", "sc.hop", "sc.ctr"}) run.write(file, read_file(dir + file));
    std::string hub = read_file(dir + "sc.hub");
    hub.replace(hub.find(" ndit = 20"), 10, " ndit = 2");
    run.write("sc.hub", hub);
    EngineRun r = run_sc(run);
    EXPECT_EQ(r.wait(), 3) << r.out();
    const std::string out = r.out();
    const std::size_t last = out.rfind(" DMFT: ");
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_TRUE(holds(out.substr(last, out.find('\n', last) - last), " DMFT: 2 iterations, not converged")) << out;
    EXPECT_GT(out.find("Total energy convergence reached", last), last) << out;
    // The last line before the stop line says why the status is 3.
    const auto stop_line = out.rfind('\n', out.rfind(" stopped."));
    const auto before = out.rfind('\n', stop_line - 1);
    EXPECT_EQ(out.substr(before + 1, stop_line - before - 1),
              " Status 3: a DMFT loop of this run ended on its bound ndit (HUBFILE) unconverged.")
        << out;
}

// At run level bands lda+ima runs its whole DMFT cycle on the band pass's
// matrices (the band task finds no Fermi level of its own), its final pass
// hands the density matrix to FTB_PREPARE, which lists the charges, and
// the loop then stops with "No SCF loop": no Energy step follows.  The
// cycle is the first DMFT step of the self-consistent run, so its result
// copy holds the same atomic self-energy.  The shell is solved in the
// "diagonal" basis, the eigenbasis of its levels of each iteration, which
// for one s orbital is the orbital itself.
TEST(Devuzu6TightBindingExample, HubbardOneDmftCycleRunsAtRunLevelBands) {
    Folder run("devuzu6_tb_sc_hubbard1_bands");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-tb-hubbard1/";
    for (const std::string file : {"sc.str", "sc.hop", "sc.ctr"}) run.write(file, read_file(dir + file));
    run.write("sc.hub", read_file(dir + "sc.hub") + " crdsys = diagonal\n");
    std::string ini = read_file(dir + "sc.ini");
    ini.replace(ini.find("lift = SCF"), 10, "lift = Bands");
    run.write("sc.ini", ini);
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    const std::size_t last = out.rfind(" DMFT: ");
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_TRUE(holds(out.substr(last, out.find('\n', last) - last), " iterations, converged, chemical potential 0.000000 Ry"))
        << out;
    const std::size_t charges = out.rfind(" Total valence charge true/found= 0.10000E+01   0.10000E+01\n");
    ASSERT_NE(charges, std::string::npos) << out;
    EXPECT_LT(out.rfind(" DMFT ITERATION"), charges) << out;
    EXPECT_LT(charges, last) << out;
    EXPECT_GT(out.find("No SCF loop"), last) << out;
    EXPECT_FALSE(holds(out, "TOTAL   ENERGY")) << out;
    EXPECT_TRUE(holds(out, " CrdSys =diagonal ")) << out;
    expect_atomic_self_energy(read_file((run.dir / "sc.hbr").string()));
}

// The same model under lda+rat with one pole: the Hubbard-I step turns the
// shell's self-energy into U/2 + V W / (z O - P) with V = W = U/2, O = 1 and
// the level P at the chemical potential, the pass puts that pole into the
// k-matrices as one auxiliary orbital, and the lattice's poles are the two
// Hubbard bands E+-(k) with the weights r+-(k).  The lower band is filled
// and the upper empty on every tetrahedron, so the density matrix the
// final pass hands back is the plain mesh average 2 <r-(k) cos 2 pi k.R>:
// 1 on the site and 0.1350364 at the neighbours, with the band term
// 6 t D(nn) = -0.1012773 (tb_hubbard1_reference.py, 6^3 mesh).  The pole
// form is kept from one SCF iteration to the next, so the second one
// converges at once.  The pass's own DOSFILE, written in every iteration
// from the lattice bands, counts one state in the lower Hubbard band: the
// count is 1 in the gap and 2 above the upper band, the density at the
// band centre vanishes and particle-hole symmetry gives the same density
// at -E and E.  Its FRSFILE lists both bands at Gamma, where e = 6t:
// E+- = (e +- sqrt(e^2 + U^2)) / 2 = -0.92329 and 0.17329.
TEST(Devuzu6TightBindingExample, RationalHubbardOneLoopHasTheTwoHubbardBands) {
    constexpr double kU = 0.8;
    Folder run("devuzu6_tb_sc_hubbard1_rat");
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-tb-hubbard1/";
    for (const std::string file : {"sc.ini", "sc.str", "sc.hop"}) run.write(file, read_file(dir + file));
    run.write("sc.ctr", "sc\nini+str+hop+hub\nhbr+dos+frs\n");
    run.write("sc.dos", "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 4\n EminDOS = -1.2\n EmaxDOS = 1.2\n"
                        " nDiv(:) = 6 6 6\n");
    std::string hub = read_file(dir + "sc.hub");
    hub.replace(hub.find("lda+ima"), 7, "lda+rat");
    hub += " npol = 1\n";
    run.write("sc.hub", hub);
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string out = r.out();
    EXPECT_TRUE(holds(out, "Total energy convergence reached")) << out;
    std::vector<std::string> steps;
    for (std::size_t at = out.find(" DMFT: "); at != std::string::npos; at = out.find(" DMFT: ", at + 1))
        steps.push_back(out.substr(at, out.find('\n', at) - at));
    ASSERT_EQ(steps.size(), 2u) << out;
    for (const std::string& step : steps) EXPECT_TRUE(holds(step, " iterations, converged, chemical potential 0.000000 Ry")) << step;
    EXPECT_TRUE(holds(steps[1], " DMFT: 2 iterations")) << out;

    // The pole of the result copy.
    const std::string hbr = read_file((run.dir / "sc.hbr").string());
    const std::size_t ratp = hbr.find("<SECTION=RATP>");
    ASSERT_NE(ratp, std::string::npos) << hbr;
    auto real_after = [&](const std::string& title) {
        const std::size_t at = hbr.find(title, ratp);
        EXPECT_NE(at, std::string::npos) << title << "\n" << hbr;
        const std::size_t value = hbr.find("REAL,Up-Up", at);
        return std::stod(hbr.substr(hbr.find('\n', value) + 1, 12));
    };
    EXPECT_NEAR(real_after("Sigma(infinity)"), kU / 2, 1e-6);
    EXPECT_NEAR(real_after("V coefficients"), kU / 2, 1e-6);
    EXPECT_NEAR(real_after("W coefficients"), kU / 2, 1e-6);
    EXPECT_NEAR(real_after("P poles positions"), 0.0, 1e-6);
    EXPECT_NEAR(real_after("O overlap matrix"), 1.0, 1e-6);

    // The lattice's Hubbard bands in the density matrix and the band term.
    EXPECT_TRUE(holds(out, " ( 1.00000, 0.00000)  ( 0.00000, 0.00000)  for X")) << out;
    const std::string bond = "|   1.00000, 0.00000, 0.00000|";
    const std::size_t listed = out.rfind(bond);
    ASSERT_NE(listed, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(listed + bond.size(), 12)), 0.1350364, 6e-6) << out;
    const std::size_t eband = out.rfind(" Eband,Esumk ==");
    ASSERT_NE(eband, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(eband + 15, 14)), -0.1012773, 2e-7) << out;
    const std::string total_label = " *     DMFT TOTAL ENERGY =", correction_label = " *       DMFT CORRECTION =";
    const std::size_t total = out.rfind(total_label), correction = out.rfind(correction_label);
    ASSERT_NE(total, std::string::npos) << out;
    ASSERT_NE(correction, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(correction + correction_label.size(), 21)),
                std::stod(out.substr(total + total_label.size(), 20)), 1e-13)
        << out;

    // The DMFT pass's files from its lattice bands.
    const std::string dosfile = read_file((run.dir / "sc.dos").string());
    EXPECT_NEAR(record_at(dosfile, -1.2).first, 0.0, 1e-6) << dosfile;
    EXPECT_NEAR(record_at(dosfile, 0.0).first, 1.0, 1e-9) << dosfile;
    EXPECT_NEAR(record_at(dosfile, 1.2).first, 2.0, 1e-6) << dosfile;
    EXPECT_LT(std::abs(record_at(dosfile, 0.0).second), 1e-7) << dosfile;
    EXPECT_GT(record_at(dosfile, 0.6).second, 0.5) << dosfile;
    EXPECT_NEAR(record_at(dosfile, -0.6).second, record_at(dosfile, 0.6).second, 1e-6) << dosfile;
    // The first box point is Gamma: its two band energies follow the line
    // of its wave vector.
    const std::string frs = read_file((run.dir / "sc.frs").string());
    EXPECT_TRUE(holds(frs, "  0.0000000E+00    6   6   6    2    1\n")) << frs;
    const std::size_t first = frs.find(" -0.50000E+00 -0.50000E+00 -0.50000E+00\n");
    ASSERT_NE(first, std::string::npos) << frs;
    std::istringstream gamma(frs.substr(frs.find('\n', first) + 1));
    double lower = 0, upper = 0;
    gamma >> lower >> upper;
    const double e = 6 * -0.125, root = std::sqrt(e * e + kU * kU);
    EXPECT_NEAR(lower, (e - root) / 2, 1e-5) << frs;
    EXPECT_NEAR(upper, (e + root) / 2, 1e-5) << frs;
}

// With no self-energy (Sigma(inf), V and W zero) the pole's state stands
// apart with no weight in the band basis, and the DMFT pass of lda+rat at
// run level bands writes the band pass's density of states: the same
// counts, densities and partial densities as the run without the scheme,
// from the DMFT k-sum's reference-band weights.  The run ends after the
// pass's files.
TEST(Devuzu6TightBindingExample, RationalPassWithoutSelfEnergyWritesTheBandDensityOfStates) {
    const std::string dir = std::string(SORVANE_EXAMPLES_DIR) + "devuzu6-tb-hubbard1/";
    const std::string dosctrl = "<FILE=DOSFILE,INPUT=MODERN>\n<section=ctrl>\n nEnrDOS = 6\n EminDOS = -0.6\n"
                                " EmaxDOS = 0.6\n nDiv(:) = 6 6 6\n";
    std::string ini = read_file(dir + "sc.ini");
    ini.replace(ini.find("lift = SCF"), 10, "lift = Bands");
    const std::string hub_text = "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+rat\n ncrl = 1\n"
                                "<section=dmft>\n nmsb = 24\n efermi = 0.0\n brddmf = 0.0\n<section=corr>\n"
                                " cstate = X@1::1s\n solver = sunhub1\n npol = 1\n"
                                "<section=ratp>\n cState=X@1::1s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n t\n 0.0\n t\n 0\n"
                                "!!! V\n iPol = 1\n t\n 0.0\n t\n 0\n!!! W\n iPol = 1\n t\n 0.0\n t\n 0\n"
                                "!!! P\n iPol = 1\n t\n 5\n t\n 0\n!!! O\n iPol = 1\n t\n 1\n t\n 0\n";
    std::string texts[2];
    for (int scheme = 0; scheme < 2; ++scheme) {
        Folder run(scheme ? "devuzu6_tb_sc_rat_nosigma" : "devuzu6_tb_sc_rat_bands");
        run.write("sc.ini", ini);
        for (const std::string file : {"sc.str", "sc.hop"}) run.write(file, read_file(dir + file));
        run.write("sc.dos", dosctrl);
        run.write("sc.ctr", scheme ? "sc\nini+str+hop+hub\nhbr+dos\n" : "sc\nini+str+hop\ndos\n");
        if (scheme)
            run.write("sc.hub", hub_text);
        EngineRun r = run_sc(run);
        ASSERT_EQ(r.wait(), 0) << r.out();
        EXPECT_TRUE(holds(r.out(), "No SCF loop")) << r.out();
        if (scheme) {
            EXPECT_TRUE(holds(r.out(), " DMFT ITERATION 1\n")) << r.out();
            EXPECT_FALSE(holds(r.out(), " DMFT ITERATION 2")) << r.out();
        }
        texts[scheme] = read_file((run.dir / "sc.dos").string());
    }
    // Every number of the two files, the density at the band centre (where
    // mesh energies meet it) to 1e-6, the rest to 1e-12.
    auto numbers = [](std::string t) {
        for (char& c : t)
            if (c == '(' || c == ')' || c == ',') c = ' ';
        std::istringstream in(t.substr(t.find("<SECTION=DATA>") + 40));
        std::vector<double> v;
        for (std::string w; in >> w;) {
            try {
                v.push_back(std::stod(w));
            } catch (const std::exception&) {
                v.push_back(-1e9);  // the sort label
            }
        }
        return v;
    };
    const std::vector<double> band = numbers(texts[0]), dmft = numbers(texts[1]);
    ASSERT_EQ(band.size(), dmft.size()) << texts[0] << texts[1];
    ASSERT_GT(band.size(), 40u) << texts[0];
    for (std::size_t i = 0; i < band.size(); ++i) EXPECT_NEAR(dmft[i], band[i], 1e-7) << i << "\n" << texts[1];
    EXPECT_NEAR(record_at(texts[1], -0.4).second, record_at(texts[0], -0.4).second, 1e-12);
    EXPECT_NEAR(record_at(texts[1], 0.4).first, record_at(texts[0], 0.4).first, 1e-12);

    // Along the lines of the structure's directions the pass's FATFILE
    // holds both states of every point: the band 2t (2 + cos 0.1 pi) at the
    // second point of Gamma-X with all the orbital's weight, the pole's
    // level 5 with none.
    Folder fat("devuzu6_tb_sc_rat_fat");
    fat.write("sc.ini", ini);
    fat.write("sc.str", read_file(kDir + "sc.str"));
    fat.write("sc.hop", read_file(dir + "sc.hop"));
    fat.write("sc.hub", hub_text);
    fat.write("sc.ctr", "sc\nini+str+hop+hub\nfat\n");
    EngineRun r = run_sc(fat);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string text = read_file((fat.dir / "sc.fat").string());
    // NB + f bands on the 55 points of the five lines.
    EXPECT_TRUE(holds(text, "\n            2           55            5           10    0.0000000000000000")) << text;
    const auto at = text.find("\n    0.0000000000000000       0.50000000000000003E-01    0.0000000000000000    ");
    ASSERT_NE(at, std::string::npos) << text;
    std::string rest = text.substr(at);
    for (char& c : rest)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(rest);
    double v[9]{};
    for (double& x : v) in >> x;
    EXPECT_NEAR(v[3], -0.25 * (2.0 + std::cos(0.1 * std::numbers::pi)), 1e-14) << text;
    EXPECT_NEAR(v[4], 5.0, 1e-14) << text;
    EXPECT_NEAR(v[5], 1.0, 1e-14) << text;
    for (int i : {6, 7, 8}) EXPECT_NEAR(v[i], 0.0, 1e-14) << text;
}

// The odf task of lda+sgm on the band pass's matrices: with the constant
// self-energy -0.05 i (the rational form's Sigma(infinity), no pole
// weight), no broadening and E_F = 0.1, ODFFILE holds the Kubo-Greenwood
// eps_2(w) of the s band with Lorentzian spectral functions, averaged over
// the 8^3 mesh (numpy: engine/devuzu6/correlated/odf/tests/odf_kubo_reference.py),
// isotropic, reached through the irreducible points and the cubic group's
// average.  The next run takes its settings from the file and writes it
// again.
TEST(Devuzu6TightBindingExample, OdfTaskGivesTheKuboGreenwoodEps2OfTheBand) {
    const double reference[] = {2.1947742677e+01, 4.6717386102e+00, 1.4503014166e+00, 5.9139277010e-01};
    Folder run("devuzu6_tb_sc_odf");
    // The DMFT schemes need a temperature; the odf task does not read it.
    copy_example(run, "temp = 0.0\nndiv(:) = 12 12 12", "temp = 0.001\nndiv(:) = 8 8 8");
    run.write("sc.ctr", "sc\nini+str+hop+hub\nodf\n");
    run.write("sc.hub", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\n scheme = lda+sgm\n ncrl = 1\n"
                        "<section=dmft>\n efermi = 0.1\n brddmf = 0.0\n<section=corr>\n cstate = X@1::1s\n npol = 1\n"
                        "<section=ratp>\n cState=X@1::1s ; nPol = 1\n!!! Sigma(infinity)\n cState=x\n t\n 0.0\n t\n -0.05\n"
                        "!!! V\n iPol = 1\n t\n 0.0\n t\n 0\n!!! W\n iPol = 1\n t\n 0.0\n t\n 0\n"
                        "!!! P\n iPol = 1\n t\n 5\n t\n 0\n!!! O\n iPol = 1\n t\n 1\n t\n 0\n");
    run.write("sc.odf", "<FILE=ODFFILE,INPUT=MODERN>\n<section=ctrl>\n nOmgOPT = 4\n WminOPT = 0.0\n WmaxOPT = 0.4\n"
                        " NenrOPT = 3\n nDiv(:) = 8 8 8\n");
    EngineRun r = run_sc(run);
    ASSERT_EQ(r.wait(), 0) << r.out();
    const std::string odf = read_file((run.dir / "sc.odf").string());
    std::istringstream in(odf);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 11u + 5u) << odf;
    EXPECT_EQ(lines[6], " NenrOPT=    3                ! Internal energy mesh for optics" + std::string(7, ' '));
    EXPECT_EQ(lines[10], "     4  0.0000000E+00  0.4000000E+00  0.4000000E+01  0.6400000E+02");
    for (int i = 0; i <= 4; ++i) {
        std::istringstream row(lines[11 + static_cast<std::size_t>(i)]);
        double w = -1;
        std::vector<double> e(9, -1.0);
        row >> w;
        for (double& x : e) row >> x;
        EXPECT_NEAR(w, 0.1 * i, 1e-12);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double want = i == 0 || r != c ? 0.0 : reference[i - 1];
                EXPECT_NEAR(e[static_cast<std::size_t>(r + 3 * c)], want, 2e-5 * (want + 1e-3))
                    << "w " << w << " element " << r << c;
            }
    }
    expect_a_second_run_writes_again(run, {{"sc.odf", odf}});
}

}  // namespace
