/*
 * Walks the workbench's plot pages to collect their 2D curves under path names, and fills a combo
 * box with the paths of the registered connections. The path text is the only link between an
 * entry and its connection: both filling and lookup gather the list afresh, so the box keeps no
 * pointer that could outlive a closed page.
 */
#include "connection_list.h"

#include "curve_wnd.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_view.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"

namespace trevik {

void ListCurves(CTrevikFrame& workbench, std::vector<NamedConnection>& out) {
    for (int p = 1; p <= workbench.Count(WindowKind::plot_page); ++p) {
        auto* page = qobject_cast<CPlot2DFrm*>(workbench.Entry(WindowKind::plot_page, p).frame.data());
        if (page == nullptr || page->view() == nullptr || page->view()->editor() == nullptr) continue;
        const CPageCtrl& editor = *page->view()->editor();
        for (int r = 1; r <= editor.count(); ++r) {
            const int kind = editor.entry(r).kind;
            if (kind != kRegionGraph && kind != kRegionPolarGraph) continue;
            // The cast is unchecked and relies on the kind test above; another kind may pass that
            // test only if its region is a CGraphWnd.
            auto* graph = static_cast<CGraphWnd*>(editor.region(r));
            for (int l = 1; l <= graph->layer_count(); ++l) {
                CLayerWnd* layer = graph->layer(l);
                for (int c = 1; c <= layer->curve_count(); ++c) {
                    CCurveWnd* curve = layer->curve(c);
                    out.push_back({page->view()->name() + "::" + graph->name + "::" + layer->name + "::" + curve->name, curve});
                }
            }
        }
    }
}

CDataConnectionList::CDataConnectionList(CTrevikFrame& workbench, QWidget* parent)
    : QComboBox(parent), workbench_(workbench) {}

void CDataConnectionList::FillConnections(const std::string& select) {
    blockSignals(true);
    clear();
    for (const NamedConnection& entry : ListConnections(workbench_)) addItem(QString::fromStdString(entry.path));
    blockSignals(false);
    const int found = select.empty() ? -1 : findText(QString::fromStdString(select), Qt::MatchStartsWith);
    // Filling the box may already have made entry 0 current while signals were blocked. Going
    // through -1 first makes a selection of entry 0 count as a change, so the owner hears of it.
    setCurrentIndex(-1);
    setCurrentIndex(found);
    if (found < 0) emit currentIndexChanged(-1);
}

DataConnection* CDataConnectionList::FindConnection(const std::string& path) const {
    for (const NamedConnection& entry : ListConnections(workbench_))
        if (entry.path == path) return entry.connection;
    return nullptr;
}

}  // namespace trevik
