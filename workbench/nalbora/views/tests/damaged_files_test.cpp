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

// The loader's message, or the build's after a clean load.
template <class Load, class Build>
std::string load_then_build(Load load, Build build, bool& built) {
    if (std::string m = load(); !m.empty()) return m;
    const auto b = build();
    built = b.ok();
    return b.message;
}

std::string dos(const std::string& path, bool& built) {
    ResultViewTree tree(kDensityOfStates);
    EnergyControls controls;
    return load_then_build([&] { return load_dos_results(path, tree, controls); },
                           [&] { return build_dos_table(tree, controls, path, plain_evaluator()); }, built);
}

std::string fat(const std::string& path, bool& built) {
    ResultViewTree tree(kFatBands);
    EnergyControls controls;
    FatLoaded loaded;
    return load_then_build([&] { return load_fat_results(path, tree, controls, loaded); },
                           [&] { return build_fat_table(tree, controls, path, plain_evaluator()); }, built);
}

std::string frs(const std::string& path, bool& built) {
    ResultViewTree tree(kFermiSurface);
    FrsOptions options;
    FrsExtent extent;
    return load_then_build(
        [&] {
            std::string m = load_frs_results(path, tree, options);
            options.by_vectors = true;
            return m;
        },
        [&] { return build_frs_table(tree, options, path, extent); }, built);
}

std::string opt(const std::string& path, bool& built) {
    ResultViewTree tree(kOptics);
    OptOptions options;
    OptRanges ranges;
    return load_then_build([&] { return load_opt_results(path, tree, options); },
                           [&] { return build_opt_table(tree, options, path, ranges); }, built);
}

std::string scf(const std::string& path, bool& built) {
    ResultViewTree tree(kChargeDensity);
    ScfOptions options;
    ScfRecorded r;
    return load_then_build([&] { return load_scf_results(path, tree, options); },
                           [&] { return build_scf_grid(tree, options, path, r); }, built);
}

std::string atm(const std::string& path, bool& built) {
    ResultViewTree tree(kAtoms);
    AtmOptions options;
    return load_then_build([&] { return load_atm_results(path, tree, options); },
                           [&] { return build_atm_tables(tree, options, path); }, built);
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
