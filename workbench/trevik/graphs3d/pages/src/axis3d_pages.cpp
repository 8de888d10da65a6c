/*
 * Builds the four pages of the axis property sheet (type, scale, ticks and labels) and moves
 * values between their widgets and one CAxis3DWnd. Each page creates its widgets in the
 * constructor, fills them from the axis in OnInitDialog and copies them back in Write. Write reads
 * the numeric fields into locals before it stores anything, so a rejected field leaves the axis as
 * it was. Filling runs with initialising_ set and ends by clearing the modified mark, so a freshly
 * opened page counts as unchanged. The type and scale pages also recompute dependent fields while
 * the user works, without touching the axis until Write. RunAxisSheet assembles the pages and runs
 * the sheet.
 */
#include "axis3d_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "fenwic/numeric.h"
#include "font_combos.h"
#include "glemmar/color_list.h"
#include "lorvex/conversions.h"
#include "platform/ui/property_sheet.h"
#include "property_sheets.h"
#include "scene_window.h"
#include "simple_pages.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"

namespace trevik {

namespace {

// The value of a field while the user types; false (value kept) for an
// empty text or one that is no number.
bool Typed(const QLineEdit* field, double& value) {
    const std::string text = field->text().trimmed().toStdString();
    double v = 0;
    // kNoValue is refused like a non-number, so a typed sentinel cannot enter the tick
    // calculations.
    if (text.empty() || lorvex::CString_to_DblVal(text, v) == 0 || v == kNoValue) return false;
    value = v;
    return true;
}

// Puts a label in column 0 and a new line edit in column 1 of the given row. The caller passes the
// widget that carries the grid as parent, and that widget owns both.
QLineEdit* Row(QGridLayout* grid, int row, const QString& label, QWidget* parent) {
    grid->addWidget(new QLabel(label, parent), row, 0);
    auto* edit = new QLineEdit(parent);
    grid->addWidget(edit, row, 1);
    return edit;
}

// The entries are only suggestions: the list is editable, so 45 can be typed where 0 and 90 are
// offered. The value therefore has to be read from lineEdit(), not from the current index.
QComboBox* Angles(QWidget* parent, const QStringList& entries) {
    auto* list = new QComboBox(parent);
    list->setEditable(true);
    list->addItems(entries);
    return list;
}

const QStringList kAngles{QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")};

}  // namespace

// ---- type -----------------------------------------------------------------------

namespace {

// The code of "Custom" by axis kind.
int CustomCode(int kind) { return kind <= kAxisY ? 20 : kind == kAxisRadial ? 15 : 5; }

// graph_kind matters for kAxisY alone, which is called "Vertical" in a cylinder layer. A kind
// without a case of its own reads "Angular Theta".
const char* KindText(int kind, int graph_kind) {
    switch (kind) {
    case kAxisX: return "Cartesian X";
    case kAxisZ: return "Cartesian Z";
    case kAxisY: return graph_kind == kCylinderLayer ? "Vertical" : "Cartesian Y";
    case kAxisRadial: return "Radial";
    case kAxisPhi: return "Angular Phi";
    default: return "Angular Theta";
    }
}

}  // namespace

// Lays out the orientation list, three groups of X, Y and Z fields, the direction buttons and the
// editing switch. The groups get no titles here because these depend on the kind of axis;
// OnInitDialog sets them.
CAxis3DPropertiesType::CAxis3DPropertiesType(CAxis3DWnd& axis, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Type"), axis, scene, 2, page), axis_(axis) {
    setObjectName(QStringLiteral("AxisType"));
    auto* column = new QVBoxLayout(this);
    caption_ = new QLabel(QStringLiteral("Principal/Auxilary Axis"), this);
    column->addWidget(caption_);
    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* orow = new QHBoxLayout(orientation);
    orientations_ = new QComboBox(orientation);
    orow->addWidget(orientations_);
    column->addWidget(orientation);
    auto* points = new QHBoxLayout;
    const char* axes[3] = {"X", "Y", "Z"};
    for (std::size_t g = 0; g < 3; ++g) {
        groups_[g] = new QGroupBox(this);
        auto* grid = new QGridLayout(groups_[g]);
        // The nine fields lie flat in edits_ as 3 * group + coordinate, so edits_[5] is the Z
        // field of the second group. ShowPlacement and Write rely on the same order.
        for (int k = 0; k < 3; ++k) edits_[3 * g + static_cast<std::size_t>(k)] = Row(grid, k, QString::fromUtf8(axes[k]), groups_[g]);
        points->addWidget(groups_[g]);
    }
    column->addLayout(points);
    auto* direction = new QHBoxLayout;
    // Both radio buttons have the page as parent, which makes them exclude each other.
    clockwise_ = new QRadioButton(QStringLiteral("Clockwise"), this);
    counterwise_ = new QRadioButton(QStringLiteral("Counterwise"), this);
    direction->addWidget(clockwise_);
    direction->addWidget(counterwise_);
    column->addLayout(direction);
    allow_ = new QCheckBox(QStringLiteral("Allow editing"), this);
    column->addWidget(allow_);
    column->addStretch(1);
    for (QLineEdit* e : edits_) Watch(e);
    Watch(clockwise_);
    Watch(counterwise_);
    // activated comes only from a choice by the user, so setCurrentIndex in OnInitDialog does not
    // recompute the placement. Picking the current entry again does.
    connect(orientations_, &QComboBox::activated, this, [this] { OnOrientation(); });
    // The switch only locks or unlocks the nine fields. It neither selects another orientation nor
    // marks the page as modified; an edit in a field does that.
    connect(allow_, &QCheckBox::clicked, this, [this](bool on) {
        for (QLineEdit* e : edits_) e->setEnabled(on);
    });
}

// Writes the three points into the fields only. The axis is not touched, so OnOrientation can show
// a placement that has not been applied.
void CAxis3DPropertiesType::ShowPlacement(const P3& start, const P3& end, const P3& normal) {
    const P3* points[3] = {&start, &end, &normal};
    for (std::size_t g = 0; g < 3; ++g)
        for (std::size_t k = 0; k < 3; ++k) edits_[3 * g + k]->setText(NumberFieldText((*points[g])[k]));
}

void CAxis3DPropertiesType::OnInitDialog() {
    initialising_ = true;
    const int kind = axis_.Kind;
    // An axis that belongs to no layer is treated as Cartesian.
    const int graph_kind = axis_.layer() != nullptr ? axis_.layer()->Kind() : kCartesianLayer;
    caption_->setText(QString::fromStdString(std::string(axis_.Role == 2 ? "Auxilary" : "Principal") + " " +
                                             KindText(kind, graph_kind) + " Axis"));
    // This comparison rests on the numeric order of the axis kinds, as does CustomCode: the kinds
    // up to kAxisY are the straight ones.
    const bool straight = kind <= kAxisY;
    const char* captions[3][3] = {{"Start", "End", ""}, {"Center", "End", ""}, {"Center", "Start", "Normal"}};
    const auto& names = captions[straight ? 0 : kind == kAxisRadial ? 1 : 2];
    // Write passes these titles to ReadNumberField as the field names. For a straight or radial
    // axis the third title is empty, though its fields still show the normal.
    for (std::size_t g = 0; g < 3; ++g) groups_[g]->setTitle(QString::fromUtf8(names[g]));
    // A principal axis never offers "Custom".
    entries_ = AxisOrientations(kind, graph_kind, axis_.Role != 2);
    orientations_->clear();
    for (const OrientationEntry& e : entries_) orientations_->addItem(QString::fromUtf8(e.text));
    // The first entry with the axis's code wins if the code occurs twice. Without a match the
    // index stays -1 and the list shows no selection.
    int selected = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].code == axis_.Orientation && selected < 0) selected = static_cast<int>(i);
    orientations_->setCurrentIndex(selected);
    ShowPlacement(axis_.Start, axis_.End, axis_.Normal);
    // Direction has a meaning only for the two angular kinds. For the others the buttons are
    // disabled and neither is set here. A DirectionSign of -1 selects "Counterwise", any other
    // value "Clockwise".
    const bool circular = kind == kAxisPhi || kind == kAxisTheta;
    clockwise_->setEnabled(circular);
    counterwise_->setEnabled(circular);
    if (circular) (axis_.DirectionSign == -1 ? counterwise_ : clockwise_)->setChecked(true);
    // The fields start unlocked only if the stored orientation is the "Custom" code of this kind,
    // for example 15 for a radial axis. Otherwise they show the placement locked until "Allow
    // editing" is ticked.
    const bool custom = axis_.Orientation == CustomCode(kind);
    allow_->setChecked(custom);
    for (QLineEdit* e : edits_) e->setEnabled(custom);
    initialising_ = false;
    MarkModified(false);
}

