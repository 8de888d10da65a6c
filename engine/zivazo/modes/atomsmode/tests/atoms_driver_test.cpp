// The atoms run mode: its control lines and whole runs of the cluster and
// shells methods in a folder, checked against closed forms (the Anderson
// dimer's ground energy, the d^2 3F term of tests/data/slater_condon_d2.py
// in the cluster solver's folder).

#include "atomsmode/atoms_driver.h"

#include "clustersolver/ratfile.h"
#include "engine/run_stop.h"
#include "engine/work_poll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace atoms_mode {
namespace {

namespace fs = std::filesystem;

TEST(AtomsMode, ControlLines) {
    struct Case {
        std::string inpinfo, runmode;
        bool accepted;
        std::string shown;
    };
    const Case cases[] = {
        {"RAT + SHL", "out", true, ""},
        {"ratshl", "grf+out", true, ""},
        {"rat+rat", "out", false, "   +rat"},
        {"rat+str", "out", false, "   +str"},
        {"", "out", false, "Error: Blank INPINFO String!"},
        {"rat", "rat", false, "Terminated in <READINI>:"},
    };
    for (const Case& c : cases) {
        zivazo::RunState run;
        run.INPINFO = c.inpinfo;
        run.RUNMODE = c.runmode;
        std::ostringstream log;
        engine::set_output(&log);
        try {
            const AtomsControl a = RAT_CTRLINF(run);
            EXPECT_TRUE(c.accepted) << c.inpinfo << " / " << c.runmode;
            EXPECT_TRUE(a.rat);
            EXPECT_EQ(run.INPINFO.substr(0, 3), "rat");
        } catch (const engine::RunStop&) {
            EXPECT_FALSE(c.accepted) << c.inpinfo << " / " << c.runmode;
            EXPECT_NE(log.str().find(c.shown), std::string::npos) << log.str();
        }
        engine::set_output(nullptr);
    }
}

std::string run_case(const std::string& rat, const std::string& runmode, fs::path& dir,
                     const std::string& inpinfo = "rat") {
    dir = fs::temp_directory_path() / ("atoms_mode_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    std::ofstream(dir / "case.rat") << "<FILE=RATFILE,INPUT=MODERN>\n" << rat;
    zivazo::RunState run;
    run.project = (dir / "case").string();
    run.INPINFO = inpinfo;
    run.RUNMODE = runmode;
    run.files.SCRATCH_DIR = dir.string() + "/";
    run.files.DEN_PREFIX = std::string(SORVANE_ATOMIC_DIR) + "den.";
    std::ostringstream log;
    engine::set_output(&log);
    try {
        ATOMS_DRIVER(run);
        ADD_FAILURE() << "the mode returned";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.kind(), engine::StopKind::normal) << stop.message() << "\n" << log.str();
    }
    engine::set_output(nullptr);
    if (run.outfile.is_open()) run.outfile.close();
    // With out in RUNMODE the report goes to OUTFILE.
    std::ifstream report(dir / "case.out");
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    return log.str() + text;
}

// The last total energy of a ratscf run's energy tables (NaN without one),
// and the number of its iterations.
double last_total(const std::string& text) {
    const std::size_t at = text.rfind("TOTAL ENERGY    =");
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + 17, 21));
}
int iterations(const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("ITERATION "); at != std::string::npos; at = text.find("ITERATION ", at + 1)) ++n;
    return n;
}

// Runs the mode on the files already in `dir`, which must end it with a
// fatal stop: the stop's message and what the run wrote.
struct FatalStop {
    std::string message;
    std::string log;
};
FatalStop run_to_fatal_stop(const fs::path& dir, const std::string& inpinfo, const std::string& runmode,
                            engine::StopKind kind = engine::StopKind::fatal) {
    zivazo::RunState run;
    run.project = (dir / "case").string();
    run.INPINFO = inpinfo;
    run.RUNMODE = runmode;
    run.files.SCRATCH_DIR = dir.string() + "/";
    run.files.DEN_PREFIX = std::string(SORVANE_ATOMIC_DIR) + "den.";
    std::ostringstream out;
    engine::set_output(&out);
    FatalStop result;
    try {
        ATOMS_DRIVER(run);
        ADD_FAILURE() << "the mode returned";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.kind(), kind) << stop.message();
        result.message = stop.message();
    }
    engine::set_output(nullptr);
    if (run.outfile.is_open()) run.outfile.close();
    result.log = out.str();
    return result;
}

