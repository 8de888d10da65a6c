/*
 * Holds the fixed tables that assign function values and arguments to layer axes, and looks them
 * up by object kind and layer kind. GetMapping expects an index from SelectMapping or a position
 * in MappingEntries, so the order within a table matters to callers. Kinds without a table give an
 * empty list, false or -1.
 */
#include "trevik/graphs3d/layer_mapping.h"

namespace trevik {

namespace {

using Table = std::vector<MappingEntry>;

// Each code is the axis number, 1 to 3, of the quantity at that place on the left of the label:
// z(x,y) has {3, 1, 2}, so f goes to axis 3, x1 to 1 and x2 to 2. The tables are static, which
// keeps the returned reference valid after the call.
const Table& Entries(int object, int layer) {
    static const Table none;
    static const Table kCurve[3] = {
        {{"f,x1,x2 <=> x,y,z", {1, 2, 3}}, {"f,x1,x2 <=> y,x,z", {2, 1, 3}}, {"f,x1,x2 <=> x,z,y", {1, 3, 2}},
         {"f,x1,x2 <=> z,x,y", {3, 1, 2}}, {"f,x1,x2 <=> y,z,x", {2, 3, 1}}, {"f,x1,x2 <=> z,y,x", {3, 2, 1}}},
        {{"f,x1,x2 <=> r,phi,tet", {3, 1, 2}}, {"f,x1,x2 <=> r,tet,phi", {3, 2, 1}}},
        {{"f,x1,x2 <=> v,phi,r", {3, 1, 2}}, {"f,x1,x2 <=> v,r,phi", {3, 2, 1}}}};
    static const Table kSurface[3] = {
        {{"f(x1,x2) <=> z(x,y)", {3, 1, 2}}, {"f(x1,x2) <=> z(y,x)", {3, 2, 1}}, {"f(x1,x2) <=> y(x,z)", {2, 1, 3}},
         {"f(x1,x2) <=> y(z,x)", {2, 3, 1}}, {"f(x1,x2) <=> x(y,z)", {1, 2, 3}}, {"f(x1,x2) <=> x(z,y)", {1, 3, 2}}},
        {{"f(x1,x2) <=> r(phi,tet)", {3, 1, 2}}, {"f(x1,x2) <=> r(tet,phi)", {3, 2, 1}}},
        {{"f(x1,x2) <=> v(phi,r)", {3, 1, 2}}, {"f(x1,x2) <=> v(r,phi)", {3, 2, 1}}}};
    // Here the three codes belong to x1, x2 and x3; the function value takes no axis.
    static const Table kCross[3] = {
        {{"f(x1,x2,x3)<=>f(x,y,z)", {1, 2, 3}}, {"f(x1,x2,x3)<=>f(y,x,z)", {2, 1, 3}},
         {"f(x1,x2,x3)<=>f(x,z,y)", {1, 3, 2}}, {"f(x1,x2,x3)<=>f(z,x,y)", {3, 1, 2}},
         {"f(x1,x2,x3)<=>f(y,z,x)", {2, 3, 1}}, {"f(x1,x2,x3)<=>f(z,y,x)", {3, 2, 1}}},
        {{"f(x1,x2,x3)<=>f(phi,tet,r)", {1, 2, 3}}, {"f(x1,x2,x3)<=>f(tet,phi,r)", {2, 1, 3}},
         {"f(x1,x2,x3)<=>f(r,phi,tet)", {3, 1, 2}}, {"f(x1,x2,x3)<=>f(phi,r,tet)", {1, 3, 2}},
         {"f(x1,x2,x3)<=>f(r,tet,phi)", {3, 2, 1}}, {"f(x1,x2,x3)<=>f(tet,r,phi)", {2, 3, 1}}},
        {{"f(x1,x2,x3)<=>f(phi,r,v)", {1, 2, 3}}, {"f(x1,x2,x3)<=>f(r,phi,v)", {2, 1, 3}},
         {"f(x1,x2,x3)<=>f(v,phi,r)", {3, 1, 2}}, {"f(x1,x2,x3)<=>f(phi,v,r)", {1, 3, 2}},
         {"f(x1,x2,x3)<=>f(r,v,phi)", {2, 3, 1}}, {"f(x1,x2,x3)<=>f(v,r,phi)", {3, 2, 1}}}};
    if (layer < 1 || layer > 3) return none;
    const auto l = static_cast<std::size_t>(layer - 1);
    if (object == 2) return kCurve[l];
    if (object == 3) return kCross[l];
    if (object == 4) return kSurface[l];
    return none;
}

}  // namespace

std::vector<MappingEntry> MappingEntries(int object_kind, int layer_kind) { return Entries(object_kind, layer_kind); }

bool GetMapping(int object_kind, int layer_kind, int index, std::array<int, 3>& codes) {
    const Table& t = Entries(object_kind, layer_kind);
    if (index < 0 || index >= static_cast<int>(t.size())) return false;
    codes = t[static_cast<std::size_t>(index)].codes;
    return true;
}

int SelectMapping(int object_kind, int layer_kind, const std::array<int, 3>& codes) {
    const Table& t = Entries(object_kind, layer_kind);
    if (t.empty()) return -1;
    // Three zeros match no entry, so they are caught here and give the first one as the default.
    if (codes == std::array<int, 3>{0, 0, 0}) return 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].codes == codes) return static_cast<int>(i);
    return -1;
}

}  // namespace trevik
