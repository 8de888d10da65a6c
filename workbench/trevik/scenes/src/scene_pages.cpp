/*
 * Three property pages edit a scene's projection, an object's texture and the file behind a nested
 * scene. Each page builds its widgets in the constructor, fills them from the edited object in
 * OnInitDialog and puts them back in Write or ApplyChanges. The flag initialising_ is lowered only
 * at the end of OnInitDialog, so that handlers which test it ignore changes made by the filling.
 * Expressions are parsed into local time functions first and copied to the object only when all of
 * them have a value, so a refused page leaves the old expressions in place.
 */
#include "scene_pages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>

#include "glemmar/color_list.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "scene_window.h"
#include "trevik/scenes/texture.h"

namespace trevik {

namespace fs = std::filesystem;

namespace {
void Tell(const std::string& text, platform::PromptSeverity severity = platform::PromptSeverity::error) {
    platform::ask(text, platform::PromptKind::ok, severity);
}
// The six fields' texts as time functions; false, with "Syntax Error"
// shown, when one of them has no value.
bool ReadExpressions(const std::array<QLineEdit*, 6>& fields, std::array<CTimeFun, 6>& functions) {
    // An expression is judged by its value at time 0. The loop stops at the first bad one with the
    // earlier functions already overwritten, so callers pass a scratch array and not the object's
    // own functions.
    for (std::size_t k = 0; k < 6; ++k) {
        functions[k].SetExpression(fields[k]->text().toStdString());
        if (functions[k].Evaluate(0) == kNoValue) {
            Tell("Syntax Error");
            return false;
        }
    }
    return true;
}
// Packs red, green and blue with red in the lowest byte; the fourth element is ignored and higher
// bits of each value are cut off. {255, 128, 0, 0} gives 0x0080FF.
fenwic::COLORREF Rgb(const std::array<std::int32_t, 4>& c) {
    return static_cast<fenwic::COLORREF>((c[0] & 0xFF) | ((c[1] & 0xFF) << 8) | ((c[2] & 0xFF) << 16));
}
}  // namespace

// ---- projection --------------------------------------------------------------

CSceneProjectionPage::CSceneProjectionPage(CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Projection"), scene.scene(), scene, 1, page) {
    setObjectName(QStringLiteral("ProjectionPage"));
    auto* column = new QVBoxLayout(this);
    projection_ = new QCheckBox(QStringLiteral(" "), this);
    column->addWidget(projection_);
    type_ = new QGroupBox(QStringLiteral("Type of Projection"), this);
    auto* types = new QHBoxLayout(type_);
    orthographic_ = new QRadioButton(QStringLiteral("Orthographic"), type_);
    perspective_ = new QRadioButton(QStringLiteral("Perspective"), type_);
    types->addWidget(orthographic_);
    types->addWidget(perspective_);
    column->addWidget(type_);
    auto* grid = new QGridLayout;
    // The order of these names has to match the limits arrays in OnInitDialog and Write, since
    // field k is tied to limit k by position alone.
    const char* names[6] = {"Left :", "Right :", "Top :", "Bottom :", "Near:", "Far:"};
    for (int k = 0; k < 6; ++k) {
        // Two label and field pairs to a row: k = 3, "Bottom :", lands in row 1 with its label in
        // column 2 and its field in column 3.
        grid->addWidget(new QLabel(QString::fromUtf8(names[k]), this), k / 2, (k % 2) * 2);
        limits_[static_cast<std::size_t>(k)] = new QLineEdit(this);
        // The limits are shown but cannot be typed into here. Write reads them back all the same.
        limits_[static_cast<std::size_t>(k)]->setEnabled(false);
        grid->addWidget(limits_[static_cast<std::size_t>(k)], k / 2, (k % 2) * 2 + 1);
        Watch(limits_[static_cast<std::size_t>(k)]);
    }
    column->addLayout(grid);
    auto* divisions = new QGroupBox(QStringLiteral("Grid"), this);
    auto* drow = new QHBoxLayout(divisions);
    for (int k = 0; k < 3; ++k) {
        grid_[static_cast<std::size_t>(k)] = new QSpinBox(divisions);
        grid_[static_cast<std::size_t>(k)]->setRange(0, 1000);
        drow->addWidget(grid_[static_cast<std::size_t>(k)]);
        connect(grid_[static_cast<std::size_t>(k)], &QSpinBox::valueChanged, this, [this] {
            // valueChanged is also emitted when OnInitDialog sets the values, hence the test. The
            // buttons below use clicked, which setChecked does not emit, and need none.
            if (!initialising_) MarkModified(true);
        });
    }
    column->addWidget(divisions);
    auto* eye = new QGroupBox(QStringLiteral("Eye z-position"), this);
    auto* egrid = new QGridLayout(eye);
    AddRow(egrid, 0, QStringLiteral("Ez ="), true, "N", "F")->edit()->setObjectName(QStringLiteral("EyeZ"));
    column->addWidget(eye);
    column->addWidget(RedrawBoxes());
    for (QRadioButton* b : {orthographic_, perspective_})
        connect(b, &QRadioButton::clicked, this, [this] {
            UpdateControls();
            MarkModified(true);
        });
    connect(projection_, &QCheckBox::clicked, this, [this] {
        UpdateControls();
        MarkModified(true);
    });
}

// Brings the enabled state in line with the check boxes, and makes sure that one projection type
// is chosen while the projection is on.
void CSceneProjectionPage::UpdateControls() {
    const bool on = projection_->isChecked();
    orthographic_->setEnabled(on);
    perspective_->setEnabled(on);
    // Orthographic is the fallback when neither type is checked, for instance when the scene holds
    // a type other than 1 or 2.
    if (on && !orthographic_->isChecked() && !perspective_->isChecked()) orthographic_->setChecked(true);
    // The eye position can be edited only under a perspective projection.
    const bool eye = on && perspective_->isChecked();
    controls_[0]->edit()->setEnabled(eye);
    controls_[0]->slider()->setEnabled(eye);
    type_->setTitle(perspective_->isChecked() ? QStringLiteral("Type of Projection (tracking disabled)")
                                              : QStringLiteral("Type of Projection (tracking enabled)"));
}

void CSceneProjectionPage::OnInitDialog() {
    CSceneCtrl& scene = window_.scene();
    scene.SetPageModified(page_, 0);
    // Same order as the labels in the constructor: left, right, top, bottom, near, far.
    const CTimeFun* limits[6] = {&scene.LimitLeft, &scene.LimitRight, &scene.LimitTop, &scene.LimitBottom, &scene.LimitNear, &scene.LimitFar};
    for (int k = 0; k < 6; ++k) limits_[static_cast<std::size_t>(k)]->setText(QString::fromStdString(limits[k]->Text()));
    // The limits are time functions; their values at time 0 are used, with 1 and -1 standing in
    // for a near or far limit that has no value.
    const double near = scene.LimitNear.ValueOr(0, 1), far = scene.LimitFar.ValueOr(0, -1);
    // The range for Ez follows from the limits, starting just beyond the near one. With near 1 and
    // far -1 the two values passed are 1.0001 and (1 + 1) * 10 = 20.
    controls_[0]->Attach(controls_[0]->edit(), controls_[0]->slider(), nullptr, 0, 16, near + 0.0001, (near - far) * 10, &scene.EyeZ, &scene);
    orthographic_->setChecked(scene.ProjectionType == 1);
    perspective_->setChecked(scene.ProjectionType == 2);
    for (int k = 0; k < 3; ++k) grid_[static_cast<std::size_t>(k)]->setValue(scene.GridDivisions[static_cast<std::size_t>(k)]);
    // The box is checked and locked, as the scene itself cannot do without a projection;
    // UpdateControls therefore finds it on.
    projection_->setChecked(true);
    projection_->setText(QStringLiteral("Scene Projection"));
    projection_->setEnabled(false);
    UpdateControls();
    initialising_ = false;
    MarkModified(true);
}

bool CSceneProjectionPage::Write() {
    CSceneCtrl& scene = window_.scene();
    UpdateControls();
    std::array<CTimeFun, 6> mirror;
    // Parsed into scratch functions before the scene is touched. On a syntax error the projection
    // type, limits and grid all keep their old values.
    if (!ReadExpressions(limits_, mirror)) return false;
    scene.ProjectionType = perspective_->isChecked() ? 2 : 1;
    CTimeFun* limits[6] = {&scene.LimitLeft, &scene.LimitRight, &scene.LimitTop, &scene.LimitBottom, &scene.LimitNear, &scene.LimitFar};
    // Copied in the order of the limits_ fields, so both arrays must list the limits alike.
    for (int k = 0; k < 6; ++k) mirror[static_cast<std::size_t>(k)].CopyTo(limits[k]);
    for (int k = 0; k < 3; ++k) scene.GridDivisions[static_cast<std::size_t>(k)] = grid_[static_cast<std::size_t>(k)]->value();
    return true;
}

// ---- texture -----------------------------------------------------------------

CTexturePage::CTexturePage(CTextureObject& texture, CPlot3DObject& object, CSceneWindow& scene, int kind, int page)
    : CGlyphPage(QStringLiteral("Texture"), object, scene, 2, page), texture_(texture), texture_kind_(kind) {
    setObjectName(QStringLiteral("TexturePage"));
    auto* column = new QVBoxLayout(this);
    enable_ = new QCheckBox(QStringLiteral("Enable"), this);
    column->addWidget(enable_);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel(QStringLiteral("Bitmap File"), this));
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("BitmapFile"));
    browse_ = new QPushButton(QStringLiteral("&..."), this);
    file_row->addWidget(file_, 1);
    file_row->addWidget(browse_);
    column->addLayout(file_row);
    generation_ = new QCheckBox(QStringLiteral("Allow auto generation"), this);
    column->addWidget(generation_);
    auto* grid = new QGridLayout;
    // The position in this list is the meaning of lists_[k] in the rest of the page: 0 is the
    // function, 1 and 2 the filters, 3 and 4 the wrapping, 5 the mode.
    const char* list_names[6] = {"Function", "Minification filter", "Magnification filter", "Wrapping S", "Wrapping T", "Mode"};
    // The order of the entries is fixed by the tables in Write and the tests in OnInitDialog,
    // which translate between an entry's index and the stored value.
    const QStringList items[6] = {{"Object linear", "Eye linear", "Sphere map"}, {"Linear", "Nearest"}, {"Linear", "Nearest"},
                                  {"Repeat", "Clamp"}, {"Repeat", "Clamp"}, {"Modulate", "Decal", "Blend"}};
    for (int k = 0; k < 6; ++k) {
        grid->addWidget(new QLabel(QString::fromUtf8(list_names[k]), this), k, 0);
        lists_[static_cast<std::size_t>(k)] = new QComboBox(this);
        lists_[static_cast<std::size_t>(k)]->addItems(items[k]);
        grid->addWidget(lists_[static_cast<std::size_t>(k)], k, 1);
        Watch(lists_[static_cast<std::size_t>(k)]);
    }
    // Fields 0 to 2 belong to PlaneS and 3 to 5 to PlaneT.
    const char* plane_names[6] = {"Sx", "Sy", "Sz", "Tx", "Ty", "Tz"};
    for (int k = 0; k < 6; ++k) {
        grid->addWidget(new QLabel(QString::fromUtf8(plane_names[k]), this), k, 2);
        planes_[static_cast<std::size_t>(k)] = new QLineEdit(this);
        grid->addWidget(planes_[static_cast<std::size_t>(k)], k, 3);
        Watch(planes_[static_cast<std::size_t>(k)]);
    }
    column->addLayout(grid);
    auto* colours = new QHBoxLayout;
    border_ = new QCheckBox(QStringLiteral("Border Color"), this);
    border_colour_ = AddColourList(this, &border_more_);
    blend_colour_ = AddColourList(this, &blend_more_);
    colours->addWidget(border_);
    colours->addWidget(border_colour_);
    colours->addWidget(border_more_);
    colours->addWidget(new QLabel(QStringLiteral("Blend Color"), this));
    colours->addWidget(blend_colour_);
    colours->addWidget(blend_more_);
    column->addLayout(colours);
    column->addStretch(1);
    Watch(file_);
    for (QComboBox* list : {static_cast<QComboBox*>(border_colour_), static_cast<QComboBox*>(blend_colour_)}) Watch(list);
    connect(enable_, &QCheckBox::clicked, this, [this] { OnEnable(); });
    connect(border_, &QCheckBox::clicked, this, [this] { OnEnable(); });
    connect(generation_, &QCheckBox::clicked, this, [this] { OnEnable(); });
    // The mode decides whether the blend colour can be chosen, so picking one has to refresh the
    // enabling.
    connect(lists_[5], &QComboBox::activated, this, [this] { OnEnable(); });
    const auto pick = [this](glemmar::CColorList* list) {
        if (initialising_) return;
        const QColor chosen = QColorDialog::getColor(Qt::black, this);
        // getColor returns an invalid colour when the dialog is cancelled; the list then stays as
        // it was.
        if (!chosen.isValid()) return;
        // Packed with red in the lowest byte, the layout that Rgb makes and Write takes apart. The
        // list is built again afterwards so that it includes the new custom colour.
        list->SetCustomColor(static_cast<fenwic::COLORREF>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
        list->CreateColorList(item_height_);
        MarkModified(true);
    };
    connect(border_more_, &QPushButton::clicked, this, [this, pick] { pick(border_colour_); });
    connect(blend_more_, &QPushButton::clicked, this, [this, pick] { pick(blend_colour_); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        std::string start = window_.AppDir() + "Scene Data/Textures";
        if (!file_->text().isEmpty()) {
            std::string folder, name;
            lorvex::GetPathAndName(file_->text().toStdString(), folder, name);
            std::error_code error;
            // The dialog opens in the folder of the file already entered, if that folder exists,
            // and otherwise in the texture folder of the application. The error_code form keeps a
            // bad path from throwing.
            if (fs::is_directory(folder, error)) start = folder;
        }
        // Asks again after a name that is no regular file; the ways out are a valid choice or a
        // cancelled dialog.
        for (;;) {
            const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString::fromStdString(start),
                                                                QStringLiteral("Bitmap Files (*.bmp);;All Files (*.*)"));
            if (chosen.isEmpty()) return;
            std::error_code error;
            if (fs::is_regular_file(chosen.toStdString(), error)) {
                file_->setText(chosen);
                MarkModified(true);
                return;
            }
            Tell("File not found.", platform::PromptSeverity::warning);
        }
    });
}

