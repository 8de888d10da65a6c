// The "Position" page.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "glyph_pages.h"
#include "lorvex/conversions.h"
#include "scene_window.h"

namespace trevik {

// The order of the AddRow calls fixes the meaning of the controls_ index, which is 3 * g + a: 0 to
// 2 are scaling, 3 to 5 translation and 6 to 8 rotation. OnInitDialog and the three handlers below
// count on it, so Translation Y is control 4.
CGlyphPositionPage::CGlyphPositionPage(CPlot3DObject& object, CSceneWindow& scene, int page, CSceneView* view)
    : CGlyphPage(QStringLiteral("Position"), object, scene, 0, page), view_(view) {
    setObjectName(QStringLiteral("PositionPage"));
    auto* column = new QVBoxLayout(this);
    column->addLayout(AddBoundTo(&scene_button_, &screen_button_));
    const char* groups[3] = {"Scaling", "Translation", "Rotation"};
    const QString ends[3][3][2] = {{{"", ""}, {"", ""}, {"", ""}},
                                   {{"L", "R"}, {"B", "T"}, {"F", "N"}},
                                   {{"-pi", "pi"}, {"-pi", "pi"}, {"-pi", "pi"}}};
    QPushButton* buttons[3] = {nullptr, nullptr, nullptr};
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groups[g]), this);
        auto* grid = new QGridLayout(box);
        const char* axes[3] = {"X =", "Y =", "Z ="};
        for (int a = 0; a < 3; ++a)
            AddRow(grid, a, QString::fromUtf8(axes[a]), true, ends[g][a][0], ends[g][a][1])->edit()->setObjectName(
                QString::fromUtf8(groups[g]) + QString::fromUtf8(axes[a]).left(1));
        if (g == 0) buttons[0] = new QPushButton(QStringLiteral("1:1"), box);
        if (g == 1) buttons[1] = new QPushButton(QStringLiteral("Center"), box);
        if (g < 2) grid->addWidget(buttons[g], 3, 4);
        if (g == 2) {
            views_ = new QComboBox(box);
            views_->addItems({"Front", "Back", "Top", "Bottom", "Left", "Right"});
            // Index -1 leaves the box blank, since no preset view has been chosen yet.
            views_->setCurrentIndex(-1);
            grid->addWidget(new QLabel(QStringLiteral("View"), box), 3, 0);
            grid->addWidget(views_, 3, 4);
        }
        column->addWidget(box);
    }
    column->addWidget(RedrawBoxes());
    // Writes three texts into the controls first to first + 2. QLineEdit::setText does not emit
    // editingFinished, so ApplyEditText has to be called to carry the text on. Controls that
    // OnInitDialog left unattached are skipped.
    const auto set = [this](int first, const char* const texts[3]) {
        for (int k = 0; k < 3; ++k) {
            CTimeCtrl* c = controls_[static_cast<std::size_t>(first + k)].get();
            if (c->edit() == nullptr || !c->attached()) continue;
            c->edit()->setText(QString::fromUtf8(texts[k]));
            c->ApplyEditText();
        }
        MarkModified(true);
    };
    connect(buttons[0], &QPushButton::clicked, this, [set] {
        static const char* const one[3] = {"1.0", "1.0", "1.0"};
        set(0, one);
    });
    connect(buttons[1], &QPushButton::clicked, this, [set] {
        static const char* const zero[3] = {"0.0", "0.0", "0.0"};
        set(3, zero);
    });
    // The signal comes from a choice by the user, not from setCurrentIndex. Picking "Back" is
    // index 1 and puts 0.0, 180 and 0.0 into controls 6, 7 and 8.
    connect(views_, &QComboBox::activated, this, [set](int index) {
        static const char* const angles[6][3] = {{"0.0", "0.0", "0.0"}, {"0.0", "180", "0.0"}, {"-90", "0.0", "0.0"},
                                                 {"+90", "0.0", "0.0"}, {"0.0", "+90", "0.0"}, {"0.0", "-90", "0.0"}};
        if (index >= 0 && index < 6) set(6, angles[index]);
    });
}

void CGlyphPositionPage::OnInitDialog() {
    object_.SetPageModified(page_, 0);
    scene_button_->setChecked(object_.BoundTo == 1);
    screen_button_->setChecked(object_.BoundTo == 2);
    CSceneCtrl& scene = window_.scene();
    // Same order as the rows, so functions[k] belongs to controls_[k].
    CTimeFun* functions[9] = {&object_.SizeX,   &object_.SizeY,   &object_.SizeZ,  &object_.OffsetX, &object_.OffsetY,
                              &object_.OffsetZ, &object_.AngleX, &object_.AngleY, &object_.AngleZ};
    // The cast brings both pointers to one type before they are compared. The result is true when
    // the page edits the scene itself.
    const bool own = static_cast<CPlot3DObject*>(&scene) == &object_;
    if (own) {
        scene_button_->setEnabled(false);
        screen_button_->setEnabled(false);
        // For the scene the nine rows edit the camera of view_ in place of the object's own
        // functions. Without a view the entries become null and the loop below attaches nothing.
        for (int k = 0; k < 9; ++k) functions[k] = view_ != nullptr ? &view_->Camera(k) : nullptr;
    }
    for (int k = 0; k < 9; ++k) {
        CTimeCtrl* c = controls_[static_cast<std::size_t>(k)].get();
        if (functions[k] == nullptr) continue;
        if (k < 3) c->Attach(c->edit(), c->slider(), nullptr, 0, 16, 0.01, 5, functions[k], &scene);
        else if (k < 6) c->Attach(c->edit(), c->slider(), nullptr, 0, k - 2, 0, 0, functions[k], &scene);
        else c->Attach(c->edit(), c->slider(), nullptr, 0, 16, -250, 250, functions[k], &scene);
    }
    initialising_ = false;
    MarkModified(true);
}

// Only the binding is stored here, because the nine rows are attached directly to their functions.
// The buttons are disabled when the scene edits itself, and BoundTo then keeps its value, as it
// does when neither button is checked.
bool CGlyphPositionPage::Write() {
    if (scene_button_->isEnabled()) {
        if (scene_button_->isChecked()) object_.BoundTo = 1;
        else if (screen_button_->isChecked()) object_.BoundTo = 2;
    }
    return true;
}

}  // namespace trevik
