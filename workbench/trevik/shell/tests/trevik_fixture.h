#pragma once
// The scene workbench mounted in a started frame application: empty
// settings but for what a test writes, scripted answers, a scratch folder.

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data_view.h"
#include "frame/main_frame.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "scratch_work.h"
#include "trevik_frame.h"

extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();
extern "C" int LoadSorvaneWnd(platform::Archive& archive);
extern "C" int StoreSorvaneWnd(platform::Archive& archive);
extern "C" int IsSorvaneWndModified();
extern "C" int ProcessTreeMessages(int code, fenwic::HTREEITEM item, fenwic::HTREEITEM other);
extern "C" int GetSorvaneWndMenus(std::vector<std::string>& view_texts, std::vector<int>& view_ids, int& view_count,
                                  std::vector<std::string>& project_texts, std::vector<int>& project_ids,
                                  int& project_count);

namespace trevik::test {

namespace fs = std::filesystem;
using platform::PromptAnswer;

class TrevikTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchWork>("trvgui");
        work_ = scratch_->folder();
        {
            platform::ui::ProfileSettings settings;
            settings.WriteProfileString("Settings", "szTmpDir", work_.string() + "/");
            settings.WriteProfileString("Default Configuration", "szConfiguration", "Empty");
            settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 0);
            Customise(settings);
        }
        // This installation has no scene workbench module: the frame says so
        // once at start, and the tests mount the one linked into them.
        prompt_.push_answer(PromptAnswer::ok);
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
        // A main window of a desktop's size (the offscreen screen is 800 by
        // 600): the tests place windows where a user's screen has room, and
        // windows beyond the area would be brought inside it.
        app_->MainFrame()->resize(1600, 1200);
        asked_at_start_ = prompt_.requests().size();
    }

    // Settings a test writes before the start.
    virtual void Customise(platform::ui::ProfileSettings&) {}

    void TearDown() override {
        RemoveSorvaneWnd();
        if (app_->MainFrame() != nullptr) {
            app_->MainFrame()->SetProjectModified(false);
            app_->MainFrame()->RemoveSorvaneProject();
        }
        app_.reset();
        scratch_.reset();
    }

    CTrevikFrame* Mount() {
        std::string names[SORVANE_WND_NAME_COUNT];
        QWidget* window = nullptr;
        glemmar::CContainer& host = app_->MainFrame()->GetHostInformation();
        host.install_dir = app_->InstallDir;
        host.tmp_dir = app_->TmpDir;
        // The frame gives each plug-in its node.
        glemmar::CExplorerTree* explorer = app_->MainFrame()->GetExplorerBar();
        if (node_ != nullptr) explorer->DeleteItem(node_);
        node_ = explorer->InsertItem("Trevik", -1, -1, glemmar::TVI_ROOT, glemmar::TVI_SORT);
        host.plugin_node = node_;
        EXPECT_EQ(InitializeSorvaneWnd(&host, names, &window), 1);
        EXPECT_EQ(names[SORVANE_ENTRY_TREE], "ProcessTreeMessages");
        CTrevikFrame* frame = GetTrevikFrame();
        if (frame != nullptr) frame->SetStatusPause(0);
        return frame;
    }

    std::vector<std::uint8_t> StoreBlock() {
        platform::Archive archive = platform::Archive::storing();
        StoreSorvaneWnd(archive);
        return archive.bytes();
    }

    // Texts asked since the start.
    std::vector<std::string> Asked() const {
        std::vector<std::string> texts;
        for (std::size_t k = asked_at_start_; k < prompt_.requests().size(); ++k) texts.push_back(prompt_.requests()[k].text);
        return texts;
    }

    std::unique_ptr<ScratchWork> scratch_;
    fs::path work_;
    std::unique_ptr<CSorvaneApp> app_;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
    std::size_t asked_at_start_ = 0;
    fenwic::HTREEITEM node_ = nullptr;
};

inline std::string Cell(CDataView* view, int column_index, int row) { return view->table().column(column_index).cell(row); }

}  // namespace trevik::test
