// The scene editor without a screen: placing objects in tracker
// rectangles, selection, the tracker mapping, layout commands, clipboard
// and undo.
#include <cmath>

#include "scene_fixture.h"

namespace trevik::test {
namespace {

class EditorTest : public SceneTest {
protected:
    void Add(const std::string& name, CRect rect) { ASSERT_EQ(scene_->AddObject(kPolygonKind, rect, name, 0), 1); }
    std::string Names() const {
        std::string names;
        for (int i = 1; i <= scene_->Count(); ++i) names += (i > 1 ? "," : "") + scene_->Entry(i).name;
        return names;
    }
    SceneObjectBuffer clipboard_;
};

TEST_F(EditorTest, ANewObjectFillsTheRectangleItWasDrawnIn) {
    // 300 x 200 view, square 196 at (52, 2), view box -1..1.
    Add("p", {100, 60, 200, 120});
    CGlyphWnd* object = scene_->Object(1);
    EXPECT_EQ(object->AngleX.Text(), "10.0");
    EXPECT_EQ(object->AngleY.Text(), "-10.0");
    EXPECT_EQ(object->AngleZ.Text(), "0.0");
    // The window points handed over put the back face e = 100 / 5 = 20
    // pixels right of and above the front face.
    EXPECT_NEAR(object->WindowPoints[4].x - object->WindowPoints[0].x, 20.0 * 2 / 196, 1e-12);
    EXPECT_NEAR(object->WindowPoints[4].y - object->WindowPoints[0].y, 20.0 * 2 / 196, 1e-12);
    // The front face spans the rectangle: its width 100 px is 100/196 of
    // the box's 2 units, and the default box of an object is 1 unit wide.
    EXPECT_NEAR(object->SizeX.Evaluate(0), 100.0 / 196 * 2, 1e-9);
    EXPECT_NEAR(object->SizeY.Evaluate(0), 60.0 / 196 * 2, 1e-9);
    // Without a view an object only gets its tilt.
    scene_->SetCurrentView(nullptr);
    scene_->RemoveView(&view_);
    Add("q", {0, 0, 10, 10});
    EXPECT_EQ(scene_->Object(2)->SizeX.Text(), "1.0");
    EXPECT_EQ(scene_->Object(2)->GetTrackerRect(0), (CRect{0, 0, 5, 5}));
}

TEST_F(EditorTest, TheTrackerRectangleComesBackFromTheBox) {
    Add("p", {100, 60, 200, 120});
    CGlyphWnd* object = scene_->Object(1);
    // Untilted, the object's box projects back onto its rectangle, moved by
    // half the depth offset e = 20 right and up (the box's centre is the
    // midpoint of its front top-left and back bottom-right corners).
    object->AngleX.SetValue(0);
    object->AngleY.SetValue(0);
    const CRect rect = object->GetTrackerRect(0);
    EXPECT_NEAR(rect.left, 110, 1);
    EXPECT_NEAR(rect.right, 210, 1);
    EXPECT_NEAR(rect.top, 50, 1);
    EXPECT_NEAR(rect.bottom, 110, 1);
    // The window points are OpenGL window coordinates: y counted upwards.
    EXPECT_NEAR(object->WindowPoints[0].y, 200 - 60 + 10, 1);  // the centre moved up by e/2
    object->ApplyTracker({50, 20, 150, 80});
    const CRect moved = object->GetTrackerRect(0);
    EXPECT_NEAR(moved.left, 50, 1);
    EXPECT_NEAR(moved.top, 20, 1);
    EXPECT_NEAR(moved.right, 150, 1);
    EXPECT_NEAR(moved.bottom, 80, 1);
    // In depth it goes to the near plane of the view box and back a step.
    object->MoveInDepth(1);
    EXPECT_NEAR(object->OffsetZ.Evaluate(0), 1.0, 1e-9);
    object->GetTrackerRect(0);
    object->MoveInDepth(4);
    EXPECT_NEAR(object->OffsetZ.Evaluate(0), 1.0 - 0.2, 1e-9);  // a twentieth of width plus height
}

TEST_F(EditorTest, ClicksRubberBandsAndGroups) {
    Add("a", {10, 10, 50, 50});
    Add("b", {30, 30, 70, 70});
    Add("c", {100, 100, 120, 120});
    EXPECT_EQ(scene_->HitTest({40, 40}), 2);  // the upper (later) one
    EXPECT_EQ(scene_->HitTest({200, 10}), 0);
    scene_->HideObjects(2);
    EXPECT_EQ(scene_->HitTest({40, 40}), 1);
    scene_->ShowObjects(2);
    EXPECT_EQ(scene_->SelectInRect({75, 75, 5, 5}), 2);  // a reversed band
    scene_->UpdateTracker();
    ASSERT_TRUE(scene_->Tracker().has_value());
    EXPECT_TRUE(scene_->Tracker()->dotted());
    EXPECT_EQ(scene_->Tracker()->rect(), (CRect{10, 10, 70, 70}));
    scene_->ClearSelection();
    EXPECT_FALSE(scene_->Tracker().has_value());
    scene_->SelectObject(3);
    EXPECT_FALSE(scene_->Tracker()->dotted());
    EXPECT_EQ(scene_->Tracker()->kind(), kPolygonKind);
    scene_->ClearSelection();
    // Ctrl-clicks build a group whose last member is dominant.
    scene_->GroupClick({15, 15});
    scene_->GroupClick({110, 110});
    EXPECT_EQ(scene_->State(1), kGroupMember);
    EXPECT_EQ(scene_->State(3), kDominant);
    scene_->Align(1);
    EXPECT_EQ(scene_->Entry(1).rect.left, 100);
    EXPECT_EQ(scene_->Entry(1).rect.Width(), 40);
}

TEST_F(EditorTest, TheTrackerMappingKeepsTheAspectOfText) {
    const CRect from{0, 0, 100, 50};
    // An object in the right half follows a tracker stretched twice as wide.
    EXPECT_EQ(CSceneCtrl::MapByTracker({50, 0, 100, 50}, from, {0, 0, 200, 50}, kPolygonKind), (CRect{100, 0, 200, 50}));
    // Text stretched by its bottom-right handle keeps its aspect and its
    // top-left corner, taking the larger of the two stretches; dragged by a
    // corner it stays anchored at the opposite one; when no corner stayed it
    // keeps its size.
    EXPECT_EQ(CSceneCtrl::MapByTracker(from, from, {0, 0, 300, 100}, kText3DKind), (CRect{0, 0, 300, 150}));
    EXPECT_EQ(CSceneCtrl::MapByTracker(from, from, {10, 0, 100, 60}, kText3DKind), (CRect{-20, 0, 100, 60}));
    EXPECT_EQ(CSceneCtrl::MapByTracker(from, from, {10, 5, 90, 45}, kText3DKind), from);
}

TEST_F(EditorTest, CopyPasteCutAndUndoFollowTheirPlaces) {
    scene_->SetClipboard(&clipboard_);
    Add("a", {10, 10, 50, 50});
    scene_->SelectObject(1);
    scene_->Copy();
    EXPECT_EQ(scene_->PasteCount, 1);
    scene_->Paste();
    scene_->Paste();
    ASSERT_EQ(scene_->Count(), 3);
    EXPECT_EQ(scene_->Entry(2).rect, (CRect{15, 15, 55, 55}));
    EXPECT_EQ(scene_->Entry(3).rect, (CRect{20, 20, 60, 60}));
    EXPECT_EQ(Names(), "a,Polygon 01,Polygon 02");  // fresh default names
    EXPECT_EQ(scene_->State(1), 2);
    EXPECT_EQ(scene_->State(3), kSelected);
    EXPECT_EQ(scene_->State(2), 2);  // the second paste deselected the first

    // Cut, then Paste: the copy lands where the cut object was.
    scene_->ClearSelection();
    scene_->SelectObject(1);
    scene_->Cut();
    EXPECT_EQ(scene_->Count(), 2);
    scene_->Paste();
    EXPECT_EQ(scene_->Entry(3).rect, (CRect{10, 10, 50, 50}));

    // The clipboard survives its scene and pastes into another.
    {
        PlainSceneServices host((root_ / "share").string() + "/");
        CSceneCtrl other(&host);
        other.SetClipboard(&clipboard_);
        other.Paste();
        ASSERT_EQ(other.Count(), 1);
        EXPECT_EQ(other.Entry(1).name, "Polygon 01");
    }
}

TEST_F(EditorTest, UndoPutsDeletedObjectsBackAtTheirPlaces) {
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) Add(name, {0, 0, 10, 10});
    for (int i : {2, 4, 5}) scene_->SetState(i, kSelected);
    scene_->Delete();
    EXPECT_EQ(Names(), "a,c,f");
    scene_->Undo();
    EXPECT_EQ(Names(), "a,Polygon 01,c,Polygon 02,Polygon 03,f");
    EXPECT_EQ(scene_->State(2), kSelected);
    EXPECT_EQ(scene_->UndoBuffer().Count(), 0);

