/*
 * Holds the property pages for a curve, surface or cross-section, and RunSurfaceSheet, which puts
 * them together by the object's kind. A page's OnInitDialog copies the object's values into
 * widgets, and Write reads them back, returning false when a required number cannot be read. While
 * initialising_ is set, filling the widgets does not mark the page modified. Colour channels take
 * another way: they are attached straight to the object's own values, so the Write methods do not
 * mention them. What is enabled depends on the kind and on whether error-bar data is bound, which
 * the General page can change.
 */
#include "surface_pages.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "glemmar/color_list.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "glyph_pages.h"
#include "platform/ui/property_sheet.h"
#include "property_sheets.h"
#include "scene_pages.h"
#include "scene_window.h"
#include "simple_pages.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/graphs3d/surf3d_wnd.h"
#include "trevik/data_table.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/layer_mapping.h"

namespace trevik {

namespace {

// Puts the label at the given column and the edit next to it, so a caller placing several in one
// row has to step by two columns.
QLineEdit* Field(QGridLayout* grid, int row, int column, const QString& label, QWidget* parent) {
    grid->addWidget(new QLabel(label, parent), row, column);
    auto* edit = new QLineEdit(parent);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

}  // namespace

// ---- colour strip ---------------------------------------------------------------

CColorStripView::CColorStripView(QWidget* parent) : QWidget(parent) { setMinimumSize(24, 120); }

void CColorStripView::SetColors(const Colour& top, const Colour& bottom) {
    top_ = top;
    bottom_ = bottom;
    update();
}

// Blends linearly from top at row 0 to bottom at row h and ignores the fourth channel. With a
// channel running from 0 to 1 and h = 100, row 50 gives 0.5 * 256 = 128, and row 100 gives 256,
// which the clamp brings down to 255.
QColor CColorStripView::RowColour(const Colour& top, const Colour& bottom, int y, int h) {
    const auto channel = [&](std::size_t c) {
        // A strip one pixel high has h = 0; it takes the top colour instead of dividing by zero.
        const double v = top[c] + (bottom[c] - top[c]) * (h > 0 ? static_cast<double>(y) / h : 0.0);
        const int n = static_cast<int>(std::lround(v * 256));
        return std::clamp(n, 0, 255);
    };
    return QColor(channel(0), channel(1), channel(2));
}

void CColorStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // h is the number of the last row, not the height, so the last row drawn gets the full bottom
    // colour.
    const int h = height() - 1;
    for (int y = 0; y <= h; ++y) {
        painter.setPen(RowColour(top_, bottom_, y, h));
        painter.drawLine(0, y, width(), y);
    }
}

// ---- connection ------------------------------------------------------------------

CSurfaceConnectPage::CSurfaceConnectPage(CCurve3DWnd& curve, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Connection"), curve, scene, 2, page), curve_(curve) {
    setObjectName(QStringLiteral("SurfaceConnect"));
    auto* column = new QVBoxLayout(this);
    auto* line_group = new QGroupBox(QStringLiteral("Lines"), this);
    auto* lgrid = new QGridLayout(line_group);
    lines_ = new QCheckBox(QStringLiteral("Connect curve data by lines"), line_group);
    lgrid->addWidget(lines_, 0, 0, 1, 4);
    width_ = Field(lgrid, 1, 0, QStringLiteral("Width"), line_group);
    width_->setObjectName(QStringLiteral("LineWidth"));
    aliased_ = new QRadioButton(QStringLiteral("Aliased"), line_group);
    smooth_ = new QRadioButton(QStringLiteral("Smooth"), line_group);
    lgrid->addWidget(aliased_, 1, 2);
    lgrid->addWidget(smooth_, 1, 3);
    column->addWidget(line_group);
    auto* tube_group = new QGroupBox(QStringLiteral("Tubes"), this);
    auto* tgrid = new QGridLayout(tube_group);
    tubes_ = new QCheckBox(QStringLiteral("Connect curve data by tubes"), tube_group);
    tgrid->addWidget(tubes_, 0, 0, 1, 6);
    radius_ = Field(tgrid, 1, 0, QStringLiteral("Radius"), tube_group);
    stacks_ = Field(tgrid, 1, 2, QStringLiteral("Stacks"), tube_group);
    tgrid->addWidget(new QLabel(QStringLiteral("Distortions"), tube_group), 2, 0);
    const char* axes[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k)
        distortions_[static_cast<std::size_t>(k)] = Field(tgrid, 3, 2 * k, QString::fromUtf8(axes[k]), tube_group);
    column->addWidget(tube_group);
    pairwise_ = new QCheckBox(QStringLiteral("Skip every odd connection (pairwise style)"), this);
    column->addWidget(pairwise_);
    column->addStretch(1);
    // lines_ and tubes_ are left out of the watch list, because their click goes to
    // UpdateEnableState, which marks the page itself.
    for (QWidget* w : std::initializer_list<QWidget*>{width_, radius_, stacks_, distortions_[0], distortions_[1],
                                                      distortions_[2], aliased_, smooth_, pairwise_})
        Watch(w);
    for (QCheckBox* box : {lines_, tubes_}) connect(box, &QCheckBox::clicked, this, [this] { UpdateEnableState(); });
}

void CSurfaceConnectPage::OnInitDialog() {
    initialising_ = true;
    lines_->setChecked(curve_.Lines != 0);
    width_->setText(NumberFieldText(curve_.CurveLineWidth));
    (curve_.CurveLineSmooth == 1 ? smooth_ : aliased_)->setChecked(true);
    tubes_->setChecked(curve_.Tubes != 0);
    radius_->setText(NumberFieldText(curve_.TubeRadius));
    stacks_->setText(IntegerFieldText(curve_.TubeStacks));
    for (std::size_t k = 0; k < 3; ++k) distortions_[k]->setText(NumberFieldText(curve_.Distortion[k]));
    pairwise_->setChecked(curve_.Pairwise != 0);
    // Runs with initialising_ still set, so it adjusts the fields without marking the page
    // modified.
    UpdateEnableState();
    initialising_ = false;
    MarkModified(false);
}

// Serves both OnInitDialog and the clicks on the two check boxes. Line fields follow lines_, tube
// fields follow tubes_; pairwise_ depends on neither.
void CSurfaceConnectPage::UpdateEnableState() {
    for (QWidget* w : std::initializer_list<QWidget*>{width_, aliased_, smooth_}) w->setEnabled(lines_->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{radius_, stacks_, distortions_[0], distortions_[1], distortions_[2]})
        w->setEnabled(tubes_->isChecked());
    if (!initialising_) MarkModified(true);
}

// The numbers are read into locals before the first store, so a refused one leaves the curve
// unchanged. Greyed fields are read as well: with tubes off, Radius must still hold a number.
bool CSurfaceConnectPage::Write() {
    double width = 0, radius = 0;
    int stacks = 0;
    P3 distortion{};
    if (!ReadNumberField(width_, QStringLiteral("Width"), width) || !ReadNumberField(radius_, QStringLiteral("Radius"), radius) ||
        !ReadIntegerField(stacks_, QStringLiteral("Stacks"), stacks))
        return false;
    for (std::size_t k = 0; k < 3; ++k)
        if (!ReadNumberField(distortions_[k], QStringLiteral("Distortions"), distortion[k])) return false;
    curve_.Lines = lines_->isChecked() ? 1 : 0;
    curve_.CurveLineWidth = width;
    if (smooth_->isChecked()) curve_.CurveLineSmooth = 1;
    if (aliased_->isChecked()) curve_.CurveLineSmooth = 0;
    curve_.PointSize = width;
    curve_.Tubes = tubes_->isChecked() ? 1 : 0;
    curve_.TubeRadius = radius;
    curve_.TubeStacks = stacks;
    curve_.Distortion = distortion;
    curve_.Pairwise = pairwise_->isChecked() ? 1 : 0;
    return true;
}

// ---- general --------------------------------------------------------------------

CSurfaceGeneralPage::CSurfaceGeneralPage(CSurfaceWnd& surface, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("General"), surface, scene, 2, page), surface_(surface) {
    setObjectName(QStringLiteral("SurfaceGeneral"));
    auto* column = new QVBoxLayout(this);
    caption_ = new QLabel(QStringLiteral("Curve/Surface/Cross-Section Data"), this);
    column->addWidget(caption_);
    auto* bind = new QGridLayout;
    const char* roles[3] = {"Argument:", "Function:", "ErrorBar:"};
    for (std::size_t r = 0; r < 3; ++r) {
        bind->addWidget(new QLabel(QString::fromUtf8(roles[r]), this), static_cast<int>(r), 0);
        columns_[r] = new QComboBox(this);
        bind->addWidget(columns_[r], static_cast<int>(r), 1);
        Watch(columns_[r]);
    }
    column->addLayout(bind);
    auto* grid = new QGroupBox(QStringLiteral("Grid data for surface/cross-section:"), this);
    auto* grow = new QHBoxLayout(grid);
    const char* axes[3] = {"N1", "N2", "N3"};
    // The count boxes are not watched and Write does not read them; they show what ShowGrid puts
    // in.
    for (std::size_t k = 0; k < 3; ++k) {
        grow->addWidget(new QLabel(QString::fromUtf8(axes[k]), grid));
        counts_[k] = new QComboBox(grid);
        grow->addWidget(counts_[k]);
    }
    status_ = new QLabel(grid);
    grow->addWidget(status_, 1);
    column->addWidget(grid);
    auto* level = new QGroupBox(QStringLiteral("Set cross-section value:"), this);
    auto* lrow = new QHBoxLayout(level);
    lrow->addWidget(new QLabel(QStringLiteral("F(x1,x2,x3)= F0 ="), level));
    level_ = new QLineEdit(level);
    level_->setObjectName(QStringLiteral("F0"));
    lrow->addWidget(level_);
    column->addWidget(level);
    column->addWidget(new QLabel(QStringLiteral("Set mapping to layer"), this));
    mappings_ = new QComboBox(this);
    column->addWidget(mappings_);
    column->addStretch(1);
    Watch(level_);
    Watch(mappings_);
}

void CSurfaceGeneralPage::OnInitDialog() {
    initialising_ = true;
    const int kind = surface_.ObjectKind();
    // An object without a layer gets an empty layer name in the caption and is treated as if it
    // were in a Cartesian layer when the mappings are listed.
    const CLayer3DWnd* layer = surface_.layer();
    const std::string where = layer != nullptr ? layer->Name : std::string();
    caption_->setText(QString::fromStdString(
        (kind == kCurve3DObject ? "3D Curve in " : kind == kCrossSectionObject ? "Cross-Section in " : "Surface in ") + where));
    const TableDirectory& tables = surface_.Tables();
    for (std::size_t r = 0; r < 3; ++r) {
        columns_[r]->clear();
        choices_[r].clear();
        // The blank entry with a null column keeps the box and choices_ in step: the entry at
        // index i belongs to choices_[r][i]. Whatever is added to one has to be added to the
        // other.
        columns_[r]->addItem(QString());
        choices_[r].push_back(nullptr);
        for (int t = 1; t <= tables.TableCount(); ++t) {
            DataTable* table = tables.TableAt(t);
            if (table == nullptr) continue;
            // Table columns carry the connection's role plus one, so box 0, Argument, lists
            // columns with role 1, and box 2, ErrorBar, those with role 3.
            for (int c = 1; c <= table->column_count(); ++c)
                if (table->column(c).role() == static_cast<int>(r) + 1) {
                    columns_[r]->addItem(QString::fromStdString(tables.TableName(t) + "::" + table->column(c).name()));
                    choices_[r].push_back(&table->column(c));
                }
        }
        // A null column finds the blank entry at index 0, and a bound column that is not in the
        // list falls back to the same entry.
        const auto at = std::find(choices_[r].begin(), choices_[r].end(), surface_.column(static_cast<int>(r)));
        columns_[r]->setCurrentIndex(at != choices_[r].end() ? static_cast<int>(at - choices_[r].begin()) : 0);
    }
    level_->setText(NumberFieldText(surface_.CrossSectionValue));
    level_->setEnabled(kind == kCrossSectionObject);
    mappings_->clear();
    const int layer_kind = layer != nullptr ? layer->Kind() : kCartesianLayer;
    for (const MappingEntry& e : MappingEntries(kind, layer_kind)) mappings_->addItem(QString::fromUtf8(e.text));
    // The entries depend on both the object's and the layer's kind, so an index has a meaning only
    // together with that pair. Write passes the same pair to GetMapping to turn the index back
    // into codes.
    mappings_->setCurrentIndex(SelectMapping(kind, layer_kind, surface_.LayerMapping));
    ShowGrid();
    initialising_ = false;
    MarkModified(false);
}

// Runs when the page opens and again at the end of Write, since fetching the data of a newly bound
// column can change the counts. It does not alter the object.
void CSurfaceGeneralPage::ShowGrid() {
    const int kind = surface_.ObjectKind();
    const auto& n = surface_.analysis_counts;
    for (std::size_t k = 0; k < 3; ++k) {
        counts_[k]->clear();
        // A surface uses N1 and N2, a cross-section N1 to N3 and a curve none; unused boxes are
        // left empty and disabled.
        const bool used = (kind == kSurfaceObject && k < 2) || kind == kCrossSectionObject;
        if (used) counts_[k]->addItem(IntegerFieldText(n[k]));
        counts_[k]->setEnabled(used);
    }
    // Counts of zero mean that no grid was found. A surface with N1 = 20 and N2 = 30 is reported
    // as grid data, and N3 is not looked at.
    if (kind == kSurfaceObject)
        status_->setText(n[0] != 0 || n[1] != 0 ? QStringLiteral("2D Grid data for surface") : QStringLiteral("2D GRID NOT RECOGNIZED!"));
    else if (kind == kCrossSectionObject)
        status_->setText(n[0] + n[1] + n[2] != 0 ? QStringLiteral("3D Grid data for cross-section")
                                                 : QStringLiteral("3D GRID NOT RECOGNIZED!"));
    else
        status_->clear();
}

// F0 is the one field that can be refused, and it is read before anything is stored. For other
// kinds f0 keeps the object's value, so storing it back changes nothing.
bool CSurfaceGeneralPage::Write() {
    double f0 = surface_.CrossSectionValue;
    if (surface_.ObjectKind() == kCrossSectionObject && !ReadNumberField(level_, QStringLiteral("F0"), f0)) return false;
    const CLayer3DWnd* layer = surface_.layer();
    // codes starts from the present mapping, so whatever GetMapping leaves untouched is stored
    // back as it was.
    std::array<int, 3> codes = surface_.LayerMapping;
    GetMapping(surface_.ObjectKind(), layer != nullptr ? layer->Kind() : kCartesianLayer, mappings_->currentIndex(), codes);
    surface_.CrossSectionValue = f0;
    surface_.LayerMapping = codes;
    // A column chosen in place of the bound one is bound in its role.
    for (std::size_t r = 0; r < 3; ++r) {
        const int index = columns_[r]->currentIndex();
        // Index 0 is the blank entry and -1 is no selection; both give null and are skipped.
        // Choosing the blank entry therefore does not disconnect a bound column.
        DataColumn* chosen = index > 0 ? choices_[r][static_cast<std::size_t>(index)] : nullptr;
        if (chosen == nullptr || chosen == surface_.column(static_cast<int>(r))) continue;
        surface_.Bind(static_cast<int>(r), &chosen->table(), chosen);
        // Data is fetched for the role that changed: for r = 1 the call is GetData(false, true,
        // false). Bind comes first, so the fetch works on the new column.
        surface_.GetData(r == 0, r == 1, r == 2);
    }
    ShowGrid();
    return true;
}

// ---- fill mode -------------------------------------------------------------------

CSurfaceFillModePage::CSurfaceFillModePage(CSurfaceWnd& s, CSceneWindow& scene, int page)
    : CFillModePage({s.FrontFace, s.FrontMode, s.BackMode, s.ShadeModel, s.LineWidth, s.LineSmooth, s.PointSize, s.PointSmooth}, s,
                    scene, page),
      surface_(s) {
    setObjectName(QStringLiteral("SurfaceFillMode"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Smoothing Method"), this));
    normals_ = new QComboBox(this);
    // The order of these entries gives NormalsMethod its values: the index is stored as it is,
    // from 0 for face normals up to 2.
    normals_->addItems({QStringLiteral("Face normals"), QStringLiteral("Vertex normals 1"), QStringLiteral("Vertex normals 2")});
    row->addWidget(normals_);
    triang1_ = new QRadioButton(QStringLiteral("Triang1"), this);
    triang2_ = new QRadioButton(QStringLiteral("Triang2"), this);
    row->addWidget(triang1_);
    row->addWidget(triang2_);
    column_->addLayout(row);
    sets_ = new QTreeWidget(this);
    sets_->setHeaderHidden(true);
    column_->addWidget(sets_, 1);
    retrieve_ = new QPushButton(QStringLiteral("Retrieve Surface Data"), this);
    column_->addWidget(retrieve_);
    for (QWidget* w : std::initializer_list<QWidget*>{normals_, triang1_, triang2_}) Watch(w);
    // The tree stays empty until this button is pressed; the sets are not listed when the page
    // opens.
    connect(retrieve_, &QPushButton::clicked, this, [this] { RetrieveSurfaceData(); });
    // itemChanged also fires when code sets a check state, so RetrieveSurfaceData raises
    // initialising_ while it fills the tree.
    connect(sets_, &QTreeWidget::itemChanged, this, [this] {
        if (!initialising_) MarkModified(true);
    });
}

void CSurfaceFillModePage::OnInitDialog() {
    CFillModePage::OnInitDialog();
    initialising_ = true;
    const bool grid = surface_.ObjectKind() == kSurfaceObject;
    (surface_.Triangulation == 1 ? triang2_ : triang1_)->setChecked(true);
    triang1_->setEnabled(grid);
    triang2_->setEnabled(grid);
    // Emptying the tree makes Write leave the stored switches alone until they are retrieved
    // again.
    sets_->clear();
    // A stored value outside the list is brought to its nearest end, so 5 shows as entry 2.
    normals_->setCurrentIndex(std::clamp(surface_.NormalsMethod, 0, 2));
    initialising_ = false;
    MarkModified(false);
}

// Flattens the switches into one list in the order in which RetrieveSurfaceData adds its top-level
// items; Write pairs the two by position, so both walks have to stay alike. For a cross-section
// with two columns in each set, position 2 is set 2, column 1. A curve gives an empty list.
std::vector<SetFlags*> CSurfaceFillModePage::Flags() const {
    std::vector<SetFlags*> out;
    if (auto* grid = dynamic_cast<CSurf3DWnd*>(&surface_))
        for (SetFlags& f : grid->Flags()) out.push_back(&f);
    if (auto* cross = dynamic_cast<CCross3DWnd*>(&surface_))
        for (auto& set : cross->Flags())
            for (SetFlags& f : set) out.push_back(&f);
    return out;
}

void CSurfaceFillModePage::RetrieveSurfaceData() {
    const bool was = initialising_;
    initialising_ = true;
    sets_->clear();
    const auto check = [](QTreeWidgetItem* item, int on) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, on == 1 ? Qt::Checked : Qt::Unchecked);
    };
    // "Show Srf<column>Dat<set>" with its two swaps.
    const auto add = [&](const SetFlags& f, int column, int set) {
        // The two children are added in a fixed order, because Write reads them back as child 0
        // and child 1.
        auto* root = new QTreeWidgetItem(sets_, QStringList(QStringLiteral("Show Srf%1Dat%2").arg(column).arg(set)));
        check(root, f.show);
        check(new QTreeWidgetItem(root, QStringList(QStringLiteral("Swap Normal"))), f.swap_normal);
        check(new QTreeWidgetItem(root, QStringList(QStringLiteral("Swap Front and Back"))), f.swap_faces);
    };
    // A surface has one list of sets, so its column number is fixed at 1; a cross-section numbers
    // both column and set, shown from 1.
    if (auto* grid = dynamic_cast<CSurf3DWnd*>(&surface_))
        for (std::size_t s = 0; s < grid->Flags().size(); ++s) add(grid->Flags()[s], 1, static_cast<int>(s) + 1);
    if (auto* cross = dynamic_cast<CCross3DWnd*>(&surface_))
        for (std::size_t s = 0; s < cross->Flags().size(); ++s)
            for (std::size_t c = 0; c < cross->Flags()[s].size(); ++c)
                add(cross->Flags()[s][c], static_cast<int>(c) + 1, static_cast<int>(s) + 1);
    sets_->expandAll();
    initialising_ = was;
}

bool CSurfaceFillModePage::Write() {
    if (!CFillModePage::Write()) return false;
    // Without items (never retrieved) the switches stay.
    const std::vector<SetFlags*> flags = Flags();
    // The loop stops at the shorter of the two lists, so items beyond the present switches are
    // ignored.
    for (int k = 0; k < sets_->topLevelItemCount() && static_cast<std::size_t>(k) < flags.size(); ++k) {
        QTreeWidgetItem* root = sets_->topLevelItem(k);
        SetFlags& f = *flags[static_cast<std::size_t>(k)];
        f.show = root->checkState(0) == Qt::Checked ? 1 : 0;
        f.swap_normal = root->child(0)->checkState(0) == Qt::Checked ? 1 : 0;
        f.swap_faces = root->child(1)->checkState(0) == Qt::Checked ? 1 : 0;
    }
    if (normals_->currentIndex() >= 0) surface_.NormalsMethod = normals_->currentIndex();
    // Triang1 stands for 0 and Triang2 for 1, as in OnInitDialog; with neither checked the stored
    // value stays.
    if (triang1_->isChecked()) surface_.Triangulation = 0;
    if (triang2_->isChecked()) surface_.Triangulation = 1;
    return true;
}

// ---- symbols and vectors ------------------------------------------------------------

CSurfaceMarkerPage::CSurfaceMarkerPage(CSurfaceWnd& surface, CSceneWindow& scene, int page, bool vectors)
    : CGlyphPage(vectors ? QStringLiteral("Vectors") : QStringLiteral("Symbols"), surface, scene, 2, page), surface_(surface),
      vectors_(vectors) {
    // One class serves the Symbols and the Vectors page. vectors_ decides which widgets are made
    // and which of the surface's two groups of fields is read and written. Some slots of sizes_
    // and orientations_ stay unused that way, which is why loops over them test for null.
    setObjectName(vectors ? QStringLiteral("SurfaceVectors") : QStringLiteral("SurfaceSymbols"));
    auto* column = new QVBoxLayout(this);
    draw_ = new QCheckBox(vectors ? QStringLiteral("Draw vector at each curve/surface vertex")
                                  : QStringLiteral("Draw symbol at each curve/surface vertex"),
                          this);
    column->addWidget(draw_);
    shape_group_ = new QGroupBox(vectors ? QStringLiteral("Style") : QStringLiteral("Shape"), this);
    auto* srow = new QHBoxLayout(shape_group_);
    shapes_ = new QComboBox(shape_group_);
    browse_ = new QPushButton(QStringLiteral("&..."), shape_group_);
    solid_ = new QRadioButton(QStringLiteral("Solid"), shape_group_);
    wired_ = new QRadioButton(QStringLiteral("Wired"), shape_group_);
    for (QWidget* w : std::initializer_list<QWidget*>{shapes_, browse_, solid_, wired_}) srow->addWidget(w);
    column->addWidget(shape_group_);
    auto* size = new QGroupBox(QStringLiteral("Size"), this);
    auto* grid = new QGridLayout(size);
    constant_ = new QRadioButton(QStringLiteral("Constant"), size);
    after_error_ = new QRadioButton(QStringLiteral("After ErrorBar"), size);
    grid->addWidget(constant_, 1, 0);
    grid->addWidget(after_error_, 2, 0);
    // sizes_ has six slots with two uses. For symbols, 0 to 2 are the constant x, y and z sizes
    // and 3 to 5 the factors for the error bar; for vectors, 0 to 3 are length, fatness, Theta and
    // Phi, and 4 and 5 are not created.
    if (!vectors) {
        const char* axes[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; ++k) {
            grid->addWidget(new QLabel(QString::fromUtf8(axes[k]), size), 0, k + 1);
            sizes_[static_cast<std::size_t>(k)] = new QLineEdit(size);
            sizes_[static_cast<std::size_t>(k) + 3] = new QLineEdit(size);
            grid->addWidget(sizes_[static_cast<std::size_t>(k)], 1, k + 1);
            grid->addWidget(sizes_[static_cast<std::size_t>(k) + 3], 2, k + 1);
        }
    } else {
        sizes_[0] = Field(grid, 1, 1, QStringLiteral("Length"), size);
        sizes_[1] = Field(grid, 2, 1, QStringLiteral("Fatness"), size);
    }
    column->addWidget(size);
    if (vectors) {
        auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
        auto* ogrid = new QGridLayout(orientation);
        // The stored VectorOrientation is the button's index plus one, so After Normal, at index
        // 1, is stored as 2.
        orientations_[0] = new QRadioButton(QStringLiteral("Theta, Phi:"), orientation);
        orientations_[1] = new QRadioButton(QStringLiteral("After Normal"), orientation);
        orientations_[2] = new QRadioButton(QStringLiteral("After ErrorBar"), orientation);
        sizes_[2] = new QLineEdit(orientation);
        sizes_[3] = new QLineEdit(orientation);
        ogrid->addWidget(orientations_[0], 0, 0);
        ogrid->addWidget(sizes_[2], 0, 1);
        ogrid->addWidget(sizes_[3], 0, 2);
        ogrid->addWidget(orientations_[1], 1, 0);
        ogrid->addWidget(orientations_[2], 2, 0);
        column->addWidget(orientation);
        for (QRadioButton* b : orientations_) Watch(b);
    }
    auto* limits = new QGroupBox(QStringLiteral("Restrictions"), this);
    auto* lgrid = new QGridLayout(limits);
    min_ = Field(lgrid, 0, 0, QStringLiteral("Min"), limits);
    max_ = Field(lgrid, 0, 2, QStringLiteral("Max"), limits);
    skip_ = Field(lgrid, 0, 4, QStringLiteral("Skip"), limits);
    column->addWidget(limits);
    auto* colour = new QGroupBox(QStringLiteral("Color"), this);
    auto* cgrid = new QGridLayout(colour);
    colours_ = AddColourList(colour, &more_);
    default_ = new QCheckBox(QStringLiteral("Default"), colour);
    cgrid->addWidget(colours_, 0, 0, 1, 3);
    cgrid->addWidget(more_, 0, 3);
    cgrid->addWidget(default_, 0, 4);
    const char* names[4] = {"R =", "G =", "B =", "A ="};
    // The rows go in as R, G, B, A, and controls_ is addressed in that order from here on: 0 to 2
    // for the colour handlers, 3 for A.
    for (int k = 0; k < 4; ++k) AddRow(cgrid, k + 1, QString::fromUtf8(names[k]), true, QStringLiteral("0"), QStringLiteral("1"));
    column->addWidget(colour);
    column->addWidget(RedrawBoxes());
    for (QLineEdit* e : sizes_)
        if (e != nullptr) Watch(e);
    for (QWidget* w : std::initializer_list<QWidget*>{min_, max_, skip_, shapes_, solid_, wired_, constant_, after_error_}) Watch(w);
    // clicked comes from the user and not from setChecked, so OnInitDialog has to call DrawRule
    // itself.
    connect(draw_, &QCheckBox::clicked, this, [this] {
        DrawRule();
        MarkModified(true);
    });
    connect(default_, &QCheckBox::clicked, this, [this] {
        DefaultRule();
        MarkModified(true);
    });
    connect(colours_, &QComboBox::activated, this,
            [this] { OnColourPicked(colours_, controls_[0].get(), controls_[1].get(), controls_[2].get()); });
    connect(more_, &QPushButton::clicked, this,
            [this] { OnColourButton(colours_, controls_[0].get(), controls_[1].get(), controls_[2].get()); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString::fromStdString(folder_),
                                                      QStringLiteral("Polygon Files (*.pol)"));
        if (chosen.isEmpty()) return;
        if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".pol");
        FillShapeList(chosen.toStdString());
    });
}

