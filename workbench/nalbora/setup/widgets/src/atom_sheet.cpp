/*
 * Builds the atom property sheet and its General and Magnetic pages, which edit one ItemEditor of
 * the atoms table. A page holds the table by reference plus an index and looks the editor up anew
 * on each load and store. Loading copies the editor's texts into the controls and ends by clearing
 * the modified flag; user actions set it, and OnApply writes back only when it is set. Fixed
 * choices pass through small tables that pair the shown text with the stored keyword.
 */
#include "setup/widgets/atom_sheet.h"

#include "control_ids.h"

#include "setup/engine_files.h"
#include "setup/widgets/atom_state_pages.h"

#include "platform/ui/context_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <array>

namespace nalbora::setup {
namespace {

namespace af = atom_field;

// One combo entry: text is what the user sees, value the keyword kept in the editor's field.
struct Choice {
    const char* text;
    const char* value;
};
using Choices = std::array<Choice, 3>;

// The position in these tables is the combo index, and entry 0 must stay "auto", since
// select_value falls back on it. The texts may be reworded freely, but a changed value no longer
// matches what is already stored in a field.
const Choices kScalar = {{{"Automatic", "auto"}, {"Non-relativistic", "none"}, {"Scalar relatvistic", "semi"}}};
const Choices kDirac = {{{"Automatic", "auto"}, {"Do not recalculate", "froz"}, {"Solve full Dirac eq.", "soft"}}};
const Choices kLs = {{{"Automatic", "auto"}, {"Switch off", "none"}, {"Add LS coupling", "lsco"}}};
const Choices kSwitch = {{{"Automatic", "auto"}, {"Permanently", "always"}, {"At the beginning", "kickup"}}};

// Adds the entries in table order, which select_value and store_value rely on when they use the
// combo index as the table index.
QComboBox* choice_box(int id, const Choices& c) {
    auto* box = control(new QComboBox, id);
    for (const Choice& x : c) box->addItem(x.text);
    return box;
}

// Starts from entry 0, so an empty or unknown keyword shows as "Automatic"; once the page is
// changed and applied, store_value then writes "auto" in its place. With kScalar, "semi" matches
// entry 2 and shows the scalar relativistic choice.
void select_value(QComboBox* box, const Choices& c, const std::string& value) {
    box->setCurrentIndex(0);
    for (int i = 0; i < 3; ++i)
        if (value == c[static_cast<std::size_t>(i)].value) box->setCurrentIndex(i);
}

void store_value(QComboBox* box, const Choices& c, std::string& value) {
    // The index is -1 when nothing is selected; the stored keyword then stays as it was.
    const int i = box->currentIndex();
    if (i >= 0 && i < 3) value = c[static_cast<std::size_t>(i)].value;
}

QString text(const ItemEditor& e, int k) { return QString::fromStdString(e.fields[static_cast<std::size_t>(k)]); }

}  // namespace

// Only creates and wires the controls; their contents come with OnInitDialog. The table must
// outlive the page, and the index must keep naming the same atom while the page exists.
AtomGeneralPage::AtomGeneralPage(ItemTable& atoms, int index)
    : PropertyPage("General"), atoms_(atoms), index_(index) {
    title = control(new QLineEdit, 5786);
    charge = control(new QLineEdit, 5787);
    sort = control(new QLineEdit, 5788);
    sphere = control(new QLineEdit, 5789);
    lmax_rho = control(new QLineEdit, 5797);
    position = control(new QLineEdit, 5790);
    scalar_terms = choice_box(5780, kScalar);
    ls_coupling = choice_box(5782, kLs);
    dirac = choice_box(5783, kDirac);
    auto* layout = new QVBoxLayout(this);
    auto* props = new QGroupBox("Properties");
    auto* pf = new QFormLayout(props);
    pf->addRow("Title", title);
    pf->addRow("Charge", charge);
    pf->addRow("Sort", sort);
    pf->addRow("MT Sphere", sphere);
    pf->addRow("Lmax for Rho(r)", lmax_rho);
    auto* basis = new QGroupBox("Basis Position");
    (new QFormLayout(basis))->addRow("Tx, Ty, Tz", position);
    auto* rel = new QGroupBox("Relativistic Controls");
    auto* rf = new QFormLayout(rel);
    rf->addRow("Scalar Terms", scalar_terms);
    rf->addRow("LS Coupling", ls_coupling);
    rf->addRow("Dirac for Deep Core", dirac);
    layout->addWidget(props);
    layout->addWidget(basis);
    layout->addWidget(rel);
    // textEdited and activated are emitted for user input, not for setText or setCurrentIndex, so
    // filling the page does not count as a change.
    for (QLineEdit* e : {title, charge, sort, sphere, lmax_rho, position})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    for (QComboBox* b : {scalar_terms, ls_coupling, dirac})
        connect(b, &QComboBox::activated, this, [this] { SetModified(true); });
}

// Reads the label and fields as raw text; nothing is checked or converted here, so what the user
// typed earlier comes back unchanged.
void AtomGeneralPage::OnInitDialog() {
    const ItemEditor& e = atoms_.editor(index_);
    title->setText(QString::fromStdString(e.label));
    charge->setText(text(e, af::charge));
    sort->setText(text(e, af::sort));
    sphere->setText(text(e, af::sphere));
    position->setText(text(e, af::position));
    lmax_rho->setText(text(e, af::lmaxv));
    select_value(scalar_terms, kScalar, e.fields[af::scalar_rel]);
    select_value(dirac, kDirac, e.fields[af::dirac]);
    select_value(ls_coupling, kLs, e.fields[af::lsco]);
    SetModified(false);
}

// Stores the texts as typed, without a check that could refuse them. An untouched page skips the
// block, so it cannot overwrite what another page of the sheet has stored.
bool AtomGeneralPage::OnApply() {
    if (IsModified()) {
        ItemEditor& e = atoms_.editor(index_);
        e.label = title->text().toStdString();
        // The label is held twice, in label and in a field of its own; both must change together.
        e.fields[af::label_copy] = e.label;
        e.fields[af::charge] = charge->text().toStdString();
        e.fields[af::sort] = sort->text().toStdString();
        e.fields[af::sphere] = sphere->text().toStdString();
        e.fields[af::position] = position->text().toStdString();
        e.fields[af::lmaxv] = lmax_rho->text().toStdString();
        store_value(scalar_terms, kScalar, e.fields[af::scalar_rel]);
        store_value(dirac, kDirac, e.fields[af::dirac]);
        store_value(ls_coupling, kLs, e.fields[af::lsco]);
        // Comes last, after the label and all fields are set, so that the table row is brought up
        // to date from the finished editor.
        atoms_.update_row(index_);
    }
    return PropertyPage::OnApply();
}

// Two independent groups, each with a "Default" box that greys out its own edits. The boxes are
// wired to clicked, which setChecked does not emit, so code that sets a box must also call its
// handler.
AtomMagneticPage::AtomMagneticPage(ItemTable& atoms, int index)
    : PropertyPage("Magnetic"), atoms_(atoms), index_(index) {
    internal_default = control(new QCheckBox("Default"), 5804);
    splitting = control(new QLineEdit, 5800);
    how_to_switch = choice_box(5801, kSwitch);
    axis = control(new QLineEdit, 5806);
    external_default = control(new QCheckBox("Default"), 5805);
    field_value = control(new QLineEdit, 5803);
    orientation = control(new QLineEdit, 5802);
    auto* layout = new QVBoxLayout(this);
    auto* internal = new QGroupBox("Internal Magnetization");
    auto* inf = new QFormLayout(internal);
    inf->addRow(internal_default);
    inf->addRow("Splitting", splitting);
    inf->addRow("How to switch", how_to_switch);
    inf->addRow("Qx, Qy, Qz", axis);
    auto* external = new QGroupBox("External Magnetic Field");
    auto* exf = new QFormLayout(external);
    exf->addRow(external_default);
    exf->addRow("Value of External Field", field_value);
    exf->addRow("Bx, By, Bz", orientation);
    layout->addWidget(internal);
    layout->addWidget(external);
    connect(internal_default, &QCheckBox::clicked, this, &AtomMagneticPage::onInternalDefault);
    connect(external_default, &QCheckBox::clicked, this, &AtomMagneticPage::onExternalDefault);
    for (QLineEdit* e : {splitting, axis, field_value, orientation})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(how_to_switch, &QComboBox::activated, this, [this] { SetModified(true); });
}

void AtomMagneticPage::OnInitDialog() {
    const ItemEditor& e = atoms_.editor(index_);
    // Only "0" means custom values; any other text, an empty field included, ticks the box. The
    // external field's box follows the same rule.
    internal_default->setChecked(e.fields[af::mag_default] != "0");
    splitting->setText(text(e, af::split));
    axis->setText(text(e, af::axmag));
    select_value(how_to_switch, kSwitch, e.fields[af::ispl]);
    external_default->setChecked(e.fields[af::ext_default] != "0");
    field_value->setText(text(e, af::bext));
    orientation->setText(text(e, af::axext));
    // Called by hand to bring the enabled state in line with the boxes just set; otherwise the
    // edits would keep the state they had before loading.
    onInternalDefault();
    onExternalDefault();
    // A page marks itself modified only when the user changes it.
    SetModified(false);
}

void AtomMagneticPage::onInternalDefault() {
    const bool custom = !internal_default->isChecked();
    // The list names QWidget* explicitly because line edits and a combo box have no common type to
    // deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{splitting, axis, how_to_switch}) w->setEnabled(custom);
    // The handler also runs from OnInitDialog, where no user change has taken place; hence the
    // test before marking the page.
    if (IsInitialized()) SetModified(true);
}

void AtomMagneticPage::onExternalDefault() {
    const bool custom = !external_default->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{field_value, orientation}) w->setEnabled(custom);
    if (IsInitialized()) SetModified(true);
}

