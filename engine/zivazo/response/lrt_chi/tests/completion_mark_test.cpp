// The closing mark of the main DROFILE and DPSFILE: the count the layout
// holds goes out with every write of the main file, whatever group is
// written; work files and files of another layout hold none.

#include "lrt_chi/completion_mark.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"

#include "two_sort_spheres.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

class CompletionMark : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("completion_mark");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(CompletionMark, MainFilesCarryTheCountThroughEveryWrite) {
    SphereSizes s = testing::two_sort_spheres(1, 1, {2, 1});
    s.nradmax = 8;
    s.lmaxvmem = 3;
    s.plzmax = 3;
    const std::map<int, fs::path> dro_names{{32, dir / "dro"}, {33, dir / "dro2"}, {31, dir / "rsym"}};
    DroFiles dro(DroLayout(s, dro_names));
    dro.call(32, 'I', 'A', 'A');
    dro.call(33, 'I');
    EXPECT_EQ(read_completion_mark(dir / "dro", "DROFILES"), 0);
    EXPECT_EQ(read_completion_mark(dir / "dro2", "DROFILES"), -1);
    dro.layout().rad('D', 1, 1, 1, 1, 1) = cplx(3, 4);
    dro.layout().completed() = 2;
    dro.call(32, 'W', 'D');
    EXPECT_EQ(read_completion_mark(dir / "dro", "DROFILES"), 2);
    // A later write of another group keeps the count the layout holds, and
    // the file still reads whole.
    dro.call(32, 'W', 'G');
    EXPECT_EQ(read_completion_mark(dir / "dro", "DROFILES"), 2);
    DroFiles again(DroLayout(s, dro_names));
    again.call(32, 'R', 'A', 'A');
    EXPECT_EQ(again.layout().rad('D', 1, 1, 1, 1, 1), cplx(3, 4));

    PlaneWaveSizes w;
    w.nplw = w.nplwmem = 2;
    for (int i = 0; i <= 2; ++i) w.gplw.push_back({double(i), 0.0, 0.0});
    w.nspin = 1;
    DpsFiles dps(DpsLayout(w, {{34, dir / "dps"}, {35, dir / "dps2"}}));
    dps.call(34, 'I', 'A', 'A');
    dps.layout().completed() = 5;
    dps.call(34, 'W', 'T');
    EXPECT_EQ(read_completion_mark(dir / "dps", "DPSFILES"), 5);
    dps.call(35, 'I');
    EXPECT_EQ(read_completion_mark(dir / "dps2", "DPSFILES"), -1);
}

TEST_F(CompletionMark, FilesWithoutACompletedIterationAreRefusedByName) {
    struct Case {
        int mark;  // -1: no mark record
        bool refused;
    };
    for (const Case c : {Case{-1, true}, Case{0, true}, Case{1, false}, Case{40, false}}) {
        RecordWriter out;
        out.record(std::span<const double>(std::vector<double>{1.0, 2.0}));
        if (c.mark >= 0) write_completion_mark(out, c.mark);
        out.save(dir / "dro");
        const auto r = engine::testing::run_until_stop([&] { require_completed_iteration(dir / "dro", "DROFILE", "STORAGE"); });
        EXPECT_EQ(r.stopped, c.refused) << c.mark;
        if (!c.refused) continue;
        EXPECT_EQ(r.message, "<STORAGE>:: DROFILE HOLDS NO COMPLETED ITERATION");
        EXPECT_NE(r.printed.find("DROFILE " + (dir / "dro").string() + " holds no completed response iteration"),
                  std::string::npos)
            << r.printed;
    }
    // A file that is no record file stops the read, naming it.
    std::ofstream(dir / "junk") << "x";
    const auto r = engine::testing::run_until_stop([&] { require_completed_iteration(dir / "junk", "DPSFILE", "STORAGE"); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE((r.message + r.printed).find((dir / "junk").string()), std::string::npos) << r.message << r.printed;
}

}  // namespace
}  // namespace lrt_chi
