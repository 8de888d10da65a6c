/*
 * Supplies what property pages of scene objects share: file lists, radio button rows, rows that
 * tie a time control to a field and slider, and colour lists. User input marks the page through
 * MarkModified(), and ApplyChanges() then moves field texts into the controls, commits them, calls
 * Write() and updates the object, clearing the mark last. Sliders take the same path through
 * OnSlider(), which can apply while the slider moves or on its release.
 */
#include "glyph_page.h"

#include <QCheckBox>
#include <QColorDialog>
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

#include <algorithm>
#include <filesystem>

#include "glemmar/color_list.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "scene_window.h"

namespace trevik {

// A folder that cannot be read gives an empty list, since errors end the loop instead of throwing.
// The titles are sorted because directory order is unspecified.
std::vector<std::string> FileTitles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> titles;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::string title, ext;
        lorvex::GetTitleAndExtension(it->path().filename().string(), title, ext);
        if (ext == extension) titles.push_back(title);
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

// Drops the last character, taken to be the closing slash, before splitting, so "/a/Scenes/" shows
// as ".../Scenes/". A folder that does not split into two parts is shown whole, and the empty one
// is guarded because size() - 1 would wrap.
QString FolderCaption(const std::string& folder) {
    std::string parent, last;
    lorvex::GetPathAndName(folder.substr(0, folder.empty() ? 0 : folder.size() - 1), parent, last);
    return QString::fromStdString(!parent.empty() && !last.empty() ? ".../" + last + "/" : folder);
}

// Folder and title are filled in even when the result is false. An empty folder stands for the
// current directory.
bool FolderAndTitle(const std::string& path, std::string& folder, std::string& title) {
    std::string name, extension;
    lorvex::GetPathAndName(path, folder, name);
    lorvex::GetTitleAndExtension(name, title, extension);
    std::error_code error;
    if (!std::filesystem::is_directory(folder.empty() ? "." : folder, error)) {
        platform::ask("Cannot find directory " + folder, platform::PromptKind::ok, platform::PromptSeverity::error);
        return false;
    }
    lorvex::CheckPathSyntax(folder);
    return true;
}

bool RemoveListedFile(const std::string& installation, const std::string& folder, const std::string& path,
                      const std::string& what) {
    // An empty text is a prefix of every folder, so without the first test an unset installation
    // path would block every removal.
    if (!installation.empty() && folder.rfind(installation, 0) == 0) {
        platform::ask("The " + what + " of the installation cannot be removed.", platform::PromptKind::ok,
                      platform::PromptSeverity::warning);
        return false;
    }
    std::error_code error;
    // remove() also returns false when the file is already gone, but then sets no error; that
    // counts as removed.
    if (!std::filesystem::remove(path, error) && error) {
        platform::ask(path + " could not be removed: " + error.message(), platform::PromptKind::ok,
                      platform::PromptSeverity::error);
        return false;
    }
    return true;
}

// Hands the two buttons back through its arguments. The returned row belongs to no layout yet, so
// the caller has to place it.
QLayout* CGlyphPage::AddBoundTo(QRadioButton** scene, QRadioButton** screen) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Bound to"), this));
    *scene = new QRadioButton(QStringLiteral("scene"), this);
    *screen = new QRadioButton(QStringLiteral("screen"), this);
    row->addWidget(*scene);
    row->addWidget(*screen);
    row->addStretch(1);
    Watch(*scene);
    Watch(*screen);
    return row;
}

