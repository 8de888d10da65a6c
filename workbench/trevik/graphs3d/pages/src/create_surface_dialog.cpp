/*
 * Lets the user turn dropped table columns into a 3D curve, surface or cross-section, and connects
 * the 3D graph code to the workbench through callbacks. The dialog keeps its result in one choice
 * record: picking a data kind rebuilds the mapping list, picking a mapping stores its axis codes,
 * and accepting checks the fields and replaces the whole record. The registered hooks open this
 * dialog, find tables and columns through the main frame, and run property sheets and menus on the
 * scene window that owns the object.
 */
#include "create_surface_dialog.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

#include "axis3d_pages.h"
#include "trevik/connection_import.h"
#include "data_view.h"
#include "field_help.h"
#include "glemmar/import_objects.h"
#include "graph3d_menus.h"
#include "graph_style_page.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "trevik/graphs3d/layer_mapping.h"
#include "scene_window.h"
#include "surface_pages.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik_frame.h"

namespace trevik {

CCreateSurfaceDlg::CCreateSurfaceDlg(int layer_kind, QWidget* parent) : QDialog(parent), layer_kind_(layer_kind) {
    setObjectName(QStringLiteral("CreateSurface"));
    setWindowTitle(QStringLiteral("Create Surface"));
    auto* column = new QVBoxLayout(this);
    auto* type = new QGroupBox(QStringLiteral("Data Type"), this);
    auto* grid = new QGridLayout(type);
    curve_ = new QRadioButton(QStringLiteral("3D Curve\n  x1, x2, f"), type);
    surface_ = new QRadioButton(QStringLiteral("Surface\n f (x1,x2)"), type);
    cross_ = new QRadioButton(QStringLiteral("Cross-Section \n  f (x1,x2,x3)=f0"), type);
    grid->addWidget(curve_, 0, 0);
    grid->addWidget(surface_, 0, 1);
    grid->addWidget(cross_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("f0 = "), type), 1, 1, Qt::AlignRight);
    level_ = new QLineEdit(type);
    grid->addWidget(level_, 1, 2);
    column->addWidget(type);
    auto* map = new QGroupBox(QStringLiteral("Map to Layer"), this);
    auto* mrow = new QVBoxLayout(map);
    mrow->addWidget(new QLabel(QStringLiteral("Specify relationship to layer axis:"), map));
    mappings_ = new QComboBox(map);
    mrow->addWidget(mappings_);
    column->addWidget(map);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCreateSurfaceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCreateSurfaceDlg::reject);
    // clicked comes from the user pressing a button, not from setChecked, so the constructor has
    // to call OnKind itself for the initial state.
    for (QRadioButton* b : {curve_, surface_, cross_}) connect(b, &QRadioButton::clicked, this, [this] { OnKind(); });
    // activated fires only on a user's pick. Clearing and refilling the list in OnKind therefore
    // does not pass through here and cannot overwrite the stored codes.
    connect(mappings_, &QComboBox::activated, this, [this](int index) {
        GetMapping(ChosenKind(), layer_kind_, index, choice_.codes);
    });
    TakeFieldHelp(this, 8304);
    for (const auto& [field, id] : {std::pair<QWidget*, int>{curve_, 8703}, std::pair<QWidget*, int>{surface_, 8704},
                                    std::pair<QWidget*, int>{cross_, 8705}, std::pair<QWidget*, int>{level_, 8943},
                                    std::pair<QWidget*, int>{mappings_, 8942}})
        platform::ui::SetControlId(field, id);
    // A kind must be checked before OnKind runs: with none checked ChosenKind gives 0, OnKind
    // returns early and the mapping list stays empty.
    surface_->setChecked(true);
    OnKind();
}

// The three buttons share one parent, so Qt keeps them exclusive and the order of the tests does
// not matter. 0 means that none is checked.
int CCreateSurfaceDlg::ChosenKind() const {
    if (curve_->isChecked()) return kCurve3DObject;
    if (surface_->isChecked()) return kSurfaceObject;
    if (cross_->isChecked()) return kCrossSectionObject;
    return 0;
}

void CCreateSurfaceDlg::OnKind() {
    const int kind = ChosenKind();
    if (kind == 0) return;
    // Text typed for f0 stays in the disabled field when the kind changes; accept reads it only
    // for a cross-section.
    level_->setEnabled(kind == kCrossSectionObject);
    mappings_->clear();
    // Items go in unsorted and in table order, because the combo box index is handed to GetMapping
    // as the entry number for the same kind and layer kind.
    for (const MappingEntry& e : MappingEntries(kind, layer_kind_)) mappings_->addItem(QString::fromUtf8(e.text));
    mappings_->setCurrentIndex(SelectMapping(kind, layer_kind_, choice_.codes));
}