bool CSurfaceMarkerPage::channel_enabled() const { return colours_->isEnabled() && controls_[0]->edit()->isEnabled(); }

bool CSurfaceMarkerPage::HasErrorValues() const { return surface_.has_array(kErrorBarRole); }

// Rebuilds the list from the .pol files in the path's folder and selects the path's title. A path
// that cannot be split leaves folder, title and list as they were. Write later joins folder_, the
// selected text and ".pol" back into a path.
void CSurfaceMarkerPage::FillShapeList(const std::string& path) {
    std::string folder, title;
    if (!FolderAndTitle(path, folder, title)) return;
    folder_ = folder;
    title_ = title;
    shape_group_->setTitle(FolderCaption(folder_));
    shapes_->clear();
    for (const std::string& t : FileTitles(folder_, "pol")) shapes_->addItem(QString::fromStdString(t));
    const int found = shapes_->findText(QString::fromStdString(title_), Qt::MatchStartsWith);
    if (found >= 0) shapes_->setCurrentIndex(found);
    else {
        // A title that is not in the folder is listed all the same but left unselected. The reset
        // to -1 is needed because an empty combo box selects the first item added to it by itself.
        shapes_->addItem(QString::fromStdString(title_));
        shapes_->setCurrentIndex(-1);
    }
    if (!initialising_) MarkModified(true);
}

