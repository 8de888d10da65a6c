/*
 * Builds the bar where a calculation is chosen and controlled, together with the sheets and run
 * dialogs it owns. The pages of the sheets hold the values: Show fills them from a ModelSetup and
 * Collect reads them back. The two run dialogs show copies of some page values; an edit there is
 * written to the pages by Mirror, and an edit on a page reaches the dialogs through Refresh. Pages
 * also remember the last accepted values, which Cancel restores. Pages must exist before the
 * dialogs and outlive them, since the dialogs read them through the bar.
 */
#include "properties_bar.h"

#include "setup/widgets/number_edit.h"

#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "control_edits.h"
#include "glemmar/property_help_sheet.h"
#include "lorvex/conversions.h"
#include "setup/number_fields.h"
#include "platform/ui/context_help.h"

namespace kestiva {

namespace {

// The position in this list is the solver number stored in ModelSetup::solver. The descriptions,
// sheet captions, page ids and solver pages use the same index, so an entry can be moved only in
// all of them at once.
const char* const kSolvers[] = {"Hubbard I", "SBMF method", "Rat.Interpolation", "QMC Method"};
const char* const kDescriptions[] = {"Hubbard I method", "Slave boson method", "Rational Interpolation method",
                                     "QMC method"};
const char* const kSheetCaptions[] = {"Hubbard I Settings", "SBMF Settings", "Rat.Interpolation Settings",
                                      "QMC Settings"};
// Dialog and symmetry-list ids of the four solver pages.
const int kSolverPageIds[4][2] = {{9813, 9814}, {9812, 9807}, {9805, 9806}, {9808, 9810}};

// An equal text is left alone, since setText would move the cursor and clear the selection and the
// undo history.
void set_text(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

// The run dialogs' iterations: a key that makes the text no whole number
// in range is kept as typed, not dropped ("-5" does not become 5); the text
// is marked with the field's message, and leaving it brings back the last
// value that fitted.
class IterationsBox : public QSpinBox {
public:
    // Leaving the field can put the last valid value back, so the mark is worked out again then
    // and not just while typing.
    IterationsBox(QWidget* parent, std::string field) : QSpinBox(parent), field_(std::move(field)) {
        connect(lineEdit(), &QLineEdit::textChanged, this, [this] { mark(); });
        connect(this, &QSpinBox::editingFinished, this, [this] { mark(); });
    }

protected:
    // Qt drops a key that leads to Invalid but lets Intermediate text stand. With the range 1 to
    // 1000, "12x" is Invalid for QSpinBox and is passed on as Intermediate, so it stays visible
    // without becoming the value; "12" stays Acceptable.
    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }

private:
    // The rule takes the box's present range, so a later setRange is followed. The palette starts
    // from the parent's each time, which is how the tint disappears once the text fits: with the
    // range 1 to 1000, "1001" is tinted and carries the message as its tool tip, and "100" clears
    // both.
    void mark() {
        const nalbora::setup::NumberRule rule{field_, nalbora::setup::NumberKind::integer,
                                              static_cast<double>(minimum()), static_cast<double>(maximum()), false};
        const std::string problem = nalbora::setup::NumberProblem(rule, cleanText().toStdString());
        QPalette palette = parentWidget() != nullptr ? parentWidget()->palette() : QPalette();
        if (!problem.empty()) palette.setColor(QPalette::Base, QColor(255, 215, 215));
        setPalette(palette);
        setToolTip(QString::fromStdString(problem));
    }
    std::string field_;
};

// The shared group makes the two radios exclude each other, gives one buttonClicked signal for
// both and lets MixingRadios::set lift the exclusion. It belongs to `parent`, as the radios do.
MixingRadios new_radios(QWidget* parent, QLayout* layout, int broyden_id, int linear_id) {
    MixingRadios r;
    r.broyden = new QRadioButton(QObject::tr("Broyden  Mixing"), parent);
    r.linear = new QRadioButton(QObject::tr("Linear  Mixing"), parent);
    r.broyden->setObjectName(QStringLiteral("broyden"));
    r.linear->setObjectName(QStringLiteral("linear"));
    platform::ui::SetControlId(r.broyden, broyden_id);
    platform::ui::SetControlId(r.linear, linear_id);
    r.group = new QButtonGroup(parent);
    r.group->addButton(r.broyden);
    r.group->addButton(r.linear);
    layout->addWidget(r.broyden);
    layout->addWidget(r.linear);
    return r;
}

// The sheet has two owners in name: the unique_ptr and the parent widget. The bar's members are
// destroyed before its QWidget base deletes the remaining children, so the unique_ptr deletes the
// sheet first and takes it off the parent's list.
std::unique_ptr<glemmar::CPropertyHelpSheet> new_sheet(const char* caption, QWidget* parent) {
    auto sheet = std::make_unique<glemmar::CPropertyHelpSheet>(QObject::tr(caption), parent);
    sheet->setObjectName(QString::fromUtf8(caption));
    sheet->setWindowFlag(Qt::Window);
    sheet->setWindowFlag(Qt::WindowContextHelpButtonHint);
    sheet->setModal(false);
    return sheet;
}

// A window that is already open but covered is brought forward, not shown again.
void show_on_top(QWidget* w) {
    if (!w->isVisible()) w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace

int MixingRadios::scheme() const {
    if (broyden->isChecked()) return MIXING_BROYDEN;
    if (linear->isChecked()) return MIXING_LINEAR;
    return MIXING_NONE;
}

// An exclusive group does not let its checked radio be unchecked, so the exclusion is lifted while
// both are cleared. A value other than MIXING_NONE and MIXING_BROYDEN selects linear mixing.
// setChecked does not emit buttonClicked, so setting a scheme from code does not start a Mirror.
void MixingRadios::set(int scheme) {
    if (scheme == MIXING_NONE) {
        group->setExclusive(false);
        broyden->setChecked(false);
        linear->setChecked(false);
        group->setExclusive(true);
        return;
    }
    (scheme == MIXING_BROYDEN ? broyden : linear)->setChecked(true);
}

// ------------------------------------------------------------ loop pages

CDmftConvPage::CDmftConvPage(CPropertiesBar& bar) : CKeptPage(tr("Convergency"), 9631), bar_(bar) {
    auto* layout = new QVBoxLayout(this);
    auto* loops = new QGroupBox(tr("DMFT self-consistency loops"), this);
    auto* form = new QFormLayout(loops);
    nitimw = new_edit(loops, "nitimw", 9633);
    nitrew = new_edit(loops, "nitrew", 9634);
    form->addRow(tr("Imaginary axis"), nitimw);
    form->addRow(tr("Real axis"), nitrew);
    layout->addWidget(loops);
    auto* criterion = new QGroupBox(tr("Convergency criterium"), this);
    auto* c_form = new QFormLayout(criterion);
    epsmdl = new_edit(criterion, "epsmdl", 9632);
    c_form->addRow(epsmdl);
    layout->addWidget(criterion);
    layout->addStretch(1);
    // editingFinished passes a completed value on to the run dialogs, while textEdited marks the
    // page as modified during typing. A setText from code emits neither, so a value written here
    // by a run dialog does not come back as an edit of the page.
    for (QLineEdit* e : {nitimw, nitrew, epsmdl}) {
        connect(e, &QLineEdit::editingFinished, this, &CDmftConvPage::Mirror);
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    }
}

// Records the current values as those that OnCancel brings back. An empty list stands for all
// edits, combo boxes and checkable buttons of the page; a list of widgets updates just their
// entries, so the other widgets keep their older values to return to.
void CKeptPage::KeepValues(std::initializer_list<QWidget*> only) {
    const auto wanted = [&](QWidget* w) { return only.size() == 0 || std::find(only.begin(), only.end(), w) != only.end(); };
    // Replaces the widget's entry or adds one, so that a widget has a single entry however often
    // its value is kept.
    const auto keep = [](auto& list, auto* widget, auto value) {
        for (auto& [w, v] : list)
            if (w == widget) {
                v = value;
                return;
            }
        list.emplace_back(widget, value);
    };
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (wanted(e)) keep(texts_, e, e->text());
    for (QComboBox* c : findChildren<QComboBox*>())
        if (wanted(c)) keep(choices_, c, c->currentIndex());
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->isCheckable() && wanted(b)) keep(checks_, b, b->isChecked());
}

// The values are kept last, after the numbers and the base class have agreed. A refused Apply
// therefore leaves the earlier values in place for Cancel.
bool CKeptPage::OnApply() {
    if (!nalbora::setup::RefuseUnfitNumbers(this) || !PropertyPage::OnApply()) return false;
    KeepValues();
    return true;
}

void CKeptPage::OnCancel() {
    for (auto& [e, text] : texts_)
        if (e) e->setText(text);
    for (auto& [c, index] : choices_)
        if (c) c->setCurrentIndex(index);
    // A group of radios may hold none checked (a set-up that named no
    // scheme): exclusive groups let go while the states come back.
    std::vector<QButtonGroup*> groups;
    // The test for exclusive() also keeps the list free of duplicates: after the first radio of a
    // group has lifted the exclusion, the second one no longer passes.
    for (auto& [b, checked] : checks_)
        if (b && b->group() != nullptr && b->group()->exclusive()) {
            groups.push_back(b->group());
            b->group()->setExclusive(false);
        }
    // All states are set before the exclusion returns; with it in force, a group kept with no
    // radio checked could not be restored.
    for (auto& [b, checked] : checks_)
        if (b) b->setChecked(checked);
    for (QButtonGroup* g : groups) g->setExclusive(true);
    // Cleared after the restoring, so the page ends as unmodified with its kept values, and
    // Restored runs when these are in place.
    SetModified(false);
    Restored();
}

// Both dialogs are refreshed whichever field was edited. The null test is needed because the
// dialogs are created after the pages and deleted before them.
void CDmftConvPage::Mirror() {
    for (Axis axis : {Axis::imaginary, Axis::real})
        if (CComputeRunDlg* dialog = bar_.RunDialog(axis); dialog != nullptr) dialog->Refresh();
}

CDmftMixingPage::CDmftMixingPage(CPropertiesBar& bar) : CKeptPage(tr("Mixing"), 9641), bar_(bar) {
    auto* layout = new QVBoxLayout(this);
    radios = new_radios(this, layout, 9642, 9646);
    auto* form = new QFormLayout;
    mixing = new_edit(this, "mixing", 9643);
    nbroy = new_edit(this, "nbroy", 9444);
    form->addRow(tr("Initial Mixing"), mixing);
    form->addRow(tr("Broyden Cycle"), nbroy);
    mixfun = new QComboBox(this);
    mixfun->setObjectName(QStringLiteral("mixfun"));
    platform::ui::SetControlId(mixfun, 9647);
    mixfun->addItems({tr("Hybridization Function"), tr("Self-energy Function")});
    form->addRow(tr("Mixing function"), mixfun);
    layout->addLayout(form);
    layout->addStretch(1);
    // A click on a radio is a finished choice, so it marks the page and updates the run dialogs at
    // once.
    connect(radios.group, &QButtonGroup::buttonClicked, this, [this] {
        SetModified();
        Mirror();
    });
    for (QLineEdit* e : {mixing, nbroy}) {
        connect(e, &QLineEdit::editingFinished, this, &CDmftMixingPage::Mirror);
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    }
    // `activated` reports a choice by the user and not setCurrentIndex. The run dialogs do not
    // show this field, so nothing is mirrored.
    connect(mixfun, &QComboBox::activated, this, [this] { SetModified(); });
}

// Scheme and mixing value are common to both axes, so both dialogs have to follow.
void CDmftMixingPage::Mirror() {
    for (Axis axis : {Axis::imaginary, Axis::real})
        if (CComputeRunDlg* dialog = bar_.RunDialog(axis); dialog != nullptr) dialog->Refresh();
}

CSolverPage::CSolverPage(int solver, int help_id, int symmetry_id)
    : CKeptPage(tr("General"), help_id) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select symmetry of the model"), this));
    symmetry = new QComboBox(this);
    symmetry->setObjectName(QStringLiteral("symmet"));
    platform::ui::SetControlId(symmetry, symmetry_id);
    symmetry->addItems({tr("SU(N) symmetry case"), tr("Crystal Field symmetry case")});
    // Adding entries to an empty combo box selects the first one; -1 returns it to "nothing
    // chosen" until Show sets the symmetry.
    symmetry->setCurrentIndex(-1);
    layout->addWidget(symmetry);
    // Just the QMC page creates these two edits, which is why Show and Collect reach them through
    // solver_pages_[SOLVER_QMCM] and through no other page.
    if (solver == SOLVER_QMCM) {
        auto* form = new QFormLayout;
        ntau = new_edit(this, "ntau", 9809);
        nsweep = new_edit(this, "nsweep", 9811);
        form->addRow(tr("Ntau"), ntau);
        form->addRow(tr("Nsweep"), nsweep);
        layout->addLayout(form);
        for (QLineEdit* e : {ntau, nsweep}) connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    }
    layout->addStretch(1);
    connect(symmetry, &QComboBox::activated, this, [this] { SetModified(); });
}

// ------------------------------------------------------------ run dialogs

CComputeRunDlg::CComputeRunDlg(CPropertiesBar& bar, Axis axis, QWidget* parent)
    : wbshared::CHelpDialog(parent), bar_(bar), axis_(axis) {
    const bool imw = axis == Axis::imaginary;
    setObjectName(imw ? QStringLiteral("CComputeImwDlg") : QStringLiteral("CComputeRewDlg"));
    setWindowTitle(imw ? tr("Spectral functions at imaginary axis") : tr("Spectral functions in real axis"));
    setWindowFlag(Qt::Window);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    iterations = new IterationsBox(this, "# of iterations");
    iterations->setObjectName(QStringLiteral("iterations"));
    // Range and start value are set before the signals are connected below, so they cannot reach
    // the pages as an edit.
    iterations->setRange(1, 1000);
    iterations->setValue(10);
    platform::ui::SetControlId(iterations, imw ? 9783 : 9786);
    form->addRow(tr("# of iterations"), iterations);
    layout->addLayout(form);
    auto* radio_box = new QVBoxLayout;
    radios = new_radios(this, radio_box, imw ? 9781 : 9785, imw ? 9782 : 9787);
    layout->addLayout(radio_box);
    auto* mixing_form = new QFormLayout;
    mixing = new_edit(this, "mixing", imw ? 9784 : 9788);
    mixing_form->addRow(tr("Initial Mixing"), mixing);
    layout->addLayout(mixing_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Return ends an edit here; it does not close the dialog.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &CComputeRunDlg::reject);
    layout->addWidget(buttons);

    // The iterations are mirrored on each change of value, such as a step of the arrows, but the
    // mixing text when its edit ends, so that a half-typed number does not reach the pages.
    connect(iterations, &QSpinBox::editingFinished, this, &CComputeRunDlg::Mirror);
    connect(iterations, &QSpinBox::valueChanged, this, &CComputeRunDlg::Mirror);
    connect(mixing, &QLineEdit::editingFinished, this, &CComputeRunDlg::Mirror);
    connect(radios.group, &QButtonGroup::buttonClicked, this, &CComputeRunDlg::Mirror);
}

CComputeRunDlg::~CComputeRunDlg() {
    // Hiding in the base's destructor ends the focused edit: nothing is
    // copied from a dialog that goes.
    iterations->disconnect(this);
    mixing->disconnect(this);
    radios.group->disconnect(this);
}

// Copies the pages' values into the dialog. setValue emits valueChanged, which calls Mirror;
// without refreshing_ that call would write the dialog's old mixing value and scheme back to the
// page before they are updated here.
void CComputeRunDlg::Refresh() {
    refreshing_ = true;
    const QLineEdit* loops = axis_ == Axis::imaginary ? bar_.Convergency()->nitimw : bar_.Convergency()->nitrew;
    int n = 0;
    // A text that is no whole number, or one outside the box's range of 1 to 1000, is not taken
    // over: with "5000" on the page the box keeps the number it had, and the page keeps its text.
    if (lorvex::CString_to_IntVal(loops->text().trimmed().toStdString(), n) != 0 && n >= iterations->minimum() &&
        n <= iterations->maximum())
        iterations->setValue(n);
    set_text(mixing, bar_.Mixing()->mixing->text());
    radios.set(bar_.Mixing()->radios.scheme());
    refreshing_ = false;
}

// Writes the dialog's values to the pages. It does nothing during a Refresh or while the dialog is
// hidden, so just a dialog the user can see changes the pages. The other dialog's Refresh at the
// end does not start a loop, because that dialog's own flag stops its Mirror.
void CComputeRunDlg::Mirror() {
    if (refreshing_ || !isVisible()) return;
    // What the run dialog changes is the pages' value: Cancel of the sheet
    // keeps it.  (A value the dialog only shows again, as a page typed it,
    // is no change of the dialog's.)
    CDmftConvPage* conv = bar_.Convergency();
    QLineEdit* loops = axis_ == Axis::imaginary ? conv->nitimw : conv->nitrew;
    // The iteration count goes to the loop field of this dialog's axis; mixing value and scheme
    // below go to fields both axes share. KeepValues gets just the changed widgets, so unapplied
    // edits in the rest of the page can still be cancelled.
    if (const QString text = QString::number(iterations->value()); loops->text() != text) {
        loops->setText(text);
        conv->KeepValues({loops});
    }
    CDmftMixingPage* mix = bar_.Mixing();
    if (mix->mixing->text() != mixing->text()) {
        mix->mixing->setText(mixing->text());
        mix->KeepValues({mix->mixing});
    }
    if (mix->radios.scheme() != radios.scheme()) {
        mix->radios.set(radios.scheme());
        mix->KeepValues({mix->radios.broyden, mix->radios.linear});
    }
    // The other axis's dialog shows the shared mixing values too.
    if (CComputeRunDlg* other = bar_.RunDialog(axis_ == Axis::imaginary ? Axis::real : Axis::imaginary))
        other->Refresh();
}

void CComputeRunDlg::reject() {
    // What was typed and not left is dropped: the pages' values again.
    refreshing_ = true;
    // Hiding the dialog takes the focus from its edit, which then emits editingFinished. With the
    // flag set, Mirror ignores it. If the page holds 0.5 and 0.3 was typed but not left, the page
    // keeps 0.5 and the Refresh below shows 0.5 again.
    QDialog::reject();
    refreshing_ = false;
    Refresh();
}

// ------------------------------------------------------------- the bar

CPropertiesBar::CPropertiesBar(QWidget* parent, const std::string& log_name) : QWidget(parent) {
    setObjectName(QStringLiteral("CPropertiesBar"));
    auto* grid = new QGridLayout(this);

    auto* solver_box = new QGroupBox(tr("Choose Impurity Solver"), this);
    auto* solver_layout = new QVBoxLayout(solver_box);
    solver = new QComboBox(solver_box);
    solver->setObjectName(QStringLiteral("solver"));
    platform::ui::SetControlId(solver, 9727);
    for (const char* s : kSolvers) solver->addItem(tr(s));
    // A solver the engine does not have is shown, so that a set-up naming
    // it reads, but cannot be chosen.
    if (auto* entries = qobject_cast<QStandardItemModel*>(solver->model()); entries != nullptr)
        for (int s = 0; s < 4; ++s)
            if (QStandardItem* entry = entries->item(s); entry != nullptr && !solver_available(s)) {
                entry->setEnabled(false);
                entry->setToolTip(tr("%1 selects none of the engine's model solvers.").arg(tr(kSolvers[s])));
            }
    // No solver is chosen at first. The signal is connected further down, so this does not call
    // OnSolverChange.
    solver->setCurrentIndex(-1);
    solver_layout->addWidget(solver);
    auto* solver_buttons = new QHBoxLayout;
    settings = new QPushButton(tr("Settings..."), solver_box);
    scf_options = new QPushButton(tr("SCF Options"), solver_box);
    platform::ui::SetControlId(settings, 9733);
    platform::ui::SetControlId(scf_options, 9736);
    solver_buttons->addWidget(settings);
    solver_buttons->addWidget(scf_options);
    solver_layout->addLayout(solver_buttons);
    description = new QPlainTextEdit(solver_box);
    description->setObjectName(QStringLiteral("description"));
    description->setReadOnly(true);
    description->setMaximumHeight(48);
    solver_layout->addWidget(description);
    grid->addWidget(solver_box, 0, 0, 2, 1);

    auto* modes = new QVBoxLayout;
    scf_mode = new QRadioButton(tr("DMFT Self-Consistency"), this);
    find_mode = new QRadioButton(tr("Find Property"), this);
    visualize_mode = new QRadioButton(tr("Visualize Property"), this);
    platform::ui::SetControlId(scf_mode, 9722);
    platform::ui::SetControlId(find_mode, 9731);
    platform::ui::SetControlId(visualize_mode, 9732);
    // `clicked` comes from the user and not from setChecked, which is why the constructor calls
    // OnMode itself after checking the first mode.
    for (QRadioButton* r : {scf_mode, find_mode, visualize_mode}) {
        modes->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &CPropertiesBar::OnMode);
    }
    grid->addLayout(modes, 0, 1);

