// The "Fog" and "Depth Function" pages.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "glemmar/color_list.h"
#include "glyph_pages.h"
#include "lorvex/conversions.h"
#include "platform/prompt.h"
#include "scene_window.h"

namespace trevik {

namespace {
// Implements two pages that edit an object's fog and its depth and alpha tests, or the scene's
// defaults for them when the kind is 1. Both build their widgets in the constructor and copy the
// object's values in during OnInitDialog, but they store them differently. The fog page has time
// functions bound to sliders and adds its plain values through Write. The test page has no bound
// controls and replaces ApplyChanges as a whole, checking its input before it changes the object.
const QStringList kComparisons = {"Never", "Less", "Equal", "Greater", "Less or equal", "Not equal", "Greater or equal", "Always"};
// Entry k is the OpenGL comparison constant for label k above, so the two tables must be changed
// together. The order is not numeric: "Greater" at index 3 is 0x0204 and "Less or equal" at index
// 4 is 0x0203, so an index cannot be had by subtracting 0x0200.
constexpr int kComparisonFunctions[8] = {0x0200, 0x0201, 0x0202, 0x0204, 0x0203, 0x0205, 0x0206, 0x0207};
// Turns a stored constant back into a list position, so 0x0203 gives 4. A value outside the table
// gives the caller's fallback, which keeps the combo box on a valid entry.
int ComparisonIndex(int function, int fallback) {
    for (int k = 0; k < 8; ++k)
        if (kComparisonFunctions[k] == function) return k;
    return fallback;
}
}  // namespace

CGlyphFogPage::CGlyphFogPage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page)
    : CGlyphPage(QStringLiteral("Fog"), object, scene, kind, page) {
    setObjectName(QStringLiteral("FogPage"));
    auto* column = new QVBoxLayout(this);
    behaviour_ = new QGroupBox(QStringLiteral("Behavior"), this);
    auto* inner = new QVBoxLayout(behaviour_);
    auto* buttons = new QGroupBox(behaviour_);
    buttons->setFlat(true);
    fog_ = AddTriState(buttons);
    inner->addWidget(buttons);
    auto* row = new QHBoxLayout;
    mode_ = new QComboBox(behaviour_);
    mode_->addItems({"Linear", "Exp", "Exp2"});
    density_ = new QLineEdit(behaviour_);
    density_->setObjectName(QStringLiteral("Density"));
    row->addWidget(new QLabel(QStringLiteral("Mode"), behaviour_));
    row->addWidget(mode_);
    row->addWidget(new QLabel(QStringLiteral("Density"), behaviour_));
    row->addWidget(density_);
    inner->addLayout(row);
    column->addWidget(behaviour_);
    parameters_ = new QGroupBox(QStringLiteral("Parameters"), this);
    auto* grid = new QGridLayout(parameters_);
    // Controls 0..3 colour, 4 start, 5 end, as the rows are made.
    colour_ = new QGroupBox(QStringLiteral("Color"), this);
    auto* colours = new QGridLayout(colour_);
    list_ = AddColourList(colour_, &more_);
    default_ = new QCheckBox(QStringLiteral("Default"), colour_);
    colours->addWidget(list_, 0, 0, 1, 3);
    colours->addWidget(more_, 0, 3);
    colours->addWidget(default_, 0, 4);
    const char* names[4] = {"R =", "G =", "B =", "A ="};
    for (int k = 0; k < 4; ++k) AddRow(colours, k + 1, QString::fromUtf8(names[k]), true, "0", "1");
    // Start and end must come after the four colour rows, because OnInitDialog reaches them as
    // controls_[4] and controls_[5].
    AddRow(grid, 0, QStringLiteral("S ="), true, "F", "N")->edit()->setObjectName(QStringLiteral("FogStart"));
    AddRow(grid, 1, QStringLiteral("E ="), true, "F", "N")->edit()->setObjectName(QStringLiteral("FogEnd"));
    // The column decides the place on screen, so the parameters stand above the colour although
    // their rows were made later.
    column->addWidget(parameters_);
    column->addWidget(colour_);
    column->addWidget(RedrawBoxes());
    Watch(mode_);
    Watch(density_);
    for (QRadioButton* b : {fog_.standard, fog_.enable, fog_.disable})
        connect(b, &QRadioButton::clicked, this, [this] { OnFogMode(); });
    // No separate mark is needed here, as OnDefaultColor marks the page itself; OnFogMode does the
    // same for the buttons.
    connect(default_, &QCheckBox::clicked, this, [this] { OnDefaultColor(); });
    connect(list_, &QComboBox::activated, this, [this] { OnColourPicked(list_, controls_[0].get(), controls_[1].get(), controls_[2].get()); });
    connect(more_, &QPushButton::clicked, this, [this] { OnColourButton(list_, controls_[0].get(), controls_[1].get(), controls_[2].get()); });
}