// Takes -1 for standard, 1 for enable and 0 for disable; with another value no button is left
// checked.
void TriState::Set(int value) {
    for (QRadioButton* b : {standard, enable, disable})
        if (b != nullptr) {
            // Qt will not uncheck the checked button of an exclusive group, so exclusivity is
            // lifted while it is cleared.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    QRadioButton* on = value == -1 ? standard : value == 1 ? enable : value == 0 ? disable : nullptr;
    if (on != nullptr) on->setChecked(true);
}

// With no button checked the stored value comes back, so a value outside -1, 0 and 1 survives a
// pass through Set() and Get().
int TriState::Get(int stored) const {
    if (standard != nullptr && standard->isChecked()) return -1;
    if (enable != nullptr && enable->isChecked()) return 1;
    if (disable != nullptr && disable->isChecked()) return 0;
    return stored;
}

void TriState::SetEnabled(bool enabled) {
    for (QRadioButton* b : {standard, enable, disable})
        if (b != nullptr) b->setEnabled(enabled);
}

CGlyphPage::CGlyphPage(const QString& title, CPlot3DObject& object, CSceneWindow& scene, int kind, int page)
    : platform::ui::PropertyPage(title), object_(object), window_(scene), kind_(kind), page_(page) {
    object_.SetPageModified(page_, 0);
}

CGlyphPage::~CGlyphPage() = default;

// Keeps the page's own flag and the object's flag for this page number in step.
void CGlyphPage::MarkModified(bool modified) {
    SetModified(modified);
    object_.SetPageModified(page_, modified ? 1 : 0);
}

bool CGlyphPage::ApplyChanges() {
    if (!IsModified()) return true;
    // What stands in a field is applied, also when it never lost the focus.
    for (const auto& control : controls_)
        if (control->attached() && control->edit() != nullptr && control->edit()->text().toStdString() != control->Text())
            control->SetExpression(control->edit()->text().toStdString());
    // Every attached control is committed before Write() runs. If Write() fails, the page stays
    // modified and can be applied again.
    for (const auto& control : controls_)
        if (control->attached()) control->Commit();
    if (!Write()) return false;
    object_.UpdateObject(nullptr, page_, 1);
    window_.SetModified();
    MarkModified(false);
    return true;
}

// Grid columns are label, low caption, slider, high caption and field. The returned pointer is
// owned by controls_ and must not be deleted by the caller.
CTimeCtrl* CGlyphPage::AddRow(QGridLayout* grid, int row, const QString& label, bool slider, const QString& low,
                              const QString& high) {
    auto control = std::make_unique<CTimeCtrl>();
    CTimeCtrl* made = control.get();
    // The list holds pointers, so the control keeps its address when more rows are added; the
    // connections below rely on that.
    controls_.push_back(std::move(control));
    grid->addWidget(new QLabel(label, this), row, 0);
    QSlider* bar = nullptr;
    if (slider) {
        if (!low.isEmpty()) grid->addWidget(new QLabel(low, this), row, 1);
        bar = new QSlider(Qt::Horizontal, this);
        bar->setRange(0, 100);
        grid->addWidget(bar, row, 2);
        if (!high.isEmpty()) grid->addWidget(new QLabel(high, this), row, 3);
    }
    auto* edit = new QLineEdit(this);
    // The name is the label without blanks and equals signs, so "Eye x =" becomes "Eyex".
    edit->setObjectName(label.simplified().remove(' ').remove('='));
    grid->addWidget(edit, row, 4);
    connect(edit, &QLineEdit::textEdited, this, [this] { MarkModified(true); });
    connect(edit, &QLineEdit::editingFinished, this, [this, made, edit] {
        // Qt sends editingFinished for Return and again when the focus goes, so the field's own
        // modified flag, reset below, keeps one edit from being applied twice.
        if (!edit->isModified()) return;
        MarkModified(true);
        made->ApplyEditText();
        edit->setModified(false);
    });
    if (bar != nullptr) {
        connect(bar, &QSlider::actionTriggered, this, [this, made, bar](int action) {
            // Home and End move the slider but not the value.
            if (action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum) return;
            bar->setSliderPosition(bar->sliderPosition());
            // Qt emits actionTriggered before the slider takes its new value, so the call is
            // queued to run after that.
            QMetaObject::invokeMethod(this, [this, made] { OnSlider(made, false); }, Qt::QueuedConnection);
        });
        connect(bar, &QSlider::sliderReleased, this, [this, made] { OnSlider(made, true); });
    }
    // The slider of the row is known to the control once it is attached.
    made->Attach(edit, bar, nullptr, 0, 0, 0, 0, nullptr, nullptr);
    return made;
}

void CGlyphPage::OnSlider(CTimeCtrl* control, bool released) {
    if (!released) {
        control->OnSliderMoved();
        MarkModified(true);
    }
    // A live apply repaints at once and leaves the other pages' flags.
    const int page = page_;
    // Under page 0 the calls made by ApplyChanges() do not carry this page's number. It must be
    // put back below, as MarkModified() uses it.
    page_ = 0;
    // With only "after" ticked, moves just mark the page and the release applies it. With both
    // ticked, a release straight after a live apply finds the page unmodified and does nothing.
    // Without RedrawBoxes() both pointers may be null, and nothing is applied here.
    if ((!released && during_ != nullptr && during_->isChecked()) || (released && after_ != nullptr && after_->isChecked()))
        ApplyChanges();
    page_ = page;
}

QWidget* CGlyphPage::RedrawBoxes() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    during_ = new QCheckBox(QStringLiteral("Redraw during slide:"), box);
    after_ = new QCheckBox(QStringLiteral(",    after slide:"), box);
    during_->setChecked(true);
    row->addWidget(during_);
    row->addWidget(after_);
    row->addStretch(1);
    return box;
}