// Turns the chosen entry into a placement and shows it. "Custom" computes nothing: it leaves the
// present coordinates in the fields as a starting point and unlocks them.
void CAxis3DPropertiesType::OnOrientation() {
    const int index = orientations_->currentIndex();
    // The list and entries_ run in parallel, so the index has to be valid in both before it is
    // used for the code.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
    const int code = entries_[static_cast<std::size_t>(index)].code;
    const bool custom = code == CustomCode(axis_.Kind);
    if (!custom) {
        const int graph_kind = axis_.layer() != nullptr ? axis_.layer()->Kind() : kCartesianLayer;
        // The corners stay all zero if the axis has no layer or the layer has no graph.
        std::array<P3, 8> corners{};
        if (axis_.layer() != nullptr && axis_.layer()->graph() != nullptr) corners = axis_.layer()->graph()->DefaultCorners();
        // The calculation works on copies, so the axis keeps its placement until Write. As the
        // copies start from the axis's points, whatever the calculation leaves alone is shown with
        // its stored value.
        P3 start = axis_.Start, end = axis_.End, normal = axis_.Normal;
        ComputeAxisPlacement(code, axis_.Kind, graph_kind, corners, start, end, normal);
        ShowPlacement(start, end, normal);
    }
    allow_->setChecked(custom);
    for (QLineEdit* e : edits_) e->setEnabled(custom);
    MarkModified(true);
}

