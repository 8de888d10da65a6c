/*
 * Builds the pages on which a light is edited and ties their rows to the light's time functions.
 * Each constructor adds its rows in a fixed order, and the page's OnInitDialog attaches them by
 * their index in controls_, so the two have to be changed together. The Spot page can also work
 * out the direction from the position and enters the result through the same controls as typed
 * text. Its binding and its aim box have no such control and reach the light in Write.
 */
#include "light_pages.h"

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
#include "lorvex/conversions.h"
#include "scene_window.h"
#include "trevik/scenes/light.h"

namespace trevik {

// Rows in order of controls_: 0 to 3 are the position X, Y, Z and W, 4 to 6 the direction, 7 the
// exponent and 8 the cutoff.
CLightSpotPage::CLightSpotPage(CLightWnd& light, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Spot"), light, scene, 0, page), light_(light) {
    setObjectName(QStringLiteral("SpotPage"));
    auto* column = new QVBoxLayout(this);
    column->addLayout(AddBoundTo(&scene_button_, &screen_button_));
    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    auto* grid = new QGridLayout(position);
    AddRow(grid, 0, QStringLiteral("X ="), true, "L", "R");
    AddRow(grid, 1, QStringLiteral("Y ="), true, "B", "T");
    AddRow(grid, 2, QStringLiteral("Z ="), true, "F", "N");
    AddRow(grid, 3, QStringLiteral("W ="), true, "0", "1");
    column->addWidget(position);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* dgrid = new QGridLayout(direction);
    aim_ = new QCheckBox(QStringLiteral("always to scene center"), direction);
    dgrid->addWidget(aim_, 0, 0, 1, 5);
    AddRow(dgrid, 1, QStringLiteral("X ="), true, "-1", "1");
    AddRow(dgrid, 2, QStringLiteral("Y ="), true, "-1", "1");
    AddRow(dgrid, 3, QStringLiteral("Z ="), true, "-1", "1");
    column->addWidget(direction);
    auto* spot = new QGridLayout;
    AddRow(spot, 0, QStringLiteral("Exponent"), false)->edit()->setToolTip(QStringLiteral(" 0<e<128"));
    AddRow(spot, 1, QStringLiteral("Cutoff"), false)->edit()->setToolTip(QStringLiteral(" 0<c<90, 180"));
    column->addLayout(spot);
    column->addWidget(RedrawBoxes());
    // The clicked signal does not fire for setChecked, which is why OnInitDialog calls
    // OnAimToCenter itself.
    connect(aim_, &QCheckBox::clicked, this, [this] { OnAimToCenter(); });
    // Only X, Y and Z are watched, since W takes no part in the aimed direction.
    for (int k = 0; k < 3; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        connect(c->edit(), &QLineEdit::editingFinished, this, [this] { UpdateAimedDirection(); });
        connect(c->slider(), &QSlider::actionTriggered, this, [this] {
            // QSlider emits actionTriggered before its new value has been passed on. The queued
            // call runs once control returns to the event loop, when the controls hold the moved
            // value.
            QMetaObject::invokeMethod(this, [this] { UpdateAimedDirection(); }, Qt::QueuedConnection);
        });
    }
}

void CLightSpotPage::OnInitDialog() {
    light_.SetPageModified(page_, 0);
    CSceneCtrl* scene = &window_.scene();
    CTimeFun* position[4] = {&light_.OffsetX, &light_.OffsetY, &light_.OffsetZ, &light_.OffsetW};
    for (int k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        // X, Y and Z pass 1, 2 and 3 here, and W passes 16.
        c->Attach(c->edit(), c->slider(), nullptr, 0, k < 3 ? k + 1 : 16, 0, 1, position[k], scene);
    }
    for (int k = 0; k < 3; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(4 + k)].get();
        c->Attach(c->edit(), c->slider(), nullptr, 0, 5 + k, 0, 0, &light_.Direction[static_cast<std::size_t>(k)], scene);
    }
    // Exponent and cutoff were added without a slider, hence the null in its place.
    controls_[7]->Attach(controls_[7]->edit(), nullptr, nullptr, 0, 16, 0, 0, &light_.SpotExponent, scene);
    controls_[8]->Attach(controls_[8]->edit(), nullptr, nullptr, 0, 16, 0, 0, &light_.SpotCutoff, scene);
    scene_button_->setChecked(light_.BoundTo == 1);
    screen_button_->setChecked(light_.BoundTo == 2);
    aim_->setChecked(light_.AimAtCenter != 0);
    OnAimToCenter();
    initialising_ = false;
    MarkModified(true);
}

