// 3D graphs in the mounted workbench as a user's hands drive them
// (offscreen): three columns of a data table dragged onto a graph's layer
// make a cross-section through "Create Surface", it is exported as a
// polygon file that a polygon object of the scene shows, a 3D text joins,
// and the project is saved and reopened with identical bytes; a data
// object's fit records show as items of their own under it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "axis3d_pages.h"
#include "column_dialogs.h"
#include "column_list.h"
#include "fits_access.h"
#include "glemmar/explorer_tree.h"
#include "platform/ui/property_sheet.h"
#include "create_surface_dialog.h"
#include "graph3d_menus.h"
#include "graph_style_page.h"
#include "surface_pages.h"
#include "data_view.h"
#include "font_combos.h"
#include "popup_menu.h"
#include "scene_fixture.h"
#include "trevik/fits/fit_record.h"
#include "trevik/data_table.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/text3d_object.h"

namespace trevik::test {
namespace {

namespace fs = std::filesystem;

// Acts on the modal "Create Surface" once it is shown.
void WhenDialogShows(std::function<void(CCreateSurfaceDlg&)> act) {
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CCreateSurfaceDlg*>(w); dialog != nullptr && dialog->isVisible()) {
                act(*dialog);
                return;
            }
        WhenDialogShows(act);
    });
}

// Triggers the menu's entry under the path of texts ("Add", "&3D Curve").
bool Choose(QMenu* menu, std::vector<QString> path) {
    for (std::size_t k = 0; menu != nullptr && k < path.size(); ++k) {
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == path[k]) found = a;
        if (found == nullptr || !found->isEnabled()) return false;
        if (k + 1 == path.size()) {
            found->trigger();
            return true;
        }
        menu = found->menu();
    }
    return false;
}

// Answers the modal save dialog, once it shows, with the path.
void WhenSaveDialogShows(const std::string& path) {
    QTimer::singleShot(0, [path] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (files == nullptr) {
            WhenSaveDialogShows(path);
            return;
        }
        files->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(files)->accept();
    });
}

// Picks the entry in the modal "Choose Column" once it shows.
void WhenColumnChooserShows(const QString& entry) {
    QTimer::singleShot(0, [entry] {
        auto* dialog = qobject_cast<CChooseColumnDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            WhenColumnChooserShows(entry);
            return;
        }
        EXPECT_EQ(dialog->windowTitle(), "Choose Column");
        const int at = dialog->list()->findText(entry);
        EXPECT_GE(at, 0) << entry.toStdString();
        dialog->list()->setCurrentIndex(at);
        dialog->accept();
    });
}

template <class Page>
Page* PageNamed(platform::ui::PropertySheet& sheet, const char* name) {
    for (int k = 0; k < sheet.GetPageCount(); ++k)
        if (sheet.GetPage(k)->objectName() == QLatin1String(name)) {
            sheet.SetActivePage(k);
            return dynamic_cast<Page*>(sheet.GetPage(k));
        }
    return nullptr;
}

// k on an n^3 grid of [-1, 1]^3 ("x, y, z" cells), E = k^2 and |k|.
CDataView* BandTable(CTrevikFrame& frame, int n) {
    frame.NewDataTable("Bands");
    CDataView* view = frame.DataView(frame.Count(WindowKind::data_table));
    DataTable& table = view->table();
    const int rows = (n + 1) * (n + 1) * (n + 1);
    if (table.last_row() < rows - 1) table.InsertRows(table.last_row() + 1, rows - 1 - table.last_row());
    while (table.column_count() > 0) table.DeleteColumn(1);
    const int first = 1;
    DataColumn& k = table.AppendColumn(kRoleArgument);
    DataColumn& e = table.AppendColumn(kRoleFunction);
    DataColumn& v = table.AppendColumn(kRoleErrorBar);
    int row = 0;
    for (int c = 0; c <= n; ++c)
        for (int b = 0; b <= n; ++b)
            for (int a = 0; a <= n; ++a, ++row) {
                const double x = -1 + 2.0 * a / n, y = -1 + 2.0 * b / n, z = -1 + 2.0 * c / n;
                k.set_cell(row, NumberText(x) + ", " + NumberText(y) + ", " + NumberText(z));
                e.set_cell(row, NumberText(x * x + y * y + z * z));
                v.set_cell(row, NumberText(std::sqrt(x * x + y * y + z * z)));
            }
    view->TableChanged();
    EXPECT_EQ(table.column(first).role(), kRoleArgument);
    return view;
}

