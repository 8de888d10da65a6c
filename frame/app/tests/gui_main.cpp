// The test program of the frame application: a QApplication on the
// offscreen platform, settings in a fresh folder of this process, and the
// installation root at the build tree's test installation (the test
// plug-ins and a copy of Zorbels).

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
    // Each test runs in its own process, possibly in parallel with others:
    // every process gets settings of its own.
    std::string config = (std::filesystem::temp_directory_path() / "sorvane-frame-app-XXXXXX").string();
    if (::mkdtemp(config.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The per-user cache (the default scratch folder) is the process's too.
    const std::string cache_home = config + "/cache";
    std::filesystem::create_directories(cache_home);
    ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::set_installation_root(FRAME_APP_TEST_ROOT);

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(config, error);
    return result;
}
