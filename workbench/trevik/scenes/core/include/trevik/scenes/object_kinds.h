#pragma once
// The kinds of scene objects: their codes, import keywords, default names
// and explorer icons, and the creators that make an object of a kind.  The
// folders that build a kind register its creator; the plug-in links them
// all, so a kind without one is an internal error.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trevik {

class CGlyphWnd;
class CSceneCtrl;
class CSceneWnd;

enum SceneObjectKind : int {
    kGraphKind = 1,
    kPolarGraphKind = 2,
    kCylinderGraphKind = 3,
    kText3DKind = 4,
    kLineStripKind = 5,
    kPolygonKind = 6,
    kQuadricKind = 7,
    kSceneKind = 8,
    kLightKind = 9,
    kWallKind = 10,
};
inline constexpr int kObjectKindCount = 10;
// Per kind the number of default names given so far (indices 0..16).
inline constexpr int kNameCounters = 17;

struct ObjectKindInfo {
    int kind;
    const char* keyword;       // import keyword
    const char* default_name;  // base of generated names
    const char* icon;          // explorer icon name
    const char* hidden_icon;
    unsigned icon_colour;      // the colour of the icon drawn for the name
    bool scene_branch;         // under the scene's item (else under "Objects")
    const char* plural;        // for messages
};

// Null for a code outside 1..10.
const ObjectKindInfo* FindObjectKind(int kind);
// 0 for a keyword that names no kind.
int ObjectKindFromKeyword(std::string_view keyword, bool graphs);

using ObjectCreator = std::function<std::unique_ptr<CGlyphWnd>(CSceneCtrl* owner, CSceneWnd* container, int kind)>;
void RegisterObjectKind(int kind, ObjectCreator creator);
bool IsObjectKindAvailable(int kind);
// The new object, or null when the kind is not in this build.
std::unique_ptr<CGlyphWnd> CreateSceneObject(int kind, CSceneCtrl* owner, CSceneWnd* container);
// "internal error: CreateSceneObject: no creator of Cartesian graphs is
// registered." and its siblings (a kind whose library is not linked).
std::string ObjectKindNotAvailable(int kind);

}  // namespace trevik