TEST_F(SceneTest, ColumnsDroppedOnALayerMakeACrossSectionThatIsExportedAndSaved) {
    CDataView* table = BandTable(*frame_, 8);
    const int columns = table->table().column_count();
    DataColumn& k = table->table().column(columns - 2);
    DataColumn& energy = table->table().column(columns - 1);
    DataColumn& speed = table->table().column(columns);

    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kGraphTool, {40, 40, 300, 300}), 1);
    scene().SetCurrentView(nullptr);
    auto& graph = dynamic_cast<CGraph3DWnd&>(*scene().Object(1));
    const HTREEITEM layer_item = graph.LayerAt(1).item;
    ASSERT_NE(layer_item, nullptr);

    // The energy column onto the layer: "Create Surface" asks what to make.
    ASSERT_EQ(window_->TreeEvent(6, layer_item, table->ColumnItem(&energy)), 1);
    WhenDialogShows([](CCreateSurfaceDlg& dialog) {
        EXPECT_TRUE(dialog.surface()->isChecked());
        EXPECT_FALSE(dialog.level()->isEnabled());
        dialog.cross_section()->click();
        EXPECT_TRUE(dialog.level()->isEnabled());
        dialog.accept();  // no f0: the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        dialog.level()->setText(QStringLiteral("0.5"));
        fs::create_directories(TEST_OUTPUT_DIR);
        dialog.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/create_surface.png"));
        dialog.accept();
    });
    prompt_.push_answer(PromptAnswer::ok);   // "Cross-Section value must be specified."
    prompt_.push_answer(PromptAnswer::yes);  // "Adjust layer axis with the new data?"
    ASSERT_EQ(window_->TreeEvent(7, layer_item, table->ColumnItem(&energy)), 1);
    std::vector<std::string> asked = Asked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2], "Cross-Section value must be specified.");
    EXPECT_EQ(asked.back(), "Adjust layer axis with the new data?");
    CLayer3DWnd& layer = *graph.LayerAt(1).layer;
    ASSERT_EQ(layer.ObjectCount(), 1);
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    EXPECT_EQ(cross.CrossSectionValue, 0.5);
    // The function took its table's argument column with it.
    EXPECT_EQ(cross.column(kArgumentRole), &k);
    EXPECT_EQ(cross.column(kFunctionRole), &energy);
    EXPECT_EQ(layer.AxisAt(1).axis->From, -1);
    ASSERT_EQ(cross.Sets().size(), 1u);
    EXPECT_GT(cross.Sets()[0].PolygonCount(), 0);
    // The third column onto the cross-section's own item.
    prompt_.push_answer(PromptAnswer::no);
    ASSERT_EQ(window_->TreeEvent(7, layer.ObjectAt(1).item, table->ColumnItem(&speed)), 1);
    EXPECT_EQ(cross.column(kErrorBarRole), &speed);

    // The z axis on its sheet: a range typed with the step kept, a width
    // that is no number refused before anything is applied.
    CAxis3DWnd& z = *layer.AxisAt(3).axis;
    sheets_.next = [](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
        EXPECT_EQ(sheet.windowTitle(), "Axis Properties");
        sheet.show();
        auto* type = PageNamed<CAxis3DPropertiesType>(sheet, "AxisType");
        EXPECT_EQ(type->caption()->text(), "Principal Cartesian Z Axis");
        EXPECT_EQ(type->orientations()->findText(QStringLiteral("Custom")), -1);  // not for a principal axis
        EXPECT_FALSE(type->coordinate(0, 0)->isEnabled());
        const QString start = type->coordinate(0, 0)->text() + type->coordinate(0, 1)->text() + type->coordinate(0, 2)->text();
        const int other = type->orientations()->currentIndex() == 0 ? 1 : 0;
        type->orientations()->setCurrentIndex(other);
        emit type->orientations()->activated(other);
        EXPECT_NE(type->coordinate(0, 0)->text() + type->coordinate(0, 1)->text() + type->coordinate(0, 2)->text(), start);
        type->allow_editing()->click();
        EXPECT_TRUE(type->coordinate(0, 0)->isEnabled());
        type->coordinate(1, 2)->setText(QStringLiteral("0.75"));
        auto* scale = PageNamed<CAxis3DPropertiesScale>(sheet, "AxisScale");
        auto* ticks = dynamic_cast<CAxis3DPropertiesTicks*>(sheet.GetPage(2));
        EXPECT_FALSE(scale->IsModified());
        scale->use_step()->click();
        scale->step()->setText(QStringLiteral("0.5"));
        emit scale->step()->textEdited(scale->step()->text());
        scale->to()->setText(QStringLiteral("2"));
        emit scale->to()->textEdited(scale->to()->text());
        EXPECT_EQ(scale->major()->text(), "6");
        sheet.SetActivePage(2);
        ticks->width()->setText(QStringLiteral("wide"));
        emit ticks->width()->textEdited(ticks->width()->text());
        EXPECT_FALSE(sheet.Apply());
        ticks->width()->setText(QStringLiteral("2"));
        ticks->second_major()->click();
        auto* labels = PageNamed<CAxis3DPropertiesLabels>(sheet, "AxisLabels");
        EXPECT_EQ(labels->fonts()->currentText(), "Arial");  // kept, though not installed
        sheet.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/axis_labels_page.png"));
        EXPECT_TRUE(sheet.Apply());
        return 1;
    };
    const double from = z.From;
    prompt_.push_answer(PromptAnswer::ok);  // "Syntax Error in "Line Width""
    window_->TreeEvent(3, layer.AxisAt(3).item, nullptr);
    EXPECT_EQ(Asked().back(), "Syntax Error in \"Line Width\"");
    EXPECT_EQ(z.From, from);
    EXPECT_EQ(z.To, 2.0);
    EXPECT_EQ(z.Step, 0.5);
    EXPECT_EQ(z.MajorCount, 6);
    EXPECT_EQ(z.Width, 2.0);
    EXPECT_EQ(z.SecondMajor, 1);
    EXPECT_EQ(z.Ticks().texts.size(), 7u);
    EXPECT_EQ(z.End[2], 0.75);

    // The cross-section's colour follows its error-bar data; a range that
    // is no number is refused.
    sheets_.next = [&energy](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
        EXPECT_EQ(sheet.windowTitle(), "Cross-Section Properties");
        sheet.show();
        auto* general = PageNamed<CSurfaceGeneralPage>(sheet, "SurfaceGeneral");
        EXPECT_EQ(general->grid_status()->text(), "3D Grid data for cross-section");
        EXPECT_EQ(general->columns(kFunctionRole)->currentText(), "Bands::" + QString::fromStdString(energy.name()));
        general->level()->setText(QStringLiteral("low"));
        emit general->level()->textEdited(general->level()->text());
        EXPECT_FALSE(sheet.Apply());
        general->level()->setText(QStringLiteral("0.25"));
        auto* fill = PageNamed<CSurfaceFillModePage>(sheet, "SurfaceFillMode");
        EXPECT_FALSE(fill->triangulation(0)->isEnabled());  // grid surfaces only
        fill->retrieve()->click();
        EXPECT_EQ(fill->sets()->topLevelItemCount(), 1);
        if (fill->sets()->topLevelItemCount() == 1) {
            EXPECT_EQ(fill->sets()->topLevelItem(0)->text(0), "Show Srf1Dat1");
            fill->sets()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);  // swap the normal
        }
        fill->normals()->setCurrentIndex(0);
        emit fill->normals()->activated(0);
        auto* colour = PageNamed<CSurfaceColorPage>(sheet, "SurfaceColor");
        EXPECT_FALSE(colour->after_function()->isEnabled());  // error-bar data only
        EXPECT_FALSE(colour->apply_surface()->isEnabled());
        colour->after_error()->click();
        EXPECT_TRUE(colour->apply_surface()->isEnabled());
        colour->apply_surface()->click();
        colour->maximum()->setText(QStringLiteral("high"));
        EXPECT_FALSE(sheet.Apply());
        colour->maximum()->setText(QStringLiteral("1.7"));
        colour->channel(4)->edit()->setText(QStringLiteral("0.9"));  // red of the maximum
        colour->channel(4)->ApplyEditText();
        // Symbols at the points in the installation's cube, in a colour of
        // their own.
        auto* symbols = PageNamed<CSurfaceMarkerPage>(sheet, "SurfaceSymbols");
        EXPECT_EQ(symbols->shapes()->currentText(), "Cube");
        EXPECT_FALSE(symbols->shapes()->isEnabled());
        symbols->draw()->click();
        EXPECT_TRUE(symbols->shapes()->isEnabled());
        EXPECT_FALSE(symbols->channel_enabled());
        symbols->default_colour()->click();
        EXPECT_TRUE(symbols->channel_enabled());
        symbols->skip()->setText(QStringLiteral("0"));
        auto* vectors = PageNamed<CSurfaceMarkerPage>(sheet, "SurfaceVectors");
        EXPECT_FALSE(vectors->orientation(3)->isEnabled() && vectors->draw()->isChecked());
        sheet.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/surface_colour_page.png"));
        EXPECT_TRUE(sheet.Apply());
        return 1;
    };
    prompt_.push_answer(PromptAnswer::ok);  // "Syntax Error in "F0""
    prompt_.push_answer(PromptAnswer::ok);  // "Syntax Error in "Max""
    window_->TreeEvent(3, layer.ObjectAt(1).item, nullptr);
    EXPECT_EQ(cross.ColourAfterError, 1);
    EXPECT_EQ(cross.ApplyToSurface, 1);
    EXPECT_EQ(cross.MaxValue, 1.7);
    EXPECT_EQ(cross.MaxColour[0].Text(), "0.9");
    EXPECT_EQ(cross.Flags()[0][0].swap_normal, 1);
    EXPECT_EQ(cross.Flags()[0][0].show, 1);
    EXPECT_EQ(cross.NormalsMethod, 0);
    EXPECT_EQ(cross.CrossSectionValue, 0.25);
    EXPECT_EQ(cross.DrawSymbols, 1);
    EXPECT_EQ(cross.SymbolDefaultColours, 0);
    EXPECT_EQ(cross.SymbolSkip, 0.0);
    EXPECT_EQ(cross.SymbolShape.faces, 6);
    ASSERT_EQ(cross.Sets().size(), 1u);
    EXPECT_GT(cross.Sets()[0].PolygonCount(), 0);
    // The graph's own sheet starts with its style.
    sheets_.next = [](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
        EXPECT_EQ(sheet.windowTitle(), "Graph Object Properties");
        sheet.show();
        auto* style = PageNamed<CGraphStylePage>(sheet, "GraphStyle");
        EXPECT_TRUE(style->frame()->isChecked());
        EXPECT_FALSE(style->IsModified());
        style->frame()->click();
        style->face(5)->click();  // Top
        EXPECT_TRUE(sheet.Apply());
        return 1;
    };
    graph.EditProperties();
    EXPECT_EQ(graph.FrameShown, 0);
    EXPECT_EQ(graph.FaceShown[5], 1);
    EXPECT_EQ(graph.FaceShown[1], 0);

    // The explorer's menus: a 3D curve added to the layer, a layer to the
    // graph, an axis hidden.
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, graph.LayerAt(1).item).get(), {"Add", "&3D Curve"}));
    ASSERT_EQ(layer.ObjectCount(), 2);
    EXPECT_EQ(layer.ObjectAt(2).name, "Curve 02");
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, graph.TreeItem).get(), {"&Add Layer", "&Polar"}));
    ASSERT_EQ(graph.LayerCount(), 2);
    EXPECT_EQ(graph.LayerAt(2).kind, kPolarLayer);
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, graph.LayerAt(2).item).get(), {"&Delete"}));
    EXPECT_EQ(graph.LayerCount(), 1);
    EXPECT_FALSE(Choose(GraphItemMenu(*window_, graph, layer.AxisAt(2).item).get(), {"&Show Axis"}));  // shown already
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, layer.AxisAt(2).item).get(), {"&Hide Axis"}));
    EXPECT_EQ(layer.AxisAt(2).state, 1);
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, layer.AxisAt(2).item).get(), {"&Show Axis"}));
    // The 3D curve takes tubes on its connection page.
    auto& curve = dynamic_cast<CCurve3DWnd&>(*layer.ObjectAt(2).object);
    sheets_.next = [](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
        EXPECT_EQ(sheet.windowTitle(), "Curve Properties");
        sheet.show();
        auto* connect = PageNamed<CSurfaceConnectPage>(sheet, "SurfaceConnect");
        EXPECT_FALSE(connect->radius()->isEnabled());
        connect->tubes()->click();
        EXPECT_TRUE(connect->radius()->isEnabled());
        connect->stacks()->setText(QStringLiteral("12"));
        connect->pairwise()->click();
        EXPECT_TRUE(sheet.Apply());
        return 1;
    };
    window_->TreeEvent(3, layer.ObjectAt(2).item, nullptr);
    EXPECT_EQ(curve.Tubes, 1);
    EXPECT_EQ(curve.TubeStacks, 12);
    EXPECT_EQ(curve.Pairwise, 1);
    // The strip runs from the minimum colour at the top to the maximum.
    EXPECT_EQ(CColorStripView::RowColour({0, 0, 0, 1}, {1, 1, 1, 1}, 0, 100), QColor(0, 0, 0));
    EXPECT_EQ(CColorStripView::RowColour({0, 0, 0, 1}, {1, 1, 1, 1}, 100, 100), QColor(255, 255, 255));

    // Exported through its menu and shown as a polygon object; a 3D text
    // beside it.
    const fs::path file = fs::path(window_->UserDataDir()) / "Scene Data" / "Polygons" / "fermi.pol";
    prompt_.push_answer(PromptAnswer::yes);  // "Save this cross-section as a polygon object?"
    WhenSaveDialogShows((file.parent_path() / "fermi").string());
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, layer.ObjectAt(1).item).get(), {"&Export As Object..."}));
    EXPECT_EQ(Asked().back(), "Save this cross-section as a polygon object?");
    ASSERT_TRUE(fs::exists(file));
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kPolygonTool, {320, 40, 400, 120}), 1);
    ASSERT_EQ(scene().CreateObject(kTextTool, {320, 200, 380, 260}), 1);
    scene().SetCurrentView(nullptr);
    auto& polygon = dynamic_cast<CPolygonWnd&>(*scene().Object(2));
    polygon.ReadFile(file.string());
    EXPECT_EQ(polygon.Data().faces, cross.ExportFaces().faces);
    auto& text = dynamic_cast<CText3DWnd&>(*scene().Object(3));
    CCharLine line;
    CharFormat format;
    format.set_face("Arial");
    format.yHeight = 24 * 20;
    for (char c : std::string("E_F")) line.AppendChar(static_cast<std::uint8_t>(c), format);
    text.SetLines({line});

    const int polygons = cross.Sets()[0].PolygonCount();
    const std::vector<std::uint8_t> first = StoreBlock();
    RemoveSorvaneWnd();
    CTrevikFrame* reopened = Mount();
    platform::Archive in = platform::Archive::loading(first);
    ASSERT_EQ(LoadSorvaneWnd(in), 1);
    auto* scene_window = qobject_cast<CSceneWindow*>(reopened->Entry(WindowKind::scene, 1).frame.data());
    ASSERT_NE(scene_window, nullptr);
    ASSERT_EQ(scene_window->scene().Count(), 3);
    auto& graph_back = dynamic_cast<CGraph3DWnd&>(*scene_window->scene().Object(1));
    auto& cross_back = dynamic_cast<CCross3DWnd&>(*graph_back.LayerAt(1).layer->ObjectAt(1).object);
    ASSERT_EQ(cross_back.Sets().size(), 1u);
    EXPECT_EQ(cross_back.Sets()[0].PolygonCount(), polygons);
    EXPECT_NE(cross_back.column(kErrorBarRole), nullptr);
    EXPECT_EQ(StoreBlock(), first);
}

