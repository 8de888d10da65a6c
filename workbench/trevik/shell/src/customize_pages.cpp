/*
 * Ties the controls of a property page to fields of a customisation record. A derived constructor
 * calls the Add functions, which build a control and remember it with a pointer to its field.
 * OnInitDialog copies the fields into the controls, a change by the user marks the page modified,
 * and ApplyChanges copies everything back and saves the section. The pages keep raw pointers into
 * the record, so the record must outlive them. While initialising_ is true, signals from the
 * controls do not count as changes.
 */
#include "customize_pages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "glemmar/color_list.h"
#include "lorvex/conversions.h"

namespace trevik {

namespace {

COLORREF from_qcolor(const QColor& c) { return glemmar::RGB(c.red(), c.green(), c.blue()); }

}  // namespace

// Returns the one stored function by reference, so a replacement assigned to it stays in force for
// every page until it is assigned again. A chooser returns false on cancel and then leaves the
// colour untouched.
std::function<bool(COLORREF&)>& CustomizePage::ColourChooser() {
    static std::function<bool(COLORREF&)> chooser = [](COLORREF& colour) {
        const QColor chosen = QColorDialog::getColor(Qt::black);
        if (!chosen.isValid()) return false;
        colour = from_qcolor(chosen);
        return true;
    };
    return chooser;
}

CustomizePage::CustomizePage(CTrevikCustom& record, int page_number, const QString& title)
    : platform::ui::PropertyPage(title), record_(record), page_number_(page_number) {
    // A layout built with the page as parent installs itself as the page's layout. Group casts
    // layout() back to this type, so a layout of another kind here would break that cast.
    new QVBoxLayout(this);
}

QFormLayout* CustomizePage::Group(const QString& title) {
    auto* box = new QGroupBox(title, this);
    auto* form = new QFormLayout(box);
    static_cast<QVBoxLayout*>(layout())->addWidget(box);
    return form;
}

void CustomizePage::AddCheck(QFormLayout* group, int id, const QString& text, int* field) {
    // Built without a parent; adding the row to the group's form gives it one.
    auto* box = new QCheckBox(text);
    group->addRow(box);
    // initialising_ is true from construction until OnInitDialog ends, so filling the box does not
    // mark the page.
    connect(box, &QCheckBox::toggled, this, [this] {
        if (!initialising_) SetPageModified(true);
    });
    // The field is not read here but in OnInitDialog, so the page shows the value the record holds
    // at that moment.
    checks_.push_back({id, box, field});
}

void CustomizePage::AddNumber(QFormLayout* group, int id, const QString& text, int* field) {
    auto* edit = new QLineEdit;
    group->addRow(text, edit);
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (!initialising_) SetPageModified(true);
    });
    numbers_.push_back({id, edit, field});
}

void CustomizePage::AddColour(QFormLayout* group, int id, int, const QString& text, COLORREF* field) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* list = new glemmar::CColorList(row);
    auto* button = new QPushButton(QStringLiteral("&..."), row);
    line->addWidget(list, 1);
    line->addWidget(button);
    group->addRow(text, row);
    connect(list, &QComboBox::currentIndexChanged, this, [this] {
        if (!initialising_) SetPageModified(true);
    });
    // The lambda keeps the list of its own row, so one handler body serves every colour button. A
    // cancelled choice leaves both the list and the modified mark alone.
    connect(button, &QPushButton::clicked, this, [this, list] {
        if (initialising_) return;
        COLORREF chosen = 0;
        if (!ColourChooser()(chosen)) return;
        list->SetCustomColor(chosen);
        list->CreateColorList(item_height_);
        SetPageModified(true);
    });
    // The button is stored under the id of its list, and colour_button() is therefore asked with
    // the list's id.
    colours_.push_back({id, list, button, field});
}

void CustomizePage::OnInitDialog() {
    initialising_ = true;
    // A page that is filled anew counts as unchanged, so its flag in the record goes back to 0.
    record_.SetPageFlag(page_number_, 0);
    for (const Check& c : checks_) c.box->setChecked(*c.field != 0);
    for (const Number& n : numbers_) {
        std::string text;
        lorvex::IntVal_to_CString(text, *n.field);
        n.edit->setText(QString::fromStdString(text));
    }
    // The entries of the colour lists are given the height of the button beside them. Without
    // colour rows the initial 16 stays.
    if (!colours_.empty()) item_height_ = colours_.front().button->sizeHint().height();
    for (const Colour& c : colours_) {
        c.list->SetCustomColor(*c.field);
        c.list->CreateColorList(item_height_);
    }
    initialising_ = false;
}

// Keeps the two marks in step: the one the property sheet sees and the one in the record's page
// flags. Calling SetModified directly would leave the record's flag stale.
void CustomizePage::SetPageModified(bool modified) {
    SetModified(modified);
    record_.SetPageFlag(page_number_, modified ? 1 : 0);
}

