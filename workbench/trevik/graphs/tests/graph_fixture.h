#pragma once
// A page with a graph bound to a data table: sin(x) on 0 .. 2 pi in the
// start table, a cartesian graph region and a curve bound to its columns.

#include <cmath>

#include "axis_wnd.h"
#include "curve_wnd.h"
#include "data_view.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "page_fixture.h"
#include "trevik/pages/region_kinds.h"

namespace trevik::test {

class GraphTest : public PageTest {
protected:
    static constexpr int kRows = 41;
    static constexpr double kPi = 3.141592653589793;

    static double X(int row) { return row * 2 * kPi / (kRows - 1); }

    // The start table holds x and sin x.
    CDataView* SineTable() {
        CDataView* table = workbench_->DataView(1);
        DataTable& t = table->table();
        t.SetLastRow(kRows - 1);
        for (int r = 0; r < kRows; ++r) {
            t.column(1).set_cell(r, NumberText(X(r)));
            t.column(2).set_cell(r, NumberText(std::sin(X(r))));
        }
        t.MarkAllChanged();
        table->TableChanged();
        return table;
    }

    CGraphWnd* AddGraph(int kind, const CRect& rect) {
        Editor()->AddRegion(kind, rect, 0, "");
        return static_cast<CGraphWnd*>(Editor()->region(Editor()->count()));
    }

    // A curve of the graph's first layer bound to columns 1 and 2 of the
    // table, the axes set to the ranges given.
    CCurveWnd* BindSine(CGraphWnd* graph, CDataView* table) {
        CLayerWnd* layer = graph->layer(1);
        layer->AddCurve("");
        CCurveWnd* curve = layer->curve(layer->curve_count());
        curve->BindColumn(kArgumentRole, table, 1);
        curve->BindColumn(kFunctionRole, table, 2);
        return curve;
    }

    static void Scale(AxisData& axis, double from, double to, double step, int count) {
        axis.from = axis.first_tick = from;
        axis.to = axis.last_tick = to;
        axis.step = step;
        axis.major_count = count;
    }
};

}  // namespace trevik::test