// Derives the enabled state of every dependent control from the check boxes, the mode and the
// texture kind. It changes no values, only what can be edited, and may be run at any time.
void CTexturePage::OnEnable() {
    const bool on = enable_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(file_), static_cast<QWidget*>(browse_), static_cast<QWidget*>(border_)}) w->setEnabled(on);
    // List 0 is left out because it also depends on auto generation. For kind 1 the wrapping in T
    // stays disabled, as do the three T planes below.
    for (int k = 1; k < 6; ++k) lists_[static_cast<std::size_t>(k)]->setEnabled(on && !(k == 4 && texture_kind_ == 1));
    // For kind 3 the box cannot be changed by the user; OnInitDialog has checked it.
    generation_->setEnabled(on && texture_kind_ != 3);
    const bool generated = on && generation_->isChecked();
    lists_[0]->setEnabled(generated);
    for (int k = 0; k < 6; ++k) planes_[static_cast<std::size_t>(k)]->setEnabled(generated && !(k >= 3 && texture_kind_ == 1));
    border_colour_->setEnabled(on && border_->isChecked());
    border_more_->setEnabled(on && border_->isChecked());
    // Index 2 of the mode list is "Blend", the one mode for which the blend colour can be chosen.
    const bool blend = on && lists_[5]->currentIndex() == 2;
    blend_colour_->setEnabled(blend);
    blend_more_->setEnabled(blend);
    MarkModified(true);
}

