// The widget tests of the band workbench: a QApplication on the offscreen
// platform, settings and the user's data folder in fresh folders of this
// process, and the staged installation as the installation root.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "nalbora-gui-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::set_installation_root(SORVANE_STAGE_DIR);

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return result;
}