// Each failed check warns and returns without calling QDialog::accept, so the dialog stays open
// with its input and choice_ is not replaced.
void CCreateSurfaceDlg::accept() {
    const int kind = ChosenKind();
    double f0 = 0;
    if (kind == kCrossSectionObject) {
        // Trimming makes a field holding only blanks count as empty.
        const std::string text = level_->text().trimmed().toStdString();
        if (text.empty()) {
            platform::ask("Cross-Section value must be specified.", platform::PromptKind::ok, platform::PromptSeverity::warning);
            return;
        }
        lorvex::CString_to_DblVal(text, f0);
    }
    std::array<int, 3> codes{};
    // currentIndex is -1 when nothing is selected; testing it first keeps that value from reaching
    // GetMapping. The codes go to a local array until the checks have passed.
    if (mappings_->currentIndex() < 0 || !GetMapping(kind, layer_kind_, mappings_->currentIndex(), codes)) {
        platform::ask("Specify relationship to layer axis.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // For a curve or surface f0 is stored as 0. The record must be complete before the dialog
    // closes, since the caller copies it once exec returns.
    choice_ = {kind, f0, codes};
    QDialog::accept();
}

// The lambdas capture nothing and look up the frame or scene at each call, so no window pointer is
// held from the time of registration.
void RegisterGraph3DHooks() {
    SetCreateSurfaceChooser([](int layer_kind, CreateSurfaceChoice& choice) {
        CCreateSurfaceDlg dialog(layer_kind, GetTrevikFrame());
        // On Cancel the caller's choice is left untouched, even if a mapping was picked in the
        // dialog before.
        if (dialog.exec() != QDialog::Accepted) return false;
        choice = dialog.choice();
        return true;
    });
    SetColumnFinder([](HTREEITEM item, DataTable*& table, int& column) {
        const CTrevikFrame* frame = GetTrevikFrame();
        if (frame == nullptr || item == nullptr) return false;
        // Data views are numbered from 1, so with three open the loop asks 1, 2 and 3. A column
        // number above 0 is a hit; the first one ends the search, and table and column are written
        // only then.
        for (int i = 1; i <= frame->Count(WindowKind::data_table); ++i)
            if (CDataView* view = frame->DataView(i))
                if (const int c = view->FindColumnByItem(item); c > 0) {
                    table = &view->table();
                    column = c;
                    return true;
                }
        return false;
    });
    SetWorkbenchTables([]() -> const TableDirectory* { return GetTrevikFrame(); });
    RegisterGraphStylePages();
    SetConnectionImporter([](DataConnection& connection, const glemmar::CImportScene& record, const ItemPosition& at) {
        const CTrevikFrame* frame = GetTrevikFrame();
        if (frame == nullptr) return std::string();
        return ImportConnection(connection, record, {at.item, at.layer, at.graph, at.scene}, *frame);
    });
    SetAxisSheet([](CAxis3DWnd& axis) {
        // The cast gives null when the axis has no services or they are not a scene window; the
        // result is then 0, as for a sheet not closed with OK.
        auto* scene = dynamic_cast<CSceneWindow*>(axis.services());
        return scene != nullptr ? RunAxisSheet(*scene, axis) : 0;
    });
    SetGraphMenu([](CGraph3DWnd& graph, HTREEITEM item) {
        auto* scene = dynamic_cast<CSceneWindow*>(graph.services());
        std::unique_ptr<QMenu> menu = scene != nullptr ? GraphItemMenu(*scene, graph, item) : nullptr;
        if (menu == nullptr) return 0;
        // exec blocks until the menu closes, so the unique_ptr can own it for the whole call. The
        // 1 returned afterwards means a menu was shown, not that an entry was picked.
        menu->exec(QCursor::pos());
        return 1;
    });
    SetColumnChooser([](CSurfaceWnd& surface, int role) {
        auto* scene = dynamic_cast<CSceneWindow*>(surface.services());
        return scene != nullptr ? ChooseSurfaceColumn(*scene, surface, role) : 0;
    });
    SetSurfaceSheet([](CSurfaceWnd& surface) {
        auto* scene = dynamic_cast<CSceneWindow*>(surface.services());
        return scene != nullptr ? RunSurfaceSheet(*scene, surface) : 0;
    });
}

}  // namespace trevik
