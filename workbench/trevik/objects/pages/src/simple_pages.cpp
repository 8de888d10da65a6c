/*
 * Fills the style and fill mode pages of quadrics, polygons and 3D texts from their objects and
 * stores the edited values on apply. OnInitDialog copies values into the widgets with
 * initialising_ raised and then clears the modified mark; Write goes the other way. Write reads
 * its number fields before it stores anything, and the field readers report and focus a bad entry,
 * so a false return leaves the object as it was. Tables tie the positions of buttons and list
 * entries to OpenGL constants, which makes their order part of the logic. Text lines from the
 * editor wait in edited_ until Write hands them over.
 */
#include "simple_pages.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "glemmar/color_list.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"
#include "trevik/objects/text3d_object.h"
#include "trevik/pages/text_record.h"
#include "text_editor.h"

namespace trevik {

namespace {

constexpr int kGluPoint = 100010, kGluLine = 100011, kGluFill = 100012, kGluSilhouette = 100013;
// Indexed by style button, not by numeric order: Solid, Wire, Silhouette, Point. A DrawStyle of
// 100011 is found at index 1 and checks Wire.
constexpr int kStyles[4] = {kGluFill, kGluLine, kGluSilhouette, kGluPoint};
constexpr int kGlFlat = 0x1D00, kGlSmooth = 0x1D01, kGlCw = 0x0900, kGlCcw = 0x0901;
// Indexed by the position in the Front and Back lists, so GL_LINE stands at 1, where the lists
// show "Lines".
constexpr int kFillModes[3] = {0x1B02, 0x1B01, 0x1B00};  // GL_FILL, GL_LINE, GL_POINT

void SyntaxError(const QString& label) {
    platform::ask("Syntax Error in \"" + label.toStdString() + "\"", platform::PromptKind::ok, platform::PromptSeverity::error);
}

// Qt makes radio buttons with the same parent exclude each other, so `parent` decides the group as
// well as the place. Choices that must stay independent need different parents.
QRadioButton* Radio(const QString& text, QWidget* parent, QBoxLayout* row) {
    auto* b = new QRadioButton(text, parent);
    row->addWidget(b);
    return b;
}

// The labels and boxes of each shape: texts of the four labels (null: the
// box is off), whether all four styles apply.
struct ShapeFields {
    const char* labels[4];
    bool all_styles;
};
// Returns references to static tables, so the result stays valid after the call. A null label
// marks a dimension the shape does not use; ShowShape turns that into a disabled box, and Write
// skips disabled boxes.
const ShapeFields& FieldsOf(int shape) {
    static const ShapeFields kSphere{{"Radius", nullptr, "Slices", "Stacks"}, true};
    static const ShapeFields kCylinder{{"Base Radius", "Top Radius", "Slices", "Stacks"}, true};
    static const ShapeFields kDisk{{"Inner Radius", "Outer Radius", "Slices", "Loops"}, true};
    static const ShapeFields kCone{{"Base Radius", "Height", "Slices", "Stacks"}, false};
    static const ShapeFields kSized{{"Size", nullptr, nullptr, nullptr}, false};
    static const ShapeFields kTorus{{"Inner Radius", "Outer Radius", "Slices", "Stacks"}, false};
    static const ShapeFields kNone{{nullptr, nullptr, nullptr, nullptr}, false};
    switch (shape) {
    case CQuadricWnd::sphere: return kSphere;
    case CQuadricWnd::cylinder: return kCylinder;
    case CQuadricWnd::disk: return kDisk;
    case CQuadricWnd::cone: return kCone;
    case CQuadricWnd::cube:
    case CQuadricWnd::teapot: return kSized;
    case CQuadricWnd::torus: return kTorus;
    // Takes the four solids without dimensions, from dodecahedron to tetrahedron, and also -1, the
    // index of a combo box with no choice.
    default: return kNone;
    }
}

}  // namespace

// Returns false without touching the list when the dialog is cancelled, which Qt reports as an
// invalid colour. On success the custom colour is set before the list is built again with
// `item_height`.
bool PickListColour(glemmar::CColorList* list, int item_height, QWidget* parent) {
    const fenwic::COLORREF c = list->GetSelectedColor();
    const QColor picked = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), parent);
    if (!picked.isValid()) return false;
    // A COLORREF holds red in the low byte, then green, then blue: red 255, green 128, blue 0
    // packs to 0x0080FF. The shifts above undo the same layout.
    list->SetCustomColor(static_cast<fenwic::COLORREF>(picked.red() | (picked.green() << 8) | (picked.blue() << 16)));
    list->CreateColorList(item_height);
    return true;
}