void CSurfaceMarkerPage::OnInitDialog() {
    initialising_ = true;
    const CSurfaceWnd& s = surface_;
    FillShapeList(vectors_ ? s.VectorFile : s.SymbolFile);
    ((vectors_ ? s.VectorStyle : s.SymbolStyle) == 2 ? wired_ : solid_)->setChecked(true);
    auto& channels = vectors_ ? surface_.VectorColour : surface_.SymbolColour;
    // Each row works directly on the surface's own channel, with a range of 0 to 1. R, G and B are
    // also tied to the colour list; A is not.
    for (std::size_t k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[k].get();
        c->Attach(c->edit(), c->slider(), k < 3 ? colours_ : nullptr, k < 3 ? item_height_ : 0, 8 + static_cast<int>(k), 0, 1,
                  &channels[k], &window_.scene());
    }
    default_->setChecked((vectors_ ? s.VectorDefaultColours : s.SymbolDefaultColours) != 0);
    // kNoValue stands for no limit and shows as an empty field; Write turns the empty field back
    // into kNoValue.
    const auto limit = [](QLineEdit* e, double v) { e->setText(v == kNoValue ? QString() : NumberFieldText(v)); };
    if (vectors_) {
        sizes_[0]->setText(NumberFieldText(s.VectorLength));
        sizes_[1]->setText(NumberFieldText(s.Fatness));
        sizes_[2]->setText(NumberFieldText(s.Theta));
        sizes_[3]->setText(NumberFieldText(s.Phi));
        skip_->setText(NumberFieldText(s.VectorSkip));
        limit(min_, s.VectorMinimum);
        limit(max_, s.VectorMaximum);
        (s.VectorLengthMode == 1 ? constant_ : after_error_)->setChecked(true);
        // A value outside 1 to 3 checks no button, and Write then keeps it unless one is chosen.
        if (s.VectorOrientation >= 1 && s.VectorOrientation <= 3) orientations_[static_cast<std::size_t>(s.VectorOrientation - 1)]->setChecked(true);
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            sizes_[k]->setText(NumberFieldText(s.SymbolSize[k]));
            sizes_[k + 3]->setText(NumberFieldText(s.SymbolFactors[k]));
        }
        skip_->setText(NumberFieldText(s.SymbolSkip));
        limit(min_, s.SymbolMinimum);
        limit(max_, s.SymbolMaximum);
        (s.SymbolSizeMode == 1 ? constant_ : after_error_)->setChecked(true);
    }
    // Without error-bar values the size cannot follow them, so the page falls back to Constant.
    // The surface keeps its stored mode until Write.
    if (!HasErrorValues() && after_error_->isChecked()) constant_->setChecked(true);
    draw_->setChecked((vectors_ ? s.DrawVectors : s.DrawSymbols) != 0);
    DrawRule();
    initialising_ = false;
    MarkModified(false);
}

