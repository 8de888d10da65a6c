// What a run's set-up does before the first iteration: an iteration bound of
// 0 or below ends the loop at once, and the results of an earlier run that
// this run will write again are gone before it starts, so a run that stops
// early leaves none of them beside its own inputs.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace zivazo_testing {
namespace {

TEST(RunSetup, NoIterationBoundEndsTheLoopAtOnceAndOldResultsGo) {
    for (const char* bound : {"0", "-5"}) {
        Folder run("setup");
        copy_example(run, "cu", {{"niter1 = 30", std::string("niter1 = ") + bound}});
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf+hbr\n");
        run.write("cu.scf", "the density of another run\n");
        run.write("cu.hbr", "the history of another run\n");
        run.write("cu.bnd", "bands not asked for\n");
        EngineRun child(run, "cu", "cu.ctr");
        EXPECT_EQ(child.wait(), 3) << bound << "\n" << child.out();
        const std::string out = child.out();
        EXPECT_NE(out.find(" Number of iterations exceeded in the SCF1 loop"), std::string::npos) << bound << "\n" << out;
        EXPECT_EQ(out.find("ITERATION   1"), std::string::npos) << bound;
        EXPECT_EQ(out.find("cannot be negative"), std::string::npos) << bound;
        EXPECT_NE(out.find("cu.scf DELETED !"), std::string::npos) << bound << "\n" << out;
        EXPECT_NE(out.find("cu.hbr DELETED !"), std::string::npos) << bound;
        // The density file now holds this run's starting density; the
        // history was not written again; what RUNMODE does not name stays.
        EXPECT_EQ(read_file(run.path("cu.scf")).find("another run"), std::string::npos) << bound;
        EXPECT_FALSE(fs::exists(run.path("cu.hbr"))) << bound;
        EXPECT_TRUE(fs::exists(run.path("cu.scs"))) << bound;
        EXPECT_EQ(read_file(run.path("cu.bnd")), "bands not asked for\n") << bound;
    }
}

}  // namespace
}  // namespace zivazo_testing