// Stores the placement, the orientation code and the direction. All nine coordinates are read
// before the first is stored, so a bad ninth field does not leave eight new values on the axis.
bool CAxis3DPropertiesType::Write() {
    std::array<double, 9> values{};
    P3* points[3] = {&axis_.Start, &axis_.End, &axis_.Normal};
    for (std::size_t i = 0; i < 9; ++i) {
        // Index i stands for point i / 3 and coordinate i % 3: i = 5 is the Z of End. The present
        // coordinate is loaded first, so a field left empty keeps it instead of failing.
        values[i] = (*points[i / 3])[i % 3];
        if (!edits_[i]->text().trimmed().isEmpty() && !ReadNumberField(edits_[i], groups_[i / 3]->title(), values[i])) return false;
    }
    for (std::size_t i = 0; i < 9; ++i) (*points[i / 3])[i % 3] = values[i];
    const int index = orientations_->currentIndex();
    // The list index is translated back to the entry's code; with nothing selected, -1 is stored.
    axis_.Orientation = index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? entries_[static_cast<std::size_t>(index)].code : -1;
    // With neither button checked, as can be the case for a straight or radial axis, DirectionSign
    // keeps its value.
    if (clockwise_->isChecked()) axis_.DirectionSign = 1;
    if (counterwise_->isChecked()) axis_.DirectionSign = -1;
    return true;
}

// ---- scale ----------------------------------------------------------------------

