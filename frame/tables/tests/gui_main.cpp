// Test main for widget tests: one QApplication (offscreen unless a platform
// is set) for the whole run, and settings in a fresh folder of their own.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string config = "/tmp/sorvane-frame-tests-XXXXXX";
    const bool ownConfig = mkdtemp(config.data()) != nullptr;
    if (ownConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    if (ownConfig) std::filesystem::remove_all(config, ignored);
    return result;
}
