// The OpenGL tests of the scenes: a QApplication on the X display of the
// virtual screen they run under, settings and the user's data folder in
// fresh folders, and the widget tests' installation.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "scene-gl-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    platform::set_installation_root(GUI_TEST_ROOT);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return result;
}