TriState CGlyphPage::AddTriState(QGroupBox* group, const QString& enable, const QString& disable, const QString& standard) {
    // The row becomes the group's layout, so the group must not have one already.
    auto* row = new QHBoxLayout(group);
    TriState tri;
    tri.standard = new QRadioButton(standard, group);
    tri.enable = new QRadioButton(enable, group);
    tri.disable = new QRadioButton(disable, group);
    for (QRadioButton* b : {tri.standard, tri.enable, tri.disable}) {
        row->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this] { MarkModified(true); });
    }
    return tri;
}

glemmar::CColorList* CGlyphPage::AddColourList(QWidget* parent, QPushButton** more) {
    auto* list = new glemmar::CColorList(parent);
    *more = new QPushButton(QStringLiteral("&..."), parent);
    // Follows the button's height but never goes below 16: a hint of 30 gives 22, a hint of 20
    // gives 16. OnColourButton() uses the height again.
    item_height_ = std::max(16, (*more)->sizeHint().height() - 8);
    list->SetCustomColor(0);
    list->CreateColorList(item_height_);
    return list;
}

void CGlyphPage::OnColourPicked(glemmar::CColorList*, CTimeCtrl* r, CTimeCtrl* g, CTimeCtrl* b) {
    MarkModified(true);
    for (CTimeCtrl* c : {r, g, b}) c->OnColorSelected();
}

void CGlyphPage::OnColourButton(glemmar::CColorList* list, CTimeCtrl* r, CTimeCtrl* g, CTimeCtrl* b) {
    if (initialising_) return;
    const QColor chosen = QColorDialog::getColor(Qt::black, this);
    // A cancelled dialog returns an invalid colour; list, controls and modified flag then stay as
    // they are.
    if (!chosen.isValid()) return;
    // COLORREF holds red in the lowest byte, so red 255, green 128, blue 0 becomes 0x0080FF. The
    // list is rebuilt with this colour before the three controls take their values.
    list->SetCustomColor(static_cast<fenwic::COLORREF>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
    list->CreateColorList(item_height_);
    OnColourPicked(list, r, g, b);
}

// The signals chosen here come from user actions, not from values set by code, so filling the page
// does not mark it modified. Other kinds of widget are ignored without notice.
void CGlyphPage::Watch(QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control))
        connect(combo, &QComboBox::activated, this, [this] { MarkModified(true); });
    else if (auto* check = qobject_cast<QCheckBox*>(control))
        connect(check, &QCheckBox::clicked, this, [this] { MarkModified(true); });
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textEdited, this, [this] { MarkModified(true); });
    else if (auto* radio = qobject_cast<QRadioButton*>(control))
        connect(radio, &QRadioButton::clicked, this, [this] { MarkModified(true); });
}

}  // namespace trevik
