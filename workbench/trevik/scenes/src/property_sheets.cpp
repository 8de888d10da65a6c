/*
 * Builds the property sheets of scenes, lights, nested scenes and other objects, and runs each
 * through Run, where an installed hook can answer in place of the user. Both sheet functions first
 * clear the target's modified-page state, then add the pages in their numbered order. A kind
 * registered through RegisterKindPages puts its own pages before the shared ones and may replace
 * the caption. The hook and the table of kinds are shared by all windows and have no locking.
 */
#include "property_sheets.h"

#include <map>

#include "glyph_pages.h"
#include "light_pages.h"
#include "platform/ui/property_sheet.h"
#include "scene_pages.h"
#include "scene_window.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik/scenes/light.h"

namespace trevik {

namespace {

// Not owned. It has to be set back to null before the hook object dies, or Run would call a dead
// object.
SheetHook* g_hook = nullptr;

// An empty `pages` adds nothing. The caption is kept as a pointer, so its text must live as long
// as the table, as a string literal does.
struct KindSheet {
    KindPages pages;
    const char* caption = nullptr;
};

// Built on first use, so registering a kind from a static initialiser elsewhere does not depend on
// the order of initialisation.
std::map<int, KindSheet>& KindPageTable() {
    static std::map<int, KindSheet> table;
    return table;
}

int Run(platform::ui::PropertySheet& sheet) {
    if (g_hook != nullptr) return g_hook->Run(sheet);
    return sheet.DoModal() == platform::ui::PropertySheet::IDOK ? 1 : 0;
}

// The view whose camera the scene's own position page edits.
CSceneView* CurrentView(CSceneWindow& scene) {
    // The scene's current view comes first, then the first of its list; a scene without views
    // gives null, which goes on to the position page.
    if (CSceneView* view = scene.scene().GetSceneView()) return view;
    return scene.scene().Views().empty() ? nullptr : scene.scene().Views().front();
}

}  // namespace

void SetSheetHook(SheetHook* hook) { g_hook = hook; }

int RunPropertySheet(platform::ui::PropertySheet& sheet) { return Run(sheet); }

void RegisterKindPages(int kind, KindPages pages, const char* caption) {
    // Registering a kind a second time replaces both its pages and its caption.
    KindPageTable()[kind] = KindSheet{std::move(pages), caption};
}

int RunSceneSheet(CSceneWindow& window) {
    CSceneCtrl& scene = window.scene();
    scene.ClearModifiedPages();
    platform::ui::PropertySheet sheet(QStringLiteral("Scene Properties"));
    sheet.setObjectName(QStringLiteral("SceneProperties"));
    sheet.AddPage(new CGlyphPositionPage(scene, window, 1, CurrentView(window)));
    sheet.AddPage(new CGlyphAppearancePage(scene, window, 1, 2));
    sheet.AddPage(new CGlyphTimePage(scene, window, 1, 3));
    sheet.AddPage(new CSceneProjectionPage(window, 4));
    sheet.AddPage(new CGlyphTestPage(scene, window, 1, 5));
    sheet.AddPage(new CGlyphAppearancePage(scene, window, 3, 6));
    sheet.AddPage(new CGlyphFogPage(scene, window, 1, 7));
    return Run(sheet);
}

int RunObjectSheet(CSceneWindow& window, CGlyphWnd& object) {
    // The kind comes from the object's index in this window's scene; it picks the caption, the
    // registered pages and the wall case below. Lights and nested scenes are told by their type
    // instead.
    const int kind = window.scene().Kind(window.scene().IndexOf(&object));
    object.ClearModifiedPages();
    if (auto* light = dynamic_cast<CLightWnd*>(&object)) {
        platform::ui::PropertySheet sheet(QStringLiteral("Light Properties"));
        sheet.setObjectName(QStringLiteral("LightProperties"));
        sheet.AddPage(new CLightSpotPage(*light, window, 1));
        sheet.AddPage(new CLightModelPage(*light, window, 2));
        sheet.AddPage(new CLightColourPage(*light, window, 0, 3));
        sheet.AddPage(new CLightColourPage(*light, window, 1, 4));
        sheet.AddPage(new CLightColourPage(*light, window, 2, 5));
        Run(sheet);
        return 0;
    }
    if (auto* nested = dynamic_cast<CSceneWnd*>(&object)) {
        platform::ui::PropertySheet sheet(QStringLiteral("Scene Object Properties"));
        sheet.setObjectName(QStringLiteral("SceneObjectProperties"));
        sheet.AddPage(new CSceneStylePage(*nested, window, 1));
        sheet.AddPage(new CGlyphPositionPage(object, window, 2));
        sheet.AddPage(new CGlyphAppearancePage(object, window, 2, 3));
        sheet.AddPage(new CGlyphTimePage(object, window, 2, 4));
        sheet.AddPage(new CGlyphTestPage(object, window, 2, 5));
        sheet.AddPage(new CGlyphAppearancePage(object, window, 4, 6));
        sheet.AddPage(new CGlyphFogPage(object, window, 2, 7));
        return Run(sheet);
    }
    // Polygons, walls, quadrics and the kinds of later folders: the shared
    // pages, with the texture page of a textured object.
    auto* texture = dynamic_cast<CTextureObject*>(&object);
    const bool wall = kind == kWallKind;
    const char* caption = kind == kQuadricKind ? "Quadric Object Properties" : wall ? "Wall Properties"
                          : kind == kPolygonKind ? "Polygon Properties" : kind == kLineStripKind ? "Line Stripe Properties"
                          : kind == kText3DKind ? "Text Properties" : "Object Properties";
    // Reached only by objects that are neither lights nor nested scenes, so pages or a caption
    // registered for those two have no effect.
    const auto own = KindPageTable().find(kind);
    if (own != KindPageTable().end() && own->second.caption != nullptr) caption = own->second.caption;
    platform::ui::PropertySheet sheet(QString::fromUtf8(caption));
    sheet.setObjectName(QStringLiteral("ObjectProperties"));
    int page = 0;
    // `page` goes by reference so that the kind's own pages move the count: after two of them the
    // position page is number 3, without any it is number 1.
    if (own != KindPageTable().end() && own->second.pages) own->second.pages(sheet, window, object, page);
    sheet.AddPage(new CGlyphPositionPage(object, window, ++page));
    sheet.AddPage(new CGlyphAppearancePage(object, window, 2, ++page));
    if (texture != nullptr) sheet.AddPage(new CTexturePage(*texture, object, window, texture->Kind, ++page));
    sheet.AddPage(new CGlyphTimePage(object, window, 2, ++page));
    sheet.AddPage(new CGlyphTestPage(object, window, 2, ++page));
    // A wall has no second appearance page: untextured and without own pages its fog page is
    // number 5, where another kind's is 6.
    if (!wall) sheet.AddPage(new CGlyphAppearancePage(object, window, 4, ++page));
    sheet.AddPage(new CGlyphFogPage(object, window, 2, ++page));
    return Run(sheet);
}

}  // namespace trevik