// Works in layers: the widgets first follow the Draw box, then choices that the data or the kind
// rules out are switched off again, and DefaultRule settles the colours last. The steps have to
// keep this order, since the first one would undo the second.
void CSurfaceMarkerPage::DrawRule() {
    const bool on = draw_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{shapes_, browse_, solid_, wired_, constant_, after_error_, min_, max_, skip_,
                                                      default_})
        w->setEnabled(on);
    for (QLineEdit* e : sizes_)
        if (e != nullptr) e->setEnabled(on);
    for (QRadioButton* b : orientations_)
        if (b != nullptr) b->setEnabled(on);
    const bool errors = HasErrorValues();
    // Min and Max go with After ErrorBar here, so the limits can be edited only when error-bar
    // values are bound.
    if (!errors) {
        after_error_->setEnabled(false);
        min_->setEnabled(false);
        max_->setEnabled(false);
        if (!vectors_)
            for (std::size_t k = 3; k < 6; ++k) sizes_[k]->setEnabled(false);
    }
    if (vectors_) {
        // A direction needs three values, so the error-bar array must be three times as wide as
        // the function array: a function width of 2 asks for an error-bar width of 6.
        const bool three = errors && surface_.has_array(kFunctionRole) &&
                           surface_.array(kErrorBarRole).width == 3 * surface_.array(kFunctionRole).width;
        if (!three) orientations_[2]->setEnabled(false);
        if (surface_.ObjectKind() == kCurve3DObject) orientations_[1]->setEnabled(false);
    }
    DefaultRule();
}

