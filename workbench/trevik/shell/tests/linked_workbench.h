/*
 * Brings the main frame and the scene workbench up in a constructor and takes them down in the
 * destructor. The profile is set to zero libraries, so InitInstance leaves the mounting to the
 * InitializeSorvaneWnd called here, with the host data filled in before it. Callers must check
 * mounted() before they use workbench(), which dereferences the workbench frame.
 */
#pragma once
// For picture programs: the frame started on the frame tests' installation
// (which has no scene workbench module), the scene workbench linked into
// the program mounted by hand, every question given one answer, and the
// frame closed again at the end.

#include <QApplication>

#include <memory>
#include <string>

#include "frame/main_frame.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "trevik_frame.h"

extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();

namespace trevik {

class LinkedWorkbench {
public:
    // The comma expression sets the installation root before QApplication is built and still
    // yields argc itself, which QApplication keeps by reference.
    LinkedWorkbench(int& argc, char** argv, int width, int height, platform::PromptAnswer answer)
        : application_((platform::set_installation_root(GUI_TEST_ROOT), argc), argv), prompt_(answer), scoped_(prompt_) {
        {
            platform::ui::ProfileSettings settings;
            settings.WriteProfileString("Default Configuration", "szConfiguration", "Empty");
            settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 0);
        }
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
        CMainFrame* main = app_->MainFrame();
        main->resize(width, height);
        glemmar::CContainer& host = main->GetHostInformation();
        host.install_dir = app_->InstallDir;
        host.tmp_dir = app_->TmpDir;
        host.plugin_node = main->GetExplorerBar()->InsertItem("Trevik", -1, -1, glemmar::TVI_ROOT, glemmar::TVI_SORT);
        std::string names[SORVANE_WND_NAME_COUNT];
        QWidget* window = nullptr;
        mounted_ = InitializeSorvaneWnd(&host, names, &window) == 1;
    }
    ~LinkedWorkbench() {
        // Unmounted while the main frame still exists; the cleared flag then lets the project
        // close without a question.
        RemoveSorvaneWnd();
        main()->SetProjectModified(false);
        main()->RemoveSorvaneProject();
        app_.reset();
    }
    LinkedWorkbench(const LinkedWorkbench&) = delete;
    LinkedWorkbench& operator=(const LinkedWorkbench&) = delete;

    bool mounted() const { return mounted_; }
    CMainFrame* main() const { return app_->MainFrame(); }
    CTrevikFrame& workbench() const { return *GetTrevikFrame(); }

private:
    // Declared first and so destroyed last, after the widgets; scoped_ likewise goes before the
    // prompt_ it was given.
    QApplication application_;
    platform::StderrPrompt prompt_;
    platform::ScopedPrompt scoped_;
    std::unique_ptr<CSorvaneApp> app_;
    bool mounted_ = false;
};

}  // namespace trevik
