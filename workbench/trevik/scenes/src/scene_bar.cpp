/*
 * Lets the user set the page zoom, the scene frame, the page set-up and the background colour of
 * one view. Zooms set by the user pass through UserZoom, which drops the wheel's zoom, and end in
 * ApplyZoom, which clamps the value and hands it to the view. Setting a control from code can fire
 * the same signals as a user's edit, so filling_ is raised around such changes and the handlers
 * that test it do nothing meanwhile. Colours travel as a COLORREF with red in the lowest byte.
 */
#include "scene_bar.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

#include "glemmar/color_list.h"
#include "lorvex/conversions.h"
#include "platform/ui/context_help.h"
#include "scene_frame.h"
#include "scene_print.h"
#include "scene_view.h"
#include "scene_window.h"

namespace trevik {

namespace {
// "75%" gives 75, and text the conversion rejects gives 100. The range is not checked here;
// ApplyZoom and OnZoomFieldLeft clamp the result.
int ReadPercent(const QString& text) {
    std::string digits = text.toStdString();
    digits.erase(std::remove(digits.begin(), digits.end(), '%'), digits.end());
    int value = 100;
    if (lorvex::CString_to_IntVal(digits, value) == 0) value = 100;
    return value;
}
}  // namespace

CSceneBar::CSceneBar(CPlot3DFrm& frame) : QWidget(&frame), frame_(frame) {
    setObjectName(QStringLiteral("SceneBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    auto* refresh = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this);
    refresh->setObjectName(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setStatusTip(QStringLiteral("Refresh page view, show OpenGL redrawing area and page layout"));
    row->addWidget(refresh);
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QStringLiteral("Zoom"));
    zoom_->setEditable(true);
    // A typed "10" stays 10 (no completion to "100%"), and Enter adds no item.
    zoom_->setCompleter(nullptr);
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoom_->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%")});
    zoom_->setCurrentIndex(3);
    zoom_->setToolTip(QStringLiteral("Set new zoom mode"));
    zoom_->setStatusTip(QStringLiteral("Set new page view scale"));
    row->addWidget(zoom_);
    spin_ = new QSpinBox(this);
    // The same limits as the clamps in ApplyZoom and OnZoomFieldLeft; change them together.
    spin_->setRange(25, 100);
    spin_->setValue(100);
    spin_->setMaximumWidth(20);
    row->addWidget(spin_);
    auto* one = new QPushButton(QStringLiteral("1:1"), this);
    one->setObjectName(QStringLiteral("OneToOne"));
    one->setMaximumWidth(40);
    one->setToolTip(QStringLiteral("Return zoom mode to 1:1"));
    one->setStatusTip(QStringLiteral("Return page view to 100%"));
    row->addWidget(one);
    auto* setup = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
    setup->setObjectName(QStringLiteral("PageSetup"));
    setup->setToolTip(QStringLiteral("Page Setup"));
    setup->setStatusTip(QStringLiteral("Show dialog box for the print and page setup"));
    row->addWidget(setup);
    page_ = new QLineEdit(QStringLiteral("Paper"), this);
    page_->setReadOnly(true);
    page_->setMinimumWidth(90);
    page_->setToolTip(QStringLiteral("Current page selection"));
    page_->setStatusTip(QStringLiteral("Shows currently selected page in the Print Setup"));
    row->addWidget(page_, 1);
    colours_ = new glemmar::CColorList(this);
    colours_->setObjectName(QStringLiteral("Background"));
    colours_->setToolTip(QStringLiteral("Choose background color "));
    colours_->setStatusTip(QStringLiteral("Choose background color."));
    row->addWidget(colours_);
    auto* more = new QPushButton(QStringLiteral("&..."), this);
    more->setObjectName(QStringLiteral("MoreColors"));
    more->setMaximumWidth(32);
    more->setToolTip(QStringLiteral("More Colors"));
    more->setStatusTip(QStringLiteral("Select more colors"));
    row->addWidget(more);
    // Kept for later, as the colour list is rebuilt at this height for each new custom colour. A
    // button hint of 30 gives 22, one of 20 gives the minimum of 16.
    item_height_ = std::max(16, more->sizeHint().height() - 8);
    filling_ = true;
    colours_->SetCustomColor(0);
    colours_->CreateColorList(item_height_);
    filling_ = false;
    platform::ui::SetControlId(this, 7318);
    for (const auto& [field, id] : {std::pair<QWidget*, int>{refresh, 9015}, std::pair<QWidget*, int>{zoom_, 9016},
                                    std::pair<QWidget*, int>{spin_, 7339}, std::pair<QWidget*, int>{one, 9017},
                                    std::pair<QWidget*, int>{setup, 7346}, std::pair<QWidget*, int>{page_, 7342},
                                    std::pair<QWidget*, int>{colours_, 7349}, std::pair<QWidget*, int>{more, 7351}})
        platform::ui::SetControlId(field, id);

    // The handlers are connected after the controls have their first values, so these do not reach
    // UserZoom. That matters because the frame creates this bar before its view, and UserZoom
    // needs the view.
    connect(zoom_, &QComboBox::activated, this, [this](int index) {
        // Must match the items added to the combo box in value and order; an index outside 0 to 3
        // counts as 100.
        const int percents[4] = {25, 50, 75, 100};
        UserZoom(index >= 0 && index < 4 ? percents[index] : 100, true);
    });
    connect(zoom_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Runs at each change of the text: typing 50 first applies 5, clamped to 25, and then 50.
        // The spin box stays as it is until OnZoomFieldLeft, so that it does not write into the
        // field during typing.
        if (!filling_) UserZoom(ReadPercent(text), false);
    });
    if (zoom_->lineEdit() != nullptr) connect(zoom_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnZoomFieldLeft(); });
    connect(spin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (filling_) return;
        // Without the flag setEditText would come back through editTextChanged and apply the zoom
        // twice.
        filling_ = true;
        zoom_->setEditText(QString::number(value));
        filling_ = false;
        UserZoom(value, false);
    });
    connect(one, &QPushButton::clicked, this, [this] {
        filling_ = true;
        spin_->setValue(100);
        zoom_->setEditText(QStringLiteral("100%"));
        filling_ = false;
        UserZoom(100, false);
    });
    connect(refresh, &QPushButton::clicked, this, [this] {
        CSceneCtrl& scene = frame_.scene_window().scene();
        // Each click flips the scene frame on or off. The zoom is applied again through ApplyZoom
        // directly, so the wheel's zoom is not reset as UserZoom would do.
        scene.ShowSceneFrame = scene.ShowSceneFrame != 0 ? 0 : 1;
        frame_.scene_window().SetModified();
        ApplyZoom(zoom_percent_, false);
    });
    connect(setup, &QPushButton::clicked, this, [this] { PageSetup(*frame_.view()); });
    connect(colours_, &QComboBox::activated, this, [this] {
        if (!filling_) OnColourChosen(colours_->GetSelectedColor());
    });
    connect(more, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(Qt::black, this);
        // An invalid colour means the dialog was cancelled.
        if (!chosen.isValid()) return;
        // Red 255, green 128 and blue 0 pack to 0x0080FF.
        const fenwic::COLORREF colour = static_cast<fenwic::COLORREF>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
        filling_ = true;
        colours_->SetCustomColor(colour);
        colours_->CreateColorList(item_height_);
        filling_ = false;
        OnColourChosen(colour);
    });
}

