#pragma once
// A mounted scene workbench with one scene and its first view, for the
// widget tests (offscreen) and the OpenGL tests (under a virtual display).

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

#include "property_sheets.h"
#include "scene_frame.h"
#include "scene_view.h"
#include "scene_window.h"
#include "trevik_fixture.h"

namespace trevik::test {

// Answers the modal property sheets of a test.
class ScriptedSheets : public SheetHook {
public:
    std::function<int(QDialog&)> next;
    int runs = 0;
    int Run(QDialog& sheet) override {
        ++runs;
        return next ? next(sheet) : 0;
    }
};

class SceneTest : public TrevikTest {
protected:
    void SetUp() override {
        TrevikTest::SetUp();
        frame_ = Mount();
        ASSERT_NE(frame_, nullptr);
        SetSheetHook(&sheets_);
        frame_->OnCmdMsg(ID_NEW_SCENE, nullptr);
        ASSERT_EQ(frame_->Count(WindowKind::scene), 1);
        window_ = qobject_cast<CSceneWindow*>(frame_->Entry(WindowKind::scene, 1).frame.data());
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(window_->ViewCount(), 1);
        view_frame_ = window_->Frame(1);
        view_frame_->resize(420, 460);
        view_frame_->showNormal();
        QTest::qWait(50);
    }
    void TearDown() override {
        SetSheetHook(nullptr);
        TrevikTest::TearDown();
    }
    CSceneCtrl& scene() { return window_->scene(); }
    CPlot3DView& view() { return *view_frame_->view(); }

    CTrevikFrame* frame_ = nullptr;
    CSceneWindow* window_ = nullptr;
    CPlot3DFrm* view_frame_ = nullptr;
    ScriptedSheets sheets_;
};

}  // namespace trevik::test
