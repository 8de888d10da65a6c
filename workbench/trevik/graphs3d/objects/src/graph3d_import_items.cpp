// The items of a handed-over scene's layers: which objects a layer makes,
// and what each object takes from the record.  Keywords are compared
// exactly; a word that names none leaves the setting as it was.
#include "trevik/graphs3d/graph3d_import_items.h"

#include <GL/gl.h>

#include <initializer_list>
#include <vector>

#include "glemmar/import_objects.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "trevik/connection_import.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/surf3d_wnd.h"

namespace trevik {

namespace {

// The object kind of an item keyword, 0 for a word that names none.
int ItemKindWord(const std::string& w) {
    if (w == "CURVE") return kCurve3DObject;
    if (w == "SURF") return kSurfaceObject;
    if (w == "CROSS") return kCrossSectionObject;
    return 0;
}

// "ENABLE" 1, "DISABLE" 0, and for shadows "DEFAULT" -1; the old value
// for any other word.
int SwitchWord(const std::string& w, int old, bool with_default = false) {
    if (w == "ENABLE") return 1;
    if (w == "DISABLE") return 0;
    if (with_default && w == "DEFAULT") return -1;
    return old;
}

// Whether every index up to `highest` lies in the array's bounds (indices
// start at 1).
template <class Array>
bool Covers(const Array& a, std::initializer_list<int> highest) {
    if (a.GetDimensions() != static_cast<int>(highest.size())) return false;
    int d = 1;
    for (int top : highest) {
        if (a.GetLowerBound(d) > 1 || a.GetUpperBound(d) < top) return false;
        ++d;
    }
    return true;
}

// Reads one item's entries; every index was checked before.
class ItemReader {
public:
    ItemReader(const glemmar::CImportScene& r, int i, int y, int n, int s) : r_(r), i_(i), y_(y), n_(n), s_(s) {}

    bool Has(const glemmar::Field<fenwic::CCharArr>& a) const { return a != nullptr; }
    std::string Text(const glemmar::Field<fenwic::CCharArr>& a) const { return a ? a->GetVal(i_, y_, n_, s_) : std::string(); }
    std::string Text(const glemmar::Field<fenwic::CCharArr>& a, int k) const {
        return a ? a->GetVal(k, i_, y_, n_, s_) : std::string();
    }
    // Value k as a number; `otherwise` when the text does not read as one.
    double Number(const glemmar::Field<fenwic::CCharArr>& a, int k, double otherwise) const {
        double value = 0;
        return a && lorvex::CString_to_DblVal(Text(a, k), value) == 1 ? value : otherwise;
    }
    void Functions(const glemmar::Field<fenwic::CCharArr>& a, std::array<CTimeFun*, 4> targets) const {
        if (!a) return;
        for (int k = 1; k <= 4; ++k) targets[static_cast<std::size_t>(k - 1)]->SetExpression(Text(a, k));
    }
    void Functions(const glemmar::Field<fenwic::CCharArr>& a, std::array<CTimeFun, 4>& targets, int first = 1) const {
        if (!a) return;
        for (int k = 0; k < 4; ++k) targets[static_cast<std::size_t>(k)].SetExpression(Text(a, first + k));
    }
    // The values of ItemShading that the sender wrote (a curve's keys may
    // be left out).
    int ShadingValues() const { return r_.ItemShading ? r_.ItemShading->GetUpperBound(1) : 0; }