    // One object comes back at the end; a second deletion replaces the first.
    scene_->ClearSelection();
    scene_->SetState(2, kSelected);
    scene_->Delete();
    scene_->SetState(1, kSelected);
    scene_->Delete();
    EXPECT_EQ(scene_->UndoBuffer().Count(), 1);
    EXPECT_EQ(scene_->UndoBuffer().Entry(1).name, "a");
    scene_->Undo();
    EXPECT_EQ(scene_->Entry(scene_->Count()).name, "Polygon 04");
}

TEST_F(EditorTest, ToolsMakeTheirKindAndReturnToTheArrow) {
    scene_->CurrentTool = kLightTool;
    EXPECT_EQ(scene_->CreateObject(kLightTool, {20, 20, 40, 40}), 1);
    EXPECT_EQ(scene_->CurrentTool, kArrowTool);
    EXPECT_EQ(scene_->Kind(1), kLightKind);
    // z of a new light: 0.4 times the depth of the view box.
    EXPECT_NEAR(scene_->Object(1)->OffsetZ.Evaluate(0), 0.8, 1e-12);
    prompt_.push_answer(platform::PromptAnswer::ok);
    EXPECT_EQ(scene_->CreateObject(kGraphTool, {20, 20, 40, 40}), 0);
    // The core library alone links no graph kind.
    EXPECT_EQ(prompt_.texts().back(), "internal error: CreateSceneObject: no creator of Cartesian graphs is registered.");
}

// A text object whose editor makes its box twice as wide as high.
class StandInText : public CGlyphWnd {
public:
    using CGlyphWnd::CGlyphWnd;
    int EditText() override {
        ++edits;
        SizeX.SetValue(2 * SizeY.Evaluate(0));
        edited = GetTrackerRect(0);
        return 1;
    }
    inline static int edits = 0;
    inline static CRect edited;
};

TEST_F(EditorTest, TheTextToolEditsTheTextAndSitsItsBoxOnTheClick) {
    RegisterObjectKind(kText3DKind, [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
        return std::make_unique<StandInText>(owner, container, container);
    });
    StandInText::edits = 0;
    scene_->CurrentTool = kTextTool;
    ASSERT_EQ(scene_->CreateText({100, 120}), 1);
    ASSERT_EQ(scene_->Count(), 1);
    EXPECT_EQ(scene_->Kind(1), kText3DKind);
    EXPECT_EQ(StandInText::edits, 1);
    EXPECT_EQ(scene_->CurrentTool, kArrowTool);
    // The edited box keeps its size, its bottom-left corner moved to the
    // click, in the list and on the screen alike.
    EXPECT_GT(StandInText::edited.Width(), StandInText::edited.Height());
    const CRect r = scene_->Entry(1).rect;
    EXPECT_EQ(r, (CRect{100, 120 - StandInText::edited.Height(), 100 + StandInText::edited.Width(), 120}));
    const CRect shown = scene_->Object(1)->GetTrackerRect(0);
    EXPECT_NEAR(shown.left, 100, 1);
    EXPECT_NEAR(shown.bottom, 120, 1);
    EXPECT_NEAR(shown.Width(), r.Width(), 1);
}

TEST_F(EditorTest, RotationDragsTurnTheTargetOrTheView) {
    Add("a", {10, 10, 50, 50});
    scene_->StartRotation(1);
    EXPECT_EQ(scene_->RotationTarget(), 0);  // nothing selected: the scene
    scene_->DragRotation(300, 0, 300, 200);   // the full width turns 250 degrees
    EXPECT_NEAR(view_.Camera(7).Evaluate(0), 250, 1e-9);
    scene_->EndRotation();
    EXPECT_EQ(scene_->RotationTarget(), -1);
    scene_->SelectObject(1);
    scene_->StartRotation(2);
    EXPECT_EQ(scene_->RotationTarget(), 1);
    EXPECT_FALSE(scene_->Tracker().has_value());
    scene_->DragRotation(0, 100, 300, 200);
    EXPECT_NEAR(scene_->Object(1)->AngleX.Evaluate(0), 10 + 125, 1e-9);
    scene_->StandardView(1);  // back
    EXPECT_EQ(scene_->Object(1)->AngleY.Text(), "180.0");
}

}  // namespace
}  // namespace trevik::test