// The colour rows follow the Default box and not the Draw box. A row can be without a slider,
// hence the null test.
void CSurfaceMarkerPage::DefaultRule() {
    const bool own = !default_->isChecked();
    for (const auto& c : controls_) {
        c->edit()->setEnabled(own);
        if (c->slider() != nullptr) c->slider()->setEnabled(own);
    }
    colours_->setEnabled(own);
    more_->setEnabled(own);
}

// Whatever can fail comes before the first store: the sizes, Skip and the loading of the shape
// file. A false return therefore leaves the surface's symbol and vector fields as they were.
bool CSurfaceMarkerPage::Write() {
    std::array<double, 6> sizes{};
    for (std::size_t k = 0; k < sizes_.size(); ++k) {
        if (sizes_[k] == nullptr) continue;
        if (sizes_[k]->text().trimmed().isEmpty()) continue;  // an empty field reads as 0
        if (!ReadNumberField(sizes_[k], QStringLiteral("Size"), sizes[k])) return false;
    }
    double skip = 0;
    if (!skip_->text().trimmed().isEmpty() && !ReadNumberField(skip_, QStringLiteral("Skip"), skip)) return false;
    // Min and Max that are no numbers mean no restriction.
    const auto limit = [](const QLineEdit* e) {
        double v = kNoValue;
        const std::string text = e->text().trimmed().toStdString();
        if (text.empty() || lorvex::CString_to_DblVal(text, v) == 0) v = kNoValue;
        return v;
    };
    const bool draw = draw_->isChecked();
    PolygonData shape;
    // With Draw off no file is loaded, and the stored file name and shape are kept for when it is
    // switched on again.
    std::string file = vectors_ ? surface_.VectorFile : surface_.SymbolFile;
    if (draw) {
        file = folder_ + shapes_->currentText().toStdString() + ".pol";
        if (ReadPolygonFile(file, shape) == 0) {
            platform::ask(vectors_ ? "Error during loading symbol for vector." : "Error during loading the symbol.",
                          platform::PromptKind::ok, platform::PromptSeverity::error);
            return false;
        }
    }
    CSurfaceWnd& s = surface_;
    // 1 is solid and 2 is wired; with neither checked the stored style stays.
    const int style = solid_->isChecked() ? 1 : wired_->isChecked() ? 2 : (vectors_ ? s.VectorStyle : s.SymbolStyle);
    if (vectors_) {
        s.DrawVectors = draw ? 1 : 0;
        if (draw) {
            s.VectorFile = file;
            s.VectorShape = std::move(shape);
        }
        s.VectorStyle = style;
        s.VectorLength = sizes[0];
        s.Fatness = sizes[1];
        s.Theta = sizes[2];
        s.Phi = sizes[3];
        s.VectorSkip = skip;
        s.VectorMinimum = limit(min_);
        s.VectorMaximum = limit(max_);
        s.VectorLengthMode = constant_->isChecked() ? 1 : 0;
        for (int k = 0; k < 3; ++k)
            if (orientations_[static_cast<std::size_t>(k)]->isChecked()) s.VectorOrientation = k + 1;
        s.VectorDefaultColours = default_->isChecked() ? 1 : 0;
    } else {
        s.DrawSymbols = draw ? 1 : 0;
        if (draw) {
            s.SymbolFile = file;
            s.SymbolShape = std::move(shape);
        }
        s.SymbolStyle = style;
        for (std::size_t k = 0; k < 3; ++k) {
            s.SymbolSize[k] = sizes[k];
            s.SymbolFactors[k] = sizes[k + 3];
        }
        s.SymbolSkip = skip;
        s.SymbolMinimum = limit(min_);
        s.SymbolMaximum = limit(max_);
        s.SymbolSizeMode = constant_->isChecked() ? 1 : 0;
        s.SymbolDefaultColours = default_->isChecked() ? 1 : 0;
    }
    return true;
}