void CSceneBar::ApplyZoom(int percent, bool move_spin) {
    const double z = std::clamp(percent / 100.0, 0.25, 1.0);
    // The half rounds to the nearest percent: 100 * 0.29 comes out just under 29 in floating
    // point, and a bare cast would store 28. Out-of-range input is already clamped, 10 to 25 and
    // 250 to 100.
    zoom_percent_ = static_cast<int>(100 * z + 0.5);
    if (move_spin) {
        filling_ = true;
        spin_->setValue(zoom_percent_);
        filling_ = false;
    }
    frame_.view()->SetZoom(z);
}

void CSceneBar::UserZoom(int percent, bool move_spin) {
    // The wheel's text goes together with its zoom. If it stayed, OnZoomFieldLeft could take a
    // typed zoom with the same text for the wheel's and leave the spin box behind.
    wheel_text_.clear();
    frame_.view()->ResetWheelZoom();
    ApplyZoom(percent, move_spin);
}

void CSceneBar::ShowViewZoom() {
    wheel_text_ = QString::number(std::lround(100 * frame_.view()->Zoom(0))) + "%";
    // Unguarded, the text would be read back as a typed zoom, and UserZoom would undo the wheel's
    // zoom just shown. zoom_percent_ is left alone and keeps the bar's own share.
    filling_ = true;
    zoom_->setEditText(wheel_text_);
    filling_ = false;
}

