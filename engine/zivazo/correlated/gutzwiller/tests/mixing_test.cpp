// MIXGUZ: the first full step hands the output on unmixed but judges
// nothing, later steps mix, the level shift reaches SIG0, VHUB and SIGC
// alike, and a loop that ends on its last iteration without meeting the
// tolerance (or on a failed solver) is marked not converged; the mixed
// matrices are Hermitian whatever rounding noise the solver's carry.
#include "gutzwiller/mixing.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace gutzwiller;
using zivazo::hub::cplx;

struct MixCase {
    zivazo::hub::HubRunInputs in;
    zivazo::hub::HubState hub;
    GuzMixer mixer;
    const int e = harmonics::lblock_index(2, 1, -1);  // an element of the d block
    const int et = harmonics::lblock_index(2, -1, 1);  // and its transpose: the matrices are Hermitian

    MixCase() {
        in.natom = 1;
        in.nspin = 2;
        in.norbs = 1;
        in.sort_of_atom = {0};
        in.lmaxb = {2};
        hub.corr.catom = {1};
        hub.corr.cshell = zivazo::hub::ShellTable<int>(2, 1, 0);
        hub.corr.cshell(2, 1) = 3;
        auto make = [&] { return zivazo::hub::LocalSet(35, 1, 2, 1); };
        for (auto& set : hub.mats.local) set = make();
        hub.mats.sigma_0 = hub.mats.sigma_c = make();
        hub.iter.ndit = 5;
        hub.iter.broy = false;
        hub.iter.admix1 = 1.0;
        hub.iter.mixing = 0.5;
        hub.iter.epsdmf = 1e-6;
        mixer.history = engine::testing::unique_temp_path("mixguz-history");
    }
    ~MixCase() { std::filesystem::remove(mixer.history); }

    void set(double sig0, double bmas, double chem) {
        for (const int k : {e, et}) {
            hub.mats.sigma_0(k, 1, 2, 1) = sig0;
            hub.mats.local[zivazo::hub::BMAS](k, 1, 2, 1) = bmas;
        }
        hub.mesh.chem = chem;
    }
    int mix(int iter, int mode, int converged = 7) {
        engine::testing::CapturedOutput quiet;
        MIXGUZ(hub, in, mixer, iter, converged, mode);
        log = quiet.str();
        return converged;
    }
    std::string log;
};

TEST(GuzMixing, LinearStepsAndWriteBack) {
    MixCase m;
    m.set(1.0, 0.8, 0.1);
    EXPECT_EQ(m.mix(1, 0), 0);
    m.set(2.0, 0.6, 0.3);
    EXPECT_EQ(m.mix(1, 1), 0);  // admix1 = 1: unmixed, and not a converged step
    EXPECT_EQ(m.hub.mats.sigma_0(m.e, 1, 2, 1), 2.0);
    EXPECT_EQ(m.mix(2, 0), 0);  // the input is stored already
    m.set(3.0, 0.5, 0.5);
    EXPECT_EQ(m.mix(2, 1), 0);
    auto& mats = m.hub.mats;
    for (const cplx v : {mats.sigma_0(m.e, 1, 2, 1), mats.local[zivazo::hub::VHUB](m.e, 1, 2, 1), mats.sigma_c(m.e, 1, 2, 1)})
        EXPECT_NEAR(v.real(), 2.5, 1e-14);
    EXPECT_NEAR(mats.local[zivazo::hub::BMAS](m.e, 1, 2, 1).real(), 0.55, 1e-14);
    EXPECT_NEAR(m.hub.mesh.chem, 0.4, 1e-14);
    EXPECT_NE(m.log.find(" Mixing, Iter-Weight="), std::string::npos);
    EXPECT_FALSE(m.mixer.limit_reached);
}