    const glemmar::CImportScene& r_;
    const int i_, y_, n_, s_;
};

// A polygon shape of the symbols or vectors; a file that does not read
// leaves none (face count -1: nothing is compiled) and says so.
void ReadImportedShape(PolygonData& shape, const std::string& path, const char* message) {
    shape = PolygonData{};
    if (ReadPolygonFile(path, shape) != 0) return;
    shape = PolygonData{};
    shape.faces = -1;
    platform::ask(message, platform::PromptKind::ok, platform::PromptSeverity::error);
}

void ImportTexture(CTextureObject& texture, const ItemReader& item) {
    const glemmar::CImportScene& r = item.r_;
    texture.Enabled = SwitchWord(item.Text(r.ItemTextureSwitch), texture.Enabled);
    if (item.Has(r.ItemTextureFile)) texture.BitmapFile = item.Text(r.ItemTextureFile);
    const std::string mapping = item.Text(r.ItemTextureMapping);
    if (mapping == "OBJECT") texture.GenerationMode = GL_OBJECT_LINEAR;
    else if (mapping == "EYE") texture.GenerationMode = GL_EYE_LINEAR;
    else if (mapping == "SPHERE") texture.GenerationMode = GL_SPHERE_MAP;
}

// The tube and line keys of a 3D curve: ItemShading values 2 to 9.
void ImportCurveKeys(CCurve3DWnd& curve, const ItemReader& item) {
    const glemmar::CImportScene& r = item.r_;
    const int values = item.ShadingValues();
    const auto key = [&](int k) { return k <= values ? item.Text(r.ItemShading, k) : std::string(); };
    if (key(2) == "TRUE") curve.Lines = 1;
    else if (key(2) == "FALSE") curve.Lines = 0;
    if (values >= 3) curve.Pairwise = key(3) == "TRUE" ? 1 : 0;
    if (values >= 4) curve.Tubes = key(4) == "TRUE" ? 1 : 0;
    if (curve.Tubes == 0) return;
    if (values >= 5) curve.TubeRadius = item.Number(r.ItemShading, 5, 0);
    if (values >= 6) curve.TubeStacks = static_cast<std::int32_t>(item.Number(r.ItemShading, 6, 0));
    for (int c = 0; c < 3 && 7 + c <= values; ++c)
        curve.Distortion[static_cast<std::size_t>(c)] = item.Number(r.ItemShading, 7 + c, 0);
}

// The checks of one layer's items: the count against the item arrays, the
// values read against their value arrays, the axis codes 0 to 3.
std::string CheckLayerItems(const glemmar::CImportScene& r, int y, int n, int s) {
    const std::string where = " of layer " + std::to_string(y) + " of graph " + std::to_string(n) + " of scene " +
                              std::to_string(s);
    if (!r.ItemCounts) return {};
    if (!Covers(*r.ItemCounts, {y, n, s})) return "The scene record holds no ItemCounts" + where + ".";
    const int count = r.ItemCounts->GetVal(y, n, s);
    if (count < 0) return "The scene record's ItemCounts" + where + " is " + std::to_string(count) + ".";
    if (count == 0) return {};
    const auto refuse = [&](const char* field) {
        return "The scene record's ItemCounts" + where + " is " + std::to_string(count) + ", more items than its " +
               field + " hold.";
    };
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
    for (const Single& f : singles)
        if (f.array != nullptr && !Covers(*f.array, {count, y, n, s})) return refuse(f.name);
    for (const auto& [name, flags] : {std::pair{"XBound", r.XBound.get()}, std::pair{"YBound", r.YBound.get()},
                                      std::pair{"ZBound", r.ZBound.get()}})
        if (flags != nullptr && !Covers(*flags, {count, y, n, s})) return refuse(name);
    if (r.ItemLevels && !Covers(*r.ItemLevels, {count, y, n, s})) return refuse("ItemLevels");
    if (r.ItemAxes && !Covers(*r.ItemAxes, {3, count, y, n, s})) return refuse("ItemAxes");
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
    for (const Multiple& f : multiples)
        if (f.array != nullptr && !Covers(*f.array, {f.values, count, y, n, s})) return refuse(f.name);
    for (int i = 1; i <= count; ++i) {
        if (r.MarkerSize && r.MarkerSizeMode && r.MarkerSizeMode->GetVal(i, y, n, s) == "ERRORBAR" &&
            !Covers(*r.MarkerSize, {5, count, y, n, s}))
            return "The scene record's MarkerSize of item " + std::to_string(i) + where +
                   " holds fewer than the five values of \"ERRORBAR\".";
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

std::string CheckImportedItems(const glemmar::CImportScene& r, int n, int s) {
    if (!r.LayerCounts3D || !Covers(*r.LayerCounts3D, {n, s})) return {};
    const int layers = r.LayerCounts3D->GetVal(n, s);
    for (int y = 1; y <= layers; ++y)
        if (std::string problem = CheckLayerItems(r, y, n, s); !problem.empty()) return problem;
    return {};
}

void ImportLayerItems(CLayer3DWnd& layer, const glemmar::CImportScene& r, int y, int n, int s) {
    layer.RemoveObjects(0);
    layer.ObjectNameCounter = 0;
    const int count = r.ItemCounts ? r.ItemCounts->GetVal(y, n, s) : 0;
    int kind = 0;  // a word that names no kind keeps the previous item's
    for (int i = 1; i <= count; ++i) {
        if (const int named = ItemKindWord(r.ItemKinds ? r.ItemKinds->GetVal(i, y, n, s) : std::string()); named != 0)
            kind = named;
        if (kind == 0) continue;
        if (layer.AddObject(kind, r.ItemNames ? r.ItemNames->GetVal(i, y, n, s) : std::string(), 0) == 0) continue;
        layer.ObjectAt(layer.ObjectCount()).object->ImportSurface(r, i, y, n, s);
    }
}

void CSurfaceWnd::ImportSurface(const glemmar::CImportScene& r, int i, int y, int n, int s) {
    const ItemReader item(r, i, y, n, s);
    const std::string problem = ImportConnection(*this, r, ImportPosition{i, y, n, s}, Tables());
    if (!problem.empty()) platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
    if (r.ItemAxes)
        for (int a = 0; a < 3; ++a) LayerMapping[static_cast<std::size_t>(a)] = r.ItemAxes->GetVal(a + 1, i, y, n, s);
    if (r.ItemLevels) {
        CrossSectionValue = r.ItemLevels->GetVal(i, y, n, s);
        ColorMode = 1;  // the item brings its own colour
    }
    item.Functions(r.ItemBaseColor, {&ColorR, &ColorG, &ColorB, &ColorA});
    ShadowColorMode = SwitchWord(item.Text(r.ItemShadow), ShadowColorMode, true);
    item.Functions(r.ItemSecondColor, SymbolColour);
    const std::string normals = item.Text(r.ItemShading, 1);
    if (normals == "FACE") NormalsMethod = 0;
    else if (normals == "VERTEX") NormalsMethod = 1;
    else if (normals == "VERFACE") NormalsMethod = 2;
    if (item.Has(r.ColorMapSwitch)) {
        ColourAfterFunction = 0;
        ColourAfterError = SwitchWord(item.Text(r.ColorMapSwitch), ColourAfterError);
        ApplyToSurface = ColourAfterError;
    }
    item.Functions(r.ColorMap, MinColour, 1);
    item.Functions(r.ColorMap, MaxColour, 5);
    if (r.ColorMapRange) {
        MinValue = item.Number(r.ColorMapRange, 1, 0);
        MaxValue = item.Number(r.ColorMapRange, 2, 0);
    }

    DrawSymbols = SwitchWord(item.Text(r.MarkerSwitch), DrawSymbols);
    if (const std::string file = item.Text(r.MarkerFile); !file.empty()) SymbolFile = file;
    if (DrawSymbols != 0 && !SymbolFile.empty()) {
        SymbolDefaultColours = 0;
        const std::string colours = item.Text(r.MarkerColorMode);
        if (colours == "CONSTANT") ApplyToSymbols = 0;
        else if (colours == "ERRORBAR") ApplyToSymbols = 1;
        if (ApplyToSymbols != 0) SymbolDefaultColours = 1;
        item.Functions(r.MarkerColor, SymbolColour);
        const std::string sizes = item.Text(r.MarkerSizeMode);
        if (sizes == "CONSTANT") SymbolSizeMode = 1;
        else if (sizes == "ERRORBAR") SymbolSizeMode = 0;
        if (r.MarkerSize && SymbolSizeMode == 1) {
            for (int c = 0; c < 3; ++c) SymbolSize[static_cast<std::size_t>(c)] = item.Number(r.MarkerSize, c + 1, 0);
            SymbolMinimum = SymbolMaximum = kNoValue;
        } else if (r.MarkerSize) {
            for (int c = 0; c < 3; ++c) SymbolFactors[static_cast<std::size_t>(c)] = item.Number(r.MarkerSize, c + 1, 0);
            SymbolMinimum = item.Number(r.MarkerSize, 4, kNoValue);
            SymbolMaximum = item.Number(r.MarkerSize, 5, kNoValue);
        }
        ReadImportedShape(SymbolShape, SymbolFile, "Failed to load symbols data");
    }

    DrawVectors = SwitchWord(item.Text(r.VectorSwitch), DrawVectors);
    if (const std::string file = item.Text(r.VectorFile); !file.empty()) VectorFile = file;
    if (DrawVectors != 0 && !VectorFile.empty()) {
        VectorDefaultColours = 0;
        const std::string colours = item.Text(r.VectorColorMode);
        if (colours == "CONSTANT") ApplyToVectors = 0;
        else if (colours == "ERRORBAR") ApplyToVectors = 1;
        if (ApplyToVectors != 0) VectorDefaultColours = 1;
        item.Functions(r.VectorColor, VectorColour);
        const std::string lengths = item.Text(r.VectorSizeMode);
        if (lengths == "CONSTANT") VectorLengthMode = 1;
        else if (lengths == "ERRORBAR") VectorLengthMode = 0;
        if (r.VectorSize) {
            VectorLength = item.Number(r.VectorSize, 1, 0);
            Fatness = item.Number(r.VectorSize, 2, 0);
            VectorMinimum = item.Number(r.VectorSize, 3, kNoValue);
            VectorMaximum = item.Number(r.VectorSize, 4, kNoValue);
            Theta = item.Number(r.VectorSize, 5, 0);
            Phi = item.Number(r.VectorSize, 6, 0);
        }
        const std::string direction = item.Text(r.VectorDirectionMode);
        if (direction == "CONSTANT") VectorOrientation = 1;
        else if (direction == "NORMAL") VectorOrientation = 2;
        else if (direction == "ERRORBAR") VectorOrientation = 3;
        ReadImportedShape(VectorShape, VectorFile, "Failed to load vectors data");
    }

    // The kinds' own entries.
    if (auto* curve = dynamic_cast<CCurve3DWnd*>(this)) {
        ImportCurveKeys(*curve, item);
        ImportTexture(*curve, item);
    } else if (auto* texture = dynamic_cast<CTextureObject*>(this)) {
        ImportTexture(*texture, item);
    }
    BuildSurface();
    lists_current_ = false;
}

}  // namespace trevik
