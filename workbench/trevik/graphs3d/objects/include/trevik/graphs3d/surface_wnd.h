#pragma once
// The base of the data-bound objects of a 3D graph layer (3D curves,
// cross-sections, surfaces over 2D grids): a scene glyph that is also a
// data connection binding the object to an argument, a function and an
// error-bar column, with the settings they share (fill mode, colour scale,
// symbols and vectors with their polygon shapes, the layer mapping, the
// cross-section value) and the surface record.
//
// The record's version-3 items are read only when the block being read is
// of version 3 or later: whoever reads a block says its version through a
// SurfaceRecordVersion for the time it reads (a scene-object file is
// always of the version-3 layout, the default).

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "trevik/data_connection.h"
#include "trevik/graphs3d/layer_mapping.h"
#include "trevik/graphs3d/surface_display.h"
#include "trevik/objects/polygon_file.h"
#include "trevik/scenes/glyph.h"

namespace glemmar {
class CImportScene;
}

namespace trevik {

class CLayer3DWnd;

// Where a data object stands in a scene hand-over record: its index in its
// layer, the layer, the graph and the scene.
struct ItemPosition {
    int item = 1, layer = 1, graph = 1, scene = 1;
};
// Binds a connection from the record's column references at the position;
// the reason when it could not, else empty.
using ConnectionImporter =
    std::function<std::string(DataConnection& connection, const glemmar::CImportScene& record, const ItemPosition& at)>;
void SetConnectionImporter(ConnectionImporter importer);
class CTextureObject;
class CCurve3DWnd;
// The item's texture entries (switch, file, coordinate generation) and the
// 3D curve's keys (lines, pairs, tubes with their radius, stacks and
// distortions) of the record.
void ImportItemTexture(CTextureObject& texture, const glemmar::CImportScene& record, const ItemPosition& at);
void ImportCurveKeys(CCurve3DWnd& curve, const glemmar::CImportScene& record, const ItemPosition& at);

// The tables a scene host offers to bound objects.  A host that is no
// SceneTables leaves them to the workbench's tables (SetWorkbenchTables);
// without either, no bindings are stored.
class SceneTables {
public:
    virtual ~SceneTables() = default;
    virtual const TableDirectory& Tables() const = 0;
};
// The workbench's tables, asked for when an object needs them (null while
// there are none).
void SetWorkbenchTables(std::function<const TableDirectory*()> tables);
// The table and 1-based column index an explorer item stands for (false
// for an item that is no table column).
using ColumnFinder = std::function<bool(HTREEITEM item, DataTable*& table, int& column)>;
void SetColumnFinder(ColumnFinder finder);

// The version of the block being read, for the time of its reading.
class SurfaceRecordVersion {
public:
    explicit SurfaceRecordVersion(double version);
    ~SurfaceRecordVersion();
    SurfaceRecordVersion(const SurfaceRecordVersion&) = delete;
    SurfaceRecordVersion& operator=(const SurfaceRecordVersion&) = delete;
    static double Current();

private:
    double previous_;
};

class CSurfaceWnd : public CGlyphWnd, public DataConnection {
public:
    CSurfaceWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer, int kind);
    ~CSurfaceWnd() override;

    CLayer3DWnd* layer() const noexcept { return layer_; }
    int ObjectKind() const noexcept { return owner_kind(); }

    // Placement reads the symbol and vector shapes of the installation.
    int PlaceInRect(CRect rect, int hint) override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    // The data settings' page (1) or a flag rebuilds the object; the lists
    // are compiled again at the next drawing.
    void UpdateObject(CSceneView* only, int page, int flag) override;
    int DeleteGLLists() override;

    // The settings of this base into a target of the same kind.
    virtual void CopySurfaceTo(CSurfaceWnd& target) const;
    // The fits changed the object's data (or a fit was removed): it is
    // rebuilt and drawn again.
    void UpdateOwner(int, int) override;
    // The fits' items go below the object's own item, after its column items.
    HTREEITEM OwnerTreeItem() const override { return TreeItem; }
    // Rebuilds what the data give (derived kinds).
    virtual void BuildSurface() {}
    // Writes the object as a polygon or line-strip file; the text of a
    // failure, or empty.
    virtual std::string ExportAsObject(const std::string& /*path*/) { return {}; }
    // The object's part of a scene hand-over record: its columns, mapping,
    // level, colours, normals method, colour scale, symbols and vectors;
    // the derived kinds then take their own entries and rebuild.
    virtual void ImportSurface(const glemmar::CImportScene& record, const ItemPosition& at);
    // The layer's hooks when it hides or shows the object.
    virtual int NotifyHidden() { return 1; }
    virtual int NotifyShown() { return 1; }

