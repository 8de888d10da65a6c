/*
 * Runs the scene editor on top of the object list: it tracks the views, creates objects, archives
 * the editor's settings and carries out copy, cut, paste, delete and undo. The controller is the
 * outermost container and its own owner. The selection commands combine three steps: FillBuffer
 * duplicates the selected objects, RemoveSelection deletes them and InsertFrom puts copies into
 * the list. Changes to the scene end in UpdateObject, which marks it modified and redraws. The
 * services pointer may be null, and the work on the list then goes on without messages or
 * redrawing.
 */
#include "trevik/scenes/scene_ctrl.h"

#include <algorithm>

#include "fenwic/numeric.h"
#include "glemmar/import_objects.h"
#include "platform/archive.h"
#include "platform/prompt.h"

namespace trevik {

int ToolObjectKind(int tool) { return tool >= kGraphTool && tool <= kWallTool ? tool - 1 : 0; }

// Divides by 256 but sets 255 to exactly 1.0. ComponentByte reverses this without loss: 128 gives
// 0.5 and then 128 again, while 255 gives 1.0, then 256, which is clamped to 255.
double ColourComponent(int byte) { return byte >= 255 ? 1.0 : std::max(byte, 0) / 256.0; }

int ComponentByte(double component) {
    if (!IsValue(component)) return 0;
    return std::clamp(fenwic::NINT(256 * component), 0, 255);
}

namespace {
void SetColour(CTimeFun& r, CTimeFun& g, CTimeFun& b, fenwic::COLORREF colour) {
    // Red sits in the lowest byte: 0x0080FF gives red 1.0, green 0.5 and blue 0.
    r.SetValue(ColourComponent(static_cast<int>(colour & 0xFF)));
    g.SetValue(ColourComponent(static_cast<int>((colour >> 8) & 0xFF)));
    b.SetValue(ColourComponent(static_cast<int>((colour >> 16) & 0xFF)));
}
}  // namespace

CSceneCtrl::CSceneCtrl(SceneServices* services, const SceneColours& colours)
    : CSceneWnd(nullptr, nullptr, nullptr), services_(services) {
    // The base is built with null links, and from here on the controller is its own owner and
    // container. Code in CSceneWnd reaches the tree branches through owner().
    set_owner(this);
    set_container(this);
    BackgroundColor[3].SetValue(1.0);
    SetColour(BackgroundColor[0], BackgroundColor[1], BackgroundColor[2], colours.background);
    BoundTo = 2;
    ColorMode = 1;
    SetColour(ColorR, ColorG, ColorB, colours.object);
    ColorA.SetValue(1.0);
    ColorMaterialMode = 1;
    ColorMaterialFace = 2;
    ColorMaterialParameter = 0;
    BlendMode = 1;
    BlendSource = 4;
    BlendDest = 5;
    LightingMode = 1;
    ShadowColorMode = 1;
    SetColour(ShadowColorR, ShadowColorG, ShadowColorB, colours.shadow);
    ShadowColorA.SetValue(1.0);
    ShadowColorMaterialMode = 1;
    ShadowColorMaterialFace = 0;
    ShadowColorMaterialParameter = 0;
    ShadowBlendMode = 1;
    ShadowBlendSource = 4;
    ShadowBlendDest = 5;
    FogMode = 0;
    FogKind = 0;
    FogDensity = 1.0;
    FogColorMode = 1;
    GridDivisions = {10, 10, 10};
}

CSceneCtrl::~CSceneCtrl() {
    tracker_.reset();
    undo_.Clear();
    // Copies in the clipboard were made with this scene as owner and container, and the clipboard
    // can outlive the scene, so it has to be told.
    if (clipboard_ != nullptr) clipboard_->Detach(this);
}

// ---- views -----------------------------------------------------------------

void CSceneCtrl::AddView(CSceneView* view) {
    // Plain pointers are kept, so a view has to go through RemoveView before it is destroyed. Null
    // and repeated views are ignored.
    if (view != nullptr && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CSceneCtrl::RemoveView(CSceneView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    if (current_view_ == view) current_view_ = nullptr;
}

CSceneView* CSceneCtrl::GetSceneView() const {
    if (current_view_ != nullptr) return current_view_;
    // The active view of the application may belong to another scene, so it counts here just when
    // it is registered.
    if (services_ != nullptr)
        if (CSceneView* active = services_->ActiveView())
            if (std::find(views_.begin(), views_.end(), active) != views_.end()) return active;
    return nullptr;
}

int CSceneCtrl::SetCurrentView(CSceneView* view) {
    if (view == nullptr) {
        current_view_ = nullptr;
        return 1;
    }
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) return 0;
    current_view_ = view;
    return 1;
}

bool CSceneCtrl::IsPlaying() const {
    return std::any_of(views_.begin(), views_.end(), [](const CSceneView* v) { return v->IsPlaying(); });
}

// ---- object operations -----------------------------------------------------

void CSceneCtrl::UpdateObject(CSceneView* only, int page, int flag) {
    (void)flag;
    if (page != 0) {
        // When several pages are flagged, just the highest one goes on, so one round of changes
        // redraws once. With pages 2 and 5 flagged, the call for 2 returns and the call for 5
        // redraws. Page 0 skips this test.
        int highest = 0;
        for (int k = kPageFlags; k >= 1 && highest == 0; --k)
            if (PageFlag(k) == 1) highest = k;
        if (highest != page) return;
    }
    if (services_ == nullptr) return;
    services_->SetModified();
    services_->RedrawViews(only);
}

int CSceneCtrl::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    TimeFileName = DefaultTimeFile("Scene.tim");
    ReadTimeFile(TimeFileName, TimeFunctionsInFileOrder());
    return 1;
}

int CSceneCtrl::DeleteGLLists() {
    // The tracker and the undo copies go before the objects they belong to. The base call then
    // removes the objects with their tree items, and the branch that held them is deleted last.
    tracker_.reset();
    undo_.Clear();
    CSceneWnd::DeleteGLLists();
    if (ObjectsItem != nullptr && services_ != nullptr) services_->DeleteTreeItem(ObjectsItem);
    ObjectsItem = nullptr;
    return 1;
}

// The values carry no tags, so LoadSettings has to read them in exactly this order; a new setting
// must be added at the same place in both.
void CSceneCtrl::StoreSettings(platform::Archive& a) const {
    a << ProjectionType;
    for (const CTimeFun* f : {&LimitLeft, &LimitRight, &LimitTop, &LimitBottom, &LimitNear, &LimitFar}) f->Store(a);
    EyeZ.Store(a);
    for (const CTimeFun& f : BackgroundColor) f.Store(a);
    a << AutoselectObjects << AxisMouseRouting << ObjectMouseRouting << ShowLightBulbs << ShowObjectTrackers
      << ShowSceneFrame << ShowGrid;
}

void CSceneCtrl::LoadSettings(platform::Archive& a) {
    a >> ProjectionType;
    for (CTimeFun* f : {&LimitLeft, &LimitRight, &LimitTop, &LimitBottom, &LimitNear, &LimitFar}) f->Load(a);
    EyeZ.Load(a);
    for (CTimeFun& f : BackgroundColor) f.Load(a);
    a >> AutoselectObjects >> AxisMouseRouting >> ObjectMouseRouting >> ShowLightBulbs >> ShowObjectTrackers >>
        ShowSceneFrame >> ShowGrid;
}

void CSceneCtrl::Store(platform::Archive& archive) {
    // What the services write for the views comes first, so an archive stored with services needs
    // them again in Load, or the settings would be read from the wrong position.
    if (services_ != nullptr) services_->StoreViews(archive, *this);
    StoreSettings(archive);
    CSceneWnd::Store(archive);
}

void CSceneCtrl::Load(platform::Archive& archive) {
    if (services_ != nullptr) services_->LoadViews(archive, *this);
    LoadSettings(archive);
    CSceneWnd::Load(archive);
    UpdateObject(nullptr, 0, 1);
}

void CSceneCtrl::ImportScene(const glemmar::CImportScene& record, int index) {
    using glemmar::Covers;
    // Both arrays are tested before either is used, so a short one changes nothing. An absent
    // array is accepted and leaves the present values.
    if ((record.SceneExtent && !Covers(*record.SceneExtent, {6, index})) ||
        (record.SceneBackground && !Covers(*record.SceneBackground, {4, index}))) {
        platform::ask("The scene record holds no extent or background of scene " + std::to_string(index) + ".",
                      platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    if (record.SceneExtent) {
        // The record's order differs from the archive's: bottom comes before top and far before
        // near.
        CTimeFun* limits[6] = {&LimitLeft, &LimitRight, &LimitBottom, &LimitTop, &LimitFar, &LimitNear};
        for (int k = 0; k < 6; ++k) limits[k]->SetExpression(record.SceneExtent->GetVal(k + 1, index));
    }
    if (record.SceneBackground)
        for (int k = 0; k < 4; ++k)
            BackgroundColor[static_cast<std::size_t>(k)].SetExpression(record.SceneBackground->GetVal(k + 1, index));
    ImportObjects(record, index);
    UpdateObject(nullptr, 0, 1);
}

// ---- creation, clipboard, undo ---------------------------------------------

int CSceneCtrl::CreateObject(int tool, CRect rect) {
    const int kind = ToolObjectKind(tool);
    if (kind == 0) return 0;
    // Goes back to the arrow before anything can fail, so a refused creation does not leave the
    // tool active.
    CurrentTool = kArrowTool;
    if (kind == kLightKind && CheckLightCount(1) == 0) return 0;
    if (services_ != nullptr) services_->BeginStatusMessage("Creating object...");
    // Hint 1: an object drawn by the user starts with its defaults (a graph
    // with its first layer and axes).
    const int made = AddObject(kind, NormalizedRect(rect), "", 1);
    if (services_ != nullptr) services_->EndStatusMessage("");
    if (made == 0) {
        platform::ask(ObjectKindNotAvailable(kind), platform::PromptKind::ok, platform::PromptSeverity::warning);
        return 0;
    }
    UpdateObject(nullptr, 0, 1);
    return 1;
}

int CSceneCtrl::CreateText(CPoint p) {
    if (CreateObject(kTextTool, {p.x - 30, p.y - 30, p.x + 30, p.y + 30}) == 0) return 0;
    const int index = Count();
    Object(index)->EditText();
    const CRect r = Object(index)->GetTrackerRect(0);
    // Puts the lower left corner of the edited text at the clicked point. With p at (100, 200) and
    // a text 50 wide and 20 high, the rectangle becomes {100, 180, 150, 200}.
    MoveObjectTo(index, {p.x, p.y + r.top - r.bottom, p.x + r.right - r.left, p.y});
    UpdateObject(nullptr, 0, 1);
    return 1;
}

void CSceneCtrl::FillBuffer(SceneObjectBuffer& buffer) {
    buffer.Clear();
    for (int k = 1; k <= Count(); ++k) {
        const int state = State(k);
        if (state < kSelected || state > kDominant) continue;
        BufferedObject entry;
        // The buffer gets duplicates, so later changes to the originals do not reach it. They have
        // no tree items, as they are not part of the scene.
        entry.object = DuplicateObject(Object(k), Kind(k), nullptr, nullptr, false);
        if (entry.object == nullptr) continue;
        entry.rect = Entry(k).rect;
        entry.kind = Kind(k);
        entry.index = k;
        entry.state = state;
        entry.name = Entry(k).name;
        buffer.Append(std::move(entry));
    }
}

void CSceneCtrl::RemoveSelection() {
    if (CountStates(kSelected, kSelected) > 0) tracker_.reset();
    // Runs backwards, since each removal shifts the objects behind it.
    for (int i = Count(); i >= 1; --i) {
        if (State(i) < kSelected || State(i) > kDominant) continue;
        SetState(i, 2);
        RemoveObjects(i);
    }
    UpdateObject(nullptr, 0, 1);
}

void CSceneCtrl::InsertFrom(const SceneObjectBuffer& buffer) {
    if (CountStates(kSelected, kSelected) > 0) tracker_.reset();
    // The old selection is dropped because the copies arrive with their stored selected states and
    // become the new one.
    for (int i = 1; i <= Count(); ++i)
        if (State(i) >= kSelected && State(i) <= kDominant) SetState(i, 2);
    const int m = buffer.Count();
    for (int j = 1; j <= m; ++j) {
        const BufferedObject& source = buffer.Entry(j);
        const int n = Count() + 1;
        const int shift = 5 * PasteCount;
        const CRect rect{source.rect.left + shift, source.rect.top + shift, source.rect.right + shift,
                         source.rect.bottom + shift};
        // A single object goes to the end. Several go back to their old positions as far as the
        // list reaches: if 2 and 4 were deleted out of 5, the 3 left take the first at 2 and the
        // second at 4, which restores the order.
        const int target = m == 1 ? n : std::min(source.index, n);
        SceneObjectEntry entry;
        entry.rect = rect;
        entry.kind = source.kind;
        entry.state = source.state;
        // The copy gets a new default name and tree item; the name kept in the buffer is not used.
        entry.object = DuplicateObject(source.object.get(), source.kind, &entry.name, &entry.item, true);
        if (entry.object == nullptr) continue;
        CGlyphWnd* made = entry.object.get();
        InsertEntry(target, std::move(entry));
        // The copy stands where its rectangle says.
        if (GetSceneView() != nullptr && shift != 0) made->ApplyTracker(rect);
    }
    if (CountStates(kSelected, kSelected) > 0) UpdateTracker();
    UpdateObject(nullptr, 0, 1);
}

void CSceneCtrl::Copy() {
    if (clipboard_ == nullptr || !HasSelection()) return;
    if (services_ != nullptr) services_->BeginStatusMessage("Placing object to clipboard...");
    FillBuffer(*clipboard_);
    // The first paste after a copy is shifted by 5 and the next by 10, so copies do not cover the
    // original. Cut sets 0 afterwards, and its first paste lands in the old place.
    PasteCount = 1;
    if (services_ != nullptr) services_->EndStatusMessage("");
}

void CSceneCtrl::Cut() {
    if (clipboard_ == nullptr || !HasSelection()) return;
    Copy();
    if (services_ != nullptr) services_->BeginStatusMessage("Cutting the object...");
    RemoveSelection();
    PasteCount = 0;
    if (services_ != nullptr) {
        services_->EndStatusMessage("");
        services_->RefreshConnectionLists();
    }
}

void CSceneCtrl::Delete() {
    if (!HasSelection()) return;
    if (services_ != nullptr) services_->BeginStatusMessage("Deleting the object...");
    // Has to run before RemoveSelection, while the objects still exist. FillBuffer clears the
    // buffer first, so just the latest deletion can be undone.
    FillBuffer(undo_);
    RemoveSelection();
    if (services_ != nullptr) {
        services_->EndStatusMessage("");
        services_->RefreshConnectionLists();
    }
}

void CSceneCtrl::Paste() {
    if (clipboard_ == nullptr || clipboard_->Count() == 0) return;
    if (services_ != nullptr) services_->BeginStatusMessage("Pasting the object...");
    InsertFrom(*clipboard_);
    ++PasteCount;
    if (services_ != nullptr) {
        services_->EndStatusMessage("");
        services_->RefreshConnectionLists();
    }
}

void CSceneCtrl::Undo() {
    if (undo_.Count() == 0) return;
    if (services_ != nullptr) services_->BeginStatusMessage("Undoing the deletion...");
    InsertFrom(undo_);
    // Emptied after use, so a second Undo does not insert the same objects again.
    undo_.Clear();
    if (services_ != nullptr) {
        services_->EndStatusMessage("");
        services_->RefreshConnectionLists();
    }
}

}  // namespace trevik