    find_list = new QListWidget(this);
    find_list->setObjectName(QStringLiteral("FindProperty"));
    platform::ui::SetControlId(find_list, 9738);
    // ComputeAxis goes by the row: 0 is the imaginary axis and 1 the real one, so the order must
    // stay.
    find_list->addItems({QString::fromUtf8(IMW_PROPERTY), QString::fromUtf8(REW_PROPERTY)});
    find_list->setMaximumHeight(60);
    computed = new QListWidget(this);
    computed->setObjectName(QStringLiteral("Properties"));
    platform::ui::SetControlId(computed, 9737);
    computed->setMaximumHeight(60);
    grid->addWidget(find_list, 0, 2);
    grid->addWidget(computed, 0, 3);

    // Two rows of buttons, so that the bar fits the main window of a new
    // profile without squeezing their labels.
    auto* buttons = new QGridLayout;
    // Each entry holds the address of the member that receives the new button, so the loop below
    // can create, label and place them alike.
    const struct {
        QPushButton** button;
        const char* text;
        int id;
        const char* tip;
        const char* status;
    } kButtons[] = {
        {&prepare, "&Prepare...", 9728, "Set Computing Options", "Set options for computation"},
        {&compute, "&Compute", 9723, "Start Computations", "Start Computation with the selected options"},
        // The reading stops; the engine is not stopped by the system, it
        // waits only once its unread output fills the pipe.
        {&suspend, "&Suspend", 9725, "Suspend Calculation: the output stops; the engine runs on until its unread output fills the pipe", "Suspend current calculation"},
        {&resume, "&Resume", 9726, "Resume Calculation", "Resume calculation which has been suspended."},
        {&terminate, "&Terminate", 9724, "Terminate Computations", "Terminate Computation. Calculated data will be lost"},
        {&visualize, "&Visualize...", 9729, "Visualize Property", "Visualize property which has been calculated."},
        {&remove, "R&emove...", 9730, "Remove Property", "Remove property which has been calculated from the list."},
    };
    int placed = 0;
    for (const auto& b : kButtons) {
        *b.button = new QPushButton(tr(b.text), this);
        platform::ui::SetControlId(*b.button, b.id);
        (*b.button)->setToolTip(tr(b.tip));
        (*b.button)->setStatusTip(tr(b.status));
        // Fills rows of four: "Resume", at position 3, goes to row 0, column 3, and "Terminate",
        // at position 4, to row 1, column 0.
        buttons->addWidget(*b.button, placed / 4, placed % 4);
        ++placed;
    }
    grid->addLayout(buttons, 1, 1, 1, 3);