    // A table column dropped on the object's item or its layer's binds by
    // its role (a function column also takes its table's first argument
    // column when none is bound), the layer's axes follow the data.
    // A column dropped on the Argument, Function or ErrorBar item binds in
    // that role only, and only a column of that role.
    int CanDropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) override;
    int DropOnItem(void* owner, HTREEITEM dragged, HTREEITEM target) override;

    // The Argument, Function and ErrorBar items below the object's own
    // item, labelled by their binding ("table::column" or "not set").
    HTREEITEM RoleItem(int role) const { return role_items_.at(static_cast<std::size_t>(role)); }
    // The role of one of those items; -1 for any other item.
    int RoleOfItem(HTREEITEM item) const;
    // The object's own item or one of its role items.
    bool OwnsItem(HTREEITEM item) const { return item != nullptr && (item == TreeItem || RoleOfItem(item) >= 0); }
    void UpdateTreeItems(bool x, bool f, bool e) override;
    // The role's column is let go and the object rebuilt; false when none
    // was bound.
    bool DisconnectRole(int role);

    // The tables the object binds columns of.
    const TableDirectory& Tables() const;
    ColourScale ScaleAtZero() const;
    MarkerRules SymbolRules() const;
    MarkerRules VectorRules() const;

    // ---- settings (the order of the surface record) -------------------
    double CrossSectionValue = 0;
    std::array<std::int32_t, 3> LayerMapping{0, 0, 0};
    std::int32_t Triangulation = 0;  // not in the record
    std::int32_t NormalsMethod = 1;
    std::int32_t FrontFace = 0x0901;               // GL_CCW
    std::int32_t FrontMode = 0x1B02, BackMode = 0x1B02;  // GL_FILL
    std::int32_t ShadeModel = 0x1D01;              // GL_SMOOTH
    double LineWidth = 1.0;
    std::int32_t LineSmooth = 0;
    double PointSize = 1.0;
    std::int32_t PointSmooth = 1;
    std::int32_t ColourAfterFunction = 0, ColourAfterError = 0;
    std::int32_t ApplyToSurface = 0, ApplyToSymbols = 0, ApplyToVectors = 0;
    std::array<CTimeFun, 4> MinColour{CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("1.0")};
    std::array<CTimeFun, 4> MaxColour{CTimeFun("1.0"), CTimeFun("1.0"), CTimeFun("1.0"), CTimeFun("1.0")};
    double MinValue = 0, MaxValue = 0;
    std::int32_t DrawSymbols = 0;
    std::string SymbolFile;
    std::int32_t SymbolStyle = 1, SymbolDefaultColours = 1;
    std::array<CTimeFun, 4> SymbolColour{CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("1.0")};
    std::int32_t SymbolSizeMode = 1;
    std::array<double, 3> SymbolSize{0.05, 0.05, 0.05}, SymbolFactors{0.05, 0.05, 0.05};
    double SymbolSkip = 0.01, SymbolMinimum = kNoValue, SymbolMaximum = kNoValue;
    std::int32_t DrawVectors = 0;
    std::string VectorFile;
    std::int32_t VectorStyle = 1, VectorDefaultColours = 1;
    std::array<CTimeFun, 4> VectorColour{CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("1.0")};
    std::int32_t VectorLengthMode = 1, VectorOrientation = 1;
    double VectorLength = 0.1, Theta = 0, Phi = 0, Fatness = 1.0;
    double VectorSkip = 0.01, VectorMinimum = kNoValue, VectorMaximum = kNoValue;
    PolygonData SymbolShape, VectorShape;

protected:
    // The installation's "Scene Data/<folder>/<file>".
    std::string SceneDataFile(const std::string& folder, const std::string& file) const;
    // The symbols at the points in two lists (lit, unlit) and their drawing
    // in the symbols' style and colour at t.
    void CompileSymbolLists(unsigned lit, unsigned unlit, const MarkerPoints& points) const;
    // The export's faces of the symbols at `symbols` and the vectors at
    // `vectors` (each only when drawn), after the object's own in `parts`.
    void AddExportedMarkers(const MarkerPoints& symbols, const MarkerPoints& vectors, std::vector<PolygonData>& parts) const;
    void DrawSymbolList(double t, unsigned list) const;
    // The same for the vectors (arrows) at their points.
    void CompileVectorLists(unsigned lit, unsigned unlit, const MarkerPoints& vectors) const;
    void DrawVectorList(double t, unsigned list) const;
    // The lit and shadow passes of an object whose six lists hold its faces,
    // symbols and vectors, lit and unlit, with its texture applied to the
    // faces; a shade model of 0 keeps the current one, and `smoothing`
    // applies the line and point smoothing switches.
    void DrawFaceLists(double t, CTextureObject& texture, int shade_model, bool smoothing);
    void DrawShadowLists(double t);
    // The lists are compiled again at the next drawing.
    bool lists_current_ = false;
    // The object's display lists: `list_count_` from `lists_`.
    unsigned lists_ = 0;
    int list_count_ = 6;  // object, symbols, vectors; lit and unlit

private:
    void ReadShape(PolygonData& shape, const std::string& path, std::int32_t faces);
    CLayer3DWnd* layer_;
    std::array<HTREEITEM, 3> role_items_{};
};

}  // namespace trevik