CAxis3DPropertiesScale::CAxis3DPropertiesScale(CAxis3DWnd& axis, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Scale"), axis, scene, 2, page), axis_(axis) {
    setObjectName(QStringLiteral("AxisScale"));
    auto* grid = new QGridLayout(this);
    from_ = Row(grid, 0, QStringLiteral("&From:"), this);
    to_ = Row(grid, 1, QStringLiteral("T&o:"), this);
    use_step_ = new QCheckBox(QStringLiteral("Use Step:"), this);
    grid->addWidget(use_step_, 2, 0, 1, 2);
    step_ = Row(grid, 3, QStringLiteral("&Step Value:"), this);
    major_ = Row(grid, 4, QStringLiteral("&Major Ticks:"), this);
    minor_ = Row(grid, 5, QStringLiteral("M&inor Ticks:"), this);
    first_ = Row(grid, 6, QStringLiteral("Fi&rst Tick:"), this);
    last_ = Row(grid, 7, QStringLiteral("&Last Tick:"), this);
    grid->addWidget(new QLabel(QStringLiteral("&Type:"), this), 8, 0);
    type_ = new QComboBox(this);
    type_->addItem(QStringLiteral("Linear"));
    grid->addWidget(type_, 8, 1);
    grid->setRowStretch(9, 1);
    // textEdited is sent for typing but not for setText. The handlers can therefore rewrite each
    // other's fields without setting off a chain of recalculations.
    for (QLineEdit* e : {from_, to_}) connect(e, &QLineEdit::textEdited, this, [this] { OnRange(); });
    connect(step_, &QLineEdit::textEdited, this, [this] { OnStep(); });
    connect(major_, &QLineEdit::textEdited, this, [this] { OnMajor(); });
    connect(minor_, &QLineEdit::textEdited, this, [this] {
        // A lone "0" turns into "1" at once, in line with the minimum of 1 that Write applies.
        if (minor_->text() == QLatin1String("0")) minor_->setText(QStringLiteral("1"));
        MarkModified(true);
    });
    for (QLineEdit* e : {first_, last_}) Watch(e);
    Watch(type_);
    // Either the step or the major count is the user's input, and the other is derived and locked.
    // Switching recalculates nothing by itself; the next edit of the range or of the open field
    // does.
    connect(use_step_, &QCheckBox::clicked, this, [this](bool on) {
        step_->setEnabled(on);
        major_->setEnabled(!on);
        MarkModified(true);
    });
}

// Copies the scale into the working values (from_v_, to_v_, step_v_ and the rest), which the edit
// handlers change in place of the axis, and then shows them.
void CAxis3DPropertiesScale::OnInitDialog() {
    initialising_ = true;
    from_v_ = axis_.From;
    to_v_ = axis_.To;
    step_v_ = axis_.Step;
    first_v_ = axis_.FirstTick;
    last_v_ = axis_.LastTick;
    major_v_ = axis_.MajorCount;
    from_->setText(NumberFieldText(from_v_));
    to_->setText(NumberFieldText(to_v_));
    major_->setText(IntegerFieldText(major_v_));
    minor_->setText(IntegerFieldText(axis_.MinorCount));
    double step = 0, first = 0, last = 0;
    // The axis holds no flag for "Use Step", so it is inferred: the step that the stored count
    // would give is compared with the stored one. If the count gives 0.25 and the axis holds 0.3,
    // the step was set by itself and the box is ticked. The results go to locals, so the stored
    // ticks are shown unaltered.
    fenwic::FindOptimalStep(from_v_, to_v_, major_v_, &step, &first, &last);
    const bool by_count = std::abs(step - axis_.Step) < 1e-10;
    use_step_->setChecked(!by_count);
    step_->setEnabled(!by_count);
    major_->setEnabled(by_count);
    ShowTicks();
    // A negative scale type is shown as the first entry, "Linear".
    type_->setCurrentIndex(std::max(0, axis_.ScaleType));
    initialising_ = false;
    MarkModified(false);
}

// Shows the working step and ticks. The major count is left out, since OnMajor calls this while
// the user is typing in that field.
void CAxis3DPropertiesScale::ShowTicks() {
    step_->setText(NumberFieldText(step_v_));
    first_->setText(NumberFieldText(first_v_));
    last_->setText(NumberFieldText(last_v_));
}

// Recalculates the ticks after an edit of either end. A field that holds no number at the moment
// leaves its last good value in use: clearing a From of 10 still calculates with 10.
void CAxis3DPropertiesScale::OnRange() {
    Typed(from_, from_v_);
    Typed(to_, to_v_);
    if (use_step_->isChecked()) {
        // The step is fixed here, so the count and the first and last tick follow from it. In the
        // other branch the count is fixed and the step follows.
        fenwic::FindOptimalTicks(from_v_, to_v_, step_v_, &major_v_, &first_v_, &last_v_);
        major_->setText(IntegerFieldText(major_v_));
        first_->setText(NumberFieldText(first_v_));
        last_->setText(NumberFieldText(last_v_));
    } else {
        fenwic::FindOptimalStep(from_v_, to_v_, major_v_, &step_v_, &first_v_, &last_v_);
        ShowTicks();
    }
    MarkModified(true);
}

