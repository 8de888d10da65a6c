// Pictures of a form window and a fits window under a virtual display: the
// frame started with the scene workbench linked in, a table of sin x, a
// form that fills a column from two others, a page whose curve was fitted
// onto a finer grid from its fits window, and the main window with both
// windows tiled saved as a picture (the two windows alone beside it).  Run
// by the screenshot test; prints what it made.
#include <QMdiArea>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "curve_wnd.h"
#include "data_view.h"
#include "fits_bar.h"
#include "fits_window.h"
#include "form_bar.h"
#include "form_window.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "linked_workbench.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_view.h"
#include "transform_edit.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_table.h"
#include "trevik/pages/region_kinds.h"

using namespace trevik;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Every question is answered Yes, every message OK.
    LinkedWorkbench linked(argc, argv, 1250, 1000, platform::PromptAnswer::yes);
    if (!linked.mounted()) return 1;
    CMainFrame* main = linked.main();
    CTrevikFrame& workbench = linked.workbench();

    CDataView* view = workbench.DataView(1);
    DataTable& t = view->table();
    t.SetLastRow(20);
    t.InsertColumn(3, kRoleFunction, kNewColumnWidth, "F 02");
    for (int r = 0; r <= 20; ++r) {
        const double x = r * 3.141592653589793 / 10;
        t.column(1).set_cell(r, NumberText(x));
        t.column(2).set_cell(r, NumberText(std::sin(x)));
    }
    view->TableChanged();
    workbench.DataFrame(1)->showMinimized();

    auto* page = static_cast<CPlot2DFrm*>(workbench.NewWindow(WindowKind::plot_page, ""));
    CPageCtrl& editor = *page->view()->editor();
    editor.AddRegion(kRegionGraph, CRect{1400, 1200, 8800, 5000}, 0, "");
    CLayerWnd* layer = static_cast<CGraphWnd*>(editor.region(editor.count()))->layer(1);
    layer->AddCurve("");
    CCurveWnd* curve = layer->curve(1);
    curve->BindColumn(kArgumentRole, view, 1);
    curve->BindColumn(kFunctionRole, view, 2);
    page->showMinimized();

    auto* form = static_cast<CFormGNFrm*>(workbench.NewWindow(WindowKind::form, "", "Data Table 01::F 02", "Data Table 01"));
    form->view()->editor()->setPlainText(QStringLiteral("col(X) * col(F 01) + 0.5"));
    form->form_bar()->Apply();

    curve->OnCmdMsg(ID_MAKE_FIT, nullptr);
    auto* fits = static_cast<CFitsGNFrm*>(workbench.Entry(WindowKind::fits, 1).frame.data());
    fits->grid_bar()->points(0)->SetText("60");
    fits->fits_bar()->MakeFit();
    workbench.GetMdiArea()->tileSubWindows();
    form->showNormal();
    fits->showNormal();
    form->setGeometry(0, 0, 900, 360);
    fits->setGeometry(0, 360, 900, 560);

    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main, 5000)) std::printf("the main window did not become active\n");
    QTest::qWait(400);
    std::printf("form: %s target: %s cell 10: %s\n", form->windowTitle().toUtf8().constData(),
                form->form_bar()->target().c_str(), t.column(3).cell(10).c_str());
    std::printf("fits: %s tables: %d\n", fits->windowTitle().toUtf8().constData(), workbench.Count(WindowKind::data_table));
    const std::filesystem::path output(argv[1]);
    const QString folder = QString::fromStdString(output.parent_path().string());
    const bool saved = main->grab().save(QString::fromLocal8Bit(argv[1])) &&
                       form->grab().save(folder + QStringLiteral("/trevik_form_window.png")) &&
                       fits->grab().save(folder + QStringLiteral("/trevik_fits_window.png"));
    std::printf("saved: %s\n", saved ? "yes" : "no");
    return saved ? 0 : 1;
}