// ---- colour -------------------------------------------------------------------------

CSurfaceColorPage::CSurfaceColorPage(CSurfaceWnd& surface, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Color"), surface, scene, 2, page), surface_(surface) {
    setObjectName(QStringLiteral("SurfaceColor"));
    auto* column = new QVBoxLayout(this);
    auto* use = new QHBoxLayout;
    after_function_ = new QCheckBox(QStringLiteral("Use color after  function data:"), this);
    after_error_ = new QCheckBox(QStringLiteral(";  after ErrorBar data:"), this);
    use->addWidget(after_function_);
    use->addWidget(after_error_);
    column->addLayout(use);
    auto* apply = new QHBoxLayout;
    const char* parts[3] = {"Apply to       Surface:", "Symbols:", "Vectors:"};
    for (std::size_t k = 0; k < 3; ++k) {
        apply_[k] = new QCheckBox(QString::fromUtf8(parts[k]), this);
        apply->addWidget(apply_[k]);
        Watch(apply_[k]);
    }
    column->addLayout(apply);
    auto* body = new QHBoxLayout;
    auto* groups = new QVBoxLayout;
    const char* titles[2] = {"Choose color for minimum function value", "Choose color for maximum function value"};
    const char* names[4] = {"R =", "G =", "B =", "A ="};
    // Group 0 adds rows 0 to 3 of controls_ for the minimum colour and group 1 rows 4 to 7 for the
    // maximum. The code below computes 4 * g plus the channel from that, so the order of the
    // AddRow calls matters.
    for (std::size_t g = 0; g < 2; ++g) {
        auto* group = new QGroupBox(QString::fromUtf8(titles[g]), this);
        auto* grid = new QGridLayout(group);
        lists_[g] = AddColourList(group, &more_[g]);
        grid->addWidget(lists_[g], 0, 0, 1, 3);
        grid->addWidget(more_[g], 0, 3);
        for (int k = 0; k < 4; ++k) AddRow(grid, k + 1, QString::fromUtf8(names[k]), true, QStringLiteral("0"), QStringLiteral("1"));
        groups->addWidget(group);
    }
    body->addLayout(groups, 1);
    auto* range = new QVBoxLayout;
    max_ = new QLineEdit(this);
    max_->setObjectName(QStringLiteral("Max"));
    strip_ = new CColorStripView(this);
    min_ = new QLineEdit(this);
    min_->setObjectName(QStringLiteral("Min"));
    // Min stands above the strip and Max below it, matching UpdateColorStrip, which passes the
    // minimum colour as the top one.
    range->addWidget(new QLabel(QStringLiteral("Min"), this));
    range->addWidget(min_);
    range->addWidget(strip_, 1);
    range->addWidget(new QLabel(QStringLiteral("Max"), this));
    range->addWidget(max_);
    body->addLayout(range);
    column->addLayout(body);
    column->addWidget(RedrawBoxes());
    Watch(min_);
    Watch(max_);
    // The two sources exclude each other by hand, and both may be off, which a plain pair of radio
    // buttons would not allow. setChecked sends no clicked signal, so the handlers do not set each
    // other off.
    connect(after_function_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) after_error_->setChecked(false);
        UpdateEnableState();
    });
    connect(after_error_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) after_function_->setChecked(false);
        UpdateEnableState();
    });
    for (std::size_t g = 0; g < 2; ++g) {
        CTimeCtrl* r = controls_[4 * g].get();
        CTimeCtrl* gr = controls_[4 * g + 1].get();
        CTimeCtrl* b = controls_[4 * g + 2].get();
        connect(lists_[g], &QComboBox::activated, this, [this, g, r, gr, b] {
            OnColourPicked(lists_[g], r, gr, b);
            UpdateColorStrip();
        });
        connect(more_[g], &QPushButton::clicked, this, [this, g, r, gr, b] {
            OnColourButton(lists_[g], r, gr, b);
            UpdateColorStrip();
        });
    }
    for (const auto& c : controls_)
        connect(c->edit(), &QLineEdit::editingFinished, this, [this] { UpdateColorStrip(); });
}

