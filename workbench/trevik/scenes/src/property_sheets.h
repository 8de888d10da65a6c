#pragma once
// The property sheets of the scene and its objects, built from the shared
// glyph pages and each kind's own pages.

#include <functional>

class QDialog;

namespace platform::ui {
class PropertySheet;
}

namespace trevik {

class CSceneWindow;
class CGlyphWnd;

// The sheet of an object by its kind; 1 when it closed with OK (lights
// always give 0).
int RunObjectSheet(CSceneWindow& scene, CGlyphWnd& object);
// "Scene Properties"; 1 when it closed with OK.
int RunSceneSheet(CSceneWindow& scene);
// Tests answer the modal sheets: the hook is called with each sheet just
// before it would run and returns its result instead of running it.
class SheetHook {
public:
    virtual ~SheetHook() = default;
    virtual int Run(QDialog& sheet) = 0;
};
void SetSheetHook(SheetHook* hook);
// Runs a sheet of a later folder's objects modally (or hands it to the
// tests' hook); 1 when it closed with OK.
int RunPropertySheet(platform::ui::PropertySheet& sheet);

// A kind's own pages (its style pages), put first on its objects' sheets
// by the folder that builds the kind; `page` is the number of the last
// page added and counts on.
using KindPages = std::function<void(platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page)>;
// `caption` names the sheet (null keeps the kind's usual one).
void RegisterKindPages(int kind, KindPages pages, const char* caption = nullptr);

}  // namespace trevik