// U = 2, V = 0.5 Ry at half filling: E0 = -U/4 - sqrt(U^2/16 + 4V^2).
TEST(AtomsMode, DimerByClusterDiagonalisation) {
    fs::path dir;
    const std::string log = run_case(
        "<section=ctrl>\nmethod = clsdr1\norbmom = none\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 2\nkfrm = keep\n"
        "<section=shel>\nnfill = 1\nnfluc = 1\neloc(:) = -1 -1\nf0 = 2\n"
        "<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\nebat(:) = 0 0\nvhyb(:) = 0.5 0 0 0.5\n",
        "out", dir);
    EXPECT_NE(log.find(" Lowest energy (Ry) :    -1.61803399"), std::string::npos) << log;
    EXPECT_NE(log.find(" n(shell) =   1.00000000"), std::string::npos) << log;
    EXPECT_NE(log.find(" Sigma_inf(1) =   1.00000000"), std::string::npos) << log;  // U/2
    EXPECT_NE(log.find("<Atoms> stopped"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "case.out"));
    fs::remove_all(dir);
}

// The truncation keys act through the run: three spin-degenerate bath
// levels at half filling, the full basis (70 states at N = 4) against
// wcutbas = 1 with one generation of bath excitations (22 states), both at
// the energies of tests/data/truncated_cluster.py; the extended space and
// the timed steps of the pass are reported.
TEST(AtomsMode, TruncatedClusterBasisThroughTheRun) {
    std::string bath3 =
        "<section=ctrl>\nmethod = clsdr1\norbmom = none\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 4\nchem = 0\n"
        "<section=shel>\nnfill = 1\nnfluc = 1\neloc(:) = -1 -0.9\nf0 = 2\n<section=clus>\nnbat = 3\n";
    std::string levels;
    for (const char* lv : {"-0.6 -0.6\nvhyb(:) = 0.3 0 0 0.3", "0.1 0.1\nvhyb(:) = 0.25 0 0 0.25",
                           "0.7 0.7\nvhyb(:) = 0.2 0 0 0.2"})
        levels += std::string("<section=blev>\nndeg = 2\nebat(:) = ") + lv + "\n";
    fs::path dir;
    const std::string full = run_case(bath3 + levels, "out", dir);
    EXPECT_NE(full.find(" Lowest energy (Ry) :    -2.36507450"), std::string::npos) << full;
    EXPECT_NE(full.find(" Total  dimension =     70"), std::string::npos) << full;
    fs::remove_all(dir);
    const std::string cut = run_case(bath3 + "wcutbas = 1.0\nwextbas = 100\nnexcpar = 1\n" + levels, "out", dir);
    EXPECT_NE(cut.find(" Lowest energy (Ry) :    -2.35797496"), std::string::npos) << cut;
    EXPECT_NE(cut.find(" Total  dimension =     22"), std::string::npos) << cut;
    EXPECT_NE(cut.find(" N_Cls(N-1*N+1)   =     12; N_Cls(N * N)   =      5\n"
                       " N_Ext(N-1*N+1)   =     16; N_Ext(N * N)   =      4"),
              std::string::npos)
        << cut;
    fs::remove_all(dir);
}

TEST(AtomsMode, DSquaredByShellsMethod) {
    fs::path dir;
    const std::string log = run_case(
        "<section=ctrl>\nmethod = shells\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 2\n"
        "<section=shel>\ncstate = Ni@1::3d\nnfill = 2\nnfluc = 1\nf0 = 1\nf2 = 0.8\nf4 = 0.5\n",
        "grf", dir);
    // Interaction energy of 3F (h = 0): F0 - 0.140816326531.
    EXPECT_NE(log.find(" Potential Energy = 0.8591837"), std::string::npos) << log;
    // F0 = 1 makes two electrons the ground filling for some mu (3F at F0 - 0.140816326531).
    EXPECT_NE(log.find("Energy =  0.8591837     ; Deg =  21 ; Lev =   1"), std::string::npos) << log;
    EXPECT_NE(log.find("case.grf written"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "case.grf"));
    EXPECT_NE(log.find(" n(shell) =   2.00000000"), std::string::npos) << log;
    fs::remove_all(dir);
}

// The shells and cluster solvers poll the run's abort file between their
// pieces of work (a 4f shell takes minutes); a stop the poll throws half-way
// ends the mode as an abort.
TEST(AtomsMode, TheSolversReachTheAbortPoll) {
    const std::string cases[] = {
        "<section=ctrl>\nmethod = shells\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 2\n"
        "<section=shel>\ncstate = Ni@1::3d\nnfill = 2\nnfluc = 1\nf0 = 1\nf2 = 0.8\nf4 = 0.5\n",
        "<section=ctrl>\nmethod = clsdr1\norbmom = none\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 2\nkfrm = keep\n"
        "<section=shel>\nnfill = 1\nnfluc = 1\neloc(:) = -1 -1\nf0 = 2\n"
        "<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\nebat(:) = 0 0\nvhyb(:) = 0.5 0 0 0.5\n",
    };
    for (const std::string& rat : cases) {
        int polls = 0;
        fs::path dir;
        {
            engine::LongWorkPoll count([&] { ++polls; }, std::chrono::seconds(0));
            run_case(rat, "out", dir);
        }
        EXPECT_GT(polls, 3) << rat;
        const int stop_at = polls / 2 + 1;
        int seen = 0;
        engine::LongWorkPoll poll(
            [&] {
                if (++seen == stop_at) throw engine::RunStop("Aborted.", engine::StopKind::aborted);
            },
            std::chrono::seconds(0));
        zivazo::RunState run;
        run.project = (dir / "case").string();
        run.INPINFO = "rat";
        run.RUNMODE = "out";
        std::ostringstream log;
        engine::set_output(&log);
        try {
            ATOMS_DRIVER(run);
            ADD_FAILURE() << "the mode returned";
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.kind(), engine::StopKind::aborted) << stop.message() << "\n" << log.str();
        }
        engine::set_output(nullptr);
        if (run.outfile.is_open()) run.outfile.close();
        EXPECT_EQ(seen, stop_at) << rat;
        fs::remove_all(dir);
    }
}