void CSurfaceColorPage::OnInitDialog() {
    initialising_ = true;
    lists_[0]->SetCustomColor(0x000000);
    lists_[1]->SetCustomColor(0xFFFFFF);
    for (auto* list : lists_) list->CreateColorList(item_height_);
    for (std::size_t k = 0; k < 8; ++k) {
        CTimeCtrl* c = controls_[k].get();
        // Row 6 has channel 2 and lies in the second half, so it is the B value of MaxColour and
        // goes with lists_[1]. Channel 3, A, gets no colour list.
        const std::size_t channel = k % 4;
        CTimeFun* bound = k < 4 ? &surface_.MinColour[channel] : &surface_.MaxColour[channel];
        c->Attach(c->edit(), c->slider(), channel < 3 ? lists_[k / 4] : nullptr, channel < 3 ? item_height_ : 0,
                  8 + static_cast<int>(channel), 0, 1, bound, &window_.scene());
    }
    min_->setText(NumberFieldText(surface_.MinValue));
    max_->setText(NumberFieldText(surface_.MaxValue));
    after_function_->setChecked(surface_.ColourAfterFunction != 0);
    after_error_->setChecked(surface_.ColourAfterError != 0);
    apply_[0]->setChecked(surface_.ApplyToSurface != 0);
    apply_[1]->setChecked(surface_.ApplyToSymbols != 0);
    apply_[2]->setChecked(surface_.ApplyToVectors != 0);
    // Runs after the boxes are set, because it can clear them again when the kind or the data
    // rules them out.
    UpdateEnableState();
    UpdateColorStrip();
    initialising_ = false;
    MarkModified(false);
}