void CAxis3DPropertiesScale::OnStep() {
    double step = 0;
    // Steps smaller than 1e-10 are ignored, because "0" is passed on the way to typing "0.5".
    // Until the text is usable, the last step and its ticks remain. The step field itself is not
    // rewritten, so typing is not disturbed.
    if (!Typed(step_, step) || std::abs(step) < 1e-10) return;
    step_v_ = step;
    fenwic::FindOptimalTicks(from_v_, to_v_, step_v_, &major_v_, &first_v_, &last_v_);
    major_->setText(IntegerFieldText(major_v_));
    first_->setText(NumberFieldText(first_v_));
    last_->setText(NumberFieldText(last_v_));
    MarkModified(true);
}

// Derives the step and the ticks from the typed count. An empty text or a count below 1 changes no
// working value, and a lone "0" is first turned into "1".
void CAxis3DPropertiesScale::OnMajor() {
    if (major_->text() == QLatin1String("0")) major_->setText(QStringLiteral("1"));
    int count = 0;
    if (lorvex::CString_to_IntVal(major_->text().toStdString(), count) == 0 || count < 1) return;
    fenwic::FindOptimalStep(from_v_, to_v_, count, &step_v_, &first_v_, &last_v_);
    ShowTicks();
    // The count that matches the rounded step, halves toward zero.
    const double n = std::abs(from_v_ - to_v_) / step_v_;
    // ceil(n - 0.5) gives 4 for n = 4.5 and 5 for n = 4.6. For n = 0.3 it gives 0, which max
    // raises to 1. Only the working count is adjusted; the field keeps what was typed.
    major_v_ = std::max(1, static_cast<int>(std::ceil(n - 0.5)));
    MarkModified(true);
}

// Reads every field except the major count, then stores the lot. A failure returns before the
// first assignment.
bool CAxis3DPropertiesScale::Write() {
    double from = 0, to = 0, step = 0, first = 0, last = 0;
    int minor = 0;
    if (!ReadNumberField(from_, QStringLiteral("From"), from) || !ReadNumberField(to_, QStringLiteral("To"), to) ||
        !ReadNumberField(step_, QStringLiteral("Step Value"), step) ||
        !ReadIntegerField(minor_, QStringLiteral("Minor Ticks"), minor) ||
        !ReadNumberField(first_, QStringLiteral("First Tick"), first) ||
        !ReadNumberField(last_, QStringLiteral("Last Tick"), last))
        return false;
    axis_.From = from;
    axis_.To = to;
    axis_.Step = step;
    // The count comes from the working value, not from its field, because OnMajor may have
    // adjusted it to suit the step.
    axis_.MajorCount = major_v_;
    axis_.MinorCount = std::max(1, minor);
    axis_.FirstTick = first;
    axis_.LastTick = last;
    axis_.ScaleType = std::max(0, type_->currentIndex());
    return true;
}

// ---- ticks ------------------------------------------------------------------------