QString NumberFieldText(double value) {
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return QString::fromStdString(text);
}

QString IntegerFieldText(int value) {
    std::string text;
    lorvex::IntVal_to_CString(text, value);
    return QString::fromStdString(text);
}

// Refuses an empty field, a text that is no number and the number equal to kNoValue. `value` is
// assigned only on success, so a caller can preset it and keep the preset on failure. The label
// names the field in the message.
bool ReadNumberField(QLineEdit* field, const QString& label, double& value) {
    const std::string text = field->text().trimmed().toStdString();
    double v = 0;
    if (text.empty() || lorvex::CString_to_DblVal(text, v) == 0 || v == kNoValue) {
        SyntaxError(label);
        field->setFocus();
        return false;
    }
    value = v;
    return true;
}

// Same contract as ReadNumberField for whole numbers: on failure the message names the field, the
// focus goes there and `value` keeps what it had.
bool ReadIntegerField(QLineEdit* field, const QString& label, int& value) {
    int v = 0;
    if (lorvex::CString_to_IntVal(field->text().trimmed().toStdString(), v) == 0) {
        SyntaxError(label);
        field->setFocus();
        return false;
    }
    value = v;
    return true;
}

// ---- quadric ----------------------------------------------------------------

CQuadricStylePage::CQuadricStylePage(CQuadricWnd& quadric, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Style"), quadric, scene, 2, page), quadric_(quadric) {
    setObjectName(QStringLiteral("QuadricStyle"));
    auto* column = new QVBoxLayout(this);
    shapes_ = new QComboBox(this);
    // The position in this list is stored as ShapeIndex and compared with the CQuadricWnd shape
    // constants in FieldsOf, so entries cannot be reordered or inserted here alone.
    for (const char* s : {"Sphere", "Cylinder", "Disk", "Cone", "Cube", "Dodecahedron", "Icosahedron", "Octahedron",
                          "Tetrahedron", "Torus", "Teapot"})
        shapes_->addItem(QString::fromUtf8(s));
    column->addWidget(shapes_);
    auto* grid = new QGridLayout;
    for (int k = 0; k < 4; ++k) {
        labels_[static_cast<std::size_t>(k)] = new QLabel(this);
        boxes_[static_cast<std::size_t>(k)] = new QLineEdit(this);
        grid->addWidget(labels_[static_cast<std::size_t>(k)], k, 0);
        grid->addWidget(boxes_[static_cast<std::size_t>(k)], k, 1);
        Watch(boxes_[static_cast<std::size_t>(k)]);
    }
    column->addLayout(grid);
    auto* group = new QGroupBox(QStringLiteral("Style"), this);
    auto* row = new QHBoxLayout(group);
    int k = 0;
    for (const char* s : {"Solid", "Wire", "Silhoette", "Point"}) {
        styles_[static_cast<std::size_t>(k++)] = Radio(QString::fromUtf8(s), group, row);
        Watch(styles_[static_cast<std::size_t>(k - 1)]);
    }
    column->addWidget(group);
    column->addStretch(1);
    connect(shapes_, &QComboBox::currentIndexChanged, this, [this](int shape) {
        // OnInitDialog sets the index itself and calls ShowShape directly, so the signal it causes
        // is dropped and the page is not marked modified.
        if (initialising_) return;
        ShowShape(shape);
        MarkModified(true);
    });
}