    auto* log_row = new QHBoxLayout;
    log_output = new QCheckBox(tr("Log output information ->"), this);
    platform::ui::SetControlId(log_output, 9739);
    log_file = new_edit(this, "log_file", 9740);
    log_file->setText(QString::fromStdString(log_name));
    // The name can be edited only while logging is switched on; the toggled signal connected below
    // controls this.
    log_file->setEnabled(false);
    log_row->addWidget(log_output);
    log_row->addWidget(new QLabel(tr("File:"), this));
    log_row->addWidget(log_file, 1);
    grid->addLayout(log_row, 2, 0, 1, 4);

    // The owned sheets and dialogs: windows of their own that go with the bar.
    scf_sheet_ = new_sheet("SCF Options", this);
    // The pages are created before the run dialogs, whose Refresh reads them through Convergency()
    // and Mixing().
    conv_ = new CDmftConvPage(*this);
    mixing_ = new CDmftMixingPage(*this);
    scf_sheet_->AddPage(conv_);
    scf_sheet_->AddPage(mixing_);
    for (int s = 0; s < 4; ++s) {
        const auto k = static_cast<std::size_t>(s);
        solver_sheets_[k] = new_sheet(kSheetCaptions[k], this);
        solver_pages_[k] = new CSolverPage(s, kSolverPageIds[k][0], kSolverPageIds[k][1]);
        solver_sheets_[k]->AddPage(solver_pages_[k]);
        solver_sheets_[k]->SetActivePage(0);
    }
    // Both pages are made active once before Show fills them, and the sheet is left at the first.
    scf_sheet_->SetActivePage(1);
    scf_sheet_->SetActivePage(0);
    imw_dlg_ = new CComputeRunDlg(*this, Axis::imaginary, this);
    rew_dlg_ = new CComputeRunDlg(*this, Axis::real, this);

