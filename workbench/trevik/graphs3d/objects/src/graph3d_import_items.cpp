// The check of a handed-over scene's items before a graph takes them: the
// counts against the item arrays, the values read against the value
// arrays, the axis codes against the layer's three axes.
#include "trevik/graphs3d/graph3d_import_items.h"

#include <initializer_list>

#include "glemmar/import_objects.h"

namespace trevik {

namespace {

using glemmar::Covers;

// The checks of one layer's items: the count against the item arrays, the
// values read against their value arrays, the axis codes 0 to 3.
std::string CheckLayerItems(const glemmar::CImportScene& r, int y, int n, int s) {
    // Common tail of the messages, for example " of layer 2 of graph 1 of scene 3".
    const std::string where = " of layer " + std::to_string(y) + " of graph " + std::to_string(n) + " of scene " +
                              std::to_string(s);
    // A scene without ItemCounts has no items to check and passes, but an array too small for this
    // layer is refused.
    if (!r.ItemCounts) return {};
    if (!Covers(*r.ItemCounts, {y, n, s})) return "The scene record holds no ItemCounts" + where + ".";
    const int count = r.ItemCounts->GetVal(y, n, s);
    if (count < 0) return "The scene record's ItemCounts" + where + " is " + std::to_string(count) + ".";
    // An empty layer needs none of the item arrays, so their sizes are not looked at.
    if (count == 0) return {};
    // Names the first array that is too short; count and where are captured by reference, so it is
    // usable only within this call.
    const auto refuse = [&](const char* field) {
        return "The scene record's ItemCounts" + where + " is " + std::to_string(count) + ", more items than its " +
               field + " hold.";
    };
    // An array with one value per item, addressed by item, layer, graph and scene.
    struct Single {
        const char* name;
        const fenwic::CCharArr* array;
    };
    const Single singles[] = {{"ItemNames", r.ItemNames.get()},         {"ItemKinds", r.ItemKinds.get()},
                              {"ItemShadow", r.ItemShadow.get()},       {"ItemTextureSwitch", r.ItemTextureSwitch.get()},
                              {"ItemTextureFile", r.ItemTextureFile.get()}, {"ItemTextureMapping", r.ItemTextureMapping.get()},
                              {"ColorMapSwitch", r.ColorMapSwitch.get()}, {"MarkerSwitch", r.MarkerSwitch.get()},
                              {"MarkerFile", r.MarkerFile.get()},       {"MarkerColorMode", r.MarkerColorMode.get()},
                              {"MarkerSizeMode", r.MarkerSizeMode.get()}, {"VectorSwitch", r.VectorSwitch.get()},
                              {"VectorFile", r.VectorFile.get()},       {"VectorColorMode", r.VectorColorMode.get()},
                              {"VectorSizeMode", r.VectorSizeMode.get()}, {"VectorDirectionMode", r.VectorDirectionMode.get()},
                              {"TableName", r.TableName.get()},         {"XColumn", r.XColumn.get()},
                              {"YColumn", r.YColumn.get()},             {"ZColumn", r.ZColumn.get()}};
    // Item numbers start at 1, so testing the index count covers the items below it: with 4 items,
    // {4, y, n, s} must exist. A null array is an absent optional field and passes.
    for (const Single& f : singles)
        if (f.array != nullptr && !Covers(*f.array, {count, y, n, s})) return refuse(f.name);
    for (const auto& [name, flags] : {std::pair{"XBound", r.XBound.get()}, std::pair{"YBound", r.YBound.get()},
                                      std::pair{"ZBound", r.ZBound.get()}})
        if (flags != nullptr && !Covers(*flags, {count, y, n, s})) return refuse(name);
    if (r.ItemLevels && !Covers(*r.ItemLevels, {count, y, n, s})) return refuse("ItemLevels");
    // Each item has three axis codes in the first dimension, so index 3 of the last item must
    // exist.
    if (r.ItemAxes && !Covers(*r.ItemAxes, {3, count, y, n, s})) return refuse("ItemAxes");
    // An array with several values per item; values is the highest first index that every item
    // needs.
    struct Multiple {
        const char* name;
        const fenwic::CCharArr* array;
        int values;
    };
    const Multiple multiples[] = {{"ItemBaseColor", r.ItemBaseColor.get(), 4}, {"ItemSecondColor", r.ItemSecondColor.get(), 4},
                                  {"ColorMap", r.ColorMap.get(), 8},          {"ColorMapRange", r.ColorMapRange.get(), 2},
                                  {"MarkerColor", r.MarkerColor.get(), 4},    {"MarkerSize", r.MarkerSize.get(), 3},
                                  {"VectorColor", r.VectorColor.get(), 4},    {"VectorSize", r.VectorSize.get(), 6},
                                  {"ItemShading", r.ItemShading.get(), 1}};
    // This is the minimum for all kinds. ItemShading needs one value here and MarkerSize three;
    // the loop over the items below asks for more where an item reads more.
    for (const Multiple& f : multiples)
        if (f.array != nullptr && !Covers(*f.array, {f.values, count, y, n, s})) return refuse(f.name);
    bool curve = false;  // a word that names no kind keeps the previous item's
    for (int i = 1; i <= count; ++i) {
        // Without ItemKinds each word is empty and no item counts as a curve. With the words
        // "CURVE", "" and "SURF", items 1 and 2 are checked as curves and item 3 is not.
        const std::string word = r.ItemKinds ? r.ItemKinds->GetVal(i, y, n, s) : std::string();
        if (word == "CURVE") curve = true;
        else if (word == "SURF" || word == "CROSS") curve = false;
        // A 3D curve reads its line and tube keys, values 2 to 9.
        if (curve && r.ItemShading && !Covers(*r.ItemShading, {9, count, y, n, s}))
            return "The scene record's ItemShading of item " + std::to_string(i) + where +
                   " holds fewer than the nine values of a curve.";
        // Only the "ERRORBAR" mode needs five sizes. Reading the mode of item i is within bounds
        // because MarkerSizeMode was checked above for all items up to count.
        if (r.MarkerSize && r.MarkerSizeMode && r.MarkerSizeMode->GetVal(i, y, n, s) == "ERRORBAR" &&
            !Covers(*r.MarkerSize, {5, count, y, n, s}))
            return "The scene record's MarkerSize of item " + std::to_string(i) + where +
                   " holds fewer than the five values of \"ERRORBAR\".";
        // Runs only if ItemAxes is present. Code 0 passes along with 1 to 3, so -1 and 4 are the
        // nearest refused values.
        for (int a = 1; a <= 3 && r.ItemAxes; ++a) {
            const int code = r.ItemAxes->GetVal(a, i, y, n, s);
            if (code < 0 || code > 3)
                return "The scene record's ItemAxes of item " + std::to_string(i) + where + " names the axis " +
                       std::to_string(code) + "; a layer has axes 1 to 3.";
        }
    }
    return {};
}

}  // namespace

// Takes the graph number before the scene number, the reverse of CGraph3DWnd::Import. Returns the
// text of the first problem found, or an empty string if the items can be taken. It changes
// nothing, so a caller can refuse the scene before touching its own state.
std::string CheckImportedItems(const glemmar::CImportScene& r, int n, int s) {
    // Without a layer count for this graph there is nothing to walk through, and the result is
    // empty.
    if (!r.LayerCounts3D || !Covers(*r.LayerCounts3D, {n, s})) return {};
    const int layers = r.LayerCounts3D->GetVal(n, s);
    // Layers are numbered from 1; a count of 0 runs no check at all.
    for (int y = 1; y <= layers; ++y)
        if (std::string problem = CheckLayerItems(r, y, n, s); !problem.empty()) return problem;
    return {};
}

}  // namespace trevik
