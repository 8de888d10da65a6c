/*
 * Builds the bar's widgets and turns their signals into ruler units and a zoom for the view.
 * Choosing, typing, stepping and 1:1 all end in ApplyZoom, which clamps, remembers the percentage
 * and marks the frame modified; the steps get there by writing into the zoom box. Because the
 * widgets update one another, initializing_ is raised while code sets them, and the unit and zoom
 * handlers then return at once.
 */
#include "page_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "lorvex/conversions.h"
#include "page_frame.h"
#include "page_printer.h"
#include "page_view.h"
#include "platform/archive.h"
#include "rulers.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

constexpr int kZoomEntries[9] = {50, 75, 100, 150, 200, 250, 300, 400, 500};

QToolButton* Button(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

void MarkModified() {
    if (CTrevikFrame* frame = GetTrevikFrame()) frame->SetModified(1);
}

}  // namespace

CPageBar::CPageBar(CPlot2DView* view, CPlot2DFrm* frame, QWidget* parent) : QWidget(parent), view_(view), frame_(frame) {
    setObjectName(QStringLiteral("PageBar"));
    setWindowTitle(QStringLiteral("Page Bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    QToolButton* rulers = Button(this, QStringLiteral("Rulers"), QStringLiteral("Show/Hide Rullers"));
    units_box_ = new QComboBox(this);
    units_box_->setToolTip(QStringLiteral("Choose ruller units "));
    units_box_->addItems({QStringLiteral("Pixels"), QStringLiteral("cm    "), QStringLiteral("Inches")});
    units_box_->setCurrentIndex(units_);
    QToolButton* refresh = Button(this, QStringLiteral("Refresh"), QStringLiteral("Refresh"));
    zoom_ = new QComboBox(this);
    zoom_->setEditable(true);
    // A typed "30" stays 30 (no completion to "300%"), and Enter adds no item.
    zoom_->setCompleter(nullptr);
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoom_->setToolTip(QStringLiteral("Set new zoom mode"));
    for (int z : kZoomEntries) zoom_->addItem(QString::number(z) + "%");
    zoom_->setCurrentIndex(2);
    steps_ = new QSpinBox(this);
    steps_->setRange(50, 500);
    steps_->setValue(100);
    steps_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    steps_->setFixedWidth(18);
    QToolButton* one = Button(this, QStringLiteral("1:1"), QStringLiteral("Return zoom mode to 1:1"));
    QToolButton* setup = Button(this, QStringLiteral("Page Setup"), QStringLiteral("Page Setup"));
    paper_ = new QLineEdit(QStringLiteral("Paper"), this);
    paper_->setReadOnly(true);
    paper_->setToolTip(QStringLiteral("Current page selection"));
    for (QWidget* w : std::initializer_list<QWidget*>{rulers, units_box_, refresh, zoom_, steps_, one, setup, paper_}) row->addWidget(w);
    row->addStretch(1);
    connect(rulers, &QToolButton::clicked, this, [this] { frame_->ToggleRulers(); });
    connect(refresh, &QToolButton::clicked, this, [this] { OnRefresh(); });
    connect(one, &QToolButton::clicked, this, [this] { OnZoomOneToOne(); });
    connect(setup, &QToolButton::clicked, this, [this] { OnPageSetup(); });
    connect(units_box_, &QComboBox::currentIndexChanged, this, [this](int index) { OnUnits(index); });
    connect(zoom_, &QComboBox::activated, this, [this](int index) { OnZoomChosen(index); });
    connect(zoom_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // A choice from the list arrives as its text too; activated takes it.
        if (zoom_->currentIndex() >= 0 && zoom_->itemText(zoom_->currentIndex()) == text) return;
        OnZoomTyped(text);
    });
    connect(steps_, &QSpinBox::valueChanged, this, [this](int value) {
        if (initializing_) return;
        // The number goes in without a percent sign, so it differs from the list's own texts
        // ("150" against "150%") and the handler above hands it to OnZoomTyped.
        zoom_->setEditText(QString::number(value));
    });
    initializing_ = false;
}

void CPageBar::SetPaperText(const QString& text) { paper_->setText(text); }
QString CPageBar::paper_text() const { return paper_->text(); }

// Takes a factor, not a percentage. The clamp also matters during typing: "150" arrives as 1, 15
// and 150 and gives 50, 50 and 150 percent. The box keeps its text, so it can read 30 while the
// page is at 50.
void CPageBar::ApplyZoom(double zoom) {
    zoom = std::clamp(zoom, 0.5, 5.0);
    zoom_percent_ = fenwic::NINT(zoom * 100);
    view_->SetZoom(zoom);
    MarkModified();
}

void CPageBar::OnUnits(int index) {
    // A combo box reports -1 when nothing is selected; the units then stay.
    if (initializing_ || index < 0) return;
    units_ = index;
    for (int k = 0; k < 2; ++k)
        if (CRullerView* ruler = frame_->ruler(k)) ruler->units = index;
    view_->SetZoom(zoom_percent_ / 100.0);
    MarkModified();
}

void CPageBar::OnZoomChosen(int index) {
    if (initializing_) return;
    // Index 3 gives 150 percent, a factor of 1.5; an index outside the nine entries counts as 100
    // percent.
    const int percent = index >= 0 && index < 9 ? kZoomEntries[index] : 100;
    // Without the flag the spin box would write the plain number over the chosen text and zoom
    // through OnZoomTyped before the call below.
    initializing_ = true;
    steps_->setValue(percent);
    initializing_ = false;
    ApplyZoom(percent / 100.0);
}

void CPageBar::OnZoomTyped(const QString& text) {
    if (initializing_) return;
    int value = 100;
    std::string typed = text.toStdString();
    typed.erase(std::remove(typed.begin(), typed.end(), '%'), typed.end());
    // "75%" has lost its sign by now and gives 0.75; when the conversion returns 0 the zoom is 100
    // percent.
    if (lorvex::CString_to_IntVal(typed, value) == 0) value = 100;
    ApplyZoom(value / 100.0);
}

void CPageBar::OnRefresh() {
    // The page drawn again at its zoom, its curves reading the columns
    // changed since; the paper stays as it is (a toggle greyed it on every
    // second press).
    view_->SetZoom(zoom_percent_ / 100.0);
    view_->RepaintNow();
}

void CPageBar::OnZoomOneToOne() {
    // Both boxes change silently, so ApplyZoom runs once, from the last line.
    initializing_ = true;
    steps_->setValue(100);
    zoom_->setEditText(QStringLiteral("100%"));
    initializing_ = false;
    ApplyZoom(1.0);
}

void CPageBar::OnPageSetup() {
    RunPageSetup(this);
    view_->CheckPaper(false);
}

void CPageBar::StoreState(platform::Archive& archive) const {
    // LoadState reads these two 32-bit values in the same order; both must change together.
    archive << static_cast<std::int32_t>(units_) << static_cast<std::int32_t>(zoom_percent_);
}

void CPageBar::LoadState(platform::Archive& archive) {
    const std::int32_t units = archive.read_int32();
    const std::int32_t percent = archive.read_int32();
    // Both values are read before this test, so units out of range leave the archive in step and
    // the present units in force.
    if (units >= 0 && units <= 2) {
        units_box_->setCurrentIndex(units);
        // setCurrentIndex signals only a change, so when the stored units equal the current ones
        // this call is what reaches the rulers.
        OnUnits(units);
    }
    // The limits of ApplyZoom, which is not called here: a stored 20 becomes 50, 900 becomes 500.
    const int clamped = std::clamp(percent, 50, 500);
    initializing_ = true;
    steps_->setValue(clamped);
    zoom_->setEditText(QString::number(clamped) + "%");
    initializing_ = false;
    zoom_percent_ = clamped;
    view_->SetZoom(clamped / 100.0);
}

}  // namespace trevik
