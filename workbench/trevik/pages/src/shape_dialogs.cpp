/*
 * Builds two modal dialogs that edit a private copy of a style. Each constructor creates the
 * widgets, loads the style into them while initializing_ is set, clears the flag and then connects
 * the handlers that write user changes straight into style_. A new thickness also goes through
 * RefreshSamples, which redraws the style list at that width. Nothing reaches the shape from here:
 * the caller reads style() after the dialog is accepted, and a cancelled dialog is simply not
 * read.
 */
#include "shape_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

#include "field_help.h"
#include "glemmar/color_list.h"
#include "page_pens.h"
#include "platform/ui/context_help.h"
#include "style_combos.h"

namespace trevik {

// A cancelled picker returns an invalid colour; `colour` is then left as it was, so callers can
// pass a field of their style directly. The picker opens at black, whatever `colour` holds.
bool ChooseColour(QWidget* parent, std::uint32_t& colour) {
    const QColor chosen = QColorDialog::getColor(Qt::black, parent);
    if (!chosen.isValid()) return false;
    colour = FromColor(chosen);
    return true;
}

namespace {

// The custom colour is set before the entries are created, and the "&..." handlers repeat these
// two calls in the same order when a new colour is picked.
glemmar::CColorList* ColourList(QWidget* parent, std::uint32_t colour, int item_height) {
    auto* list = new glemmar::CColorList(parent);
    list->SetCustomColor(colour);
    list->CreateColorList(item_height);
    return list;
}

// The fields' help entries; a field left out leads to the dialog's.
void SetHelpIds(std::initializer_list<std::pair<QWidget*, int>> fields) {
    for (const auto& [field, id] : fields) platform::ui::SetControlId(field, id);
}

}  // namespace

CRectProperties::CRectProperties(const FrameStyle& style, QWidget* parent) : QDialog(parent), style_(style) {
    setObjectName(QStringLiteral("RectProperties"));
    setWindowTitle(QStringLiteral("Properties"));
    auto* top = new QVBoxLayout(this);
    auto* border = new QGroupBox(QStringLiteral("Border"), this);
    auto* bg = new QGridLayout(border);
    no_border_ = new QCheckBox(QStringLiteral("No border"), border);
    styles_ = new CLineStyle(border);
    thickness_ = new CLineThick(border);
    border_more_ = new QPushButton(QStringLiteral("&..."), border);
    // Taken from the button so that the lists beside it match its height, with 16 as the least. It
    // must be known before the first colour list is made, and later refills reuse it.
    item_height_ = std::max(border_more_->sizeHint().height(), 16);
    border_colors_ = ColourList(border, style_.border_color, item_height_);
    bg->addWidget(no_border_, 0, 0, 1, 3);
    bg->addWidget(new QLabel(QStringLiteral("&Style and Thickness (pts)"), border), 1, 0, 1, 3);
    bg->addWidget(styles_, 2, 0, 1, 2);
    bg->addWidget(thickness_, 2, 2);
    bg->addWidget(new QLabel(QStringLiteral("&Color (RGB):"), border), 3, 0);
    bg->addWidget(border_colors_, 3, 1);
    bg->addWidget(border_more_, 3, 2);
    auto* area = new QGroupBox(QStringLiteral("Area"), this);
    auto* ag = new QGridLayout(area);
    hollow_ = new QCheckBox(QStringLiteral("Hollow"), area);
    pattern_ = new CHatchStyle(area);
    fill_more_ = new QPushButton(QStringLiteral("&..."), area);
    fill_colors_ = ColourList(area, style_.fill_color, item_height_);
    ag->addWidget(hollow_, 0, 0, 1, 3);
    ag->addWidget(new QLabel(QStringLiteral("&Pattern:"), area), 1, 0);
    ag->addWidget(pattern_, 1, 1, 1, 2);
    ag->addWidget(new QLabel(QStringLiteral("&Color (RGB):"), area), 2, 0);
    ag->addWidget(fill_colors_, 2, 1);
    ag->addWidget(fill_more_, 2, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(border);
    top->addWidget(area);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TakeFieldHelp(this, 7140);
    SetHelpIds({{no_border_, 8351}, {styles_, 8333}, {thickness_, 7385}, {border_colors_, 7384}, {border_more_, 7389},
                {hollow_, 7253}, {pattern_, 7246}, {fill_colors_, 7249}, {fill_more_, 7248}});

    // A border that is switched off has no line style to show, so the list starts at entry 0.
    // Clearing "No border" later then picks up that entry as the style.
    styles_->m_nCurStyle = style_.border_style == kPenNull ? 0 : style_.border_style;
    // Runs while initializing_ is still set, so it keeps the entry chosen on the line before
    // instead of taking style_.border_style, which may be the null pen.
    RefreshSamples();
    thickness_->m_dThickness = style_.border_width;
    thickness_->FillThicknesses(item_height_);
    no_border_->setChecked(style_.border_style == kPenNull);
    pattern_->m_nCurHatch = style_.hatch;
    pattern_->FillHatches(item_height_);
    // For any other value the box keeps its unchecked default, and OnHollow below then stores 1.
    if (style_.filled == 0) hollow_->setChecked(true);
    else if (style_.filled == 1) hollow_->setChecked(false);
    // Must be cleared before the two calls below, which return at once while it is set. They
    // enable or disable the dependent fields for the loaded style and write the normalized values
    // back into style_.
    initializing_ = false;
    OnNoBorder();
    OnHollow();

    // clicked comes from the user and not from setChecked, so loading the boxes above could not
    // trigger these handlers.
    connect(no_border_, &QCheckBox::clicked, this, [this] { OnNoBorder(); });
    connect(hollow_, &QCheckBox::clicked, this, [this] { OnHollow(); });
    connect(styles_, &QComboBox::currentIndexChanged, this, [this] {
        if (!initializing_) style_.border_style = styles_->GetSelectedStyle();
    });
    // Runs at each change of the text, so the width and the samples follow the typing. Picking an
    // entry is handled by activated below, which reads the chosen item instead of the edit field.
    connect(thickness_, &QComboBox::editTextChanged, this, [this] {
        if (initializing_) return;
        style_.border_width = thickness_->GetThickness("EditControl");
        RefreshSamples();
    });
    connect(thickness_, &QComboBox::activated, this, [this] {
        style_.border_width = thickness_->GetThickness("ListControl");
        RefreshSamples();
    });
    connect(border_colors_, &QComboBox::activated, this, [this] { style_.border_color = border_colors_->GetSelectedColor(); });
    connect(fill_colors_, &QComboBox::activated, this, [this] { style_.fill_color = fill_colors_->GetSelectedColor(); });
    connect(pattern_, &QComboBox::activated, this, [this] { style_.hatch = pattern_->GetHatch(); });
    // The new colour goes into style_ first and the list is then rebuilt around it. Leaving the
    // picker skips both, so list and style stay in step.
    connect(border_more_, &QPushButton::clicked, this, [this] {
        if (!ChooseColour(this, style_.border_color)) return;
        border_colors_->SetCustomColor(style_.border_color);
        border_colors_->CreateColorList(item_height_);
    });
    connect(fill_more_, &QPushButton::clicked, this, [this] {
        if (!ChooseColour(this, style_.fill_color)) return;
        fill_colors_->SetCustomColor(style_.fill_color);
        fill_colors_->CreateColorList(item_height_);
    });
}

// Refills the style list because its samples are pictures drawn at a fixed width. Once the dialog
// is running, the current style is copied to the list first, since the refill clears the selection
// and restores it from m_nCurStyle.
void CRectProperties::RefreshSamples() {
    styles_->m_nSampleWidth = SampleWidth(style_.border_width, item_height_, logicalDpiX(), false);
    if (!initializing_) styles_->m_nCurStyle = style_.border_style;
    // The earlier value is put back rather than false: the constructor calls this in the middle of
    // loading, and the flag has to stay set until it has finished.
    const bool blocked = initializing_;
    initializing_ = true;
    styles_->FillStyles(item_height_);
    initializing_ = blocked;
}

void CRectProperties::OnNoBorder() {
    if (initializing_) return;
    const bool none = no_border_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{styles_, thickness_, border_colors_, border_more_}) w->setEnabled(!none);
    // With nothing selected the list reports -1, which becomes 0 here so that a visible border has
    // a valid style.
    style_.border_style = none ? kPenNull : std::max(styles_->GetSelectedStyle(), 0);
}

// Hollow only changes `filled` and greys the fields out; pattern and colour stay in style_, so
// clearing the box brings the old fill back.
void CRectProperties::OnHollow() {
    if (initializing_) return;
    const bool hollow = hollow_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{pattern_, fill_colors_, fill_more_}) w->setEnabled(!hollow);
    style_.filled = hollow ? 0 : 1;
    // Read again from the list, so a hatch code that the list does not offer turns into -999 as
    // soon as a filled shape is opened.
    if (!hollow) style_.hatch = pattern_->GetHatch();
}