void CGlyphFogPage::OnInitDialog() {
    object_.SetPageModified(page_, 0);
    CTimeFun* colour[4] = {&object_.FogColorR, &object_.FogColorG, &object_.FogColorB, &object_.FogColorA};
    for (int k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        // Alpha has no part in the colour list, so the fourth control gets a null list and height
        // 0.
        c->Attach(c->edit(), c->slider(), k < 3 ? list_ : nullptr, k < 3 ? item_height_ : 0, 8 + k, 0, 0, colour[k], &window_.scene());
    }
    controls_[4]->Attach(controls_[4]->edit(), controls_[4]->slider(), nullptr, 0, 3, 0, 0, &object_.FogStart, &window_.scene());
    controls_[5]->Attach(controls_[5]->edit(), controls_[5]->slider(), nullptr, 0, 3, 0, 0, &object_.FogEnd, &window_.scene());
    // FogKind is the list position itself: 0 for "Linear", 1 for "Exp", 2 for "Exp2".
    mode_->setCurrentIndex(object_.FogKind);
    fog_.Set(object_.FogMode);
    std::string text;
    lorvex::DblVal_to_CString(text, object_.FogDensity);
    density_->setText(QString::fromStdString(text));
    if (kind_ == 1) {
        colour_->setTitle(QStringLiteral("Default fog color"));
        parameters_->setTitle(QStringLiteral("Default fog parameters"));
        behaviour_->setTitle(QStringLiteral("Default fog behavior"));
        // The scene's fog is itself the default, so it cannot defer to another setting.
        fog_.standard->setEnabled(false);
    }
    default_->setChecked(object_.FogColorMode == -1);
    // Runs after the buttons and the "Default" box are set, because both handlers read them.
    OnDefaultColor();
    OnFogMode();
    initialising_ = false;
    MarkModified(true);
}

void CGlyphFogPage::OnDefaultColor() {
    // Own colour needs fog enabled and "Default" clear. For an object with fog enabled and
    // FogColorMode -1, the four channels are locked while the "Default" box stays open, so the
    // user can switch to an own colour.
    const bool own = !default_->isChecked() && fog_.enable->isChecked();
    for (int k = 0; k < 4; ++k) {
        controls_[static_cast<std::size_t>(k)]->edit()->setEnabled(own);
        controls_[static_cast<std::size_t>(k)]->slider()->setEnabled(own);
    }
    default_->setEnabled(kind_ == 2 && fog_.enable->isChecked());
    MarkModified(true);
}

void CGlyphFogPage::OnFogMode() {
    MarkModified(true);
    const bool on = fog_.enable->isChecked();
    density_->setEnabled(on);
    mode_->setEnabled(on);
    parameters_->setEnabled(on);
    colour_->setEnabled(on);
    // While fog is off the disabled colour group greys everything in it. Once it is on, the
    // channels need this call: they may have been disabled one by one when the page opened with
    // fog off, and enabling the group would not revive them.
    if (on) OnDefaultColor();
}

bool CGlyphFogPage::Write() {
    object_.FogMode = fog_.Get(object_.FogMode);
    if (mode_->currentIndex() >= 0) object_.FogKind = mode_->currentIndex();
    double density = 0;
    // The density is a plain number and not a time function. Any result but 1 refuses the apply
    // before FogDensity is touched.
    if (lorvex::CString_to_DblVal(density_->text().toStdString(), density) != 1) return false;
    object_.FogDensity = density;
    // -1 defers to the default colour, 1 uses the object's own.
    object_.FogColorMode = default_->isChecked() ? -1 : 1;
    return true;
}

// ---- depth and alpha tests ---------------------------------------------------