CAxis3DPropertiesTicks::CAxis3DPropertiesTicks(CAxis3DWnd& axis, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Ticks"), axis, scene, 2, page), axis_(axis) {
    setObjectName(QStringLiteral("AxisTicks"));
    auto* column = new QVBoxLayout(this);
    // Builds the group for one side of the axis. The pointers are taken by reference so that the
    // new widgets end up in the page's members.
    const auto side = [this, column](const QString& title, QCheckBox*& major, QCheckBox*& minor, QComboBox*& angle) {
        auto* group = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(group);
        major = new QCheckBox(QStringLiteral("Major"), group);
        minor = new QCheckBox(QStringLiteral("Minor"), group);
        angle = Angles(group, kAngles);
        row->addWidget(major);
        row->addWidget(minor);
        row->addWidget(new QLabel(QStringLiteral("Angle"), group));
        row->addWidget(angle);
        column->addWidget(group);
    };
    side(QStringLiteral("Orientation: First Ticks "), checks_[0], checks_[1], angle1_);
    side(QStringLiteral("Orientation: Second Ticks "), checks_[2], checks_[3], angle2_);
    auto* length = new QGroupBox(QStringLiteral("Length"), this);
    auto* lgrid = new QGridLayout(length);
    length_ = Row(lgrid, 0, QStringLiteral("Major"), length);
    lgrid->addWidget(new QLabel(QStringLiteral("Minor (% of major)"), length), 1, 0);
    // The editable list serves for percentages as well; values between the presets can be typed.
    percent_ = Angles(length, {QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"), QStringLiteral("100")});
    lgrid->addWidget(percent_, 1, 1);
    column->addWidget(length);
    auto* line = new QGroupBox(QStringLiteral("Line Width"), this);
    auto* wrow = new QHBoxLayout(line);
    width_ = new QLineEdit(line);
    width_->setObjectName(QStringLiteral("LineWidth"));
    aliased_ = new QRadioButton(QStringLiteral("Aliased"), line);
    smooth_ = new QRadioButton(QStringLiteral("Smooth"), line);
    wrow->addWidget(width_);
    wrow->addWidget(aliased_);
    wrow->addWidget(smooth_);
    column->addWidget(line);
    column->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{checks_[0], checks_[1], checks_[2], checks_[3], angle1_, angle2_,
                                                      percent_, length_, width_, aliased_, smooth_})
        Watch(w);
    // Text typed into an editable list is reported by its line edit. textEdited leaves out the
    // setEditText calls made while the page is filled.
    for (QComboBox* list : {angle1_, angle2_, percent_})
        connect(list->lineEdit(), &QLineEdit::textEdited, this, [this] { MarkModified(true); });
}

void CAxis3DPropertiesTicks::OnInitDialog() {
    initialising_ = true;
    checks_[0]->setChecked(axis_.FirstMajor != 0);
    checks_[1]->setChecked(axis_.FirstMinor != 0);
    checks_[2]->setChecked(axis_.SecondMajor != 0);
    checks_[3]->setChecked(axis_.SecondMinor != 0);
    // setEditText shows an angle that is not among the presets, such as 45, without adding it to
    // the list.
    angle1_->setEditText(NumberFieldText(axis_.Angle1));
    angle2_->setEditText(NumberFieldText(axis_.Angle2));
    length_->setText(NumberFieldText(axis_.MajorLength));
    percent_->setEditText(NumberFieldText(axis_.MinorPercent));
    (axis_.Smooth == 1 ? smooth_ : aliased_)->setChecked(true);
    width_->setText(NumberFieldText(axis_.Width));
    initialising_ = false;
    MarkModified(false);
}

// Checks the five numbers first and only then stores them together with the boxes and the line
// style. Both angle fields use the same name, "Angle", when they are read.
bool CAxis3DPropertiesTicks::Write() {
    double angle1 = 0, angle2 = 0, length = 0, percent = 0, width = 0;
    if (!ReadNumberField(angle1_->lineEdit(), QStringLiteral("Angle"), angle1) ||
        !ReadNumberField(angle2_->lineEdit(), QStringLiteral("Angle"), angle2) ||
        !ReadNumberField(length_, QStringLiteral("Major"), length) ||
        !ReadNumberField(percent_->lineEdit(), QStringLiteral("Minor (% of major)"), percent) ||
        !ReadNumberField(width_, QStringLiteral("Line Width"), width))
        return false;
    axis_.FirstMajor = checks_[0]->isChecked() ? 1 : 0;
    axis_.FirstMinor = checks_[1]->isChecked() ? 1 : 0;
    axis_.SecondMajor = checks_[2]->isChecked() ? 1 : 0;
    axis_.SecondMinor = checks_[3]->isChecked() ? 1 : 0;
    axis_.Angle1 = angle1;
    axis_.Angle2 = angle2;
    axis_.MajorLength = length;
    // The percentage is stored as entered: 50 stays 50 and is not turned into 0.5.
    axis_.MinorPercent = percent;
    if (smooth_->isChecked()) axis_.Smooth = 1;
    if (aliased_->isChecked()) axis_.Smooth = 0;
    axis_.Width = width;
    return true;
}

// ---- labels -------------------------------------------------------------------------

CAxis3DPropertiesLabels::CAxis3DPropertiesLabels(CAxis3DWnd& axis, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Labels"), axis, scene, 2, page), axis_(axis) {
    setObjectName(QStringLiteral("AxisLabels"));
    auto* column = new QVBoxLayout(this);
    auto* font = new QGroupBox(QStringLiteral("Font"), this);
    auto* fgrid = new QGridLayout(font);
    fgrid->addWidget(new QLabel(QStringLiteral("Type"), font), 0, 0);
    fonts_ = new CFontList(font);
    fonts_->m_strSample = QStringLiteral("0123456789");
    fgrid->addWidget(fonts_, 0, 1, 1, 3);
    size_ = Row(fgrid, 1, QStringLiteral("Size"), font);
    same_ = new QCheckBox(QStringLiteral("same as axis"), font);
    fgrid->addWidget(same_, 2, 0);
    // The call also supplies the button for further colours through more_, which must be set
    // before it is added to the grid below.
    colours_ = AddColourList(font, &more_);
    fgrid->addWidget(new QLabel(QStringLiteral("Color"), font), 2, 1);
    fgrid->addWidget(colours_, 2, 2);
    fgrid->addWidget(more_, 2, 3);
    offset_ = Row(fgrid, 3, QStringLiteral("Offset"), font);
    column->addWidget(font);
    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    auto* prow = new QHBoxLayout(position);
    first_ = new QCheckBox(QStringLiteral("First Ticks"), position);
    second_ = new QCheckBox(QStringLiteral("Second Ticks"), position);
    prow->addWidget(first_);
    prow->addWidget(second_);
    column->addWidget(position);
    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* orow = new QHBoxLayout(orientation);
    const char* axes[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        orow->addWidget(new QLabel(QString::fromUtf8(axes[k]), orientation));
        rotations_[static_cast<std::size_t>(k)] = Angles(orientation, kAngles);
        orow->addWidget(rotations_[static_cast<std::size_t>(k)]);
    }
    column->addWidget(orientation);
    auto* style = new QGroupBox(QStringLiteral("Style"), this);
    auto* sgrid = new QGridLayout(style);
    deviation_ = Row(sgrid, 0, QStringLiteral("Deviation"), style);
    extrusion_ = Row(sgrid, 1, QStringLiteral("Extrusion"), style);
    sgrid->addWidget(new QLabel(QStringLiteral("Format"), style), 2, 0);
    format_ = new QComboBox(style);
    format_->addItems({QStringLiteral("Polygons"), QStringLiteral("Lines")});
    sgrid->addWidget(format_, 2, 1);
    column->addWidget(style);
    column->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{fonts_, size_, colours_, offset_, rotations_[0], rotations_[1],
                                                      rotations_[2], deviation_, extrusion_, format_})
        Watch(w);
    // With "same as axis" ticked, the label's own colour cannot be changed, so the list and its
    // button are locked together.
    connect(same_, &QCheckBox::clicked, this, [this](bool on) {
        colours_->setEnabled(!on);
        more_->setEnabled(!on);
        MarkModified(true);
    });
    // Labels stand on one side at a time, the first side winning.
    for (QCheckBox* side : {first_, second_})
        connect(side, &QCheckBox::clicked, this, [this] {
            // The second box gives way whichever of the two was clicked: with "First Ticks" on, a
            // click on "Second Ticks" is undone at once, and the first has to be cleared
            // beforehand. Both may be off.
            if (first_->isChecked() && second_->isChecked()) second_->setChecked(false);
            MarkModified(true);
        });
    connect(more_, &QPushButton::clicked, this, [this] {
        // The page counts as modified only if the colour choice reports success.
        if (!initialising_ && PickListColour(colours_, item_height_, this)) MarkModified(true);
    });
}

