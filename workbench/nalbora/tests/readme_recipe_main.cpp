// The user guide's recipe for mounting only the band workbench, tried as
// written: the settings block it shows becomes the profile of a fresh user,
// and the staged suite must start with Nalbora.dll as its one workbench
// and nothing to tell.  Exit status 0 when it does.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"

namespace {

// The fenced "ini" block of the guide page that names Nalbora.dll.
std::string recipe_block(const std::filesystem::path& readme) {
    std::ifstream in(readme);
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```ini") {
            inside = true;
            block.clear();
        } else if (inside && line == "```") {
            if (block.find("szSorvaneDll1=Nalbora.dll") != std::string::npos) return block;
            inside = false;
        } else if (inside) {
            block += line + "\n";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "sorvane-recipe-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) return 2;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setOrganizationName(QStringLiteral("Brask"));
    platform::set_installation_root(SORVANE_STAGE_DIR);

    const std::string block = recipe_block(README_PATH);
    int status = 0;
    if (block.empty()) {
        std::puts("the guide page shows no settings block naming Nalbora.dll");
        status = 3;
    } else {
        const std::filesystem::path profile = platform::ui::ProfileSettings().FileName();
        std::filesystem::create_directories(profile.parent_path());
        std::ofstream(profile) << block;
        // Nothing is to be told: any message or question ends the check.
        platform::ScriptedPrompt silent;
        platform::ScopedPrompt scoped(silent);
        try {
            CSorvaneApp app;
            if (!app.InitInstance({})) {
                std::puts("the suite did not start");
                status = 4;
            } else {
                const CMainFrame* frame = app.MainFrame();
                const int count = frame->GetPluginCount();
                std::printf("workbenches mounted: %d\n", count);
                if (count != 1 || frame->GetPlugin(1).library_file != "Nalbora.dll") status = 5;
                else std::printf("mounted: %s\n", frame->GetPlugin(1).library_file.c_str());
                app.MainFrame()->SetProjectModified(false);
                app.ExitInstance(0);
            }
        } catch (const std::exception& error) {
            std::printf("the suite told: %s\n", error.what());
            status = 6;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