void CTexturePage::OnInitDialog() {
    texture_.MarkHook(page_, 0);
    enable_->setChecked(texture_.Enabled != 0);
    file_->setText(QString::fromStdString(texture_.BitmapFile));
    border_->setChecked(texture_.Border == 1);
    for (int k = 0; k < 3; ++k) {
        planes_[static_cast<std::size_t>(k)]->setText(QString::fromStdString(texture_.PlaneS[static_cast<std::size_t>(k)].Text()));
        planes_[static_cast<std::size_t>(k + 3)]->setText(QString::fromStdString(texture_.PlaneT[static_cast<std::size_t>(k)].Text()));
    }
    border_colour_->SetCustomColor(Rgb(texture_.BorderColor));
    border_colour_->CreateColorList(item_height_);
    blend_colour_->SetCustomColor(Rgb(texture_.BlendColor));
    blend_colour_->CreateColorList(item_height_);
    // Stored values are turned into list positions: 0x2400 selects entry 1, "Eye linear", and
    // 0x2402 entry 2, "Sphere map". Any other value falls back to entry 0. The lists below work
    // the same way, with entry 0 as the default.
    const int generation_index = texture_.GenerationMode == 0x2400 ? 1 : texture_.GenerationMode == 0x2402 ? 2 : 0;
    lists_[0]->setCurrentIndex(generation_index);
    lists_[1]->setCurrentIndex(texture_.MinFilter == 0x2600 ? 1 : 0);
    lists_[2]->setCurrentIndex(texture_.MagFilter == 0x2600 ? 1 : 0);
    lists_[3]->setCurrentIndex(texture_.WrapS == 0x2900 ? 1 : 0);
    lists_[4]->setCurrentIndex(texture_.WrapT == 0x2900 ? 1 : 0);
    lists_[5]->setCurrentIndex(texture_.EnvMode == 0x2101 ? 1 : texture_.EnvMode == 0x0BE2 ? 2 : 0);
    generation_->setChecked(texture_.Generation != 0 || texture_kind_ == 3);
    // Has to follow the filling above, since the enabling is read from the check boxes and the
    // mode list.
    OnEnable();
    initialising_ = false;
    MarkModified(true);
}

