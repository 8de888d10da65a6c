// The magnon mode's differences in the response drivers' sequence, with
// recording steps: no PolarZ step, no starting gradients and no DynMat
// step, the printout at the end of each iteration, its own texts for what
// a build lacks, and OmegaHi as an integer in meV.

#include "phononmode/phonon_response.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phononmode {
namespace {

using engine::testing::run_until_stop;

PhononResponseSteps recording(std::vector<std::string>& calls) {
    auto note = [&calls](std::string name) { return [&calls, name] { calls.push_back(name); }; };
    PhononResponseSteps s;
    s.structure_constants = note("strmsh");
    s.screening_constants = note("scrcon");
    s.q_mesh = [&calls](int) { calls.push_back("qmesh"); };
    s.displacements = [&calls](int) { calls.push_back("plwptb"); };
    s.ground_density = note("rho");
    s.full_potential = note("fulpot");
    s.release_density = note("release");
    s.bands = note("bands");
    s.dmft = note("dmft");
    s.full_rho = note("fullrho");
    s.ren_cor = note("rencor");
    s.chemical_potential = note("mu");
    s.band_counts = note("counts");
    s.weights = [&calls](double) { calls.push_back("chitet"); };
    s.response_start = note("start");
    s.mix = [&calls](int i, int mode) { calls.push_back("mix" + std::to_string(i) + "." + std::to_string(mode)); };
    s.iteration_ground_state = note("ground");
    s.potential = [&calls](int) { calls.push_back("delpot"); };
    s.band_pass = [&calls](double) { calls.push_back("delbnd"); };
    s.core = note("lrtcor");
    s.screening = note("scrpot");
    s.result_files = note("printout");
    s.update = [&calls](int i) {
        calls.push_back("update" + std::to_string(i));
        return i == 2;
    };
    s.qpoint = [] { return std::array<double, 3>{0.0, 0.0, 1.0}; };
    return s;
}

TEST(MagnonResponse, RunsWithoutThePhononStepsAndPrintsEachIteration) {
    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    run.lift = 4;
    std::vector<std::string> calls;
    PhononResponseValues v;
    v.QVEC = "2";
    v.OMEGAHI = "0";
    v.niter = 5;
    v.magnons = true;
    const engine::testing::Stopped o = run_until_stop([&] { PHN_RESPONSE(run, v, recording(calls)); });
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.kind, engine::StopKind::normal) << o.message;
    const std::vector<std::string> iteration{"ground", "delpot", "delbnd", "lrtcor", "scrpot", "printout"};
    std::vector<std::string> want{"strmsh", "scrcon", "qmesh", "plwptb", "rho",    "fulpot", "release",
                                  "bands",  "dmft",   "fullrho", "rencor", "mu",    "counts", "chitet", "start"};
    for (int i = 1; i <= 2; ++i) {
        want.push_back("mix" + std::to_string(i) + ".1");
        want.insert(want.end(), iteration.begin(), iteration.end());
        want.push_back("mix" + std::to_string(i) + ".2");
        want.push_back("update" + std::to_string(i));
    }
    // Converged in iteration 2: the run ends there.
    EXPECT_EQ(calls, want);
    EXPECT_EQ(o.printed.find("PolarZ"), std::string::npos) << o.printed;
    EXPECT_EQ(o.printed.find("DynMat"), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("Density convergence reached"), std::string::npos) << o.printed;

    // A run that does not converge reaches its count and ends as such.
    PhononResponseSteps never = recording(calls);
    never.update = [](int) { return false; };
    const engine::testing::Stopped count = run_until_stop([&] { PHN_RESPONSE(run, v, never); });
    EXPECT_EQ(count.kind, engine::StopKind::not_converged) << count.message;
    EXPECT_NE(count.printed.find("Number of iterations exceeded"), std::string::npos);

    // A driver that binds neither the pass nor the printout is a fault of its wiring, named in the magnon's terms.
    PhononResponseSteps s = recording(calls);
    s.band_pass = nullptr;
    s.result_files = nullptr;
    const engine::testing::Stopped missing = run_until_stop([&] { PHN_RESPONSE(run, v, s); });
    EXPECT_EQ(missing.message,
              "internal error: <PHN_RESPONSE>: the magnon response pass was bound without: DelBnd (MAG_DELBND), "
              "MAG_PRTDRO/MAG_PRTDSV.");
}

TEST(MagnonOmegaHi, AnIntegerInMevOrAStop) {
    EXPECT_DOUBLE_EQ(magnon_omega_hi("20"), 20.0 / 1000.0 / 13.6058);
    EXPECT_DOUBLE_EQ(magnon_omega_hi("0   "), 0.0);
    for (const char* bad : {" 20", "20mev", "2.5", ""}) {
        const engine::testing::Stopped o = run_until_stop([&] { (void)magnon_omega_hi(bad); });
        EXPECT_TRUE(o.stopped) << bad;
        EXPECT_NE(o.message.find("OmegaHi"), std::string::npos) << bad << ": " << o.message;
    }
}

}  // namespace
}  // namespace phononmode