// ratscf of helium (total energy of the independent program: -5.669671 Ry)
// with its RSCFILE, which reads back with the solved level.
TEST(AtomsMode, HeliumByRatscfWritesItsRscfile) {
    fs::path dir;
    const std::string log = run_case(
        "<section=ctrl>\nmethod = ratscf\ncharge = 2\nrelkey = none\n<section=rscf>\nniter1 = 200\n"
        "<section=conf>\n  Orbital  n l j   el  level\n  1s1/2    1 0 1/2 2.0 -1.0\n",
        "rsc+out", dir);
    EXPECT_NEAR(last_total(log), -5.669671, 1e-5) << log;
    EXPECT_NE(log.find(" nRat = 378 ; sRat =  60.00000     he"), std::string::npos) << log;
    EXPECT_NE(log.find(" Charge checking:      2.00000 "), std::string::npos) << log;
    EXPECT_NE(log.find("***** Density  started ; CPU :"), std::string::npos) << log;
    EXPECT_NE(log.find("Charge density convergence reached"), std::string::npos) << log;
    EXPECT_EQ(log.find("<Atoms> stopped"), std::string::npos) << log;
    ASSERT_TRUE(fs::exists(dir / "case.rsc"));
    const clustersolver::RatFile back = clustersolver::RAT_READRAT((dir / "case.rsc").string());
    ASSERT_EQ(back.conf.size(), 1u);
    EXPECT_NEAR(back.conf[0].level, -1.1408, 1e-4);  // the other program's 1s level
    EXPECT_DOUBLE_EQ(back.conf[0].occupation, 2.0);
    EXPECT_TRUE(back.densityGiven);
    fs::remove_all(dir);
}