bool CTexturePage::Write() {
    // Everything typed is checked before anything is written: a refused
    // apply leaves the texture as it was.
    std::array<CTimeFun, 6> mirror;
    if (!ReadExpressions(planes_, mirror)) return false;
    const bool enabled = enable_->isChecked();
    const int border = border_->isChecked() ? 1 : 0;
    const std::string file = file_->text().toStdString();
    const bool changed = file != texture_.BitmapFile || border != texture_.Border;
    // A new file or border is loaded when the texture is on; so is the old
    // file of a texture switched on later.
    if (enabled && (changed || (!texture_.HasImage() && !file.empty()))) {
        const int kept = texture_.Border;
        texture_.Border = border;  // the picture is cut to fit its border
        // On 0 the load has failed: the border goes back and the page is refused. Nothing else has
        // been written to the texture up to here.
        if (texture_.LoadBitmap(file) == 0) {
            texture_.Border = kept;
            return false;
        }
    }
    texture_.Enabled = enabled ? 1 : 0;
    texture_.Border = border;
    texture_.BitmapFile = file;
    // The reverse of the choices in OnInitDialog, indexed by list position: "Eye linear" at
    // position 1 is stored as 0x2400. A change to the order of the entries has to be made here
    // too.
    static const int generation[3] = {0x2401, 0x2400, 0x2402};
    static const int filters[2] = {0x2601, 0x2600};
    static const int wraps[2] = {0x2901, 0x2900};
    static const int modes[3] = {0x2100, 0x2101, 0x0BE2};
    // A combo box without a selection has index -1. The test keeps the old value then and prevents
    // a read outside the table.
    if (lists_[0]->currentIndex() >= 0) texture_.GenerationMode = generation[lists_[0]->currentIndex()];
    if (lists_[1]->currentIndex() >= 0) texture_.MinFilter = filters[lists_[1]->currentIndex()];
    if (lists_[2]->currentIndex() >= 0) texture_.MagFilter = filters[lists_[2]->currentIndex()];
    if (lists_[3]->currentIndex() >= 0) texture_.WrapS = wraps[lists_[3]->currentIndex()];
    if (lists_[4]->currentIndex() >= 0) texture_.WrapT = wraps[lists_[4]->currentIndex()];
    if (lists_[5]->currentIndex() >= 0) texture_.EnvMode = modes[lists_[5]->currentIndex()];
    texture_.Generation = generation_->isChecked() ? 1 : 0;
    // Undoes the packing of Rgb: 0x0080FF becomes {255, 128, 0, 0}, with the fourth element set to
    // 0.
    const auto bytes = [](fenwic::COLORREF c) {
        return std::array<std::int32_t, 4>{static_cast<std::int32_t>(c & 0xFF), static_cast<std::int32_t>((c >> 8) & 0xFF),
                                           static_cast<std::int32_t>((c >> 16) & 0xFF), 0};
    };
    texture_.BorderColor = bytes(border_colour_->GetSelectedColor());
    texture_.BlendColor = bytes(blend_colour_->GetSelectedColor());
    // The scratch functions are split as the fields are, so mirror[4] goes to PlaneT[1].
    for (int k = 0; k < 3; ++k) {
        mirror[static_cast<std::size_t>(k)].CopyTo(&texture_.PlaneS[static_cast<std::size_t>(k)]);
        mirror[static_cast<std::size_t>(k + 3)].CopyTo(&texture_.PlaneT[static_cast<std::size_t>(k)]);
    }
    return true;
}

