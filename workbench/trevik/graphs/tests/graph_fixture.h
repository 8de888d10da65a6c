#pragma once
// A page with a graph bound to a data table: sin(x) on 0 .. 2 pi in the
// start table, a cartesian graph region and a curve bound to its columns.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

#include <string>

#include "axis_wnd.h"
#include "curve_wnd.h"
#include "glemmar/import_objects.h"
#include "data_view.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "page_fixture.h"
#include "trevik/pages/region_kinds.h"

namespace trevik::test {

// The hands on a widget: mouse presses, moves with the left button held,
// releases, drags and clicks at client points.
inline void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}
inline void Press(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, m);
}
inline void Move(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Send(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, m);
}
inline void Release(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, m);
}
inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Press(w, from, m);
    for (int k = 1; k <= 4; ++k) Move(w, from + (to - from) * k / 4, m);
    Release(w, to, m);
}
inline void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Press(w, at, m);
    Release(w, at, m);
}

// A named child widget of a dialog or sheet.
template <class W>
W* Child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Typed into a field over what it held.
// The frame of a page handed over by a workbench: `graphs` graphs stacked,
// each one layer with a graduated argument axis (placed below) and function
// axis of the given ranges, named "<region> 01", "<region> 02", ...  Curves
// and texts are the caller's.
inline void StackedGraphsRecord(glemmar::CImportPage& record, const std::string& page, const std::string& region,
                                int graphs, double x_from, double x_to, double y_from, double y_to) {
    record.AllocateImportData(1, graphs, 1, 1, 2, 3);
    record.PageNames->SetVal(1, page);
    record.GraphCounts->SetVal(1, graphs);
    for (int g = 1; g <= graphs; ++g) {
        record.RegionKinds->SetVal(g, 1, 1);
        record.RegionNames->SetVal(g, 1, region + " 0" + std::to_string(g));
        record.LayerCounts->SetVal(g, 1, 1);
        record.LayerKinds->SetVal(1, g, 1, 1);
        record.LayerNames->SetVal(1, g, 1, "");
        record.AxisCounts->SetVal(1, g, 1, 2);
        for (int e = 1; e <= 2; ++e) {
            record.AxisRoles->SetVal(e, 1, g, 1, e);
            record.AxisSystems->SetVal(e, 1, g, 1, 1);
            record.AxisGraduated->SetVal(e, 1, g, 1, 1);
            record.AxisPlacements->SetVal(e, 1, g, 1, e == 1 ? 2 : 1);
            record.AxisRanges->SetVal(1, e, 1, g, 1, e == 1 ? x_from : y_from);
            record.AxisRanges->SetVal(2, e, 1, g, 1, e == 1 ? x_to : y_to);
            record.AxisEnds->SetVal(1, e, 1, g, 1, fenwic::CCmpVal(0, 0));
            record.AxisEnds->SetVal(2, e, 1, g, 1, e == 1 ? fenwic::CCmpVal(100, 0) : fenwic::CCmpVal(0, 100));
        }
    }
}

inline void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Whether a pixel within `reach` of the point has about that colour.
inline bool Near(const QImage& image, QPoint at, const QColor& colour, int reach = 1) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (!image.rect().contains(p)) continue;
            const QColor c = image.pixelColor(p);
            if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60)
                return true;
        }
    return false;
}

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

    // A new page with a red sine curve on a cartesian graph of
    // (1000, 1000, 9000, 7000): x on 0..6.4, y on the range given.
    CCurveWnd* RedSineGraph(double y_from, double y_to, double y_step, int y_count) {
        NewPage();
        CDataView* table = SineTable();
        CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
        CCurveWnd* curve = BindSine(graph, table);
        CLayerWnd* layer = graph->layer(1);
        Scale(layer->axis(1)->data, 0.0, 6.4, 0.8, 8);
        Scale(layer->axis(2)->data, y_from, y_to, y_step, y_count);
        curve->style.line_color = RGB(255, 0, 0);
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