void CAxis3DPropertiesLabels::OnInitDialog() {
    initialising_ = true;
    same_->setChecked(axis_.LabelColourAsObject != 0);
    colours_->SetCustomColor(static_cast<fenwic::COLORREF>(axis_.LabelColour));
    colours_->CreateColorList(item_height_);
    colours_->setEnabled(!same_->isChecked());
    more_->setEnabled(!same_->isChecked());
    fonts_->FillFonts(item_height_);
    // A face that is not installed stays the axis's (its labels are drawn
    // in the fallback face).
    if (!fonts_->SelectFont(axis_.FaceName) && !axis_.FaceName.empty()) {
        // The missing face is added as the first entry and selected, so the list shows the axis's
        // own face name instead of some other font.
        fonts_->insertItem(0, QString::fromStdString(axis_.FaceName));
        fonts_->setCurrentIndex(0);
    }
    size_->setText(NumberFieldText(axis_.LabelSize));
    offset_->setText(NumberFieldText(axis_.LabelOffset));
    for (std::size_t k = 0; k < 3; ++k) rotations_[k]->setEditText(NumberFieldText(axis_.LabelRotation[k]));
    first_->setChecked(axis_.LabelsAtFirst != 0);
    second_->setChecked(axis_.LabelsAtSecond != 0);
    deviation_->setText(NumberFieldText(axis_.Deviation));
    extrusion_->setText(NumberFieldText(axis_.Extrusion));
    // An OutlineFormat of 1 is the first entry, "Polygons", and any other value is shown as
    // "Lines". Write applies the reverse mapping, so the order of the entries must not change on
    // its own.
    format_->setCurrentIndex(axis_.OutlineFormat == 1 ? 0 : 1);
    initialising_ = false;
    MarkModified(false);
}