// Whole atoms against an independent atomic program (tests/data/ld1_inputs.txt:
// the ld1.x inputs and its numbers): totals, levels and the 3d Slater
// integrals, with the local functional, PBE, the scalar-relativistic
// equation, and the self-interaction correction changing the result.
TEST(AtomsMode, RatscfAgainstAnIndependentProgram) {
    const std::string ne = "<section=conf>\n  Orbital  n l j   el  level\n  1s1/2    1 0 1/2 2.0 -60\n"
                           "  2s1/2    2 0 1/2 2.0 -2\n  2p       2 1 3/2 6.0 -1\n";
    const std::string fe = "<section=conf>\n  Orbital  n l j   el  level\n  1s1/2    1 0 1/2 2.0 -500\n"
                           "  2s1/2    2 0 1/2 2.0 -60\n  2p       2 1 3/2 6.0 -50\n  3s1/2    3 0 1/2 2.0 -6\n"
                           "  3p       3 1 3/2 6.0 -4\n  3d       3 2 5/2 6.0 -0.5\n  4s1/2    4 0 1/2 2.0 -0.4\n";
    struct Case {
        std::string name, ctrl, conf;
        double total, tolerance;
        std::string level;  // a line of the level table
    };
    const Case cases[] = {
        {"Ne LDA", "charge = 10\nrelkey = none\n", ne, -256.466963, 1e-5, "  2p3/2    2  1  3/2    6       -0.99607"},
        {"Ne PBE", "charge = 10\nrelkey = none\nldafun = perdew\nggafun = 96\n", ne, -257.733219, 1e-3,
         "  2p3/2    2  1  3/2    6       -0.98100"},
        {"Fe LDA", "charge = 26\nrelkey = none\n", fe, -2522.186109, 1e-4, "  3d5/2    3  2  5/2    6       -0.59010"},
        {"Fe scalar", "charge = 26\nrelkey = scalar\n", fe, -2540.398332, 1e-4, ""},
        {"Fe PBE", "charge = 26\nrelkey = none\nldafun = perdew\nggafun = 96\n", fe, -2526.592120, 1.5e-3,
         "  3d5/2    3  2  5/2    6       -0.57152"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir;
        const std::string log = run_case("<section=ctrl>\nmethod = ratscf\n" + c.ctrl + "<section=rscf>\nniter1 = 100\n" +
                                             c.conf,
                                         "rsc+out", dir);
        EXPECT_NEAR(last_total(log), c.total, c.tolerance) << log;
        EXPECT_NE(log.find(c.level), std::string::npos) << log;
        if (c.name == "Fe LDA") {
            EXPECT_NE(log.find("  3d5/2    3  2  5/2        1.66857      0.74964      0.46235"), std::string::npos) << log;
            EXPECT_NE(log.find("  3d5/2    3  2  5/2        1.66857      0.08657    22.69255      1.17736"),
                      std::string::npos)
                << log;  // U, J = (F2 + F4)/14 and both times 13.6
            EXPECT_NE(log.find(" Slater integrals between  3d5/2    3  2  5/2 and  4s1/2    4  0  1/2"),
                      std::string::npos);
            EXPECT_EQ(log.find("Slater integrals between  3p3/2"), std::string::npos);  // below -3 Ry
        }
        // The Broyden weights pass 10^6 here: a wider field, no asterisks;
        // the loop's arrays are on the memory book.
        EXPECT_EQ(log.find("Iter-Weight=*"), std::string::npos) << log;
        EXPECT_EQ(log.find(" Maximum memory allocated (Mbyte) ==  0.000000"), std::string::npos) << log;
        fs::remove_all(dir);
    }
}

// The self-interaction correction against a finite-difference radial solver
// of the same equations (tests/data/sic_radial_oracle.py, exchange only,
// extrapolated to a vanishing step): every level and the total within
// 1e-5 Ry; without the correction hydrogen's level is far above -1 Ry.
TEST(AtomsMode, RatscfSelfInteractionCorrection) {
    struct Case {
        std::string name, ctrl, conf;
        double total;
        std::vector<std::string> levels;  // the level table's lines up to the 5th decimal
    };
    const Case cases[] = {
        {"H", "charge = 1\nsicfun = SIC\n", "  1s1/2    1 0 1/2 1.0 -1\n", -1.410576, {"  1s1/2    1  0  1/2    1       -0.93792"}},
        {"Ne", "charge = 10\nsicfun = SIC\n",
         "  1s1/2    1 0 1/2 2.0 -60\n  2s1/2    2 0 1/2 2.0 -2\n  2p       2 1 3/2 6.0 -1\n", -276.118231,
         {"  1s1/2    1  0  1/2    2      -66.41615", "  2s1/2    2  0  1/2    2       -3.39336",
          "  2p3/2    2  1  3/2    6       -1.70437"}},
        {"H without", "charge = 1\n", "  1s1/2    1 0 1/2 1.0 -1\n", -0.813068, {"  1s1/2    1  0  1/2    1       -0.38850"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir;
        const std::string log = run_case("<section=ctrl>\nmethod = ratscf\nldafun = gaspar\nrelkey = none\n" + c.ctrl +
                                             "<section=rscf>\nniter1 = 100\nepsrat = 1e-9\n<section=conf>\n"
                                             "  Orbital  n l j   el  level\n" + c.conf,
                                         "rsc+out", dir);
        EXPECT_NEAR(last_total(log), c.total, 1e-5) << log;
        const std::size_t table = log.rfind("Levels(Ry)");
        ASSERT_NE(table, std::string::npos) << log;
        for (const std::string& line : c.levels) EXPECT_NE(log.find(line, table), std::string::npos) << line << log;
        fs::remove_all(dir);
    }
}

// How a ratscf run ends: a loop that runs out of niter1 iterations ends with
// the exhaustion heading and status 3 with RSCFILE holding its last state;
// niter1 0 runs nothing; without rsc in RUNMODE nothing is solved or
// written.  An RSCFILE read back as the RATFILE starts from its density and
// reaches the same atom in fewer iterations; linear mixing reaches the
// Broyden fixed point.
TEST(AtomsMode, RatscfEndsRestartsAndMixes) {
    const std::string he =
        "<section=ctrl>\nmethod = ratscf\ncharge = 2\nrelkey = none\n<section=rscf>\nepsrat = 1e-9\nniter1 = ";
    const std::string conf = "\n<section=conf>\n  Orbital  n l j   el  level\n  1s1/2    1 0 1/2 2.0 -1.0\n";
    const std::string exhausted = "Number of iterations exceeded in the SCF loop";
    struct Case {
        std::string niter1, runmode;
        engine::StopKind kind;
        int iterations;
        std::string shown;
        bool rsc;
    };
    const Case cases[] = {
        {"2", "rsc+out", engine::StopKind::not_converged, 2, exhausted, true},
        {"0", "rsc+out", engine::StopKind::not_converged, 0, "<SECTION=RSCF>, niter1 = 0: no iteration runs", false},
        {"200", "out", engine::StopKind::normal, 0, "without rsc in RUNMODE nothing is solved", false},
    };
    const fs::path dir = fs::temp_directory_path() / ("atoms_mode_" + std::to_string(::getpid()) + "_ratscf_ends");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.niter1 + " " + c.runmode);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "case.rat") << "<FILE=RATFILE,INPUT=MODERN>\n" << he << c.niter1 << conf;
        std::ofstream(dir / "case.rsc") << "an earlier run's file\n";
        const FatalStop stop = run_to_fatal_stop(dir, "rat", c.runmode, c.kind);
        std::ifstream report(dir / "case.out");
        const std::string text = stop.log + std::string((std::istreambuf_iterator<char>(report)), {});
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_EQ(text.find(exhausted) != std::string::npos, c.kind == engine::StopKind::not_converged) << text;
        EXPECT_EQ(iterations(text), c.iterations) << text;
        EXPECT_EQ(fs::exists(dir / "case.rsc"), c.rsc || c.runmode == "out");
        if (c.rsc) {
            EXPECT_EQ(clustersolver::RAT_READRAT((dir / "case.rsc").string()).conf.size(), 1u);
        }
    }

    // From the database density, then from the density of the result.
    fs::path run_dir;
    const std::string first = run_case(he + "200" + conf, "rsc+out", run_dir);
    ASSERT_TRUE(fs::exists(run_dir / "case.rsc")) << first;
    std::ifstream rsc(run_dir / "case.rsc");
    const std::string restart((std::istreambuf_iterator<char>(rsc)), {});
    const std::size_t body = restart.find('\n') + 1;
    const std::string again = run_case(restart.substr(body), "rsc+out", run_dir);
    EXPECT_NEAR(last_total(again), last_total(first), 1e-6) << again;
    EXPECT_EQ(again.find("Charge checking:"), std::string::npos) << again;
    EXPECT_GT(iterations(first), 1) << first;
    EXPECT_LT(iterations(again), iterations(first)) << first << again;

    // Linear mixing at admixl 0.3 reaches the same atom, in more iterations.
    const std::string linear = run_case(
        "<section=ctrl>\nmethod = ratscf\ncharge = 2\nrelkey = none\n<section=rscf>\nniter1 = 200\nbroyden = off\n"
        "admixl = 0.3\nepsrat = 1e-9\n" + conf.substr(1),
        "rsc+out", run_dir);
    EXPECT_NEAR(last_total(linear), last_total(first), 1e-6) << linear;
    EXPECT_GT(iterations(linear), iterations(first)) << linear;
    fs::remove_all(run_dir);
    fs::remove_all(dir);
}