void CQuadricStylePage::OnInitDialog() {
    initialising_ = true;
    // A DrawStyle outside the table checks no button; Write then finds none checked and keeps the
    // stored style, unless ShowShape or the user has chosen one.
    for (int k = 0; k < 4; ++k)
        if (quadric_.DrawStyle == kStyles[k]) styles_[static_cast<std::size_t>(k)]->setChecked(true);
    shapes_->setCurrentIndex(quadric_.ShapeIndex);
    // Runs after the style buttons are set, because it may have to move an unsuitable style to
    // Solid. It is called even if the index did not change, in which case the combo box sends no
    // signal.
    ShowShape(quadric_.ShapeIndex);
    boxes_[0]->setText(NumberFieldText(quadric_.FirstDimension));
    boxes_[1]->setText(NumberFieldText(quadric_.SecondDimension));
    boxes_[2]->setText(IntegerFieldText(quadric_.Slices));
    boxes_[3]->setText(IntegerFieldText(quadric_.Stacks));
    initialising_ = false;
    MarkModified(false);
}

// Adapts labels, boxes and style buttons to the shape but leaves the numbers in the boxes, so
// switching from Cylinder to Sphere and back keeps the typed top radius.
void CQuadricStylePage::ShowShape(int shape) {
    const ShapeFields& f = FieldsOf(shape);
    for (std::size_t k = 0; k < 4; ++k) {
        labels_[k]->setText(f.labels[k] != nullptr ? QString::fromUtf8(f.labels[k]) : QString());
        boxes_[k]->setEnabled(f.labels[k] != nullptr);
    }
    if (shape == CQuadricWnd::octahedron) labels_[1]->setText(QStringLiteral("1.0"));
    styles_[2]->setEnabled(f.all_styles);
    styles_[3]->setEnabled(f.all_styles);
    // Disabling a radio button does not uncheck it. A torus chosen while Point is checked would
    // keep a style it does not offer, so Solid is checked instead, which releases the other.
    if (!f.all_styles && (styles_[2]->isChecked() || styles_[3]->isChecked())) styles_[0]->setChecked(true);
}

bool CQuadricStylePage::Write() {
    const int shape = shapes_->currentIndex();
    if (shape < 0) return false;
    // Brings labels and enabled states in line with the shape first, since the reads below use the
    // states to pick fields and the labels for their messages.
    ShowShape(shape);
    // Every field is read before anything is written.
    double first = quadric_.FirstDimension, second = quadric_.SecondDimension;
    int slices = quadric_.Slices, stacks = quadric_.Stacks;
    // A disabled box is not read, and its variable keeps the object's value set above. For a
    // sphere the second dimension is therefore stored back unchanged, whatever its box shows.
    if (boxes_[0]->isEnabled() && !ReadNumberField(boxes_[0], labels_[0]->text(), first)) return false;
    if (boxes_[1]->isEnabled() && !ReadNumberField(boxes_[1], labels_[1]->text(), second)) return false;
    if (boxes_[2]->isEnabled() && !ReadIntegerField(boxes_[2], labels_[2]->text(), slices)) return false;
    if (boxes_[3]->isEnabled() && !ReadIntegerField(boxes_[3], labels_[3]->text(), stacks)) return false;
    quadric_.ShapeIndex = shape;
    for (int k = 0; k < 4; ++k)
        if (styles_[static_cast<std::size_t>(k)]->isChecked()) quadric_.DrawStyle = kStyles[k];
    quadric_.FirstDimension = first;
    quadric_.SecondDimension = second;
    quadric_.Slices = slices;
    quadric_.Stacks = stacks;
    return true;
}

// ---- polygon fill mode ----------------------------------------------------------

CPolygonFillModePage::CPolygonFillModePage(CPolygonWnd& p, CSceneWindow& scene, int page)
    : CFillModePage({p.FrontFace, p.FrontFill, p.BackFill, p.ShadeModel, p.LineWidth, p.LineSmooth, p.PointSize, p.PointSmooth}, p,
                    scene, page) {
    setObjectName(QStringLiteral("PolygonFillMode"));
    // The base constructor sets column_ and ends without a stretch, so a subclass can append to
    // the layout; the stretch comes last here and keeps the groups at the top.
    column_->addStretch(1);
}

