/*
 * Ties each kind of object to the property pages that edit it. Every callback casts the object to
 * the class its pages work on and adds new pages to the sheet; when the cast fails it adds none.
 */
#include "object_pages.h"

#include "platform/ui/property_sheet.h"
#include "line_style_page.h"
#include "polygon_style_page.h"
#include "property_sheets.h"
#include "simple_pages.h"
#include "trevik/objects/line_strip_object.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik/objects/text3d_object.h"
#include "trevik/scenes/object_kinds.h"

namespace trevik {

void RegisterObjectPages() {
    RegisterKindPages(kPolygonKind, [](platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page) {
        if (auto* polygon = dynamic_cast<CPolygonWnd*>(&object)) {
            // The counter is shared with the caller by reference and raised before use, so each
            // page gets its own number: from 2, these two get 3 and 4.
            sheet.AddPage(new CPolygonStylePage(*polygon, scene, ++page));
            sheet.AddPage(new CPolygonFillModePage(*polygon, scene, ++page));
        }
    });
    // A wall has the style page only.
    RegisterKindPages(kWallKind, [](platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page) {
        // The cast is to the polygon class because that is what the style page takes; a wall gets
        // its page by being a polygon object too.
        if (auto* wall = dynamic_cast<CPolygonWnd*>(&object)) sheet.AddPage(new CPolygonStylePage(*wall, scene, ++page));
    });
    RegisterKindPages(kLineStripKind, [](platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page) {
        if (auto* strip = dynamic_cast<CLineStripWnd*>(&object)) sheet.AddPage(new CLineStylePage(*strip, scene, ++page));
    });
    RegisterKindPages(kQuadricKind, [](platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page) {
        if (auto* quadric = dynamic_cast<CQuadricWnd*>(&object)) sheet.AddPage(new CQuadricStylePage(*quadric, scene, ++page));
    });
    RegisterKindPages(kText3DKind, [](platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page) {
        if (auto* text = dynamic_cast<CText3DWnd*>(&object)) sheet.AddPage(new CTextStylePage(*text, scene, ++page));
    });
}

}  // namespace trevik
