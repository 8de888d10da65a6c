// The "Appearance" and "Shadow" pages.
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
#include "scene_window.h"

namespace trevik {

namespace {
// Builds and runs one page class for two jobs: an object's own colour, material, blending and
// lighting, or the same settings of its shadow. The kind picks the job, and SetOf turns it into
// pointers at the matching fields, so that OnInitDialog and Write share one path for both. The
// constructor makes the widgets and connections without reading the object, OnInitDialog fills
// them, and Write stores the choices back. OnEnableAppearance, OnModes and OnDefaultColor keep the
// enabled states in step with the switches.
struct AppearanceSet {
    CTimeFun *r, *g, *b, *a;
    std::int32_t *colour_mode, *material, *face, *mode, *blend, *source, *dest;
};
// The pointers lead into the object itself, so a write through the set changes the object at once.
// Both lists must follow the order of the struct's fields: the mode pointers share one type, and
// two swapped entries would still compile but exchange settings. Lighting and the shadow switch
// have no counterpart on the other side and are handled apart.
AppearanceSet SetOf(CPlot3DObject& o, bool shadow) {
    if (shadow)
        return {&o.ShadowColorR, &o.ShadowColorG, &o.ShadowColorB, &o.ShadowColorA, &o.ShadowColorMode,
                &o.ShadowColorMaterialMode, &o.ShadowColorMaterialFace, &o.ShadowColorMaterialParameter,
                &o.ShadowBlendMode, &o.ShadowBlendSource, &o.ShadowBlendDest};
    return {&o.ColorR, &o.ColorG, &o.ColorB, &o.ColorA, &o.ColorMode, &o.ColorMaterialMode, &o.ColorMaterialFace,
            &o.ColorMaterialParameter, &o.BlendMode, &o.BlendSource, &o.BlendDest};
}
// The position in this list is what the object stores as source or destination factor: picking
// "1-Alpha" stores 5. Reordering the entries would change the meaning of stored values.
const QStringList kFactors = {"Zero", "One", "Dest.Color", "1-Dest.Color", "Alpha", "1-Alpha", "Dest.Alpha", "1-Dest.Alpha"};
}  // namespace

CGlyphAppearancePage::CGlyphAppearancePage(CPlot3DObject& object, CSceneWindow& scene, int kind, int page)
    : CGlyphPage(kind >= 3 ? QStringLiteral("Shadow") : QStringLiteral("Appearance"), object, scene, kind, page) {
    setObjectName(kind >= 3 ? QStringLiteral("ShadowPage") : QStringLiteral("AppearancePage"));
    auto* column = new QVBoxLayout(this);
    enable_ = new QCheckBox(kind >= 3 ? QStringLiteral("Enable shadow appearance") : QStringLiteral("Enable appearance"), this);
    column->addWidget(enable_);
    material_group_ = new QGroupBox(QStringLiteral("Material"), this);
    auto* material = new QVBoxLayout(material_group_);
    // The three buttons get a flat group box of their own, because AddTriState takes a group box
    // and the outer one also holds the combo boxes.
    auto* buttons = new QGroupBox(material_group_);
    buttons->setFlat(true);
    material_ = AddTriState(buttons);
    material->addWidget(buttons);
    auto* lists = new QHBoxLayout;
    face_ = new QComboBox(material_group_);
    face_->addItems({"Front", "Back", "Front and Back"});
    mode_ = new QComboBox(material_group_);
    mode_->addItems({"Amb. and Diffuse", "Ambient", "Emission", "Diffuse", "Specular"});
    lists->addWidget(new QLabel(QStringLiteral("Face"), material_group_));
    lists->addWidget(face_);
    lists->addWidget(new QLabel(QStringLiteral("Mode"), material_group_));
    lists->addWidget(mode_);
    material->addLayout(lists);
    column->addWidget(material_group_);
    colour_group_ = new QGroupBox(QStringLiteral("Color"), this);
    auto* grid = new QGridLayout(colour_group_);
    list_ = AddColourList(colour_group_, &more_);
    default_ = new QCheckBox(QStringLiteral("Default"), colour_group_);
    default_->setObjectName(QStringLiteral("DefaultColor"));
    grid->addWidget(list_, 0, 0, 1, 3);
    grid->addWidget(more_, 0, 3);
    grid->addWidget(default_, 0, 4);
    const char* names[4] = {"R =", "G =", "B =", "A ="};
    // The rows are made in the order R, G, B, A, and the rest of the page finds them by that order
    // as controls_[0] to controls_[3].
    for (int k = 0; k < 4; ++k) AddRow(grid, k + 1, QString::fromUtf8(names[k]), true, QStringLiteral("0"), QStringLiteral("1"));
    column->addWidget(colour_group_);
    blend_group_ = new QGroupBox(QStringLiteral("Blending"), this);
    auto* blend = new QVBoxLayout(blend_group_);
    auto* blend_buttons = new QGroupBox(blend_group_);
    blend_buttons->setFlat(true);
    blending_ = AddTriState(blend_buttons);
    blend->addWidget(blend_buttons);
    auto* factors = new QHBoxLayout;
    source_ = new QComboBox(blend_group_);
    dest_ = new QComboBox(blend_group_);
    source_->addItems(kFactors);
    dest_->addItems(kFactors);
    factors->addWidget(new QLabel(QStringLiteral("Source"), blend_group_));
    factors->addWidget(source_);
    factors->addWidget(new QLabel(QStringLiteral("Dest:"), blend_group_));
    factors->addWidget(dest_);
    blend->addLayout(factors);
    column->addWidget(blend_group_);
    lighting_group_ = new QGroupBox(QStringLiteral("Lighting"), this);
    lighting_ = AddTriState(lighting_group_);
    column->addWidget(lighting_group_);
    column->addWidget(RedrawBoxes());
    for (QWidget* w : {static_cast<QWidget*>(face_), static_cast<QWidget*>(mode_), static_cast<QWidget*>(source_),
                       static_cast<QWidget*>(dest_)})
        Watch(w);
    // Clicked comes from the user and not from setChecked, so filling the page does not run these
    // handlers; OnInitDialog brings the enabled states up to date itself.
    for (QRadioButton* b : {material_.standard, material_.enable, material_.disable})
        connect(b, &QRadioButton::clicked, this, [this] { OnModes(); });
    for (QRadioButton* b : {blending_.standard, blending_.enable, blending_.disable})
        connect(b, &QRadioButton::clicked, this, [this] { OnModes(); });
    // The mark is set here and not in OnDefaultColor, which OnEnableAppearance also calls just to
    // refresh the enabled states.
    connect(default_, &QCheckBox::clicked, this, [this] {
        OnDefaultColor();
        MarkModified(true);
    });
    connect(enable_, &QCheckBox::clicked, this, [this] {
        OnEnableAppearance();
        MarkModified(true);
    });
    connect(list_, &QComboBox::activated, this, [this] {
        OnColourPicked(list_, controls_[0].get(), controls_[1].get(), controls_[2].get());
    });
    connect(more_, &QPushButton::clicked, this, [this] {
        OnColourButton(list_, controls_[0].get(), controls_[1].get(), controls_[2].get());
    });
}

void CGlyphAppearancePage::OnInitDialog() {
    object_.SetPageModified(page_, 0);
    const AppearanceSet set = SetOf(object_, shadow());
    CTimeFun* channels[4] = {set.r, set.g, set.b, set.a};
    for (int k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        // Each control gets its own edit field and slider back, together with the object's time
        // function for that channel. The colour list goes to red, green and blue alone; alpha, k =
        // 3, gets a null list and height 0.
        c->Attach(c->edit(), c->slider(), k < 3 ? list_ : nullptr, k < 3 ? item_height_ : 0, 8 + k, 0, 0, channels[k],
                  &window_.scene());
    }
    face_->setCurrentIndex(*set.face);
    mode_->setCurrentIndex(*set.mode);
    material_.Set(*set.material);
    // A shadow shows "Disable" whatever the object's own LightingMode is, and Write leaves that
    // mode alone for shadows.
    lighting_.Set(shadow() ? 0 : object_.LightingMode);
    source_->setCurrentIndex(*set.source);
    dest_->setCurrentIndex(*set.dest);
    blending_.Set(*set.blend);
    static const char* captions[4][3] = {{"Default objects color", "Default objects material", "Default objects blending"},
                                         {"Color", "Material", "Blending"},
                                         {"Default shadows color", "Default shadows material", "Default shadows blending"},
                                         {"Shadow Color", "Shadow Material", "Shadow Blending"}};
    // Kinds 1 to 4 become rows 0 to 3 of the captions: kind 3 gives row 2, "Default shadows
    // color". The clamp keeps any other kind inside the table.
    const int k = std::clamp(kind_, 1, 4) - 1;
    colour_group_->setTitle(QString::fromUtf8(captions[k][0]));
    material_group_->setTitle(QString::fromUtf8(captions[k][1]));
    blend_group_->setTitle(QString::fromUtf8(captions[k][2]));
    if (kind_ == 3) enable_->setText(QStringLiteral("Enable shadows appearance"));
    // For kinds 1 and 2 the box is checked and locked, so the tests of enable_ in the handlers
    // pass there; the switch is a real choice for shadows alone.
    enable_->setChecked(shadow() ? object_.ShadowEnabled != 0 : true);
    enable_->setEnabled(shadow());
    // The scene's defaults have nothing to defer to, so for kinds 1 and 3 the box stays clear and
    // Write stores colour mode 1.
    default_->setChecked((kind_ == 2 || kind_ == 4) && *set.colour_mode == -1);
    // Must follow the filling of the buttons and check boxes, since it derives the enabled states
    // from them.
    OnEnableAppearance();
    initialising_ = false;
    MarkModified(true);
}

// A list is usable when its own "Enable" button is checked and the page's switch is on; with
// "Default" or "Disable" its choice stays visible but locked.
void CGlyphAppearancePage::OnModes() {
    face_->setEnabled(material_.enable->isChecked() && enable_->isChecked());
    mode_->setEnabled(material_.enable->isChecked() && enable_->isChecked());
    source_->setEnabled(blending_.enable->isChecked() && enable_->isChecked());
    dest_->setEnabled(blending_.enable->isChecked() && enable_->isChecked());
}

void CGlyphAppearancePage::OnDefaultColor() {
    // The channels, the list and its button are open when the colour is neither deferred nor
    // switched off. The "Default" box does not depend on this value, or checking it would lock the
    // user out of clearing it.
    const bool own = !default_->isChecked() && enable_->isChecked();
    for (int k = 0; k < 4; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        c->edit()->setEnabled(own);
        c->slider()->setEnabled(own);
    }
    list_->setEnabled(own);
    more_->setEnabled(own);
    default_->setEnabled((kind_ == 2 || kind_ == 4) && enable_->isChecked());
}

void CGlyphAppearancePage::OnEnableAppearance() {
    const bool on = enable_->isChecked();
    // Qt greys the children along with their group, and enabling the group again does not revive a
    // child that was disabled by itself. The "Default" buttons locked below therefore stay locked.
    for (QGroupBox* g : {material_group_, colour_group_, blend_group_, lighting_group_}) g->setEnabled(on);
    if (kind_ == 1 || kind_ == 3) {
        material_.standard->setEnabled(false);
        blending_.standard->setEnabled(false);
    }
    // Lighting: the scene cannot defer; a shadow is always unlit.
    if (kind_ == 1) lighting_.standard->setEnabled(false);
    if (shadow()) {
        lighting_.SetEnabled(false);
        lighting_.Set(0);
    }
    // Both run last because they read the switch and refine the state inside the groups.
    OnModes();
    OnDefaultColor();
}

bool CGlyphAppearancePage::Write() {
    // Stores the choices that are not time functions; the R, G, B and A functions belong to the
    // bound controls, which are committed before this call.
    const AppearanceSet set = SetOf(object_, shadow());
    *set.material = material_.Get(*set.material);
    // A combo box without a selection reports -1, and the stored value then stays, here and for
    // the three lists below.
    if (face_->currentIndex() >= 0) *set.face = face_->currentIndex();
    if (mode_->currentIndex() >= 0) *set.mode = mode_->currentIndex();
    *set.blend = blending_.Get(*set.blend);
    if (source_->currentIndex() >= 0) *set.source = source_->currentIndex();
    if (dest_->currentIndex() >= 0) *set.dest = dest_->currentIndex();
    if (shadow()) object_.ShadowEnabled = enable_->isChecked() ? 1 : 0;
    *set.colour_mode = default_->isChecked() ? -1 : 1;
    if (!shadow()) object_.LightingMode = lighting_.Get(object_.LightingMode);
    return true;
}

}  // namespace trevik
