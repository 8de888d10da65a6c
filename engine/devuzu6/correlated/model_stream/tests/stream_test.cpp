// The model stream's frame and its Hubbard-I loop: the logarithmic mesh and
// its weights, the two mixers, the layout of the result files, and the
// loop on the half-filled Bethe lattice against bethe_hubbard1.py.

#include "model_stream/result_files.h"
#include "model_stream/stream.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace devuzu6 {
namespace {

// One level of two spin-orbitals on a band of quarter width t, half filled.
OlderMdlSettings bethe(double upar, double t = 0.5) {
    OlderMdlSettings m;
    m.solver = kSolverHub1;
    m.symmet = kSymmetSun;
    m.ndeg = 2;
    m.upar = upar;
    m.nmsb = 16;
    m.nmse = 60;
    m.wmin = -3.0;
    m.wmax = 3.0;
    m.nitimw = 60;
    m.nitrew = 60;
    m.epsmdl = 1e-10;
    m.lrep = {2};
    m.edop = {0.0};
    m.eps = {-(m.ndeg - 1) * 0.5 * upar};
    m.econ = {0.0};
    m.tpar = {t};
    m.vpar = {0.0};
    m.ncnf = 3;
    return m;
}

class ModelStreamTest : public engine::testing::ScratchFolderTest {
protected:
    ModelStreamTest() : ScratchFolderTest("oldmodel") {}
    ModelStream stream(const OlderMdlSettings& m, bool imw = true, bool rew = true) {
        ModelStream st(m);
        st.imwfile = (dir / "case.imw").string();
        st.rewfile = (dir / "case.rew").string();
        st.scratch = (dir / "case.scr").string();
        st.imw = imw;
        st.rew = rew;
        return st;
    }
    // Runs the loop to its stop.
    engine::RunStop run_loop(ModelStream& st) {
        try {
            MDL_HUB1LOOP(st);
        } catch (const engine::RunStop& stop) {
            return stop;
        }
        return engine::RunStop("returned", engine::StopKind::fatal);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ModelStreamTest, LogarithmicMeshAndItsSummationWeights) {
    OlderMdlSettings m = bethe(2.0);
    m.nmsb = 2;
    const ModelStream three(m);
    ASSERT_EQ(three.wmsb.size(), 3u);
    EXPECT_NEAR(three.wmsb[0], 0.0314159265, 1e-10);
    EXPECT_NEAR(three.wmsb[1], 1.01611132, 1e-8);
    EXPECT_NEAR(three.wmsb[2], 64.3712335, 1e-7);
    // With enough points the weights sum any function the spline follows
    // exactly: 1 and w over the 1025 linear frequencies.
    m.nmsb = 16;
    const ModelStream st(m);
    double count = 0.0, first = 0.0;
    for (std::size_t j = 0; j < st.wmsb.size(); ++j) {
        count += st.smsb[j];
        first += st.smsb[j] * st.wmsb[j];
    }
    EXPECT_NEAR(count, 1025.0, 1e-8);
    EXPECT_NEAR(first, std::numbers::pi * 0.01 * 1025.0 * 1025.0, 1e-6);
    EXPECT_NEAR(first, 33006.3578, 1e-4);
    // The real axis: nmse intervals from wmin to wmax.
    ASSERT_EQ(st.womg.size(), 61u);
    EXPECT_NEAR(st.womg[33], 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(st.womg.back(), 3.0);
}

TEST_F(ModelStreamTest, MixersStepLinearlyMeasureTwiceRelativeAndRestartTheirHistories) {
    OlderMdlSettings m = bethe(2.0);
    m.nmsb = 3;
    m.broy = false;
    m.mixing = 0.5;
    ModelStream st = stream(m);
    OlderMixers mix(st);
    for (int j = 0; j <= 3; ++j) st.del(j, 1, 1) = cplx(1.0, -1.0);
    int conv = 7;
    mix.MIXDMF(1, conv, 0);
    EXPECT_EQ(conv, 0);
    mix.MIXDMF(1, conv, 2);  // the self-energy: nothing to do for mixfun delta
    EXPECT_EQ(conv, 0);
    for (int j = 0; j <= 3; ++j) st.del(j, 1, 1) = cplx(3.0, j == 2 ? 1.5 : 0.5);
    mix.MIXDMF(1, conv, 1);
    // x_old + alpha (x_in - x_old); a non-negative imaginary part is clamped.
    EXPECT_NEAR(std::abs(st.del(1, 1, 1) - cplx(2.0, -0.25)), 0.0, 1e-14);
    EXPECT_EQ(st.del(2, 1, 1), cplx(2.0, -1e-14));
    // d = |x - y| / 4 and q = |x + y| / 4 over the four points: d / q / q.
    const double d = std::sqrt(3 * (1.0 + 0.75 * 0.75) + (1.0 + 1.25 * 1.25)) / 4,
                 q = std::sqrt(3 * (25.0 + 0.25 * 0.25) + (25.0 + 1.75 * 1.75)) / 4;
    EXPECT_NE(log.str().find(" Mixing, Iter-Weight=" + kernels::format_G(1.0, 14, 7) + " Accuracy=" +
                             kernels::format_G(d / q / q, 14, 7)),
              std::string::npos)
        << log.str();
    EXPECT_EQ(conv, 0);

    // Broyden with nbroy 15: the history restarts at the call that finds
    // 14 mixing steps behind it, on both axes with their own notices.
    m.broy = true;
    m.nbroy = 15;
    for (const bool real_axis : {false, true}) {
        ModelStream b = stream(m);
        OlderMixers bm(b);
        log.str("");
        auto value = [](int it, int j) { return cplx(std::cos(0.3 * it + j), -1.0 - 0.1 * std::sin(0.7 * it * (j + 1))); };
        for (int it = 1; it <= 15; ++it) {
            for (int j = 0; j <= 3; ++j) (real_axis ? b.delR : b.del)(j, 1, 1) = value(it, j);
            if (it == 15) {
                EXPECT_EQ(log.str().find("Broyden restarted"), std::string::npos) << "after 14 steps";
            }
            if (real_axis) {
                bm.MIXDMF_REW(it, conv, 0, 2);
                bm.MIXDMF_REW(it, conv, 1, 2);
            } else {
                bm.MIXDMF(it, conv, 0);
                bm.MIXDMF(it, conv, 1);
            }
        }
        const std::string notice = real_axis ? "<MIXDMF>:: Mter>NBROY, Broyden restarted"
                                             : "<MIXDMF>:: Mter>Ntermem, Broyden restarted";
        EXPECT_NE(log.str().find(notice), std::string::npos) << log.str();
        // The real-axis mixer writes no step lines.
        EXPECT_EQ(log.str().find("Iter-Weight") == std::string::npos, real_axis);
    }
}

TEST_F(ModelStreamTest, ResultFilesCarryTheirCtrlSectionAndNinePerRecord) {
    OlderMdlSettings m = bethe(2.0, 0.25);
    m.nmse = 2;
    m.wmin = 0.05;
    m.wmax = 12.5;
    ModelStream st = stream(m);
    st.gffR(1, 1, 1) = cplx(0.5, -0.25);
    MDL_REWGRID(st);
    MDL_IMWGRID(st);
    std::istringstream rew(read("case.rew"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(rew, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " <FILE=REWFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[1], std::string(52, '*'));
    EXPECT_EQ(lines[3], " Nmse=    2" + std::string(16, ' ') + "! Real axis grid" + std::string(24, ' '));
    EXPECT_EQ(lines[4], " Wmin= 0.5000000E-01" + std::string(7, ' ') + "! Min.Frequency for ReW" + std::string(17, ' '));
    EXPECT_EQ(lines[5].substr(0, 20), " Wmax=  12.50000    ");
    EXPECT_EQ(lines[6].substr(0, 30), " <SECTION=DATA>               ");
    EXPECT_EQ(lines[7], " 1 1 2 0.05 12.5");
    EXPECT_EQ(lines[8], " 2");
    EXPECT_EQ(lines[10].size(), 135u);
    EXPECT_EQ(lines[10].substr(0, 45), "   6.275000      0.5000000     -0.2500000    ");
    // The IMWFILE's counts end with the band width 4 t.
    const std::string imw = read("case.imw");
    EXPECT_NE(imw.find("\n 1 1 16 0.031415926535897934 64.37123347205487 1\n"), std::string::npos) << imw;
    EXPECT_NE(imw.find(" nOmgIMW=   16"), std::string::npos);

    // Two levels: every point takes two records, nine numbers then eight.
    OlderMdlSettings two = m;
    two.nrep = 2;
    two.ndeg = 2;
    two.lrep = {1, 1};
    two.tpar = {0.25, 0.25};
    two.eps = two.edop = two.econ = two.vpar = {0.0, 0.0};
    std::istringstream text(rew_text(stream(two)));
    lines.clear();
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 9u + 6u);
    EXPECT_EQ(lines[9].size(), 9 * 15u);
    EXPECT_EQ(lines[10].size(), 8 * 15u);
}

TEST_F(ModelStreamTest, AnExistingRewfileRebuildsTheRealAxisMesh) {
    ModelStream st = stream(bethe(2.0));
    MDL_READREW(st);  // no file: the mesh stays
    EXPECT_EQ(st.womg.size(), 61u);
    std::ofstream(dir / "case.rew") << " <FILE=REWFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Nmse=   50\n <SECTION=DATA>\n 1 2 3\n";
    MDL_READREW(st);
    ASSERT_EQ(st.womg.size(), 51u);
    EXPECT_DOUBLE_EQ(st.womg[0], 0.0);
    EXPECT_NEAR(st.womg[1], 0.02, 1e-15);
    EXPECT_NEAR(st.womg[50], 1.0, 1e-14);
    EXPECT_EQ(st.gffR.last(), 50);
    st.rew = false;  // only a requested REWFILE is read
    std::ofstream(dir / "case.rew") << " <SECTION=CTRL>\n Nmse=   4\n";
    MDL_READREW(st);
    EXPECT_EQ(st.womg.size(), 51u);
}

// bethe_hubbard1.py: Im G on the Matsubara mesh of nmsb 16 (Re G = 0) and
// the spectral function -Im G/pi at real frequencies.  The shell of two
// spin-orbitals is the same model in the SU(N) form, as one crystal-field
// representation of two orbitals, and as one orbital in each of two spins.
TEST_F(ModelStreamTest, HubbardOneOnTheBetheLatticeMatchesTheReference) {
    struct Form {
        int symmet, nspin;
    };
    for (const Form f : {Form{kSymmetSun, 1}, Form{kSymmetCrf, 1}, Form{kSymmetCrf, 2}}) {
        OlderMdlSettings m = bethe(2.0);
        m.symmet = f.symmet;
        if (f.nspin == 2) {
            m.nspin = 2;
            m.lrep = {1};
            m.edop = m.eps = m.econ = m.vpar = {0.0, 0.0};
            m.eps = {-1.0, -1.0};
            m.tpar = {0.5, 0.5};
            m.ncnf = m.ncnf0 = 2;
        }
        SCOPED_TRACE("symmet " + std::to_string(f.symmet) + ", nspin " + std::to_string(f.nspin));
        ModelStream st = stream(m);
        const engine::RunStop stop = run_loop(st);
        EXPECT_EQ(stop.message(), "Real axis DMFT loop converged.") << log.str();
        EXPECT_EQ(stop.kind(), engine::StopKind::normal);
        const double im_g[] = {-3.1377225972e-02, -4.1939967523e-02, -5.9632121958e-02, -8.9068087933e-02,
                               -1.3719682810e-01, -2.1236203585e-01, -3.1666263426e-01, -4.2460693973e-01,
                               -4.7208202180e-01, -4.1802402539e-01, -3.0524351212e-01, -1.9833596149e-01,
                               -1.2204167870e-01, -7.3473109513e-02, -4.3871637888e-02, -2.6117062811e-02,
                               -1.5530204864e-02};
        for (int s = 1; s <= f.nspin; ++s) {
            double n = 0.0;
            for (int j = 0; j <= 16; ++j) {
                EXPECT_NEAR(st.gff(j, 1, s).imag(), im_g[j], 1e-6) << j;
                EXPECT_NEAR(st.gff(j, 1, s).real(), 0.0, 1e-6) << j;
                EXPECT_NEAR(st.gcc(j, 1, s).imag(), im_g[j], 1e-6) << j;
                n += st.smsb[static_cast<std::size_t>(j)] *
                     (st.gff(j, 1, s) - 1.0 / cplx(0.0, st.wmsb[static_cast<std::size_t>(j)])).real();
            }
            EXPECT_NEAR((2.0 / f.nspin) * (0.5 + 2.0 * 0.01 * n), 1.0 / f.nspin, 1e-6);  // ndeg / 2 in all
            // SigHF = U/2 at the last point, and the atom's U^2/(4 i w)
            // everywhere: the move of the self-energy is real (it took the
            // imaginary part too, and Im Sigma was -U^2/(4 w) + U^2/(4 w_last)).
            EXPECT_NEAR(st.sig(16, 1, s).real(), 1.0, 1e-12);
            for (int j = 0; j <= 16; ++j)
                EXPECT_NEAR(st.sig(j, 1, s).imag(), -1.0 / st.wmsb[static_cast<std::size_t>(j)], 1e-12) << j;
            struct Point {
                int k;
                double a;
            };
            for (const Point p : {Point{33, 0.00045655}, Point{37, 0.43414063}, Point{40, 0.63534781},
                                  Point{43, 0.53853351}, Point{50, 0.00027187}})
                EXPECT_NEAR(-st.gffR(p.k, 1, s).imag() / std::numbers::pi, p.a, 1e-5)
                    << st.womg[static_cast<std::size_t>(p.k)];
        }
        EXPECT_NE(read("case.imw").find("<SECTION=DATA>"), std::string::npos);
        EXPECT_NE(read("case.rew").find("<SECTION=DATA>"), std::string::npos);
    }
}

// The slave-boson loop at half filling: the quasiparticle weight of the
// Gutzwiller solution on the semicircle, Z = 1 - (U/Uc)^2 with
// Uc = 32 D/(3 pi) for the half-width D = 2t (the kinetic energy
// -4D/(3 pi) of both spins), read from the slope 1 - 1/Z of the real-axis
// self-energy; the spectral weight at w = 0 stays that of the bare band,
// 2/(pi D), and the band is the bare one narrowed by Z.
TEST_F(ModelStreamTest, SlaveBosonsGiveTheGutzwillerWeight) {
    struct Form {
        int symmet, nspin;
    };
    const double u = 2.0, d = 1.0, uc = 32.0 * d / (3.0 * std::numbers::pi);
    for (const Form f : {Form{kSymmetSun, 1}, Form{kSymmetCrf, 1}, Form{kSymmetCrf, 2}}) {
        OlderMdlSettings m = bethe(u);
        m.solver = kSolverSbmf;
        m.symmet = f.symmet;
        m.temp = 0.002;
        m.nmsb = 40;
        m.nmsl = 4000;
        m.epsmdl = 1e-10;
        if (f.nspin == 2) {
            m.nspin = 2;
            m.lrep = {1};
            m.edop = m.econ = m.vpar = {0.0, 0.0};
            m.eps = {-1.0, -1.0};
            m.tpar = {0.5, 0.5};
            m.ncnf = m.ncnf0 = 2;
        }
        SCOPED_TRACE("symmet " + std::to_string(f.symmet) + ", nspin " + std::to_string(f.nspin));
        ModelStream st = stream(m);
        // The relative change divides by |x + y|^2, so that outside the band,
        // where the hybridisation is small, the accuracy asks for digits near
        // rounding and a point may end unconverged at its right value: the
        // values are what is checked here.
        try {
            MDL_SBMFLOOP(st);
        } catch (const engine::RunStop& stop) {
            EXPECT_NE(stop.message().find("Real axis DMFT"), std::string::npos) << stop.message();
        }
        const double slope = (st.sigR(40, 1, 1) - st.sigR(20, 1, 1)).real() / (st.womg[40] - st.womg[20]);
        const double z = 1.0 / (1.0 - slope);
        EXPECT_NEAR(z, 1.0 - (u / uc) * (u / uc), 0.01);
        EXPECT_NEAR(-st.gffR(30, 1, 1).imag() / std::numbers::pi, 2.0 / (std::numbers::pi * d), 2e-3);
        const double x = 0.3 / z;
        EXPECT_NEAR(-st.gffR(33, 1, 1).imag() / std::numbers::pi, 2.0 / (std::numbers::pi * d * d) * std::sqrt(d * d - x * x),
                    2e-3);
    }
}

// The rational loop.  U = 4 is above the slave-boson transition: every
// weight vanishes, the poles are fitted to the half-filled atom (one pole at
// 0, residue U^2/4, Sigma(oo) = U/2: the fit whose zero of G_at sits at
// w = 0) and the spectra are the Hubbard-I ones of bethe_hubbard1.py.
// U = 2 is metallic: the fit keeps the slave-boson Sigma(0) and slope, so
// the weight at w = 0 stays 2/(pi D).
TEST_F(ModelStreamTest, RationalSelfEnergyOnBothSidesOfTheTransition) {
    struct Form {
        int symmet, nspin;
    };
    for (const Form f : {Form{kSymmetSun, 1}, Form{kSymmetCrf, 1}, Form{kSymmetCrf, 2}}) {
        for (const double u : {4.0, 2.0}) {
            OlderMdlSettings m = bethe(u);
            m.solver = kSolverIrat;
            m.symmet = f.symmet;
            m.temp = 0.002;
            m.nmsb = 40;
            m.nmsl = 4000;
            if (f.nspin == 2) {
                m.nspin = 2;
                m.lrep = {1};
                m.edop = m.econ = m.vpar = {0.0, 0.0};
                m.eps = {-u / 2, -u / 2};
                m.tpar = {0.5, 0.5};
                m.ncnf = m.ncnf0 = 2;
                // Two spin blocks take another path to the insulator, on
                // which the default step overshoots into a hybridisation
                // whose level search has no root.
                m.mixing = 0.2;
            }
            SCOPED_TRACE("symmet " + std::to_string(f.symmet) + ", nspin " + std::to_string(f.nspin) + ", U " +
                         std::to_string(u));
            ModelStream st = stream(m);
            try {
                MDL_IRATLOOP(st);
            } catch (const engine::RunStop& stop) {
                EXPECT_NE(stop.message().find("Real axis DMFT"), std::string::npos) << stop.message() << log.str();
            }
            EXPECT_NE(log.str().find(" Results for Charges"), std::string::npos);
            for (int s = 1; s <= f.nspin; ++s) {
                if (u == 4.0) {
                    for (int j = 0; j <= m.nmsb; ++j) {
                        const cplx z = st.matsubara_point(j);
                        EXPECT_LT(std::abs(st.sig(j, 1, s) - (u / 2 + u * u / (4.0 * z))), 1e-9) << j;
                    }
                    struct Point {
                        int k;
                        double a;
                    };
                    for (const Point p : {Point{40, 0.00019309}, Point{46, 0.27589130}, Point{50, 0.63534781},
                                          Point{55, 0.27646207}})
                        EXPECT_NEAR(-st.gffR(p.k, 1, s).imag() / std::numbers::pi, p.a, 1e-5)
                            << st.womg[static_cast<std::size_t>(p.k)];
                } else {
                    EXPECT_NEAR(-st.gffR(30, 1, s).imag() / std::numbers::pi, 2.0 / std::numbers::pi, 2e-3);
                    // Sigma(w) - Sigma(0) = (1 - 1/Z) w near w = 0, Z of the slave bosons.
                    const double slope = (st.sigR(31, 1, s) - st.sigR(29, 1, s)).real() / 0.2;
                    EXPECT_NEAR(1.0 / (1.0 - slope), 0.6496, 0.01);
                }
            }
        }
    }
}

// An atom whose weights fail their sum rule (here a level that is not a
// number) stops the run in order, before any result file is written.
TEST_F(ModelStreamTest, AFailedSumRuleStopsTheRun) {
    OlderMdlSettings m = bethe(2.0);
    m.eps = {std::nan("")};
    ModelStream st = stream(m);
    const engine::RunStop stop = run_loop(st);
    EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
    EXPECT_EQ(stop.message(), "Wrong sum rule in <Xhub>");
    EXPECT_FALSE(std::filesystem::exists(dir / "case.imw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "case.rew"));
}

// Without U the two Hubbard-I poles of the shell coincide: they are one
// pole of no weight, the fit's rows no longer repeat, and the self-energy is
// its constant on the whole imaginary axis instead of a singular system's
// poles or a stop.
TEST_F(ModelStreamTest, CoincidingPolesWithoutUAreOnePoleAndTheSelfEnergyItsConstant) {
    OlderMdlSettings m = bethe(0.0);
    m.solver = kSolverIrat;
    m.nitimw = 3;
    ModelStream st = stream(m);
    try {
        MDL_IRATLOOP(st);
    } catch (const engine::RunStop& stop) {
        EXPECT_NE(stop.kind(), engine::StopKind::fatal) << stop.message();
    }
    EXPECT_EQ(log.str().find("Simq fails"), std::string::npos) << log.str();
    for (int n = 0; n <= st.m.nmsb; ++n) {
        EXPECT_NEAR(st.sig(n, 1, 1).imag(), 0.0, 1e-12) << n;
        EXPECT_NEAR(st.sig(n, 1, 1).real(), st.sig(0, 1, 1).real(), 1e-12) << n;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "case.imw"));
}

TEST_F(ModelStreamTest, ExactLimitsOfTheLattices) {
    // One real-axis pass takes the lattice Green function itself.
    // U = 0: the bare semicircle.
    {
        OlderMdlSettings m = bethe(0.0);
        m.nitrew = 1;
        ModelStream st = stream(m, false, true);
        EXPECT_EQ(run_loop(st).kind(), engine::StopKind::normal) << log.str();
        // sqrt(4t^2 - w^2)/(2 pi t^2) = 0.607297 on the axis; 0.001 above it
        // (bethe_hubbard1.py):
        EXPECT_NEAR(-st.gffR(33, 1, 1).imag() / std::numbers::pi, 0.60666030, 1e-7);
    }
    // The periodic Anderson model with V = 0: the conduction electrons see
    // the bare band centred at econ.
    {
        OlderMdlSettings m = bethe(2.0);
        m.model = kModelPam;
        m.econ = {0.2};
        m.nitrew = 1;
        ModelStream st = stream(m, false, true);
        EXPECT_EQ(run_loop(st).kind(), engine::StopKind::normal) << log.str();
        for (int k : {25, 33, 40}) {
            const double w = st.womg[static_cast<std::size_t>(k)] - 0.2;
            EXPECT_NEAR(-st.gccR(k, 1, 1).imag() / std::numbers::pi, std::sqrt(1.0 - w * w) / (2 * std::numbers::pi * 0.25),
                        2e-3)
                << w;
        }
    }
}

TEST_F(ModelStreamTest, WithoutMatsubaraIterationsTheRunEndsNotConverged) {
    OlderMdlSettings m = bethe(2.0);
    m.nitimw = 0;
    ModelStream st = stream(m, true, false);
    const engine::RunStop stop = run_loop(st);
    EXPECT_EQ(stop.message(), "Imaginary axis DMFT loop did not converge.");
    EXPECT_EQ(stop.kind(), engine::StopKind::not_converged);
    EXPECT_EQ(st.sig(3, 1, 1), cplx(0.0, 0.0));
    EXPECT_EQ(st.gff(3, 1, 1), cplx(0.0, 0.0));
    EXPECT_TRUE(std::filesystem::exists(dir / "case.imw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "case.rew"));
}

// With one spin block the crystal-field solver lets J act on the block's
// electrons as a whole: the doubly occupied level of the Bethe model (eps =
// -1, U = 2, J = 0.5) lies at 2 eps + (U - J) = -0.5, as the listing of the
// first iteration shows.
TEST_F(ModelStreamTest, OneSpinBlockFeelsTheExchangeOnTheWholeBlock) {
    OlderMdlSettings m = bethe(2.0);
    m.symmet = kSymmetCrf;
    m.jpar = 0.5;
    m.nitimw = 1;
    ModelStream st = stream(m, true, false);
    (void)run_loop(st);
    std::istringstream lines(log.str());
    std::string row;
    bool found = false;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(" 0 ") && line.size() > 26 && line.substr(13, 8) == "  2   1 ") {
            row = line;
            found = true;
        }
    ASSERT_TRUE(found) << log.str();
    EXPECT_EQ(row.substr(21, 12), " -0.5000000 ") << row;
}

}  // namespace
}  // namespace devuzu6
