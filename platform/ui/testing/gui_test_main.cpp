// main() of every widget test (sorvane_add_gui_test).  Widget tests need
// one QApplication for the whole run; without a display they use the
// offscreen platform.  Settings and the per-user cache go to a fresh
// folder, so no test reads or changes the user's own.
#include <QApplication>

#include "platform/ui/label_mnemonics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string config_home = (std::filesystem::temp_directory_path() / "sorvane-gui-test-XXXXXX").string();
    if (mkdtemp(config_home.data()) == nullptr) return 2;
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    const std::string cache_home = config_home + "/cache";
    std::filesystem::create_directories(cache_home);
    setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        platform::ui::InstallLabelMnemonics();
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(config_home, ignored);
    return result;
}