    connect(solver, &QComboBox::currentIndexChanged, this, &CPropertiesBar::OnSolverChange);
    connect(settings, &QPushButton::clicked, this, &CPropertiesBar::OnSettings);
    connect(scf_options, &QPushButton::clicked, this, &CPropertiesBar::OnScfOptions);
    connect(prepare, &QPushButton::clicked, this, &CPropertiesBar::OnPrepare);
    connect(log_output, &QCheckBox::toggled, log_file, &QLineEdit::setEnabled);

    // Needs both the pages and the run dialogs, since it fills the former and refreshes the
    // latter. It also makes the default values the ones Cancel returns to.
    Show(ModelSetup{});
    scf_mode->setChecked(true);
    OnMode();
}

CPropertiesBar::~CPropertiesBar() {
    // A sheet or dialog still open hands its focused edit on as it goes:
    // the sheets first, while the dialogs they copy into exist, then the
    // dialogs, while the pages exist.
    scf_sheet_->hide();
    for (auto& sheet : solver_sheets_) sheet->hide();
    delete imw_dlg_;
    delete rew_dlg_;
    // The sheets and their pages outlive this body. The pages' Mirror tests these pointers, so
    // they must not keep the addresses of deleted dialogs.
    imw_dlg_ = rew_dlg_ = nullptr;
}