bool CustomizePage::ApplyChanges() {
    // An unmodified page writes nothing and still reports success, so applying a sheet saves only
    // through the pages that were changed.
    if (!IsModified()) return true;
    for (const Check& c : checks_) *c.field = c.box->isChecked() ? 1 : 0;
    for (const Number& n : numbers_) {
        int value = *n.field;
        // An empty or unreadable edit leaves the field as it was.
        if (lorvex::CString_to_IntVal(n.edit->text().toStdString(), value) == 1) *n.field = value;
    }
    for (const Colour& c : colours_) *c.field = c.list->GetSelectedColor();
    // Saved after all fields are written, because SaveSettings reads them from the record. The
    // marks are cleared last.
    record_.SaveSettings();
    SetPageModified(false);
    return true;
}

// The record is written before the base class handles the apply.
bool CustomizePage::OnApply() { return ApplyChanges() && platform::ui::PropertyPage::OnApply(); }

// The lookups by id search in the order the controls were added and return null for an id this
// page does not have.
QCheckBox* CustomizePage::check(int id) const {
    for (const Check& c : checks_)
        if (c.id == id) return c.box;
    return nullptr;
}

QLineEdit* CustomizePage::edit(int id) const {
    for (const Number& n : numbers_)
        if (n.id == id) return n.edit;
    return nullptr;
}

glemmar::CColorList* CustomizePage::colours(int id) const {
    for (const Colour& c : colours_)
        if (c.id == id) return c.list;
    return nullptr;
}

QPushButton* CustomizePage::colour_button(int id) const {
    for (const Colour& c : colours_)
        if (c.id == id) return c.button;
    return nullptr;
}

// The ids passed here are the keys for check(), edit() and colours(). The addresses point straight
// into the record, so applying needs no code of its own in the derived pages.
CCustomizeDataGeneralPage::CCustomizeDataGeneralPage(CDataCustom& record, int page_number)
    : CustomizePage(record, page_number, QStringLiteral("General")) {
    QFormLayout* creation = Group(QStringLiteral("Creation"));
    AddCheck(creation, 9020, QStringLiteral("Create Data Table at the beginning"), &record.CreateData);
    AddNumber(creation, 7447, QStringLiteral("# of columns to create"), &record.nCols);
    AddNumber(creation, 7449, QStringLiteral("# of rows to create"), &record.nRows);
    QFormLayout* selection = Group(QStringLiteral("Selection"));
    AddColour(selection, 7453, 7456, QStringLiteral("Cells selection color"), &record.clrCell);
    AddColour(selection, 7455, 7457, QStringLiteral("Columns selection color"), &record.clrCols);
    AddColour(selection, 7454, 7458, QStringLiteral("Rows selection color"), &record.clrRows);
}

CCustomizePageGeneralPage::CCustomizePageGeneralPage(CPageCustom& record, int page_number)
    : CustomizePage(record, page_number, QStringLiteral("General")) {
    QFormLayout* creation = Group(QStringLiteral("Creation"));
    AddCheck(creation, 7459, QStringLiteral("Create Plot Page at the beginning"), &record.CreateAtStart);
    QFormLayout* selection = Group(QStringLiteral("Selection"));
    AddColour(selection, 7460, 7461, QStringLiteral("Tracking color"), &record.clrTrack);
    AddColour(selection, 7462, 7463, QStringLiteral("Alignment color"), &record.clrAlign);
    AddColour(selection, 7464, 7465, QStringLiteral("Align sample color"), &record.clrAligl);
}

// The first four rows edit fields shared with plot pages; the default colours belong to scenes
// alone.
CCustomizeSceneGeneralPage::CCustomizeSceneGeneralPage(CSceneCustom& record, int page_number)
    : CustomizePage(record, page_number, QStringLiteral("General")) {
    QFormLayout* creation = Group(QStringLiteral("Creation"));
    AddCheck(creation, 7466, QStringLiteral("Create Scene at the beginning"), &record.CreateAtStart);
    QFormLayout* selection = Group(QStringLiteral("Selection"));
    AddColour(selection, 7467, 7468, QStringLiteral("Tracking color"), &record.clrTrack);
    AddColour(selection, 7469, 7472, QStringLiteral("Alignment color"), &record.clrAlign);
    AddColour(selection, 7470, 7471, QStringLiteral("Align sample color"), &record.clrAligl);
    QFormLayout* defaults = Group(QStringLiteral("Default colors"));
    AddColour(defaults, 7473, 7475, QStringLiteral("Background"), &record.clrBkg);
    AddColour(defaults, 7476, 7477, QStringLiteral("Objects"), &record.clrObj);
    AddColour(defaults, 7479, 7481, QStringLiteral("Shadows"), &record.clrShd);
}

CCustomizeSceneOpenGLPage::CCustomizeSceneOpenGLPage(CSceneCustom& record, int page_number)
    : CustomizePage(record, page_number, QStringLiteral("OpenGL")) {
    QFormLayout* settings = Group(QStringLiteral("Settings"));
    // Both boxes bind int fields that are stored as 0 or 1, the values the profile reader accepts.
    AddCheck(settings, 7482, QStringLiteral("Render Scene using double buffering"), &record.DoubleBuffer);
    AddCheck(settings, 7483, QStringLiteral("Videocard is OpenGL compatible"), &record.VideoCard);
}

}  // namespace trevik