TEST(GuzMixing, ConvergenceAndTheLastIteration) {
    struct Case { const char* what; bool repeat_output; bool failed; int converged; bool limit; };
    const Case cases[] = {
        {"same output twice: converged", true, false, 1, false},
        {"a failed solver is never converged", true, true, 1, true},  // ends at ndit, marked
        {"still moving at ndit", false, false, 1, true},
    };
    for (const Case& c : cases) {
        MixCase m;
        m.hub.iter.ndit = c.repeat_output && !c.failed ? 5 : 2;
        m.set(1.0, 0.8, 0.1);
        m.mix(1, 0);
        m.set(2.0, 0.6, 0.3);
        m.mix(1, 1);
        m.mix(2, 0);
        if (!c.repeat_output) m.set(3.0, 0.5, 0.5);
        else m.set(2.0, 0.6, 0.3);
        m.mixer.solver_failed = c.failed;
        const int converged = m.mix(2, 1);
        EXPECT_EQ(converged, c.converged) << c.what;
        EXPECT_EQ(m.mixer.limit_reached, c.limit) << c.what;
        // converged or final: the solver output unmixed
        EXPECT_EQ(m.hub.mats.sigma_0(m.e, 1, 2, 1).real(), c.repeat_output ? 2.0 : 3.0) << c.what;
        EXPECT_EQ(m.log.find("did not converge") != std::string::npos, c.limit) << c.what;
    }
    // A later loop that meets the tolerance clears the mark of an earlier
    // one that ran out of iterations: the run ends converged.
    MixCase again;
    again.hub.iter.ndit = 2;
    again.set(1.0, 0.8, 0.1);
    again.mix(1, 0);
    again.set(2.0, 0.6, 0.3);
    again.mix(1, 1);
    again.mix(2, 0);
    again.set(3.0, 0.5, 0.5);
    again.mix(2, 1);
    ASSERT_TRUE(again.mixer.limit_reached);
    again.hub.iter.ndit = 5;
    again.mix(1, 0);
    again.mix(1, 1);  // the first step of the new loop stores nothing new: the same output
    again.mix(2, 0);
    EXPECT_EQ(again.mix(2, 1), 1);
    EXPECT_FALSE(again.mixer.limit_reached);

    MixCase one;
    one.hub.iter.ndit = 1;
    one.set(1.0, 0.8, 0.1);
    EXPECT_EQ(one.mix(1, 1, 7), 7);  // a single iteration: nothing happens
    EXPECT_FALSE(std::filesystem::exists(one.mixer.history));
}

// The solver's matrices carry the anti-Hermitian noise of complex
// arithmetic; the mixing keeps every spin-diagonal block Hermitian (a real
// model's real), through the stored input, the linear and the Broyden steps,
// so that the noise cannot grow.  The spin off-diagonal kind is not touched.
TEST(GuzMixing, MixedMatricesStayHermitian) {
    for (const bool broyden : {false, true}) {
        SCOPED_TRACE(broyden ? "Broyden" : "linear");
        MixCase m;
        m.in.norbs = 2;
        auto make = [] { return zivazo::hub::LocalSet(35, 1, 2, 2); };
        for (auto& set : m.hub.mats.local) set = make();
        m.hub.mats.sigma_0 = m.hub.mats.sigma_c = make();
        m.hub.iter.broy = broyden;
        m.hub.iter.ndit = 20;
        auto& bmas = m.hub.mats.local[zivazo::hub::BMAS];
        const int diag = harmonics::lblock_index(2, 0, 0);
        const auto output = [&](int pass) {
            const double r = 0.8 - 0.1 * pass, noise = 1e-6 * (pass % 2 == 0 ? 1.0 : -1.0);
            bmas(diag, 1, 1, 1) = cplx(r, noise);
            bmas(m.e, 1, 1, 1) = cplx(0.1 * r, 0.02 + noise);
            bmas(m.et, 1, 1, 1) = cplx(0.1 * r, -0.02 + 3.0 * noise);
            m.hub.mats.sigma_0(diag, 1, 2, 1) = cplx(0.2 * r, -noise);
            bmas(m.e, 1, 1, 2) = cplx(0.05, 0.01);  // up-down block: no symmetry of its own
            m.hub.mesh.chem = 0.1;
        };
        for (int it = 1; it <= 4; ++it) {
            output(it - 1);
            m.mix(it, 0);
            output(it);
            m.mix(it, 1);
            EXPECT_EQ(bmas(diag, 1, 1, 1).imag(), 0.0) << it;
            EXPECT_EQ(m.hub.mats.sigma_0(diag, 1, 2, 1).imag(), 0.0) << it;
            EXPECT_EQ(bmas(m.e, 1, 1, 1), std::conj(bmas(m.et, 1, 1, 1))) << it;
            EXPECT_NEAR(bmas(m.e, 1, 1, 1).imag(), 0.02, 1e-5) << it;  // the Hermitian part kept
            EXPECT_NEAR(std::abs(bmas(m.e, 1, 1, 2) - cplx(0.05, 0.01)), 0.0, 1e-14) << it;
        }
    }
}