// `s` must be 0 to 3, as the index is not tested here; OnSettings does so before the call.
glemmar::CPropertyHelpSheet* CPropertiesBar::SolverSheet(int s) const {
    return solver_sheets_[static_cast<std::size_t>(s)].get();
}

// Self-consistency is also the answer when no mode is checked.
int CPropertiesBar::mode() const {
    if (find_mode->isChecked()) return MODE_FIND;
    if (visualize_mode->isChecked()) return MODE_VISUALIZE;
    return MODE_SCF;
}

// Runs for the user's choice and for one made by Show. With no solver chosen the index is -1 and
// the description is cleared.
void CPropertiesBar::OnSolverChange() {
    const int s = solver->currentIndex();
    description->setPlainText(s >= 0 && s < 4 ? tr(kDescriptions[s]) : QString());
}

void CPropertiesBar::OnSettings() {
    const int s = solver->currentIndex();
    if (s >= 0 && s < 4) show_on_top(SolverSheet(s));
}

void CPropertiesBar::OnScfOptions() { show_on_top(scf_sheet_.get()); }

// Writes `axis` only when it returns true. Self-consistency runs on the imaginary axis; in find
// mode row 0 gives the imaginary and row 1 the real axis. Visualize mode, or find mode with no
// current row, has nothing to compute and gives false.
bool CPropertiesBar::ComputeAxis(Axis& axis) const {
    if (mode() == MODE_SCF) {
        axis = Axis::imaginary;
        return true;
    }
    if (mode() == MODE_FIND && find_list->currentRow() >= 0) {
        axis = find_list->currentRow() == 0 ? Axis::imaginary : Axis::real;
        return true;
    }
    return false;
}