// Reads the sizes, the three rotations and the style numbers before storing anything, so a bad
// extrusion does not leave a new label size behind.
bool CAxis3DPropertiesLabels::Write() {
    double size = 0, offset = 0, deviation = 0, extrusion = 0;
    P3 rotation{};
    if (!ReadNumberField(size_, QStringLiteral("Size"), size) || !ReadNumberField(offset_, QStringLiteral("Offset"), offset))
        return false;
    for (std::size_t k = 0; k < 3; ++k)
        if (!ReadNumberField(rotations_[k]->lineEdit(), QStringLiteral("Orientation"), rotation[k])) return false;
    if (!ReadNumberField(deviation_, QStringLiteral("Deviation"), deviation) ||
        !ReadNumberField(extrusion_, QStringLiteral("Extrusion"), extrusion))
        return false;
    axis_.LabelColourAsObject = same_->isChecked() ? 1 : 0;
    // The selected colour is stored even while the labels follow the axis, so it is there again
    // when "same as axis" is cleared.
    axis_.LabelColour = static_cast<std::int32_t>(colours_->GetSelectedColor());
    // An empty face name leaves the font alone. Otherwise FaceName and Font are changed together
    // so that they name the same face.
    if (const std::string face = fonts_->FaceAt(fonts_->GetSelectedFont()); !face.empty()) {
        axis_.FaceName = face;
        axis_.Font.SetFaceName(face);
    }
    axis_.LabelSize = size;
    axis_.LabelOffset = offset;
    axis_.LabelRotation = rotation;
    axis_.LabelsAtFirst = first_->isChecked() ? 1 : 0;
    axis_.LabelsAtSecond = second_->isChecked() ? 1 : 0;
    axis_.Deviation = deviation;
    axis_.Extrusion = extrusion;
    axis_.OutlineFormat = format_->currentIndex() == 0 ? 1 : 0;
    return true;
}

// Writes the page only if it was modified. If Write fails, the mark stays set, so the changes are
// still pending. The axis is updated after Write because it has to work with the new values, and
// clearing the mark last makes a repeated apply do nothing.
bool CAxis3DPropertiesLabels::ApplyChanges() {
    if (!IsModified()) return true;
    if (!Write()) return false;
    // The labels' font lists are built again.
    axis_.UpdateObject(nullptr, page_number(), 0);
    window_.SetModified();
    MarkModified(false);
    return true;
}

// Clears the axis's record of modified pages before the sheet is built, then returns the result of
// running it. The last constructor argument is the page number, which the labels page hands to
// UpdateObject, so the numbers should stay with their pages if the order of the tabs changes.
int RunAxisSheet(CSceneWindow& scene, CAxis3DWnd& axis) {
    axis.ClearModifiedPages();
    platform::ui::PropertySheet sheet(QStringLiteral("Axis Properties"));
    sheet.setObjectName(QStringLiteral("AxisProperties"));
    sheet.AddPage(new CAxis3DPropertiesType(axis, scene, 1));
    sheet.AddPage(new CAxis3DPropertiesScale(axis, scene, 2));
    sheet.AddPage(new CAxis3DPropertiesTicks(axis, scene, 3));
    sheet.AddPage(new CAxis3DPropertiesLabels(axis, scene, 4));
    return RunPropertySheet(sheet);
}

}  // namespace trevik