CGlyphTestPage::CGlyphTestPage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page)
    : CGlyphPage(QStringLiteral("Depth Function"), object, scene, kind, page) {
    setObjectName(QStringLiteral("TestPage"));
    auto* column = new QVBoxLayout(this);
    const bool scene_kind = kind == 1;
    // A group of a test: its three buttons and its comparison list.
    const auto group = [&](const char* title, const char* test, TriState& tri, QComboBox*& list) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* rows = new QVBoxLayout(box);
        auto* buttons = new QGroupBox(box);
        buttons->setFlat(true);
        const QString what = QString::fromUtf8(test);
        // With "depth test" the first button reads "Enable scene depth test" for kind 1 and
        // "Enable custom depth test for this object" otherwise.
        tri = AddTriState(buttons,
                          scene_kind ? "Enable scene " + what : "Enable custom " + what + " for this object",
                          scene_kind ? "Disable scene " + what : "Disable custom " + what + " for this object",
                          scene_kind ? QStringLiteral("Default") : QStringLiteral("Accumulate default scene setting"));
        rows->addWidget(buttons);
        list = new QComboBox(box);
        list->addItems(kComparisons);
        rows->addWidget(new QLabel(QStringLiteral("Comparison procedure"), box));
        rows->addWidget(list);
        column->addWidget(box);
        return rows;
    };
    group("Depth Function", "depth test", depth_, depth_list_);
    QVBoxLayout* alpha_rows = group("Alpha Function", "alpha test", alpha_, alpha_list_);
    reference_ = new QLineEdit(this);
    reference_->setObjectName(QStringLiteral("Reference"));
    alpha_rows->addWidget(new QLabel(QStringLiteral("Reference Value"), this));
    alpha_rows->addWidget(reference_);
    column->addStretch(1);
    Watch(depth_list_);
    Watch(alpha_list_);
    Watch(reference_);
    // Each list follows its own "Enable" button, and the reference value follows the alpha test.
    // The lambda captures this alone, so the copies held by the connections stay usable after the
    // constructor returns.
    const auto modes = [this] {
        depth_list_->setEnabled(depth_.enable->isChecked());
        alpha_list_->setEnabled(alpha_.enable->isChecked());
        reference_->setEnabled(alpha_.enable->isChecked());
    };
    for (QRadioButton* b : {depth_.standard, depth_.enable, depth_.disable, alpha_.standard, alpha_.enable, alpha_.disable})
        connect(b, &QRadioButton::clicked, this, modes);
}

void CGlyphTestPage::OnInitDialog() {
    object_.SetPageModified(page_, 0);
    reference_->setText(QString::fromStdString(object_.AlphaReference.Text()));
    // An unknown stored constant shows as "Always" (7) for alpha and as "Less" (1) for depth.
    alpha_list_->setCurrentIndex(ComparisonIndex(object_.AlphaFunc, 7));
    depth_list_->setCurrentIndex(ComparisonIndex(object_.DepthFunc, 1));
    depth_.Set(object_.DepthTestMode);
    alpha_.Set(object_.AlphaTestMode);
    if (kind_ == 1) {
        depth_.standard->setEnabled(false);
        alpha_.standard->setEnabled(false);
    }
    // Setting the buttons from code emits no click, so the enabled states are worked out here once
    // more.
    depth_list_->setEnabled(depth_.enable->isChecked());
    alpha_list_->setEnabled(alpha_.enable->isChecked());
    reference_->setEnabled(alpha_.enable->isChecked());
    initialising_ = false;
    MarkModified(true);
}

// Does the whole apply itself, without the base version: an unmodified page succeeds at once, and
// otherwise the object is updated, the window marked and the page's own mark cleared, in that
// order.
bool CGlyphTestPage::ApplyChanges() {
    if (!IsModified()) return true;
    // The text goes into a local time function first and is tried at t = 0. If that yields no
    // value, the user is told and the object still has all its old settings, since the first write
    // comes after this test.
    CTimeFun reference(reference_->text().toStdString());
    if (reference.Evaluate(0) == kNoValue) {
        platform::ask("Syntax Error.", platform::PromptKind::ok, platform::PromptSeverity::error);
        return false;
    }
    object_.AlphaTestMode = alpha_.Get(object_.AlphaTestMode);
    // The object holds the OpenGL constant and not the list position: index 4 stores 0x0203. The
    // test for -1 also keeps the table from being read out of range when nothing is selected.
    if (alpha_list_->currentIndex() >= 0) object_.AlphaFunc = kComparisonFunctions[alpha_list_->currentIndex()];
    reference.CopyTo(&object_.AlphaReference);
    object_.DepthTestMode = depth_.Get(object_.DepthTestMode);
    if (depth_list_->currentIndex() >= 0) object_.DepthFunc = kComparisonFunctions[depth_list_->currentIndex()];
    object_.UpdateObject(nullptr, page_, 1);
    window_.SetModified();
    MarkModified(false);
    return true;
}

}  // namespace trevik