void CSceneBar::OnZoomFieldLeft() {
    if (!wheel_text_.isEmpty() && zoom_->currentText() == wheel_text_) return;
    // Only tidies the controls, as the zoom was applied during typing: a typed 10 becomes "25%"
    // with the spin box at 25.
    const int value = std::clamp(ReadPercent(zoom_->currentText()), 25, 100);
    filling_ = true;
    spin_->setValue(value);
    zoom_->setEditText(QString::number(value) + "%");
    filling_ = false;
}

void CSceneBar::OnColourChosen(fenwic::COLORREF colour) {
    CSceneCtrl& scene = frame_.scene_window().scene();
    // Unpacks the bytes in the order the More Colors handler packs them, red lowest.
    scene.BackgroundColor[0].SetValue(ColourComponent(static_cast<int>(colour & 0xFF)));
    scene.BackgroundColor[1].SetValue(ColourComponent(static_cast<int>((colour >> 8) & 0xFF)));
    scene.BackgroundColor[2].SetValue(ColourComponent(static_cast<int>((colour >> 16) & 0xFF)));
    frame_.scene_window().SetModified();
    frame_.scene_window().RedrawViews(nullptr);
}

void CSceneBar::SetBackgroundColor(int red, int green, int blue) {
    // Each component must lie in 0 to 255, or it would spill into its neighbour's byte. Only the
    // swatch changes here; the scene's colour is not written, so the view can call this without
    // marking the scene modified.
    const fenwic::COLORREF colour = static_cast<fenwic::COLORREF>(red | (green << 8) | (blue << 16));
    // Spares rebuilding the list when the colour is the one already shown.
    if (colour == colours_->GetCustomColor()) return;
    filling_ = true;
    colours_->SetCustomColor(colour);
    colours_->CreateColorList(item_height_);
    filling_ = false;
}

void CSceneBar::SetPageText(const QString& text) { page_->setText(text); }

SceneBarRecord CSceneBar::StoreRecord() const { return {zoom_percent_, colours_->GetCustomColor()}; }

// With a stored 150 the view draws at 100 and the field reads "100%", yet StoreRecord gives back
// 150 until ApplyZoom runs again. The wheel's zoom is not reset.
void CSceneBar::LoadRecord(const SceneBarRecord& record) {
    filling_ = true;
    zoom_->setEditText(QString::number(record.zoom_percent));
    filling_ = false;
    ApplyZoom(record.zoom_percent, true);
    OnZoomFieldLeft();
    // Zoom percent as stored, even where it lies outside the bar's range.
    zoom_percent_ = record.zoom_percent;
    filling_ = true;
    colours_->SetCustomColor(record.colour);
    colours_->CreateColorList(item_height_);
    filling_ = false;
}

}  // namespace trevik