CFillModePage::CFillModePage(FillSettings settings, CPlot3DObject& object, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Fill Mode"), object, scene, 2, page), settings_(settings) {
    auto* column = new QVBoxLayout(this);
    column_ = column;
    auto* winding = new QGroupBox(QStringLiteral("Front Face"), this);
    auto* wrow = new QHBoxLayout(winding);
    cw_ = Radio(QStringLiteral("Clockwise"), winding, wrow);
    ccw_ = Radio(QStringLiteral("Counterclockwise"), winding, wrow);
    column->addWidget(winding);
    auto* modes = new QGroupBox(QStringLiteral("Fill Mode"), this);
    auto* mgrid = new QGridLayout(modes);
    front_ = new QComboBox(modes);
    back_ = new QComboBox(modes);
    // The order of these entries has to match kFillModes, which OnInitDialog searches by mode and
    // Write indexes by position.
    for (QComboBox* list : {front_, back_}) list->addItems({QStringLiteral("Fill"), QStringLiteral("Lines"), QStringLiteral("Points")});
    mgrid->addWidget(new QLabel(QStringLiteral("Front"), modes), 0, 0);
    mgrid->addWidget(front_, 0, 1);
    mgrid->addWidget(new QLabel(QStringLiteral("Back"), modes), 1, 0);
    mgrid->addWidget(back_, 1, 1);
    column->addWidget(modes);
    auto* shading = new QGroupBox(QStringLiteral("Shading"), this);
    auto* srow = new QHBoxLayout(shading);
    flat_ = Radio(QStringLiteral("Flat shading model"), shading, srow);
    smooth_ = Radio(QStringLiteral("Smooth shading model"), shading, srow);
    column->addWidget(shading);
    // The box and button parameters are references to pointers, so each call fills the members
    // passed to it. A group box of its own per call keeps the Aliased and Smooth choice of lines
    // independent of that of points.
    const auto widthGroup = [this, column](const QString& title, const QString& label, QLineEdit*& box, QRadioButton*& aliased,
                                           QRadioButton*& smooth) {
        auto* group = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(label, group));
        box = new QLineEdit(group);
        row->addWidget(box);
        aliased = Radio(QStringLiteral("Aliased"), group, row);
        smooth = Radio(QStringLiteral("Smooth"), group, row);
        column->addWidget(group);
    };
    widthGroup(QStringLiteral("Lines"), QStringLiteral("Width"), width_, line_aliased_, line_smooth_);
    widthGroup(QStringLiteral("Points"), QStringLiteral("Size"), size_, point_aliased_, point_smooth_);
    width_->setObjectName(QStringLiteral("LineWidth"));
    size_->setObjectName(QStringLiteral("PointSize"));
    for (QWidget* w : std::initializer_list<QWidget*>{cw_, ccw_, front_, back_, flat_, smooth_, width_, size_, line_aliased_,
                                                      line_smooth_, point_aliased_, point_smooth_})
        Watch(w);
}

void CFillModePage::OnInitDialog() {
    initialising_ = true;
    (settings_.front_face == kGlCw ? cw_ : ccw_)->setChecked(true);
    // Finds the list position of a mode: GL_POINT gives 2, and a mode not in the table falls back
    // to 0, "Fill". The two-way choices fall back in the same way: a winding other than clockwise
    // shows as counterclockwise, a shade model other than flat as smooth.
    const auto position = [](int mode) {
        for (int k = 0; k < 3; ++k)
            if (kFillModes[k] == mode) return k;
        return 0;
    };
    front_->setCurrentIndex(position(settings_.front_mode));
    back_->setCurrentIndex(position(settings_.back_mode));
    (settings_.shade_model == kGlFlat ? flat_ : smooth_)->setChecked(true);
    width_->setText(NumberFieldText(settings_.line_width));
    size_->setText(NumberFieldText(settings_.point_size));
    (settings_.line_smooth != 0 ? line_smooth_ : line_aliased_)->setChecked(true);
    (settings_.point_smooth != 0 ? point_smooth_ : point_aliased_)->setChecked(true);
    initialising_ = false;
    MarkModified(false);
}