void CPropertiesBar::OnPrepare() {
    Axis axis = Axis::imaginary;
    if (!ComputeAxis(axis)) return;
    CComputeRunDlg* dialog = RunDialog(axis);
    // The dialog is filled before it appears, so it opens with the pages' present values and not
    // with those of its last use.
    dialog->Refresh();
    show_on_top(dialog);
}

void CPropertiesBar::OnMode() {
    const int m = mode();
    find_list->setEnabled(m == MODE_FIND);
    computed->setEnabled(m == MODE_VISUALIZE);
    // While a run is in progress its buttons stay as the run set them.
    if (idle_) SetRunButtons(true);
}

// `idle` tells whether no run is in progress, and it is stored so that OnMode knows whether it may
// change the buttons. When idle, the mode decides: prepare and compute outside visualize mode,
// visualize and remove in it. During a run terminate and suspend are enabled instead. Resume is
// disabled in both cases, because neither a fresh start nor an end leaves a suspended run.
void CPropertiesBar::SetRunButtons(bool idle) {
    idle_ = idle;
    const bool run_mode = mode() != MODE_VISUALIZE;
    prepare->setEnabled(idle && run_mode);
    compute->setEnabled(idle && run_mode);
    visualize->setEnabled(idle && !run_mode);
    remove->setEnabled(idle && !run_mode);
    terminate->setEnabled(!idle);
    suspend->setEnabled(!idle);
    resume->setEnabled(false);
}

