/*
 * Checks the mapping between module files in the installation folder and their logical .dll names,
 * in both directions. The fixture builds a throwaway installation and makes it the current root,
 * which is process-wide state that its destructor resets.
 */
#include "platform/ui/module_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dynamic_library.h"

namespace {

namespace fs = std::filesystem;

// An installation with a few files in lib/sorvane/.
struct Installation : ::testing::Test {
    fs::path root;
    Installation() {
        std::string pattern = (fs::temp_directory_path() / "sorvane-modules-XXXXXX").string();
        // mkdtemp writes the final name into the buffer, so the pattern must be a mutable string.
        root = mkdtemp(pattern.data());
        // A directory with a module's extension, which the listing must leave out; creating it
        // also creates the parent folder for the files below.
        fs::create_directories(root / "lib/sorvane/Folder.so");
        for (const char* name : {"Trevik.so", "Zorbels.so", "libFenwic.so", "readme.txt"})
            std::ofstream(root / "lib/sorvane" / name) << "x";
        platform::set_installation_root(root);
    }
    ~Installation() override {
        platform::set_installation_root({});
        fs::remove_all(root);
    }
};

TEST_F(Installation, ListsLoadableModulesByLogicalName) {
    // Left out are the directory, the file with the lib prefix and the text file.
    EXPECT_EQ(platform::ui::InstalledModuleNames(), (std::vector<std::string>{"Trevik.dll", "Zorbels.dll"}));
}

TEST_F(Installation, LogicalNamesLeadToTheModuleFiles) {
    EXPECT_EQ(platform::ui::ModuleFileForLogicalName("Trevik.dll"), root / "lib/sorvane/Trevik.so");
    EXPECT_EQ(platform::ui::ModuleFileForLogicalName("TREVIK.DLL"), root / "lib/sorvane/Trevik.so");
    EXPECT_FALSE(platform::ui::ModuleFileForLogicalName("Nalbora.dll"));
    // Joined to the module folder this path would reach an existing file, yet a name with a path
    // in it is refused.
    EXPECT_FALSE(platform::ui::ModuleFileForLogicalName("../sorvane/Trevik.dll"));
}

TEST(ModuleNames, FileToLogicalName) {
    EXPECT_EQ(platform::ui::LogicalNameForModuleFile("/opt/x/lib/sorvane/Trevik.so"), "Trevik.dll");
    EXPECT_EQ(platform::ui::LogicalNameForModuleFile("Nalbora.so"), "Nalbora.dll");
    EXPECT_EQ(platform::ui::LogicalNameForModuleFile("/data/Tool.dll"), "Tool.dll");
    EXPECT_EQ(platform::ui::LogicalNameForModuleFile("/data/notes.txt"), "notes.txt");
}

}  // namespace