TEST_F(SceneTest, DataObjectMenusMakeFitsRenameExportAndRebindColumns) {
    CDataView* table = BandTable(*frame_, 4);
    const int columns = table->table().column_count();
    DataColumn& k = table->table().column(columns - 2);
    DataColumn& energy = table->table().column(columns - 1);
    DataColumn& speed = table->table().column(columns);
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kGraphTool, {40, 40, 300, 300}), 1);
    scene().SetCurrentView(nullptr);
    auto& graph = dynamic_cast<CGraph3DWnd&>(*scene().Object(1));
    CLayer3DWnd& layer = *graph.LayerAt(1).layer;
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, graph.LayerAt(1).item).get(), {"Add", "&Cross-Section"}));
    ASSERT_EQ(layer.ObjectCount(), 1);
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    cross.CrossSectionValue = 0.5;
    const HTREEITEM item = layer.ObjectAt(1).item;

    // The column items under the object's own item, in role order.
    const HTREEITEM argument = cross.RoleItem(kArgumentRole), function = cross.RoleItem(kFunctionRole),
                    errors = cross.RoleItem(kErrorBarRole);
    ASSERT_NE(argument, nullptr);
    glemmar::CExplorerTree& explorer = *frame_->GetExplorer();
    EXPECT_EQ(explorer.GetChildItem(item), argument);
    EXPECT_EQ(explorer.GetNextSiblingItem(argument), function);
    EXPECT_EQ(explorer.GetNextSiblingItem(function), errors);
    EXPECT_EQ(window_->TreeItemText(argument), "Argument: not set!");
    EXPECT_EQ(window_->TreeItemText(errors), "ErrorBar: not set.");

    // A column dropped on a role item binds there only when its role is
    // the item's; the function on the object's own item brings its
    // table's argument along.
    EXPECT_EQ(window_->TreeEvent(6, argument, table->ColumnItem(&speed)), 0);
    EXPECT_EQ(window_->TreeEvent(7, argument, table->ColumnItem(&speed)), 0);
    EXPECT_FALSE(cross.bound(kArgumentRole));
    prompt_.push_answer(PromptAnswer::yes);  // "Adjust layer axis with the new data?"
    ASSERT_EQ(window_->TreeEvent(7, item, table->ColumnItem(&energy)), 1);
    EXPECT_EQ(cross.column(kArgumentRole), &k);
    EXPECT_EQ(window_->TreeItemText(function), "Bands::" + energy.name());
    EXPECT_EQ(window_->TreeItemText(argument), "Bands::" + k.name());
    EXPECT_EQ(window_->TreeEvent(6, errors, table->ColumnItem(&energy)), 0);
    ASSERT_EQ(window_->TreeEvent(6, errors, table->ColumnItem(&speed)), 1);
    prompt_.push_answer(PromptAnswer::no);
    ASSERT_EQ(window_->TreeEvent(7, errors, table->ColumnItem(&speed)), 1);
    EXPECT_EQ(cross.column(kErrorBarRole), &speed);
    EXPECT_EQ(cross.column(kFunctionRole), &energy);

    // The column item's menu: no renaming; "&Delete" asks, No keeps the
    // column, Yes lets it go.
    EXPECT_FALSE(Choose(GraphItemMenu(*window_, graph, errors).get(), {"&Rename"}));
    prompt_.push_answer(PromptAnswer::no);
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, errors).get(), {"&Delete"}));
    EXPECT_EQ(Asked().back(), "Disconnect this column from the Surface?");
    EXPECT_EQ(cross.column(kErrorBarRole), &speed);
    prompt_.push_answer(PromptAnswer::yes);
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, errors).get(), {"&Delete"}));
    EXPECT_FALSE(cross.bound(kErrorBarRole));
    EXPECT_FALSE(cross.has_array(kErrorBarRole));
    EXPECT_EQ(window_->TreeItemText(errors), "ErrorBar: not set.");
    // "&Properties..." chooses the column again.
    prompt_.push_answer(PromptAnswer::no);
    WhenColumnChooserShows(QString::fromStdString("Bands::" + speed.name()));
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, errors).get(), {"&Properties..."}));
    EXPECT_EQ(cross.column(kErrorBarRole), &speed);
    EXPECT_EQ(window_->TreeItemText(errors), "Bands::" + speed.name());

    // "&Rename" edits the object's label; the new label names the object,
    // not the graph, and the fit's title follows it.
    const std::string graph_name = graph.Name;
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, item).get(), {"&Rename"}));
    EXPECT_EQ(explorer.GetSelectedItem(), item);
    explorer.SetItemText(item, QStringLiteral("Fermi Sheet"));
    window_->TreeEvent(4, item, nullptr);
    EXPECT_EQ(layer.ObjectAt(1).name, "Fermi Sheet");
    EXPECT_EQ(cross.Name, "Fermi Sheet");
    EXPECT_EQ(graph.Name, graph_name);
    // A column item keeps its label.
    explorer.SetItemText(argument, QStringLiteral("anything"));
    window_->TreeEvent(4, argument, nullptr);
    EXPECT_EQ(window_->TreeItemText(argument), "Bands::" + k.name());

    // "Make &Fit..." opens a fits window on the object.
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, item).get(), {"Make &Fit..."}));
    ASSERT_EQ(frame_->Count(WindowKind::fits), 1);
    const FitsWindowState fits = ReadFitsWindow(*frame_, 1);
    EXPECT_EQ(fits.owner, &cross);
    EXPECT_EQ(fits.owner_text, window_->name() + "::" + scene().Entry(1).name + "::" + graph.LayerAt(1).name + "::Fermi Sheet");
    // Onto a grid twice as dense: the cross-section takes the fitted table
    // and cuts its surface from it.
    EXPECT_TRUE(fits.three_dimensional);
    EXPECT_EQ(fits.points, "4");
    const int polygons = cross.Sets().at(0).PolygonCount();
    prompt_.push_answer(PromptAnswer::yes);  // "Fits Data created. Update curve/surface with the interpolated values?"
    const int tables = frame_->Count(WindowKind::data_table);
    FitOnto(*frame_, 1, 8);
    ASSERT_EQ(frame_->Count(WindowKind::data_table), tables + 1);
    DataTable& fitted = frame_->DataView(tables + 1)->table();
    EXPECT_EQ(fitted.last_row(), 9 * 9 * 9 - 1);
    EXPECT_EQ(cross.table(kArgumentRole), &fitted);
    EXPECT_EQ(cross.array(kFunctionRole).last_row, 9 * 9 * 9 - 1);
    ASSERT_EQ(cross.Sets().size(), 1u);
    EXPECT_GT(cross.Sets()[0].PolygonCount(), polygons);

    // "&Export As Object...": No writes nothing; Yes writes the name typed
    // with ".pol" appended, the faces the screen shows.
    const fs::path folder = fs::path(window_->UserDataDir()) / "Scene Data" / "Polygons";
    prompt_.push_answer(PromptAnswer::no);
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, item).get(), {"&Export As Object..."}));
    EXPECT_FALSE(fs::exists(folder / "sheet.pol"));
    prompt_.push_answer(PromptAnswer::yes);
    WhenSaveDialogShows((folder / "sheet").string());
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, item).get(), {"&Export As Object..."}));
    ASSERT_TRUE(fs::exists(folder / "sheet.pol"));
    PolygonData written;
    ASSERT_NE(ReadPolygonFile((folder / "sheet.pol").string(), written), 0);
    EXPECT_GT(written.faces, 0);
    EXPECT_EQ(written.faces, cross.ExportFaces().faces);

    // A curve asks about a line strip; hidden, it can only be shown.
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, graph.LayerAt(1).item).get(), {"Add", "&3D Curve"}));
    const HTREEITEM curve = layer.ObjectAt(2).item;
    prompt_.push_answer(PromptAnswer::no);
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, curve).get(), {"&Export As Object..."}));
    EXPECT_EQ(Asked().back(), "Save this curve as a line strip object?");
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, curve).get(), {"&Hide Surface"}));
    EXPECT_EQ(layer.ObjectAt(2).state, 1);
    EXPECT_FALSE(Choose(GraphItemMenu(*window_, graph, curve).get(), {"&Hide Surface"}));
    // "&Delete" takes the object and its column items away.
    ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, item).get(), {"&Delete"}));
    ASSERT_EQ(layer.ObjectCount(), 1);
    EXPECT_EQ(layer.ObjectAt(1).item, curve);
    EXPECT_EQ(GraphItemMenu(*window_, graph, argument), nullptr);
}


