// The staged suite as a user starts it: the default configuration mounts
// the scene workbench module without a message, and a data record sent by
// the band workbench's sender arrives as a table.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>

#include <filesystem>

#include <gtest/gtest.h>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/import_objects.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "scratch_work.h"
#include "views/handover.h"

namespace {

class MountTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (app_ && app_->MainFrame() != nullptr) {
            app_->MainFrame()->SetProjectModified(false);
            app_->MainFrame()->RemoveSorvaneProject();
        }
        app_.reset();
    }
    CMainFrame& Start() {
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
        return *app_->MainFrame();
    }
    QStringList Children(fenwic::HTREEITEM node) {
        glemmar::CExplorerTree* explorer = app_->MainFrame()->GetExplorerBar();
        QStringList texts;
        for (fenwic::HTREEITEM item = explorer->GetChildItem(node); item != nullptr; item = explorer->GetNextSiblingItem(item))
            texts << explorer->GetItemText(item);
        return texts;
    }

    trevik::test::ScratchWork work_{"trvmount"};
    std::unique_ptr<CSorvaneApp> app_;
    // No answers: any message at start fails the test.
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(MountTest, TheDefaultConfigurationMountsTheSceneWorkbenchQuietly) {
    CMainFrame& frame = Start();
    EXPECT_TRUE(prompt_.texts().empty());
    ASSERT_EQ(frame.GetPluginCount(), 1);
    EXPECT_EQ(frame.GetPlugin(1).library_file, "Trevik.dll");
    EXPECT_EQ(frame.GetExplorerBar()->GetItemText(frame.GetPlugin(1).node), "Trevik");
    EXPECT_EQ(Children(frame.GetPlugin(1).node),
              (QStringList{"Data Tables", "Scenes", "Plot Pages", "Form Frames", "Fits Windows"}));
    ASSERT_EQ(frame.GetMdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame.GetMdiArea()->subWindowList().front()->windowTitle(), "Data Table 01");
}

TEST_F(MountTest, ABandWorkbenchDataRecordArrivesAsATable) {
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Default Configuration", "szConfiguration", "Bands");
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 2);
        settings.WriteProfileString("Default Configuration", "szSorvaneDll1", "Nalbora.dll");
        settings.WriteProfileString("Default Configuration", "szSorvaneDll2", "Trevik.dll");
        settings.WriteProfileInt("CustomizeData", "CreateData", 0);
    }
    CMainFrame& frame = Start();
    ASSERT_EQ(frame.GetPluginCount(), 2);
    EXPECT_TRUE(frame.GetMdiArea()->subWindowList().isEmpty());

    glemmar::CImportData record;
    record.Name = "DOS cu";
    record.AllocateImportData(3, 2);
    record.ColumnKinds->SetVal(1, glemmar::kImportArgument);
    record.ColumnKinds->SetVal(2, glemmar::kImportFunction);
    record.ColumnTitles->SetVal(1, "Energy");
    record.ColumnTitles->SetVal(2, "Total");
    for (int r = 0; r <= 3; ++r) {
        record.Cells->SetVal(r, 1, std::to_string(r - 1) + ".5");
        record.Cells->SetVal(r, 2, std::to_string(r * r));
    }
    ASSERT_TRUE(nalbora::SendImportData(record));
    ASSERT_TRUE(nalbora::SendImportData(record));  // refilled, not doubled
    ASSERT_EQ(frame.GetMdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* table = frame.GetMdiArea()->subWindowList().front();
    EXPECT_EQ(table->windowTitle(), "DOS cu");
    EXPECT_TRUE(table->isMinimized());
    auto* view = table->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Energy");
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(view->model()->index(3, 1).data().toString(), "9");
    EXPECT_TRUE(prompt_.texts().empty());
}

}  // namespace
