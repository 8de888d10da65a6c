#pragma once
// A graph region: a framed area of a plot page (a rectangle for cartesian
// graphs, an ellipse for polar ones) holding layers, each a coordinate
// system with its axes and curves.  The graph passes drawing, visibility,
// explorer events, clicks and commands on to its layers.

#include <memory>
#include <string>
#include <vector>

#include "region.h"
#include "trevik/pages/shape_records.h"

namespace trevik {

class CLayerWnd;

// Commands of the graph's menu (7143).
inline constexpr int ID_ADD_CARTESIAN_LAYER = 37132, ID_ADD_POLAR_LAYER = 37121, ID_SELECT_GRAPH = 37240,
                     ID_RENAME_GRAPH = 37097, ID_DELETE_GRAPH = 37096, ID_GRAPH_PROPERTIES = 37098;

class CGraphWnd : public CRegionWnd {
public:
    CGraphWnd(CPlot2DView* owner, CPageCtrl* editor, int kind);
    ~CGraphWnd() override;

    FrameStyle frame;
    int graph_kind() const { return graph_kind_; }
    int layer_counter = 0;

    struct LayerEntry {
        std::unique_ptr<CLayerWnd> layer;
        CRect rect;
        std::string name;
        HTREEITEM item = nullptr;
        int visible = 0;
        int kind = 0;
    };
    int layer_count() const { return static_cast<int>(layers_.size()) - 1; }
    const LayerEntry& layer_entry(int i) const { return layers_.at(static_cast<std::size_t>(i)); }
    CLayerWnd* layer(int i) const { return layer_entry(i).layer.get(); }
    int IndexOf(const CLayerWnd* layer) const;
    int current_layer() const { return current_; }
    HTREEITEM DropTargetItem() const override;
    void SetCurrentLayer(int i) { current_ = i; }

    int AddLayer(int kind, bool default_axes, const std::string& name);
    int DeleteLayers(int index);
    int HideLayers(int index);
    int ShowLayers(int index);
    int DrawLayers(int index);
    int InvalidateLayers(int index);

    int InitNew(int mode) override;
    int DeleteContent() override { return DeleteLayers(0); }
    int Draw(int mode) override;
    CRect LabelExtent() const override;
    int SetHiddenIcon() override { return HideLayers(0); }
    int SetShownIcon() override { return ShowLayers(0); }
    int Invalidate() override { return InvalidateLayers(0); }
    int EditProperties() override;
    void CopyTo(CRegionWnd& target) const override;
    void Store(platform::Archive& archive) const override;
    void Load(platform::Archive& archive, const std::string& what) override;
    // Which layers share their axes (the overlaid layers of a hand-over).
    bool HasProjectExtras() const override;
    void StoreProjectExtras(platform::Archive& archive) const override;
    void LoadProjectExtras(platform::Archive& archive, const std::string& what) override;
    void ImportData(const ImportedGraph& graph, int label, const ImportedSource& source) override;
    void ShowContextMenu(HTREEITEM item) override;
    void ActivateTreeItem(HTREEITEM item) override;
    void RenameFromTreeItem(HTREEITEM item) override;
    int CanDropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target) override;
    int DropTreeItem(CDataView* source, HTREEITEM dragged, HTREEITEM target) override;
    bool OfferMouse(const PageMouse& mouse) override;
    bool OfferMouseToLayers(const PageMouse& mouse) { return OfferMouse(mouse); }
    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;

    // The layer whose item is the item or one of its ancestors; 0 for none.
    int LayerOfItem(HTREEITEM item) const;
    // Repaints the graph after a change of its own or of its children.
    void RedrawGraph() const { Redraw(); }
    // A page text that reads as the name of one of the graph's marker lines
    // placed by scale values (the Fermi level's "EF") is that line's label:
    // when a change of the scales moves the line, the text moves with it.
    void FollowMarkerLabels();

private:
    void RegisterCommands();
    int graph_kind_;
    std::vector<LayerEntry> layers_;
    int current_ = 0;
};

void RegisterGraphRegions();

}  // namespace trevik
