// The data objects' part of a scene handed over by another workbench.
#include <filesystem>
#include <vector>

#include "glemmar/import_objects.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik/scenes/scene_services.h"
#include "trevik/scenes/texture.h"

namespace trevik {

namespace {

// The static inside the function is built on the first call, so SetConnectionImporter can be
// called during start-up, before this file's own globals would be ready.
ConnectionImporter& Importer() {
    static ConnectionImporter importer;
    return importer;
}

// The entries of one item: value v (from 1) of an array over (v, I, Y, N, S)
// or the single value of one over (I, Y, N, S); empty when the record has
// no such array.
struct Entries {
    // Both members are references, so an Entries must not outlive the record and position it was
    // made from.
    const glemmar::CImportScene& r;
    const ItemPosition& at;
    std::string Text(const std::unique_ptr<fenwic::CCharArr>& a) const {
        return a ? a->GetVal(at.item, at.layer, at.graph, at.scene) : std::string();
    }
    std::string Text(const std::unique_ptr<fenwic::CCharArr>& a, int v) const {
        return a ? a->GetVal(v, at.item, at.layer, at.graph, at.scene) : std::string();
    }
    // Switch words: 1 "ENABLE", 0 "DISABLE", `keep` for any other.
    int Switch(const std::unique_ptr<fenwic::CCharArr>& a, int keep) const {
        // A missing array reads as empty text and so also gives `keep`.
        const std::string word = Text(a);
        return word == "ENABLE" ? 1 : word == "DISABLE" ? 0 : keep;
    }
    void Functions(const std::unique_ptr<fenwic::CCharArr>& a, std::array<CTimeFun*, 4> functions, int first = 1) const {
        if (!a) return;
        // Four consecutive entries are read, starting at `first`: with first = 5 they are 5 to 8.
        // A present array sets all four functions, even from an empty entry.
        for (int c = 0; c < 4; ++c) functions[static_cast<std::size_t>(c)]->SetExpression(Text(a, first + c));
    }
};

// A text as a number; `none` when it reads as none.
double Number(const std::string& text, double none) {
    double v = 0;
    // A text that converts to kNoValue counts as no number too, so callers get their own fallback
    // instead of the marker.
    if (text.empty() || lorvex::CString_to_DblVal(text, v) == 0 || v == kNoValue) return none;
    return v;
}

// A shape file named by another workbench is taken only inside this
// installation's or the user's data folders: the path itself when it lies
// there, else the same "<data folder>/<shape folder>/<file>" under the
// installation, then under the user's folder.  Empty when none exists.
std::string ResolveImportedShape(const std::string& path, const SceneServices* host) {
    namespace fs = std::filesystem;
    if (host == nullptr || path.empty()) return {};
    const fs::path given = fs::path(path).lexically_normal();
    // With an error code, is_regular_file returns false for a path it cannot examine instead of
    // throwing.
    std::error_code error;
    for (const std::string& root : {host->AppDir(), host->UserDataDir()}) {
        if (root.empty()) continue;
        const fs::path base = fs::path(root).lexically_normal();
        // Both paths are normalized first: "/data/x/../../etc/f" is compared as "/etc/f", whose
        // path relative to "/data" starts with ".." and is passed over.
        const fs::path inside = given.lexically_relative(base);
        if (!inside.empty() && *inside.begin() != ".." && fs::is_regular_file(given, error)) return given.string();
    }
    // The last three parts: "Nalbora Data/Vectors/Arrow3D.pol".
    std::vector<fs::path> parts(given.begin(), given.end());
    if (parts.size() < 3) return {};
    const fs::path tail = parts[parts.size() - 3] / parts[parts.size() - 2] / parts[parts.size() - 1];
    for (const std::string& root : {host->AppDir(), host->UserDataDir()}) {
        if (root.empty()) continue;
        const fs::path candidate = fs::path(root) / tail;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
}

// `file` comes in as the name to look for and goes out as the resolved path, or unchanged when
// nothing was found. On failure the shape is empty with faces = -1. Store writes that count, and
// Load then leaves the file unread because ReadShape wants a count above 0.
void LoadImportedShape(PolygonData& shape, std::string& file, const SceneServices* host, const char* failure) {
    shape = PolygonData{};
    const std::string resolved = ResolveImportedShape(file, host);
    if (!resolved.empty()) file = resolved;
    if (resolved.empty() || ReadPolygonFile(resolved, shape) == 0) {
        // Drops whatever a failed read may have put into the shape.
        shape = PolygonData{};
        shape.faces = -1;
        platform::ask(failure, platform::PromptKind::ok, platform::PromptSeverity::error);
    }
}

}  // namespace

// An empty importer turns off the binding step of ImportSurface; the other settings are still
// imported.
void SetConnectionImporter(ConnectionImporter importer) { Importer() = std::move(importer); }

void ImportItemTexture(CTextureObject& texture, const glemmar::CImportScene& r, const ItemPosition& at) {
    const Entries e{r, at};
    texture.Enabled = e.Switch(r.ItemTextureSwitch, texture.Enabled);
    // When the record has this array, even an empty entry replaces the file name, whereas the
    // switch and the mapping keep their setting for an unknown word.
    if (r.ItemTextureFile) texture.BitmapFile = e.Text(r.ItemTextureFile);
    const std::string word = e.Text(r.ItemTextureMapping);
    if (word == "OBJECT") texture.GenerationMode = 0x2401;       // GL_OBJECT_LINEAR
    else if (word == "EYE") texture.GenerationMode = 0x2400;     // GL_EYE_LINEAR
    else if (word == "SPHERE") texture.GenerationMode = 0x2402;  // GL_SPHERE_MAP
}

// Entry 1 of ItemShading is the normals word read by ImportSurface. The curve's own entries
// follow: 2 lines, 3 pairs, 4 tubes, 5 radius, 6 stacks, 7 to 9 distortion.
void ImportCurveKeys(CCurve3DWnd& curve, const glemmar::CImportScene& r, const ItemPosition& at) {
    const Entries e{r, at};
    if (!r.ItemShading) return;
    const std::string lines = e.Text(r.ItemShading, 2);
    if (lines == "TRUE") curve.Lines = 1;
    else if (lines == "FALSE") curve.Lines = 0;
    // Here an unknown or empty word means 0, while Lines above keeps its value.
    curve.Pairwise = e.Text(r.ItemShading, 3) == "TRUE" ? 1 : 0;
    curve.Tubes = e.Text(r.ItemShading, 4) == "TRUE" ? 1 : 0;
    if (curve.Tubes == 0) return;
    curve.TubeRadius = Number(e.Text(r.ItemShading, 5), curve.TubeRadius);
    // The cast cuts off the fraction: "4.7" gives 4 stacks.
    curve.TubeStacks = static_cast<std::int32_t>(Number(e.Text(r.ItemShading, 6), curve.TubeStacks));
    for (int c = 0; c < 3; ++c)
        curve.Distortion[static_cast<std::size_t>(c)] = Number(e.Text(r.ItemShading, 7 + c), curve.Distortion[static_cast<std::size_t>(c)]);
}

// Columns are bound first, then the record's settings are laid over the present ones. There is no
// call of UpdateObject here, so the caller has to rebuild the surface for the settings to show.
void CSurfaceWnd::ImportSurface(const glemmar::CImportScene& r, const ItemPosition& at) {
    const Entries e{r, at};
    if (Importer()) {
        // The importer returns an empty text on success. A failure is shown as a warning and the
        // import of the settings goes on.
        const std::string failure = Importer()(*this, r, at);
        if (!failure.empty()) platform::ask(failure, platform::PromptKind::ok, platform::PromptSeverity::warning);
        UpdateTreeItems(true, true, true);
    }
    if (r.ItemAxes)
        for (int c = 0; c < 3; ++c) LayerMapping[static_cast<std::size_t>(c)] = r.ItemAxes->GetVal(c + 1, at.item, at.layer, at.graph, at.scene);
    if (r.ItemLevels) {
        CrossSectionValue = r.ItemLevels->GetVal(at.item, at.layer, at.graph, at.scene);
        ColorMode = 1;
    }
    e.Functions(r.ItemBaseColor, {&ColorR, &ColorG, &ColorB, &ColorA});
    {
        const std::string word = e.Text(r.ItemShadow);
        if (word == "ENABLE") ShadowColorMode = 1;
        else if (word == "DISABLE") ShadowColorMode = 0;
        else if (word == "DEFAULT") ShadowColorMode = -1;
    }
    e.Functions(r.ItemSecondColor, {&SymbolColour[0], &SymbolColour[1], &SymbolColour[2], &SymbolColour[3]});
    {
        const std::string word = e.Text(r.ItemShading, 1);
        if (word == "FACE") NormalsMethod = 0;
        else if (word == "VERTEX") NormalsMethod = 1;
        else if (word == "VERFACE") NormalsMethod = 2;
    }
    if (r.ColorMapSwitch) {
        ColourAfterFunction = 0;
        // "ENABLE" gives 1 for both ColourAfterError and ApplyToSurface, "DISABLE" gives 0 for
        // both. Another word keeps ColourAfterError and copies it to ApplyToSurface.
        ColourAfterError = e.Switch(r.ColorMapSwitch, ColourAfterError);
        ApplyToSurface = ColourAfterError;
    }
    if (r.ColorMap) {
        // One array holds both ends of the scale: entries 1 to 4 are the minimum colour, 5 to 8
        // the maximum colour.
        e.Functions(r.ColorMap, {&MinColour[0], &MinColour[1], &MinColour[2], &MinColour[3]}, 1);
        e.Functions(r.ColorMap, {&MaxColour[0], &MaxColour[1], &MaxColour[2], &MaxColour[3]}, 5);
    }
    if (r.ColorMapRange) {
        // An entry without a number becomes 0 here; the former limit is not kept.
        MinValue = Number(e.Text(r.ColorMapRange, 1), 0);
        MaxValue = Number(e.Text(r.ColorMapRange, 2), 0);
    }

    DrawSymbols = e.Switch(r.MarkerSwitch, DrawSymbols);
    // An empty name keeps the former file, which after PlaceInRect is the installation's cube.
    if (const std::string file = e.Text(r.MarkerFile); !file.empty()) SymbolFile = file;
    if (DrawSymbols != 0 && !SymbolFile.empty()) {
        const std::string mode = e.Text(r.MarkerColorMode);
        SymbolDefaultColours = 0;
        if (mode == "CONSTANT") ApplyToSymbols = 0;
        else if (mode == "ERRORBAR") ApplyToSymbols = 1;
        // CallDecoration sets the object's own colour when default colours are off, so symbols
        // coloured by the error bar need the flag on: "ERRORBAR" gives 1 and 1, "CONSTANT" 0 and
        // 0.
        if (ApplyToSymbols != 0) SymbolDefaultColours = 1;
        e.Functions(r.MarkerColor, {&SymbolColour[0], &SymbolColour[1], &SymbolColour[2], &SymbolColour[3]});
        const std::string size = e.Text(r.MarkerSizeMode);
        if (size == "CONSTANT") {
            SymbolSizeMode = 1;
            for (int c = 0; c < 3; ++c) SymbolSize[static_cast<std::size_t>(c)] = Number(e.Text(r.MarkerSize, c + 1), 0);
            // kNoValue means no restriction, so limits left from an error-bar size do not carry
            // over to a constant one.
            SymbolMinimum = SymbolMaximum = kNoValue;
        } else if (size == "ERRORBAR") {
            // Entries 1 to 3 are factors in this mode, not sizes. A missing factor becomes 0, a
            // missing limit kNoValue.
            SymbolSizeMode = 0;
            for (int c = 0; c < 3; ++c) SymbolFactors[static_cast<std::size_t>(c)] = Number(e.Text(r.MarkerSize, c + 1), 0);
            SymbolMinimum = Number(e.Text(r.MarkerSize, 4), kNoValue);
            SymbolMaximum = Number(e.Text(r.MarkerSize, 5), kNoValue);
        }
        // This has to come after SymbolFile is settled, since the name is resolved and replaced
        // here. A name kept from before is resolved in the same way.
        LoadImportedShape(SymbolShape, SymbolFile, services(), "Failed to load symbols data");
    }

    DrawVectors = e.Switch(r.VectorSwitch, DrawVectors);
    if (const std::string file = e.Text(r.VectorFile); !file.empty()) VectorFile = file;
    if (DrawVectors != 0 && !VectorFile.empty()) {
        const std::string mode = e.Text(r.VectorColorMode);
        VectorDefaultColours = 0;
        if (mode == "CONSTANT") ApplyToVectors = 0;
        else if (mode == "ERRORBAR") ApplyToVectors = 1;
        if (ApplyToVectors != 0) VectorDefaultColours = 1;
        e.Functions(r.VectorColor, {&VectorColour[0], &VectorColour[1], &VectorColour[2], &VectorColour[3]});
        const std::string length = e.Text(r.VectorSizeMode);
        if (length == "CONSTANT") VectorLengthMode = 1;
        else if (length == "ERRORBAR") VectorLengthMode = 0;
        // Without the array the former length, limits and angles stay; with it, entries lacking a
        // number become 0, or kNoValue for the two limits.
        if (r.VectorSize) {
            VectorLength = Number(e.Text(r.VectorSize, 1), 0);
            Fatness = Number(e.Text(r.VectorSize, 2), 0);
            VectorMinimum = Number(e.Text(r.VectorSize, 3), kNoValue);
            VectorMaximum = Number(e.Text(r.VectorSize, 4), kNoValue);
            Theta = Number(e.Text(r.VectorSize, 5), 0);
            Phi = Number(e.Text(r.VectorSize, 6), 0);
        }
        // These codes reach the marker placement through VectorRules as its direction; an unknown
        // word keeps the former one.
        const std::string direction = e.Text(r.VectorDirectionMode);
        if (direction == "CONSTANT") VectorOrientation = 1;
        else if (direction == "NORMAL") VectorOrientation = 2;
        else if (direction == "ERRORBAR") VectorOrientation = 3;
        LoadImportedShape(VectorShape, VectorFile, services(), "Failed to load vectors data");
    }
    // DrawFaceLists and DrawShadowLists draw nothing while this is false, so lists compiled with
    // the old settings are not shown.
    lists_current_ = false;
}

}  // namespace trevik