void CSurfaceColorPage::OnSetActive() {
    // The General page may have bound an error-bar column in the meantime, so the rules are
    // applied afresh.
    if (!initialising_) UpdateEnableState();
}

void CSurfaceColorPage::UpdateEnableState() {
    const bool by_data = after_function_->isChecked() || after_error_->isChecked();
    const bool errors = surface_.has_array(kErrorBarRole);
    if (!errors) after_error_->setChecked(false);
    // Cross-sections and curves colour by their error-bar data only.
    const bool functions = surface_.ObjectKind() == kSurfaceObject;
    if (!functions) after_function_->setChecked(false);
    after_error_->setEnabled(errors);
    after_function_->setEnabled(functions);
    // Ruled-out boxes are cleared before this point, so a curve marked as coloured after its
    // function ends with on false and the fields below disabled.
    const bool on = by_data && (after_function_->isChecked() || after_error_->isChecked());
    for (std::size_t k = 0; k < 3; ++k) {
        // Colouring the surface needs just a data source; symbols and vectors also need error-bar
        // values. A part that is not allowed is cleared, not merely greyed, so Write stores 0 for
        // it.
        const bool allowed = on && (k == 0 || errors);
        apply_[k]->setEnabled(allowed);
        if (!allowed) apply_[k]->setChecked(false);
    }
    for (const auto& c : controls_) {
        c->edit()->setEnabled(on);
        if (c->slider() != nullptr) c->slider()->setEnabled(on);
    }
    for (std::size_t g = 0; g < 2; ++g) {
        lists_[g]->setEnabled(on);
        more_[g]->setEnabled(on);
    }
    min_->setEnabled(on);
    max_->setEnabled(on);
    strip_->setEnabled(on);
    if (!initialising_) MarkModified(true);
}

void CSurfaceColorPage::UpdateColorStrip() {
    Colour top{0, 0, 0, 1}, bottom{1, 1, 1, 1};
    for (std::size_t k = 0; k < 3; ++k) {
        // Rows 0 to 2 give the top colour and rows 4 to 6 the bottom one. The A rows, 3 and 7, are
        // not read, since the strip does not draw transparency.
        top[k] = controls_[k]->ValueOr(0, 0);
        bottom[k] = controls_[4 + k]->ValueOr(0, 1);
    }
    strip_->SetColors(top, bottom);
}

bool CSurfaceColorPage::Write() {
    double low = 0, high = 0;
    // Both limits must be numbers even while colouring is off and the fields are greyed. Nothing
    // is stored before both are read.
    if (!ReadNumberField(min_, QStringLiteral("Min"), low) || !ReadNumberField(max_, QStringLiteral("Max"), high)) return false;
    surface_.ColourAfterFunction = after_function_->isChecked() ? 1 : 0;
    surface_.ColourAfterError = after_error_->isChecked() ? 1 : 0;
    surface_.ApplyToSurface = apply_[0]->isChecked() ? 1 : 0;
    surface_.ApplyToSymbols = apply_[1]->isChecked() ? 1 : 0;
    surface_.ApplyToVectors = apply_[2]->isChecked() ? 1 : 0;
    surface_.MinValue = low;
    surface_.MaxValue = high;
    return true;
}

// The page numbers are fixed, not counted: for an object without a texture, 7 is left out and the
// test page is still 8. The caption treats whatever is neither a curve nor a cross-section as a
// surface. The result comes from RunPropertySheet; the Properties entry of the object menu redraws
// the scene when it is not 0.
int RunSurfaceSheet(CSceneWindow& scene, CSurfaceWnd& surface) {
    surface.ClearModifiedPages();
    const int kind = surface.ObjectKind();
    const char* caption = kind == kCurve3DObject ? "Curve Properties" : kind == kCrossSectionObject ? "Cross-Section Properties"
                                                                                                     : "Surface Properties";
    platform::ui::PropertySheet sheet(QString::fromUtf8(caption));
    sheet.setObjectName(QStringLiteral("SurfaceProperties"));
    sheet.AddPage(new CSurfaceGeneralPage(surface, scene, 1));
    // A curve has lines and tubes that connect its points, while the other kinds have faces to
    // fill, so page 2 differs.
    if (auto* curve = dynamic_cast<CCurve3DWnd*>(&surface)) sheet.AddPage(new CSurfaceConnectPage(*curve, scene, 2));
    else sheet.AddPage(new CSurfaceFillModePage(surface, scene, 2));
    sheet.AddPage(new CSurfaceColorPage(surface, scene, 3));
    sheet.AddPage(new CSurfaceMarkerPage(surface, scene, 4, false));
    sheet.AddPage(new CSurfaceMarkerPage(surface, scene, 5, true));
    sheet.AddPage(new CGlyphAppearancePage(surface, scene, 2, 6));
    if (auto* texture = dynamic_cast<CTextureObject*>(&surface)) sheet.AddPage(new CTexturePage(*texture, surface, scene, texture->Kind, 7));
    sheet.AddPage(new CGlyphTestPage(surface, scene, 2, 8));
    sheet.AddPage(new CGlyphAppearancePage(surface, scene, 4, 9));
    sheet.AddPage(new CGlyphFogPage(surface, scene, 2, 10));
    return RunPropertySheet(sheet);
}

}  // namespace trevik