bool CFillModePage::Write() {
    double width = 0, size = 0;
    // Both numbers are read before settings_ is touched. The test stops at the first bad field, so
    // one apply gives at most one message.
    if (!ReadNumberField(width_, QStringLiteral("Width"), width) || !ReadNumberField(size_, QStringLiteral("Size"), size))
        return false;
    settings_.front_face = cw_->isChecked() ? kGlCw : kGlCcw;
    // With no entry selected currentIndex is -1, which would index before the table; max turns it
    // into 0, "Fill".
    settings_.front_mode = kFillModes[std::max(0, front_->currentIndex())];
    settings_.back_mode = kFillModes[std::max(0, back_->currentIndex())];
    settings_.shade_model = flat_->isChecked() ? kGlFlat : kGlSmooth;
    settings_.line_width = width;
    settings_.point_size = size;
    settings_.line_smooth = line_smooth_->isChecked() ? 1 : 0;
    settings_.point_smooth = point_smooth_->isChecked() ? 1 : 0;
    return true;
}

// ---- 3D text --------------------------------------------------------------------

CTextStylePage::CTextStylePage(CText3DWnd& text, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Style"), text, scene, 2, page), text_(text) {
    setObjectName(QStringLiteral("TextStyle"));
    auto* column = new QVBoxLayout(this);
    // The controls are created without a parent; setting the box as parent gives Qt their
    // ownership along with their place in the page.
    const auto group = [this, column](const QString& title, QWidget* control) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        control->setParent(box);
        row->addWidget(control);
        column->addWidget(box);
    };
    deviation_ = new QLineEdit;
    extrusion_ = new QLineEdit;
    format_ = new QComboBox;
    format_->addItems({QStringLiteral("Polygons"), QStringLiteral("Lines")});
    edit_text_ = new QPushButton(QStringLiteral("Edit Text..."));
    group(QStringLiteral("Deviation"), deviation_);
    group(QStringLiteral("Extrusion"), extrusion_);
    group(QStringLiteral("Format"), format_);
    group(QStringLiteral("Text Editor"), edit_text_);
    column->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{deviation_, extrusion_, format_}) Watch(w);
    connect(edit_text_, &QPushButton::clicked, this, [this] { OnEditText(); });
}

void CTextStylePage::OnInitDialog() {
    initialising_ = true;
    deviation_->setText(NumberFieldText(text_.Deviation));
    extrusion_->setText(NumberFieldText(text_.Extrusion));
    // The list runs against the stored numbers: Format 1 is entry 0, "Polygons", and other values
    // show entry 1, "Lines". Write maps them back the same way.
    format_->setCurrentIndex(text_.Format == 1 ? 0 : 1);
    initialising_ = false;
    MarkModified(false);
}

void CTextStylePage::OnEditText() {
    TextLines lines;
    // The editor works on copies, taken from the pending edit if there is one, so opening it a
    // second time before an apply continues from the earlier changes and not from the object's
    // lines.
    for (const CCharLine& line : edited_ ? *edited_ : text_.Lines()) lines.push_back(std::make_unique<CCharLine>(line));
    int angle = text_.TextAngle;
    // A cancelled editor returns here, leaving edited_ and the modified mark as they were.
    if (!RunTextEditor(lines, angle, 4)) return;
    std::vector<CCharLine> edited;
    for (const auto& line : lines) edited.push_back(*line);
    edited_ = std::move(edited);
    MarkModified(true);
}

bool CTextStylePage::Write() {
    double deviation = 0, extrusion = 0;
    if (!ReadNumberField(deviation_, QStringLiteral("Deviation"), deviation) ||
        !ReadNumberField(extrusion_, QStringLiteral("Extrusion"), extrusion))
        return false;
    text_.Deviation = deviation;
    text_.Extrusion = extrusion;
    // With no entry selected the object keeps its format.
    if (format_->currentIndex() >= 0) text_.Format = format_->currentIndex() == 0 ? 1 : 0;
    // An empty edited_ means the editor changed nothing, and the object's lines stay. The reset
    // matters because the lines were moved out: the next OnEditText then starts from the object's
    // lines again.
    if (edited_) text_.SetLines(std::move(*edited_));
    edited_.reset();
    return true;
}

}  // namespace trevik
