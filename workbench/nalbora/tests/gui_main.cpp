// The widget tests of the workbenches: a QApplication on the offscreen
// platform, settings and the user's data folder in fresh folders of this
// process, and the staged installation as the installation root unless the
// tests name another (GUI_TEST_ROOT).
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"

#ifndef GUI_TEST_ROOT
#define GUI_TEST_ROOT SORVANE_STAGE_DIR
#endif

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "workbench-gui-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::set_installation_root(GUI_TEST_ROOT);

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return result;
}