// Texts of greyed-out edits are stored too, so custom values survive ticking "Default" and are
// back when the box is cleared. The flag alone, "1" or "0", records which of the two applies.
bool AtomMagneticPage::OnApply() {
    if (IsModified()) {
        ItemEditor& e = atoms_.editor(index_);
        e.fields[af::mag_default] = internal_default->isChecked() ? "1" : "0";
        e.fields[af::split] = splitting->text().toStdString();
        e.fields[af::axmag] = axis->text().toStdString();
        store_value(how_to_switch, kSwitch, e.fields[af::ispl]);
        e.fields[af::ext_default] = external_default->isChecked() ? "1" : "0";
        e.fields[af::bext] = field_value->text().toStdString();
        e.fields[af::axext] = orientation->text().toStdString();
    }
    return PropertyPage::OnApply();
}

// The pages keep references to atoms, so the table must outlive the returned sheet. The index is
// not checked here; EditAtomProperties does that before calling.
std::unique_ptr<glemmar::CPropertyHelpSheet> MakeAtomPropertySheet(ItemTable& atoms, int index,
                                                                   const std::filesystem::path& atomic_dir,
                                                                   QWidget* parent) {
    auto sheet = std::make_unique<glemmar::CPropertyHelpSheet>("Atom Properties", parent, 0);
    sheet->AddPage(new AtomGeneralPage(atoms, index));
    sheet->AddPage(new AtomMagneticPage(atoms, index));
    sheet->AddPage(new AtomValencePage(atoms, index, atomic_dir));
    // The first argument picks the kind of core page: false for Semi Core, true for Deep Core.
    sheet->AddPage(new AtomCorePage(false, atoms, index, atomic_dir));
    sheet->AddPage(new AtomCorePage(true, atoms, index, atomic_dir));
    return sheet;
}

int EditAtomProperties(ItemTable& atoms, int index, const std::filesystem::path& atomic_dir, QWidget* parent) {
    // With two atoms, indexes 0 and 1 pass; -1 or 2 returns 0 without opening a sheet.
    if (index < 0 || index >= atoms.count()) return 0;
    auto sheet = MakeAtomPropertySheet(atoms, index, atomic_dir, parent);
    // Anything but OK gives 0. That does not prove the atom unchanged, since Apply writes to the
    // editor while the sheet is still open.
    return sheet->DoModal() == platform::ui::PropertySheet::IDOK ? 1 : 0;
}

}  // namespace nalbora::setup