// The menu a popup would show, as texts with "(off)" for disabled entries;
// the entry `choose` is taken.
PopupChooser ChooseInPopup(std::vector<std::string>& shown, const QString& choose) {
    return [&shown, choose](QMenu& menu) {
        shown.clear();
        int chosen = 0;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator()) {
                shown.push_back("-");
                continue;
            }
            shown.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
            if (a->text() == choose && a->isEnabled()) chosen = a->data().toInt();
        }
        return chosen;
    };
}

// Fit records of a cross-section: their items come after the column items
// under the object's item, come back with the project, and their menu
// renames, describes and removes them; the object's own items are left alone.
TEST_F(SceneTest, AFitOfADataObjectHasItsOwnItemAndMenu) {
    BandTable(*frame_, 2);
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kGraphTool, {40, 40, 300, 300}), 1);
    scene().SetCurrentView(nullptr);
    {
        auto& graph = dynamic_cast<CGraph3DWnd&>(*scene().Object(1));
        ASSERT_TRUE(Choose(GraphItemMenu(*window_, graph, graph.LayerAt(1).item).get(), {"Add", "&Cross-Section"}));
        auto& cross = dynamic_cast<CCross3DWnd&>(*graph.LayerAt(1).layer->ObjectAt(1).object);
        auto* fits = dynamic_cast<FitList*>(cross.fits());
        ASSERT_NE(fits, nullptr);
        // A spline and a differentiation, as a project of the fits would hold them.
        fits->AddFit("", 1);
        fits->AddFit("Slope", 5);
    }
    const std::vector<std::uint8_t> block = StoreBlock();
    RemoveSorvaneWnd();
    frame_ = Mount();
    platform::Archive in = platform::Archive::loading(block);
    ASSERT_EQ(LoadSorvaneWnd(in), 1);
    window_ = qobject_cast<CSceneWindow*>(frame_->Entry(WindowKind::scene, 1).frame.data());
    ASSERT_NE(window_, nullptr);
    auto& graph = dynamic_cast<CGraph3DWnd&>(*scene().Object(1));
    CLayer3DWnd& layer = *graph.LayerAt(1).layer;
    auto& cross = dynamic_cast<CCross3DWnd&>(*layer.ObjectAt(1).object);
    const HTREEITEM item = layer.ObjectAt(1).item;
    auto* fits = dynamic_cast<FitList*>(cross.fits());
    ASSERT_NE(fits, nullptr);
    ASSERT_EQ(fits->count(), 2);
    const HTREEITEM spline = fits->fit(0).tree_item, slope = fits->fit(1).tree_item;
    ASSERT_NE(spline, nullptr);
    ASSERT_NE(slope, nullptr);
    glemmar::CExplorerTree& explorer = *frame_->GetExplorer();
    EXPECT_EQ(explorer.GetParentItem(spline), item);
    EXPECT_EQ(explorer.GetNextSiblingItem(cross.RoleItem(kErrorBarRole)), spline);
    EXPECT_EQ(explorer.GetNextSiblingItem(spline), slope);
    EXPECT_EQ(window_->TreeItemText(spline), fits->fit(0).name);
    EXPECT_EQ(window_->TreeItemText(slope), "Slope");
    // The 3D graph's menus know nothing of the fit items.
    EXPECT_EQ(GraphItemMenu(*window_, graph, slope), nullptr);
    // TREVIK_FIT_ITEMS_SHOT: a picture of the main window with the items.
    if (const char* shot = std::getenv("TREVIK_FIT_ITEMS_SHOT")) {
        for (HTREEITEM open = slope; open != nullptr; open = explorer.GetParentItem(open)) explorer.Expand(open);
        explorer.SelectItem(slope);
        app_->MainFrame()->resize(900, 640);
        app_->MainFrame()->show();
        QApplication::processEvents();
        app_->MainFrame()->grab().save(QString::fromLocal8Bit(shot));
    }

    // The fit's menu; "&Properties..." says which routine made it, and so
    // does selecting its item.
    std::vector<std::string> shown;
    SetPopupChooser(ChooseInPopup(shown, QStringLiteral("&Properties...")));
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_EQ(window_->TreeEvent(2, slope, nullptr), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"&Select (off)", "&Rename", "&Delete", "-", "&Properties..."}));
    EXPECT_EQ(Asked().back(), "Differential fit .");
    EXPECT_EQ(fits->active(), 1);
    prompt_.push_answer(PromptAnswer::ok);
    window_->TreeEvent(3, spline, nullptr);
    EXPECT_EQ(Asked().back(), "Spline fit.");
    EXPECT_EQ(sheets_.runs, 0);  // not the cross-section's sheet

    // "&Rename" edits the fit's label; the new label names the fit, not the
    // object, and stays with the project.
    SetPopupChooser(ChooseInPopup(shown, QStringLiteral("&Rename")));
    explorer.SelectItem(slope);
    window_->TreeEvent(2, slope, nullptr);
    explorer.SetItemText(slope, QStringLiteral("dE/dk"));
    window_->TreeEvent(4, slope, nullptr);
    EXPECT_EQ(fits->fit(1).name, "dE/dk");
    EXPECT_EQ(layer.ObjectAt(1).name, cross.Name);
    EXPECT_NE(cross.Name, "dE/dk");
    EXPECT_EQ(window_->TreeItemText(item), cross.Name);

    // "&Delete" asks; No keeps the fit, Yes removes it with its item only.
    SetPopupChooser(ChooseInPopup(shown, QStringLiteral("&Delete")));
    prompt_.push_answer(PromptAnswer::no);
    window_->TreeEvent(2, spline, nullptr);
    EXPECT_EQ(Asked().back(), "Remove this fit?");
    EXPECT_EQ(fits->count(), 2);
    frame_->SetModified(0);
    prompt_.push_answer(PromptAnswer::yes);
    window_->TreeEvent(2, spline, nullptr);
    SetPopupChooser(nullptr);
    ASSERT_EQ(fits->count(), 1);
    EXPECT_EQ(fits->fit(0).name, "dE/dk");
    EXPECT_EQ(explorer.GetNextSiblingItem(cross.RoleItem(kErrorBarRole)), slope);
    EXPECT_EQ(explorer.GetNextSiblingItem(slope), nullptr);
    EXPECT_EQ(frame_->IsModified(), 1);

    // Saved and opened again: the renamed fit alone, under its new name.
    const std::vector<std::uint8_t> after = StoreBlock();
    RemoveSorvaneWnd();
    frame_ = Mount();
    platform::Archive again(platform::Archive::loading(after));
    ASSERT_EQ(LoadSorvaneWnd(again), 1);
    window_ = qobject_cast<CSceneWindow*>(frame_->Entry(WindowKind::scene, 1).frame.data());
    auto& cross_back = dynamic_cast<CCross3DWnd&>(
        *dynamic_cast<CGraph3DWnd&>(*scene().Object(1)).LayerAt(1).layer->ObjectAt(1).object);
    auto* fits_back = dynamic_cast<FitList*>(cross_back.fits());
    ASSERT_NE(fits_back, nullptr);
    ASSERT_EQ(fits_back->count(), 1);
    EXPECT_EQ(window_->TreeItemText(fits_back->fit(0).tree_item), "dE/dk");
    EXPECT_EQ(fits_back->entry(0).kind, 5);
}

}  // namespace
}  // namespace trevik::test