// Shell-state files: one per admitted filling (nfill 2, nfluc 1: 1, 2, 3),
// none at the bare name; a later run starts from their eigenvectors and gets
// the same levels, and a missing filling's file stops it by name.
TEST(AtomsMode, ShellStateFilesOfEachAdmittedFilling) {
    const std::string rat =
        "<section=ctrl>\nmethod = shells\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 2\n"
        "<section=shel>\ncstate = Ni@1::3d\nnfill = 2\nnfluc = 1\nf0 = 1\nf2 = 0.8\nf4 = 0.5\n";
    const std::string level = "Energy =  0.8591837     ; Deg =  21 ; Lev =   1";
    fs::path dir;
    std::string log = run_case(rat, "shl+out", dir);
    EXPECT_NE(log.find(level), std::string::npos) << log;
    for (int n = 0; n <= 10; ++n)
        EXPECT_EQ(fs::exists(dir / ("case.shl_" + std::to_string(n))), n >= 1 && n <= 3) << n;
    EXPECT_FALSE(fs::exists(dir / "case.shl"));

    const auto written = fs::last_write_time(dir / "case.shl_2");
    log = run_case(rat, "out", dir, "rat+shl");
    EXPECT_NE(log.find(level), std::string::npos) << log;
    EXPECT_NE(log.find(" n(shell) =   2.00000000"), std::string::npos) << log;
    EXPECT_GE(fs::last_write_time(dir / "case.shl_2"), written);  // rewritten with the levels used

    fs::remove(dir / "case.shl_3");
    EXPECT_EQ(run_to_fatal_stop(dir, "rat+shl", "out").message,
              "<RAT_SHLFILES_READ>:: SHLFILE NOT FOUND: " + (dir / "case.shl_3").string());
    fs::remove_all(dir);
}

