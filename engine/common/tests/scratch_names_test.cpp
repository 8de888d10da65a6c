/*
 * Checks that delete_scratch_files removes and lists the registered files that exist, and that add
 * refuses an index outside 1 to 4. The files live in a temporary folder that its owner removes on
 * leaving the test.
 */
#include "engine/run_stop.h"
#include "engine/scratch_names.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ScratchDir {
    // The process id keeps test programs running at the same time apart; two of these objects in
    // one process would share a folder.
    fs::path dir = fs::temp_directory_path() / ("scratch_names_" + std::to_string(::getpid()));
    ScratchDir() { fs::create_directories(dir); }
    ~ScratchDir() { fs::remove_all(dir); }
    std::string make(const std::string& name) const {
        std::ofstream(dir / name) << "x";
        return (dir / name).string();
    }
};

TEST(ScratchNames, DeletesExistingFilesInRegistryOrderAndSkipsTheRest) {
    ScratchDir tmp;
    engine::ScratchNames names;
    std::string b = tmp.make("b.dro");
    std::string a = tmp.make("a.con");
    std::string c = tmp.make("c.sig");
    // Index 2 is registered before index 1, yet a.con is listed first: the order follows the
    // index, not the calls.
    names.add(2, b);
    names.add(1, a + "      ");                         // trailing blanks of a fixed-length name
    names.add(1, "    ");                               // blank entry
    names.add(1, (tmp.dir / "never-made.ftr").string());  // registered, never created
    names.add(4, c);

    engine::testing::CapturedOutput out;
    engine::delete_scratch_files(names);

    EXPECT_EQ(out.str(), " " + a + " DELETED !\n " + b + " DELETED !\n " + c + " DELETED !\n");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(fs::exists(c));
}

TEST(ScratchNames, RegistryIndexOutsideOneToFourIsAProgrammingError) {
    engine::ScratchNames names;
    EXPECT_THROW(names.add(0, "x"), std::out_of_range);
    EXPECT_THROW(names.add(5, "x"), std::out_of_range);
}

}  // namespace
