/*
 * Builds a small installation in a temporary folder and checks how logical names become paths in
 * it and how a module found there is loaded. The fixture points the process-wide installation root
 * at that folder, and the resolvers and module_directory work from this root. Resolving reports
 * failure as nullopt, while loading returns false and leaves a text in error_text. The last test
 * uses no fixture and checks the default root.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "temp_dir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A throw-away installation: lib/sorvane/ with the test module under a
// mixed-case name, bin/ with one program and one plain file.
class FakeInstallation : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "lib" / "sorvane");
        fs::create_directories(root_ / "bin");
        fs::copy_file(PLATFORM_TEST_MODULE, root_ / "lib" / "sorvane" / "TestModule.so");
        std::ofstream(root_ / "lib" / "sorvane" / "Other.txt") << "not a module";
        std::ofstream(root_ / "bin" / "zivazo") << "#!/bin/sh\n";
        fs::permissions(root_ / "bin" / "zivazo", fs::perms::owner_all);
        std::ofstream(root_ / "bin" / "readme") << "not executable";
        fs::permissions(root_ / "bin" / "readme", fs::perms::owner_read);
        set_installation_root(root_.path());
    }
    // The root outlives the test object, so without this reset later tests in the process would
    // look in a deleted folder.
    void TearDown() override { set_installation_root({}); }

    TempDir root_;
};

TEST_F(FakeInstallation, LogicalLibraryNamesResolveWithoutRegardToCase) {
    const fs::path module = root_ / "lib" / "sorvane" / "TestModule.so";
    for (const char* name : {"TestModule.dll", "testmodule.DLL", "TESTMODULE", "TestModule.so"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolve_library_name(name), module);
    }
    // A name must be a bare file name: "../sorvane/TestModule.dll" is refused although that path
    // would lead to the module's folder. "Other.dll" fails because the file there ends in .txt.
    for (const char* name : {"Missing.dll", "Other.dll", "", ".dll", "../sorvane/TestModule.dll",
                             "sub/TestModule.dll", "..\\TestModule.dll", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolve_library_name(name), std::nullopt);
    }
}

TEST_F(FakeInstallation, LogicalProgramNamesResolveToExecutablesInBin) {
    EXPECT_EQ(resolve_program_name("Zivazo.exe"), root_ / "bin" / "zivazo");
    EXPECT_EQ(resolve_program_name("zivazo"), root_ / "bin" / "zivazo");
    if (geteuid() != 0) {
        EXPECT_EQ(resolve_program_name("readme"), std::nullopt);
    }
    EXPECT_EQ(resolve_program_name("../bin/zivazo"), std::nullopt);
}

TEST_F(FakeInstallation, LoadedModuleExportsItsEntryPoint) {
    DynamicLibrary library;
    ASSERT_TRUE(library.load(*resolve_library_name("TestModule.dll"))) << library.error_text();
    auto* answer = library.function<int(int)>("SorvaneTestAnswer");
    ASSERT_NE(answer, nullptr) << library.error_text();
    // The call goes through the looked-up pointer, so the library must stay loaded until it
    // returns.
    EXPECT_EQ(answer(20), 41);

    EXPECT_EQ(library.symbol("NoSuchEntry"), nullptr);
    EXPECT_NE(library.error_text().find("NoSuchEntry"), std::string::npos) << library.error_text();

    // The move hands over the loaded module: the source reports itself unloaded, and symbols are
    // now found through the new owner.
    DynamicLibrary moved = std::move(library);
    EXPECT_FALSE(library.is_loaded());
    EXPECT_NE(moved.symbol("SorvaneTestAnswer"), nullptr);
}

TEST_F(FakeInstallation, LoadFailuresAreReportedNotThrown) {
    DynamicLibrary library;
    // The three cases are a missing file, a file that is no module and a bare name without a
    // folder, which dlopen would look for on the system's search path.
    for (const fs::path& file : {root_ / "lib" / "sorvane" / "Absent.so", root_ / "lib" / "sorvane" / "Other.txt",
                                 fs::path("TestModule.so")}) {
        EXPECT_FALSE(library.load(file));
        EXPECT_FALSE(library.is_loaded());
        EXPECT_NE(library.error_text().find(file.string()), std::string::npos) << library.error_text();
    }
    EXPECT_EQ(library.symbol("SorvaneTestAnswer"), nullptr);
}

TEST(InstallationRoot, IsTheFolderAboveTheExecutablesFolder) {
    // An empty path drops any override, so the root is derived from the running program:
    // /x/bin/prog would give /x.
    set_installation_root({});
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(installation_root(), executable.parent_path().parent_path());
    EXPECT_EQ(module_directory(), installation_root() / "lib" / "sorvane");
}

}  // namespace