// The GRFFILE of a cluster run without interaction (eps_d = -0.3, bath
// level 0.2, V = 0.4, damp 0.05): per mesh point the spin-averaged spectral
// density -Im tr G/pi of shell and bath, then the blocks of each state,
// spin-diagonal ones equal to the two-level resolvent (z - H0)^-1 at
// z = w + i damp, spin-off-diagonal ones zero.  A bath block of a
// degeneracy the file cannot lay out is refused before anything is solved,
// unless the method is shells, which writes the shell alone.
TEST(AtomsMode, GridOutputOfTheDimer) {
    const std::string rat =
        "<section=ctrl>\nmethod = clsdr2\norbmom = none\nrtitle = Dimer\n<section=mesh>\ngrid = real\nnomg = 12\nnmsb = 4\n"
        "wmin = -1.5\nwmax = 1.5\ntemp = 0.01\nfill = 2\nkfrm = keep\n<section=shel>\nnfill = 1\nnfluc = 1\n"
        "eloc(:) = -0.3 -0.3\ndamp = 0.05\n<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\nebat(:) = 0.2 0.2\n"
        "vhyb(:) = 0.4 0 0 0.4\n";
    fs::path dir;
    const std::string log = run_case(rat, "grf", dir);
    std::ifstream in(dir / "case.grf");
    ASSERT_TRUE(in) << log;
    EXPECT_FALSE(fs::exists(dir / "case.grf.tmp"));
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, 23), " 2 2 2 2 1 2 0 0 1 1 0 ") << line;
    std::getline(in, line);
    EXPECT_EQ(line, "Dimer     H1        ");
    std::getline(in, line);
    EXPECT_EQ(line, " 1 1");
    std::getline(in, line);
    const auto value = [](const std::string& text) {
        double re = 0.0, im = 0.0;
        EXPECT_EQ(std::sscanf(text.c_str(), " (%lf,%lf)", &re, &im), 2) << text;
        return std::complex<double>(re, im);
    };
    int points = 0;
    for (; std::getline(in, line) && line.find("<SECTION=") == std::string::npos; ++points) {
        std::istringstream head(line);
        double w = 0.0, zero1 = 1.0, zero2 = 1.0, a1 = 0.0, a2 = 0.0;
        head >> w >> zero1 >> zero2 >> a1 >> a2;
        const std::complex<double> z(w, 0.05), det = (z + 0.3) * (z - 0.2) - 0.16;
        const std::complex<double> gdd = (z - 0.2) / det, gbb = (z + 0.3) / det;
        EXPECT_EQ(zero1, 0.0);
        EXPECT_EQ(zero2, 0.0);
        EXPECT_NEAR(a1, -(gdd + gbb).imag() / 3.141592653589793, 1e-10) << w;
        EXPECT_EQ(a1, a2);
        const std::complex<double> expect[8] = {gdd, gbb, gdd, gbb, 0.0, 0.0, 0.0, 0.0};
        for (const std::complex<double>& e : expect) {
            std::getline(in, line);
            EXPECT_NEAR(std::abs(value(line) - e), 0.0, 1e-10) << w << ": " << line;
        }
    }
    EXPECT_EQ(points, 13);
    EXPECT_NE(line.find("<SECTION=SIGR>"), std::string::npos) << line;

    // Two bath spin-orbitals of one spin, or any count not 2(2l+1): refused.
    const std::string odd = rat.substr(0, rat.find("<section=blev>")) +
                            "<section=blev>\nndeg = 4\nebat(:) = 0.2 0.2 0.3 0.3\nvhyb(:) = 0.4 0 0 0.4 0.1 0 0 0.1\n";
    std::ofstream(dir / "case.rat") << "<FILE=RATFILE,INPUT=MODERN>\n" << odd;
    fs::remove(dir / "case.grf");
    const FatalStop refused = run_to_fatal_stop(dir, "rat", "grf");
    EXPECT_NE(refused.message.find("<SECTION=BLEV> number 1, ndeg = 4"), std::string::npos) << refused.message;
    EXPECT_EQ(refused.log.find("Step: ClsDiag"), std::string::npos) << refused.log;
    EXPECT_FALSE(fs::exists(dir / "case.grf"));

    // The shells method solves the shell alone: the same file is the shell's.
    std::string shells = odd;
    shells.replace(shells.find("method = clsdr2"), 15, "method = shells");
    const std::string shell_log = run_case(shells, "grf", dir);
    std::ifstream sin(dir / "case.grf");
    ASSERT_TRUE(sin) << shell_log;
    while (std::getline(sin, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    std::getline(sin, line);
    EXPECT_EQ(line.substr(0, 15), " 1 1 2 2 1 0 1 ") << line;
    fs::remove_all(dir);
}

// The self-energy by poles of a cluster solve holds Sigma alone, not Sigma
// plus the bath's hybridisation V^2/(z + mu - eb): the dimer U = 1, ed =
// -0.5, eb = 0.15, V = 0.35 at T = 0 (its exact Green function has four
// poles, so momn with npol 3 fits it exactly).  Figures of
// tests/data/dimer_self_energy.py 1 -0.5 0.15 0.35 0 0 0.02 1 2 3: Sigma's
// two poles and Sigma(w + 0.02i); the mesh table holds the trace over the
// two spin-orbitals.
TEST(AtomsMode, ClusterSelfEnergyByPolesLeavesTheBathOut) {
    struct Pole {
        double position, residue;
    };
    const Pole poles[] = {{-1.015571, 0.146929}, {1.115208, 0.100535}};
    struct Point {
        double w;
        std::complex<double> sigma;
    };
    const Point points[] = {{-0.5, {0.77268393, -0.01180901}},
                            {0.0, {0.60486262, -0.00446425}},
                            {0.5, {0.48404851, -0.00658604}},
                            {1.0, {-0.22385401, -0.14777968}}};
    for (const char* method : {"clsdr1", "clsdr2"}) {
        SCOPED_TRACE(method);
        const std::string rat =
            std::string("<section=ctrl>\nmethod = ") + method +
            "\norbmom = none\n<section=mesh>\ngrid = real\nnomg = 12\nnmsb = 4\nwmin = -1.5\nwmax = 1.5\ntemp = 0\n"
            "fill = 2\nkfrm = keep\n<section=shel>\nnfill = 1\nnfluc = 1\nsigint = momn\nnpol = 3\n"
            "eloc(:) = -0.5 -0.5\nf0 = 1\ndamp = 0.02\n<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\n"
            "ebat(:) = 0.15 0.15\nvhyb(:) = 0.35 0 0 0.35\n";
        fs::path dir;
        const std::string log = run_case(rat, "grf", dir);
        fs::remove_all(dir);
        // The pole table of each spin-orbital: Sigma's two poles with their
        // residues, the bath's level at 0.15 without weight.
        std::size_t at = 0;
        for (int orbital = 0; orbital < 2; ++orbital) {
            at = log.find(" Self-Energy Pole Expansion Results:", at);
            ASSERT_NE(at, std::string::npos) << log;
            std::istringstream rows(log.substr(log.find('\n', log.find('\n', at) + 1) + 1));
            std::vector<Pole> found;
            for (int row = 0; row < 3; ++row) {
                std::string line;
                std::getline(rows, line);
                int k = 0;
                double pr = 0.0, pi = 0.0, vr = 0.0, vi = 0.0;
                ASSERT_EQ(std::sscanf(line.c_str(), " %d ( %lf, %lf) ( %lf, %lf)", &k, &pr, &pi, &vr, &vi), 5) << line;
                if (std::abs(pr - 0.15) < 1e-6)
                    EXPECT_NEAR(vr, 0.0, 1e-10) << line;
                else
                    found.push_back({pr, vr});
            }
            ASSERT_EQ(found.size(), 2u) << log.substr(at, 400);
            for (const Pole& p : poles) {
                const bool present = std::any_of(found.begin(), found.end(), [&](const Pole& f) {
                    return std::abs(f.position - p.position) < 6e-5 && std::abs(f.residue - p.residue) < 6e-6;  // printed to 5 digits
                });
                EXPECT_TRUE(present) << p.position << " " << p.residue << "\n" << log.substr(at, 400);
            }
            ++at;
        }
        // The rational self-energy on the mesh against the exact one.
        const std::size_t table = log.find("     Omega        Re(Gagf)");
        ASSERT_NE(table, std::string::npos) << log;
        std::istringstream lines(log.substr(log.find('\n', table) + 1));
        int matched = 0;
        for (std::string line; std::getline(lines, line) && matched < 4;) {
            double col[11] = {};
            std::istringstream in(line);
            for (double& x : col) in >> x;
            if (!in) break;
            for (const Point& p : points)
                if (std::abs(col[0] - p.w) < 1e-9) {
                    EXPECT_NEAR(col[5], 2.0 * p.sigma.real(), 2e-6) << line;
                    EXPECT_NEAR(col[10], 2.0 * p.sigma.imag(), 2e-6) << line;
                    ++matched;
                }
        }
        EXPECT_EQ(matched, 4) << log.substr(table, 2000);
    }
}

// At a finite temperature the Green function of a window of fillings misses
// the transitions out of it: the dimer U = 2, ed = -0.3, eb = 0.3, V = 0.35
// at T = 0.05, mu = 0.1, fill 2.  nfluc 1 admits fillings 1 to 3, and
// filling 1 holds more than half the weight: both edges are named with their
// probabilities.  nfluc 2 admits every filling and gives the exact
// occupation.  The lowest energy is that of the ensemble's ground state (N =
// 2), not the N = 1 level below it.  Figures of tests/data/dimer_self_energy.py
// 2 -0.3 0.3 0.35 0.1 0.05 0.02 with the fillings 1 2 3, and 0 1 2 3 4.
TEST(AtomsMode, ClusterWindowAtFiniteTemperature) {
    struct Case {
        int nfluc;
        std::vector<std::string> shown, absent;
    };
    const Case cases[] = {
        {1,
         {"\nEXACT DIAG: CLUSTER ELECTRONS #     1 OUT OF     4\n\n",
          "\nEXACT DIAG: CLUSTER ELECTRONS #     3 OUT OF     4\n\n",
          " WARNING: filling 1 has probability 0.54895139 but filling 0 is not admitted (RATFILE ",
          "case.rat: fill and nfluc): its removals are missing from the Green function and the occupations; a larger "
          "nfluc admits filling 0",
          " WARNING: filling 3 has probability 0.00003842 but filling 4 is not admitted",
          " Mean filling       :     1.45108703", " Lowest energy (Ry) :    -0.38574170"},
         {"CLUSTER ELECTRONS #     0", "CLUSTER ELECTRONS #     4"}},
        {2,
         {"\nEXACT DIAG: CLUSTER ELECTRONS #     0 OUT OF     4\n\n",
          "\nEXACT DIAG: CLUSTER ELECTRONS #     4 OUT OF     4\n\n", " Mean filling       :     1.45108169",
          " Lowest energy (Ry) :    -0.38574170", " n(1) =   0.42236735", " n(2) =   0.42236735"},
         {"WARNING"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nfluc);
        fs::path dir;
        const std::string log = run_case(
            "<section=ctrl>\nmethod = clsdr1\norbmom = none\n<section=mesh>\ngrid = real\ntemp = 0.05\nchem = 0.1\n"
            "fill = 2\nkfrm = keep\n<section=shel>\nnfill = 1\nnfluc = " +
                std::to_string(c.nfluc) +
                "\neloc(:) = -0.3 -0.3\nf0 = 2\n<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\nebat(:) = 0.3 0.3\n"
                "vhyb(:) = 0.35 0 0 0.35\n",
            "out", dir);
        fs::remove_all(dir);
        for (const std::string& text : c.shown) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        for (const std::string& text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

// Cluster-state files: cls in RUNMODE writes one file per solved filling
// and sub-block (clsdr1 splits the dimer's fillings), no file at the bare
// name; cls in INPINFO takes the eigenvectors from them and gives the same
// ground energy; a missing block's file stops the run naming it.
TEST(AtomsMode, ClusterStateFilesOfEachBlock) {
    const std::string rat =
        "<section=ctrl>\nmethod = clsdr1\norbmom = none\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 2\nkfrm = keep\n"
        "<section=shel>\nnfill = 1\nnfluc = 1\neloc(:) = -1 -1\nf0 = 2\n"
        "<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\nebat(:) = 0 0\nvhyb(:) = 0.5 0 0 0.5\n";
    const std::string ground = " Lowest energy (Ry) :    -1.61803399";
    fs::path dir;
    std::string log = run_case(rat, "cls+out", dir);
    EXPECT_NE(log.find(ground), std::string::npos) << log;
    EXPECT_NE(log.find("case.cls_N_j written"), std::string::npos) << log;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("case.cls_", 0) == 0) files.push_back(entry.path().filename().string());
    EXPECT_FALSE(fs::exists(dir / "case.cls"));
    EXPECT_GE(files.size(), 4u);  // N = 2 alone splits into blocks
    EXPECT_TRUE(fs::exists(dir / "case.cls_2_1"));

    log = run_case(rat, "out", dir, "rat+cls");
    EXPECT_NE(log.find(ground), std::string::npos) << log;
    EXPECT_NE(log.find(" n(shell) =   1.00000000"), std::string::npos) << log;

    fs::remove(dir / "case.cls_2_1");
    EXPECT_EQ(run_to_fatal_stop(dir, "rat+cls", "out").message,
              "<RAT_CLSFILES_READ>:: CLSFILE NOT FOUND: " + (dir / "case.cls_2_1").string());
    fs::remove_all(dir);
}

// The bath methods without a solver stop the run with their own line instead
// of reporting results nobody computed.
TEST(AtomsMode, MethodsWithoutSolverStop) {
    const std::pair<std::string, std::string> cases[] = {
        {"clsbn1", "<RAT_CLSDAR>:: the method clsbn1 computes no Green function"},
        {"clsbn2", "<RAT_CLSDAR>:: the method clsbn2 computes no Green function"},
        {"clskt1", "<RAT_CLSBEV> is NOT AVAILABLE"},
        {"clskt2", "<RAT_CLSBEV> is NOT AVAILABLE"},
    };
    for (const auto& [method, shown] : cases) {
        const fs::path dir = fs::temp_directory_path() / ("atoms_mode_" + std::to_string(::getpid()) + "_" + method);
        fs::create_directories(dir);
        std::ofstream(dir / "case.rat") << "<FILE=RATFILE,INPUT=MODERN>\n<section=ctrl>\nmethod = " << method
                                        << "\n<section=mesh>\ngrid = real\ntemp = 0\nfill = 1\n"
                                           "<section=shel>\nsigint = momn\nnfill = 1\nnfluc = 1\n"
                                           "<section=clus>\nnbat = 1\n<section=blev>\nndeg = 2\nebat(:) = 0 0\n"
                                           "vhyb(:) = 0.5 0 0 0.5\n";
        SCOPED_TRACE(method);
        const FatalStop stop = run_to_fatal_stop(dir, "rat", "grf");
        const std::string all = stop.log + stop.message;
        EXPECT_NE(all.find(shown), std::string::npos) << stop.log;
        EXPECT_EQ(stop.log.find("<Atoms> stopped"), std::string::npos);
        // clskt opens its main step before it stops; clsbn stops before it.
        const std::size_t started = stop.log.find("***** ClsMain  started ; CPU :");
        if (method.substr(0, 5) == "clskt") {
            EXPECT_LT(started, all.find(shown)) << stop.log;
            EXPECT_EQ(stop.log.find("ClsMain  finished"), std::string::npos) << stop.log;
        } else {
            EXPECT_EQ(stop.log.find("ClsMain"), std::string::npos) << stop.log;
        }
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace atoms_mode