// ---- the style of a nested scene ----------------------------------------------

CSceneStylePage::CSceneStylePage(CSceneWnd& object, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Style"), object, scene, 2, page), nested_(object) {
    setObjectName(QStringLiteral("SceneStylePage"));
    auto* column = new QVBoxLayout(this);
    group_ = new QGroupBox(QStringLiteral("Scene"), this);
    auto* row = new QHBoxLayout(group_);
    files_ = new QComboBox(group_);
    auto* browse = new QPushButton(QStringLiteral("&..."), group_);
    auto* remove = new QPushButton(QStringLiteral("Remove..."), group_);
    row->addWidget(files_, 1);
    row->addWidget(browse);
    row->addWidget(remove);
    column->addWidget(group_);
    column->addStretch(1);
    // activated is emitted only for a choice by the user, so filling the list from code does not
    // mark the page as modified.
    connect(files_, &QComboBox::activated, this, [this] {
        if (files_->currentIndex() < 0) return;
        title_ = files_->currentText().toStdString();
        MarkModified(true);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString::fromStdString(folder_),
                                                            QStringLiteral("Scene Files (*.scn)"));
        if (chosen.isEmpty()) return;
        std::string path = chosen.toStdString();
        std::string folder, name;
        lorvex::GetPathAndName(path, folder, name);
        // A name typed without any dot gets the extension: "room" becomes "room.scn". A name that
        // contains a dot is taken as it is.
        if (name.find('.') == std::string::npos) path += ".scn";
        if (FillList(path) && files_->currentIndex() >= 0) MarkModified(true);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (files_->currentIndex() < 0) return;
        if (platform::ask("Remove selected Scene?", platform::PromptKind::yes_no, platform::PromptSeverity::question) !=
            platform::PromptAnswer::yes)
            return;
        // The entry leaves the list only after the removal of the file has succeeded.
        if (!RemoveListedFile(window_.AppDir(), folder_, folder_ + files_->currentText().toStdString() + ".scn", "scenes"))
            return;
        files_->removeItem(files_->currentIndex());
        // No other scene is chosen in place of the removed one, and ApplyChanges refuses the page
        // until the user picks one.
        files_->setCurrentIndex(-1);
        title_.clear();
    });
}

