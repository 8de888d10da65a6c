#pragma once
// The ways the three data values of a 3D curve (f, x1, x2), a surface
// (f, x1, x2) or a cross-section (x1, x2, x3) can be sent to the three
// coordinate axes of a layer: the entries the mapping list offers, by
// object kind and layer kind, with their mapping codes.

#include <array>
#include <string>
#include <vector>

namespace trevik {

enum SurfaceObjectKind : int { kCurve3DObject = 2, kCrossSectionObject = 3, kSurfaceObject = 4 };

struct MappingEntry {
    const char* text;
    std::array<int, 3> codes;
};

// The entries of a pair in list order; empty for a pair outside the tables.
std::vector<MappingEntry> MappingEntries(int object_kind, int layer_kind);
// The codes of entry `index`; false (codes untouched) with no entry.
bool GetMapping(int object_kind, int layer_kind, int index, std::array<int, 3>& codes);
// The entry of the codes: (0, 0, 0) gives the first entry, a triple that no
// entry has -1.
int SelectMapping(int object_kind, int layer_kind, const std::array<int, 3>& codes);

}  // namespace trevik
