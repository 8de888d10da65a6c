/*
 * Keeps the table of object kinds and a parallel table of functions that create them. Scene and
 * light creators are built in, while the other kinds become available once a creator is
 * registered. Creation looks the function up by kind number and returns null if there is none; a
 * separate function supplies the message for that case.
 */
#include "trevik/scenes/object_kinds.h"

#include <array>
#include <mutex>

#include "trevik/scenes/glyph.h"
#include "trevik/scenes/light.h"
#include "trevik/scenes/scene_container.h"

namespace trevik {

namespace {

// FindObjectKind takes row kind - 1, so the rows must stay in ascending order without gaps.
constexpr std::array<ObjectKindInfo, kObjectKindCount> kKinds{{
    {1, "GRAPH", "Graph", "TRV_ICON_GRAPH", "TRV_ICON_GRAPH_HIDDEN", 0x3050C0, true, "Cartesian graphs"},
    {2, "GRAPHP", "Polar Graph", "TRV_ICON_GRAPHP", "TRV_ICON_GRAPHP_HIDDEN", 0x3070C0, true, "Polar graphs"},
    {3, "GRAPHZ", "Cylinder Graph", "TRV_ICON_GRAPHZ", "TRV_ICON_GRAPHZ_HIDDEN", 0x3090C0, true, "Cylinder graphs"},
    {4, "TEXT3D", "Text", "TRV_ICON_TEXT", "TRV_ICON_TEXT_HIDDEN", 0x806020, false, "3D texts"},
    {5, "LINESTRIP", "LineStrip", "TRV_ICON_LINESTRIPE", "TRV_ICON_LINESTRIPE_HIDDEN", 0x208060, false, "Line strips"},
    {6, "POLYGON", "Polygon", "TRV_ICON_POLYGON", "TRV_ICON_POLYGON_HIDDEN", 0x20A040, false, "Polygons"},
    {7, "QUADRIC", "Quadric", "TRV_ICON_QUADRIC", "TRV_ICON_POLYGON_HIDDEN", 0x40A020, false, "Quadrics"},
    {8, "SCENE", "Scene", "TRV_ICON_SCENE", "TRV_ICON_SCENE_HIDDEN", 0x9040B0, false, "Scene objects"},
    {9, "LIGHT", "Light", "TRV_ICON_LIGHT", "TRV_ICON_LIGHT_HIDDEN", 0xE0C020, true, "Lights"},
    {10, "WALL", "Wall", "TRV_ICON_WALL", "TRV_ICON_POLYGON_HIDDEN", 0x808080, true, "Walls"},
}};

// Guards the entries of the creator table, for reading as well as for registering.
std::mutex g_mutex;
// The table is built on the first call, so a registration during static initialization finds it
// ready. Slot 0 stays empty because kinds count from 1.
std::array<ObjectCreator, kObjectKindCount + 1>& Creators() {
    static std::array<ObjectCreator, kObjectKindCount + 1> creators = [] {
        std::array<ObjectCreator, kObjectKindCount + 1> table;
        // The scene's own kinds.
        table[kSceneKind] = [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
            return std::make_unique<CSceneWnd>(owner, container, container);
        };
        table[kLightKind] = [](CSceneCtrl* owner, CSceneWnd* container, int) -> std::unique_ptr<CGlyphWnd> {
            // The container serves as the parent too.
            return std::make_unique<CLightWnd>(owner, container, container);
        };
        return table;
    }();
    return creators;
}

}  // namespace

const ObjectKindInfo* FindObjectKind(int kind) {
    return kind >= 1 && kind <= kObjectKindCount ? &kKinds[static_cast<std::size_t>(kind - 1)] : nullptr;
}

// A keyword is found only in the group asked for: "LIGHT" with graphs set gives 0, as does an
// unknown word. The comparison is case-sensitive.
int ObjectKindFromKeyword(std::string_view keyword, bool graphs) {
    for (const ObjectKindInfo& info : kKinds) {
        const bool graph = info.kind <= kCylinderGraphKind;
        if (graph == graphs && keyword == info.keyword) return info.kind;
    }
    return 0;
}

// A later registration replaces the earlier one, the built-in creators included; a kind out of
// range is ignored.
void RegisterObjectKind(int kind, ObjectCreator creator) {
    if (kind < 1 || kind > kObjectKindCount) return;
    std::lock_guard lock(g_mutex);
    Creators()[static_cast<std::size_t>(kind)] = std::move(creator);
}

bool IsObjectKindAvailable(int kind) {
    if (kind < 1 || kind > kObjectKindCount) return false;
    std::lock_guard lock(g_mutex);
    return static_cast<bool>(Creators()[static_cast<std::size_t>(kind)]);
}

std::unique_ptr<CGlyphWnd> CreateSceneObject(int kind, CSceneCtrl* owner, CSceneWnd* container) {
    ObjectCreator creator;
    {
        if (kind < 1 || kind > kObjectKindCount) return nullptr;
        std::lock_guard lock(g_mutex);
        // The creator is copied under the lock and called after its release. A creator that itself
        // creates or registers objects would otherwise lock the same non-recursive mutex twice.
        creator = Creators()[static_cast<std::size_t>(kind)];
    }
    return creator ? creator(owner, container, kind) : nullptr;
}

std::string ObjectKindNotAvailable(int kind) {
    const ObjectKindInfo* info = FindObjectKind(kind);
    if (info == nullptr) return "Object kind " + std::to_string(kind) + " is not a kind of scene object.";
    // The plug-in links the library of every kind; only a build that left
    // one out gets here.
    return "internal error: CreateSceneObject: no creator of " + std::string(info->plural) + " is registered.";
}

}  // namespace trevik