// Follows the loading order of CRectProperties, but no field depends on another, so no handler has
// to run once the flag is cleared. The direction in the style has no control here and passes
// through unchanged.
CLineProperties::CLineProperties(const LineStyle& style, QWidget* parent) : QDialog(parent), style_(style) {
    setObjectName(QStringLiteral("LineProperties"));
    setWindowTitle(QStringLiteral("Properties"));
    auto* top = new QVBoxLayout(this);
    auto* line = new QGroupBox(QStringLiteral("Line"), this);
    auto* lg = new QGridLayout(line);
    styles_ = new CLineStyle(line);
    thickness_ = new CLineThick(line);
    auto* more = new QPushButton(QStringLiteral("&..."), line);
    item_height_ = std::max(more->sizeHint().height(), 16);
    colors_ = ColourList(line, style_.line_color, item_height_);
    lg->addWidget(new QLabel(QStringLiteral("&Style and Thickness (pts)"), line), 0, 0, 1, 3);
    lg->addWidget(styles_, 1, 0, 1, 2);
    lg->addWidget(thickness_, 1, 2);
    lg->addWidget(new QLabel(QStringLiteral("&Color (RGB):"), line), 2, 0);
    lg->addWidget(colors_, 2, 1);
    lg->addWidget(more, 2, 2);
    auto* arrow = new QGroupBox(QStringLiteral("Arrow"), this);
    auto* ag = new QGridLayout(arrow);
    at_start_ = new QCheckBox(QStringLiteral("At S&tart:"), arrow);
    at_end_ = new QCheckBox(QStringLiteral("At &End:"), arrow);
    length_ = new CFontSize(arrow);
    ag->addWidget(at_start_, 0, 0);
    ag->addWidget(at_end_, 0, 1);
    ag->addWidget(new QLabel(QStringLiteral("Arrow &Length (pts):"), arrow), 1, 0);
    ag->addWidget(length_, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    top->addWidget(line);
    top->addWidget(arrow);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TakeFieldHelp(this, 7197);
    SetHelpIds({{styles_, 7540}, {thickness_, 7541}, {colors_, 7542}, {more, 7543}, {at_start_, 7260}, {at_end_, 7284},
                {length_, 7245}});

    // Set before RefreshSamples, which during loading selects whatever m_nCurStyle holds.
    styles_->m_nCurStyle = style_.line_style;
    RefreshSamples();
    thickness_->m_dThickness = style_.line_width;
    thickness_->FillThicknesses(item_height_);
    length_->m_dCurSize = style_.arrow_length;
    length_->FillSizes(item_height_);
    // Any non-zero value shows as checked; the stored number is changed to 1 or 0 only when the
    // user clicks the box.
    at_start_->setChecked(style_.arrow_at_start != 0);
    at_end_->setChecked(style_.arrow_at_end != 0);
    initializing_ = false;

    connect(styles_, &QComboBox::currentIndexChanged, this, [this] {
        if (!initializing_) style_.line_style = styles_->GetSelectedStyle();
    });
    connect(thickness_, &QComboBox::editTextChanged, this, [this] {
        if (initializing_) return;
        style_.line_width = thickness_->GetThickness("EditControl");
        RefreshSamples();
    });
    connect(thickness_, &QComboBox::activated, this, [this] {
        style_.line_width = thickness_->GetThickness("ListControl");
        RefreshSamples();
    });
    connect(colors_, &QComboBox::activated, this, [this] { style_.line_color = colors_->GetSelectedColor(); });
    connect(more, &QPushButton::clicked, this, [this] {
        if (!ChooseColour(this, style_.line_color)) return;
        colors_->SetCustomColor(style_.line_color);
        colors_->CreateColorList(item_height_);
    });
    connect(at_start_, &QCheckBox::clicked, this, [this](bool on) { style_.arrow_at_start = on ? 1 : 0; });
    connect(at_end_, &QCheckBox::clicked, this, [this](bool on) { style_.arrow_at_end = on ? 1 : 0; });
    // Needs no RefreshSamples, unlike the thickness, because the style samples show plain lines
    // without arrowheads.
    connect(length_, &QComboBox::editTextChanged, this, [this] {
        if (!initializing_) style_.arrow_length = length_->GetSize("EditControl");
    });
    connect(length_, &QComboBox::activated, this, [this] { style_.arrow_length = length_->GetSize("ListControl"); });
}

// Works like its namesake in CRectProperties: select the current style, refill under the flag,
// then put the flag back to what it was.
void CLineProperties::RefreshSamples() {
    styles_->m_nSampleWidth = SampleWidth(style_.line_width, item_height_, logicalDpiX(), false);
    if (!initializing_) styles_->m_nCurStyle = style_.line_style;
    const bool blocked = initializing_;
    initializing_ = true;
    styles_->FillStyles(item_height_);
    initializing_ = blocked;
}

}  // namespace trevik