// Takes the texts as they stand, without testing the numbers, and gives -1 for a combo box with no
// choice. It reads the pages alone; what was changed in a run dialog is included because Mirror
// has already written it there. Mode and log settings are not part of the set-up.
void CPropertiesBar::Collect(ModelSetup& s) const {
    s.solver = solver->currentIndex();
    for (std::size_t k = 0; k < 4; ++k) s.symmetry[k] = solver_pages_[k]->symmetry->currentIndex();
    s.ntau = solver_pages_[SOLVER_QMCM]->ntau->text().toStdString();
    s.nsweep = solver_pages_[SOLVER_QMCM]->nsweep->text().toStdString();
    s.nitimw = conv_->nitimw->text().toStdString();
    s.nitrew = conv_->nitrew->text().toStdString();
    s.epsmdl = conv_->epsmdl->text().toStdString();
    s.mixing_scheme = mixing_->radios.scheme();
    s.mixing = mixing_->mixing->text().toStdString();
    s.nbroy = mixing_->nbroy->text().toStdString();
    s.mixfun = mixing_->mixfun->currentIndex();
}

// The counterpart of Collect: a field added to one has to be added to the other, or it is lost on
// the way through the bar.
void CPropertiesBar::Show(const ModelSetup& s) {
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    solver->setCurrentIndex(s.solver);
    for (std::size_t k = 0; k < 4; ++k) solver_pages_[k]->symmetry->setCurrentIndex(s.symmetry[k]);
    set_text(solver_pages_[SOLVER_QMCM]->ntau, q(s.ntau));
    set_text(solver_pages_[SOLVER_QMCM]->nsweep, q(s.nsweep));
    set_text(conv_->nitimw, q(s.nitimw));
    set_text(conv_->nitrew, q(s.nitrew));
    set_text(conv_->epsmdl, q(s.epsmdl));
    mixing_->radios.set(s.mixing_scheme);
    set_text(mixing_->mixing, q(s.mixing));
    set_text(mixing_->nbroy, q(s.nbroy));
    mixing_->mixfun->setCurrentIndex(s.mixfun);
    // The values are kept once they are all set. Without this, Cancel in a sheet would bring back
    // those of the set-up shown before.
    conv_->KeepValues();
    mixing_->KeepValues();
    for (CSolverPage* page : solver_pages_) page->KeepValues();
    // The run dialogs show what the pages now hold.
    imw_dlg_->Refresh();
    rew_dlg_->Refresh();
}

}  // namespace kestiva
