// The widget tests of the scene workbench: a QApplication on the offscreen
// platform and the settings in a fresh folder of this process.  The
// installation root is TREVIK_TEST_ROOT: for the widget tests the frame
// tests' own, which has no scene workbench module (they mount the
// workbench linked into them); for the mounting tests the stage.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "trevik-gui-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::set_installation_root(TREVIK_TEST_ROOT);

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return result;
}
