// The recipe of examples/flex-square run as the README gives it, step by
// step through the staged program, on a smaller band and q mesh (6 x 6,
// 10 irreducible q-points) so that the whole chain takes seconds: every
// control file of the example ends with exit status 0 and leaves the
// files the README names.  The numbers of each step are checked by the
// engine tests the README lists; here the chain itself.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace zivazo_testing;

TEST(FlexSquareRecipe, EveryStepOfTheChainRunsAndLeavesItsFiles) {
    Folder folder("flex_square_recipe");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "flex-square";
    // The 6 x 6 meshes and the q range of their 10 irreducible points.
    auto edit = [](const std::string& name, std::string text) {
        if (name == "square.ini") return edited(text, {{"ndiv(:) = 16 16 1", "ndiv(:) = 6 6 1"}, {"ndiw(:) = 32", "ndiw(:) = 12"}});
        if (name == "square.pnt") return edited(text, {{"nqdiv(:) = 16 16 1", "nqdiv(:) = 6 6 1"}});
        if (name.find(".ctr") != std::string::npos) {
            text = edited(text, {{"from45", "from10"}});
            return text.find("to45") == std::string::npos ? text : edited(text, {{"to45", "to10"}});
        }
        return text;
    };
    for (const auto& e : fs::directory_iterator(example)) {
        const std::string name = e.path().filename().string();
        if (name == "README.md") continue;
        folder.write(name, edit(name, read_file(e.path())));
    }
    for (const char* name : {"square.ini", "square.str", "square.hop", "square.hub", "square.ihi", "square.pnt"})
        ASSERT_TRUE(fs::exists(folder.path(name))) << name;
    for (const char* step : {"getchi", "setint", "sigmaq", "sigmai", "pailoc"}) {
        SCOPED_TRACE(step);
        EngineRun run(folder, "square", std::string("square-") + step + ".ctr");
        ASSERT_EQ(run.wait(), 0) << run.out();
        if (std::string(step) == "sigmaq") {
            EXPECT_NE(run.out().find(" No SCF loop"), std::string::npos);
        }
        if (std::string(step) == "pailoc") {
            for (const char* line : {"Specific Heat (SF) Lambda=", "Superconducting    Lambda=", "Transport     (SF) Lambda="})
                EXPECT_NE(run.out().find(line), std::string::npos) << line << "\n" << run.out();
        }
    }
    for (int iq = 1; iq <= 10; ++iq) {
        char name[8];
        std::snprintf(name, sizeof name, "%02d", iq);
        for (const char* kind : {"chi", "int", "sig", "pai"})
            EXPECT_TRUE(fs::exists(folder.path(kind + std::string(name)))) << kind << name;
    }
    for (const char* name : {"pai00", "square.lsf", "square.ltr"}) EXPECT_TRUE(fs::exists(folder.path(name))) << name;
}

}  // namespace