// Lists the scenes in the folder of the given path. The list shows bare titles, so folder_ is kept
// beside it to rebuild full paths. False means the path could not be split, and nothing has
// changed then.
bool CSceneStylePage::FillList(const std::string& path) {
    std::string folder, title;
    if (!FolderAndTitle(path, folder, title)) return false;
    title_ = title;
    folder_ = folder;
    group_->setTitle(FolderCaption(folder));
    files_->clear();
    for (const std::string& t : FileTitles(folder, "scn")) files_->addItem(QString::fromStdString(t));
    const int found = files_->findText(QString::fromStdString(title));
    if (found < 0) files_->addItem(QString::fromStdString(title));
    files_->setCurrentIndex(found);
    return true;
}

void CSceneStylePage::OnInitDialog() {
    nested_.SetPageModified(page_, 0);
    // The current file of the nested scene decides which folder is listed first.
    FillList(nested_.SceneFilePath);
    initialising_ = false;
}

bool CSceneStylePage::ApplyChanges() {
    // An untouched page counts as applied without reading the file or marking the window as
    // modified.
    if (!IsModified()) return true;
    if (files_->currentIndex() < 0 || files_->currentText().isEmpty()) return false;
    // The parts are joined without a separator, so folder_ has to end with one: "scenes/" and
    // "room" give "scenes/room.scn".
    const std::string path = folder_ + files_->currentText().toStdString() + ".scn";
    if (path != nested_.SceneFilePath) {
        // The object keeps its placement and appearance; its objects and
        // name come from the file.  A failed read changes nothing.
        CGlyphWnd kept(nested_.owner(), nested_.parent(), nested_.container());
        // The qualified call copies just the CPlot3DObject part, which holds what must survive the
        // reading. It has to be saved before ReadSceneFile and put back after it.
        nested_.CPlot3DObject::CopyTo(&kept);
        if (nested_.ReadSceneFile(path) == 0) return false;
        // The path is recorded only after a successful read, so after a failure the object still
        // names its previous file.
        nested_.SceneFilePath = path;
        kept.CPlot3DObject::CopyTo(&nested_);
    }
    // Reached also when the path is the same as before: the object is updated and the window
    // marked as modified, but the file is not read again.
    nested_.UpdateObject(nullptr, page_, 1);
    window_.SetModified();
    MarkModified(false);
    return true;
}

}  // namespace trevik