// The Gutzwiller factor R of a half-filled band, as the solver answers the
// kinetic term R e of its input: R_out = R / sqrt(R^2 + u^2), u = U / (8 |e|).
// With u below 1 the map has its root at sqrt(1 - u^2); at a temperature
// the narrowing band loses kinetic energy to the smearing, u grows as R
// falls, and beyond the U_c of the smeared band there is no root at all:
// R_out - R_in stays below zero with a maximum of -4e-4 near R = 0.2 (the
// example's model at U = 0.39 Ry on 6^3 points at T = 2e-4 Ry measures
// u = 0.9819 at R = 0.2 and 1.05 at 0.12; here u = 0.972 (1 + 8.2e-5 / R^3)).
// About that maximum the secant slope changes sign and Broyden stepped up
// against the solver, then to R = -0.29 and R of 1e4.  Each mixed R now
// stays in [0, 1] and goes the solver's way, and the loop follows the
// solver down to R = 0; where the root exists it is met without a refusal.
TEST(GuzMixing, BroydenStepsThatTakeRAwayFromTheSolverAreRefused) {
    struct Case {
        const char* what;
        double u0, smearing;
        bool root;
    };
    for (const Case& c : {Case{"no root: the insulator of the smeared band", 0.972, 8.2e-5, false},
                          Case{"root at sqrt(1 - u^2) = 0.31225", 0.95, 0.0, true}}) {
        SCOPED_TRACE(c.what);
        MixCase m;
        m.hub.iter.broy = true;
        m.hub.iter.mixing = 0.35;
        m.hub.iter.ndit = 200;
        m.hub.iter.epsdmf = 1e-9;
        auto& bmas = m.hub.mats.local[zivazo::hub::BMAS];
        const int diag = harmonics::lblock_index(2, 0, 0);
        const auto solver = [&](double r) {
            const double u = c.u0 * (1.0 + c.smearing / (r * r * r));
            return r / std::sqrt(r * r + u * u);
        };
        bmas(diag, 1, 2, 1) = 1.0;
        double r_in = 1.0;
        int iter = 1, converged = 0;
        std::string log;
        for (; iter <= 200 && r_in >= 0.01; ++iter) {
            converged = m.mix(iter, 0);
            r_in = bmas(diag, 1, 2, 1).real();
            bmas(diag, 1, 2, 1) = solver(r_in);
            converged = m.mix(iter, 1);
            log += m.log;
            const double r_next = bmas(diag, 1, 2, 1).real();
            ASSERT_GE(r_next, 0.0) << iter;
            ASSERT_LE(r_next, 1.0) << iter;
            if (!c.root) {
                ASSERT_LE(r_next, r_in) << iter;  // the solver's answer lies below its input
            }
            r_in = r_next;
            if (converged == 1) break;
        }
        if (c.root) {
            EXPECT_EQ(converged, 1);
            EXPECT_NEAR(r_in, std::sqrt(1.0 - c.u0 * c.u0), 1e-6);
            EXPECT_EQ(log.find("Broyden step"), std::string::npos);
        } else {
            EXPECT_LT(r_in, 0.01);
            EXPECT_NE(log.find("took a Gutzwiller factor R from"), std::string::npos);
            EXPECT_NE(log.find("; linear mixing, history restarted"), std::string::npos);
        }
    }
}

}  // namespace