// Locks the three direction rows while the light is aimed at the centre and frees them otherwise.
// The numbers in them are not touched here; UpdateAimedDirection writes them when the position is
// edited.
void CLightSpotPage::OnAimToCenter() {
    const bool free = !aim_->isChecked();
    for (int k = 4; k < 7; ++k) {
        controls_[static_cast<std::size_t>(k)]->edit()->setEnabled(free);
        controls_[static_cast<std::size_t>(k)]->slider()->setEnabled(free);
    }
    MarkModified(true);
}

// Recomputes the direction from the position now in controls 0 to 2. It does nothing when the aim
// box is off, when the scene has no view or when no direction can be found, and the fields then
// keep their values.
void CLightSpotPage::UpdateAimedDirection() {
    if (!aim_->isChecked()) return;
    double d[3];
    CSceneCtrl& scene = window_.scene();
    CSceneView* view = scene.GetSceneView();
    // Falls back to the first view when GetSceneView gives none.
    if (view == nullptr && !scene.Views().empty()) view = scene.Views().front();
    if (view == nullptr) return;
    scene.SetCurrentView(view);
    const bool aimed = light_.DirectionToSceneCenter(controls_[0]->ValueOr(0, 0), controls_[1]->ValueOr(0, 0),
                                                     controls_[2]->ValueOr(0, 0), d[0], d[1], d[2]);
    // The current view is set just for the calculation. It is reset before the test of the result,
    // so the early return does not leave it set.
    scene.SetCurrentView(nullptr);
    if (!aimed) return;
    for (int k = 0; k < 3; ++k) {
        std::string text;
        lorvex::DblVal_to_CString(text, d[k]);
        CTimeCtrl* c = controls_[static_cast<std::size_t>(4 + k)].get();
        c->edit()->setText(QString::fromStdString(text));
        // setText emits no editingFinished, so the control is told to take the text. The direction
        // fields are not connected to this method, so writing them does not call it again.
        c->ApplyEditText();
    }
}

bool CLightSpotPage::Write() {
    // With neither button checked BoundTo keeps its value.
    if (scene_button_->isChecked()) light_.BoundTo = 1;
    else if (screen_button_->isChecked()) light_.BoundTo = 2;
    light_.AimAtCenter = aim_->isChecked() ? 1 : 0;
    return true;
}

