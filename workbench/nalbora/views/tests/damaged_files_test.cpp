// Copies of the engine's copper results cut short at many places: every
// view either refuses the copy when it loads it or when it builds its table,
// with a message that names the file; none builds a table from a part.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "views/atm_view.h"
#include "views/dos_view.h"
#include "views/fat_view.h"
#include "views/frs_view.h"
#include "views/opt_view.h"
#include "views/result_kinds.h"
#include "views/scf_view.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using namespace testing;

// Loads and builds one view's table from `path`: the loader's message, or
// the build's ("" when the table was built).
struct ViewKind {
    const char* file;
    std::function<std::string(const std::string& path, bool& built)> run;
};

std::string dos(const std::string& path, bool& built) {
    ResultViewTree tree(kDensityOfStates);
    EnergyControls controls;
    if (std::string m = load_dos_results(path, tree, controls); !m.empty()) return m;
    const auto b = build_dos_table(tree, controls, path, plain_evaluator());
    built = b.ok();
    return b.message;
}

std::string fat(const std::string& path, bool& built) {
    ResultViewTree tree(kFatBands);
    EnergyControls controls;
    FatLoaded loaded;
    if (std::string m = load_fat_results(path, tree, controls, loaded); !m.empty()) return m;
    const auto b = build_fat_table(tree, controls, path, plain_evaluator());
    built = b.ok();
    return b.message;
}

std::string frs(const std::string& path, bool& built) {
    ResultViewTree tree(kFermiSurface);
    FrsOptions options;
    if (std::string m = load_frs_results(path, tree, options); !m.empty()) return m;
    options.by_vectors = true;
    FrsExtent extent;
    const auto b = build_frs_table(tree, options, path, extent);
    built = b.ok();
    return b.message;
}

std::string opt(const std::string& path, bool& built) {
    ResultViewTree tree(kOptics);
    OptOptions options;
    if (std::string m = load_opt_results(path, tree, options); !m.empty()) return m;
    OptRanges ranges;
    const auto b = build_opt_table(tree, options, path, ranges);
    built = b.ok();
    return b.message;
}

std::string scf(const std::string& path, bool& built) {
    ResultViewTree tree(kChargeDensity);
    ScfOptions options;
    if (std::string m = load_scf_results(path, tree, options); !m.empty()) return m;
    ScfRecorded r;
    const auto b = build_scf_grid(tree, options, path, r);
    built = b.ok();
    return b.message;
}

std::string atm(const std::string& path, bool& built) {
    ResultViewTree tree(kAtoms);
    AtmOptions options;
    if (std::string m = load_atm_results(path, tree, options); !m.empty()) return m;
    const auto b = build_atm_tables(tree, options, path);
    built = b.ok();
    return b.message;
}

TEST(DamagedFiles, EveryViewRefusesACopperFileCutShort) {
    TempFolder folder;
    for (const ViewKind& kind : {ViewKind{"cu.dos", dos}, ViewKind{"cu.fat", fat}, ViewKind{"cu.frs", frs},
                                 ViewKind{"cu.opt", opt}, ViewKind{"cu.scf", scf}, ViewKind{"cu.atm", atm}}) {
        SCOPED_TRACE(kind.file);
        const std::string good = read_file(cu_result(kind.file));
        ASSERT_GT(good.size(), 100u);
        bool built = false;
        EXPECT_EQ(kind.run(cu_result(kind.file), built), "");
        EXPECT_TRUE(built);
        const std::string name = std::string("cut-") + kind.file;
        // Cut at every 7 % of the file.  (A cut within the last number of a
        // file leaves a shorter number that no reader can tell from one
        // written so.)
        for (std::size_t percent = 0; percent < 100; percent += 7) {
            const std::size_t length = good.size() * percent / 100;
            SCOPED_TRACE(length);
            const std::string path = folder.write(name, good.substr(0, length));
            built = false;
            const std::string message = kind.run(path, built);
            EXPECT_FALSE(built);
            EXPECT_NE(message.find(name), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace nalbora::views
