#include "engine/temporary_file.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A committed file replaces its target; one abandoned by a stop (an
// exception on the way) is removed and the target keeps what it held; a
// rename that fails says why and leaves no temporary.
TEST(TemporaryFile, CommittedReplacesAbandonedIsRemoved) {
    const fs::path dir = engine::testing::unique_temp_path("temporary_file_test");
    fs::create_directories(dir);
    const fs::path target = dir / "case.grf";
    std::ofstream(target) << "old";
    {
        engine::TemporaryFile file(target);
        EXPECT_EQ(file.path(), dir / "case.grf.tmp");
        std::ofstream(file.path()) << "new";
        EXPECT_EQ(file.commit(), "");
    }
    EXPECT_EQ(content(target), "new");
    EXPECT_FALSE(fs::exists(dir / "case.grf.tmp"));
    try {
        engine::TemporaryFile file(target);
        std::ofstream(file.path()) << "nan";
        throw std::runtime_error("stopped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(content(target), "new");
    EXPECT_FALSE(fs::exists(dir / "case.grf.tmp"));
    {
        engine::TemporaryFile file(dir / "folder" / "x");  // the folder does not exist
        EXPECT_NE(file.commit(), "");
    }
    fs::remove_all(dir);
}

}  // namespace