// Rows in order of controls_: 0 and 1 are the two at the top, 2 to 5 the ambient R, G, B and A,
// and 6 to 8 the attenuation factors. A row inserted in between shifts the indexes used in
// OnInitDialog and in the two connections below.
CLightModelPage::CLightModelPage(CLightWnd& light, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Model"), light, scene, 0, page), light_(light) {
    setObjectName(QStringLiteral("ModelPage"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    AddRow(top, 0, QStringLiteral("Reflection Angle :"), false);
    AddRow(top, 1, QStringLiteral("Lighting Value:"), false);
    column->addLayout(top);
    auto* ambient = new QGroupBox(QStringLiteral("Ambient"), this);
    auto* grid = new QGridLayout(ambient);
    list_ = AddColourList(ambient, &more_);
    grid->addWidget(list_, 0, 0, 1, 3);
    grid->addWidget(more_, 0, 3);
    const char* names[4] = {"R", "G", "B", "A"};
    // Row 0 of the grid holds the list and its button, so the components start at row 1.
    for (int k = 0; k < 4; ++k) AddRow(grid, k + 1, QString::fromUtf8(names[k]), true, "-1", "1");
    column->addWidget(ambient);
    auto* attenuation = new QGroupBox(QStringLiteral("Attenuation factors"), this);
    auto* agrid = new QGridLayout(attenuation);
    AddRow(agrid, 0, QStringLiteral("Constant"), false);
    AddRow(agrid, 1, QStringLiteral("Linear"), false);
    AddRow(agrid, 2, QStringLiteral("Quadratic"), false);
    column->addWidget(attenuation);
    column->addWidget(RedrawBoxes());
    // Picking a colour works on R, G and B only. The alpha control, number 5, is not handed over.
    connect(list_, &QComboBox::activated, this, [this] { OnColourPicked(list_, controls_[2].get(), controls_[3].get(), controls_[4].get()); });
    connect(more_, &QPushButton::clicked, this, [this] { OnColourButton(list_, controls_[2].get(), controls_[3].get(), controls_[4].get()); });
}

void CLightModelPage::OnInitDialog() {
    light_.SetPageModified(page_, 0);
    CSceneCtrl* scene = &window_.scene();
    // The label "Reflection Angle" stands for LocalViewer, and "Lighting Value" in the next row
    // for TwoSide.
    controls_[0]->Attach(controls_[0]->edit(), nullptr, nullptr, 0, 16, 0, 0, &light_.LocalViewer, scene);
    controls_[1]->Attach(controls_[1]->edit(), nullptr, nullptr, 0, 16, 0, 0, &light_.TwoSide, scene);
    for (int k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(2 + k)].get();
        // R, G and B share the colour list, while alpha gets no list and a height of 0. The
        // components pass 12 to 15, as on the colour pages.
        c->Attach(c->edit(), c->slider(), k < 3 ? list_ : nullptr, k < 3 ? item_height_ : 0, 12 + k, 0, 0,
                  &light_.ModelAmbient[static_cast<std::size_t>(k)], scene);
    }
    CTimeFun* attenuation[3] = {&light_.ConstantAttenuation, &light_.LinearAttenuation, &light_.QuadraticAttenuation};
    for (int k = 0; k < 3; ++k) controls_[static_cast<std::size_t>(6 + k)]->Attach(controls_[static_cast<std::size_t>(6 + k)]->edit(), nullptr, nullptr, 0, 16, 0, 0, attenuation[k], scene);
    initialising_ = false;
    MarkModified(true);
}

// One class serves three pages. A which of 0 gives Ambient, 1 Diffuse and any other value
// Specular, and OnInitDialog makes the same choice among the light's arrays.
CLightColourPage::CLightColourPage(CLightWnd& light, CSceneWindow& scene, int which, int page)
    : CGlyphPage(which == 0 ? QStringLiteral("Ambient") : which == 1 ? QStringLiteral("Diffuse") : QStringLiteral("Specular"), light,
                 scene, 0, page),
      light_(light),
      which_(which) {
    // Title() can be used here because the base class is already constructed. The names come out
    // as "AmbientPage", "DiffusePage" and "SpecularPage".
    setObjectName(Title() + QStringLiteral("Page"));
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox(Title() + QStringLiteral(" Component"), this);
    auto* grid = new QGridLayout(group);
    list_ = AddColourList(group, &more_);
    grid->addWidget(list_, 0, 0, 1, 3);
    grid->addWidget(more_, 0, 3);
    const char* names[4] = {"R", "G", "B", "A"};
    for (int k = 0; k < 4; ++k) AddRow(grid, k + 1, QString::fromUtf8(names[k]), true, "-1", "1");
    column->addWidget(group);
    column->addWidget(RedrawBoxes());
    column->addStretch(1);
    connect(list_, &QComboBox::activated, this, [this] { OnColourPicked(list_, controls_[0].get(), controls_[1].get(), controls_[2].get()); });
    connect(more_, &QPushButton::clicked, this, [this] { OnColourButton(list_, controls_[0].get(), controls_[1].get(), controls_[2].get()); });
}

void CLightColourPage::OnInitDialog() {
    light_.SetPageModified(page_, 0);
    // This has to be a reference: the controls are attached to the addresses of its elements,
    // which must lie in the light and not in a local copy.
    std::array<CTimeFun, 4>& colour = which_ == 0 ? light_.Ambient : which_ == 1 ? light_.Diffuse : light_.Specular;
    for (int k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        c->Attach(c->edit(), c->slider(), k < 3 ? list_ : nullptr, k < 3 ? item_height_ : 0, 12 + k, 0, 0,
                  &colour[static_cast<std::size_t>(k)], &window_.scene());
    }
    initialising_ = false;
    MarkModified(true);
}

}  // namespace trevik
