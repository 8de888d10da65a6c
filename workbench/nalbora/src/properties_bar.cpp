/*
 * Builds the control panel of one band session and turns its widgets into session settings and
 * engine runs. The three radio buttons choose a mode, and the Compute, Prepare, Visualize and
 * Remove handlers check that mode before they act. Settings go straight into the session as
 * widgets change, while results come back through the session's signals, which rebuild the list of
 * computed properties and open result views. Rows of the Find list are the shared key: a row picks
 * the task to run and the options dialog to open, and its name picks the result view. The
 * constructor makes widgets and dialogs but leaves the lists empty, so Initialise has to run
 * before the panel is of use.
 */
#include "properties_bar.h"

#include "compute_plain_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <iterator>

#include <array>

#include "compute_energy_dlg.h"
#include "compute_path_dlg.h"
#include "compute_plain_dlg.h"
#include "compute_scf_dlg.h"
#include "method_pages.h"
#include "nalbora/band_session.h"
#include "platform/prompt.h"
#include "views/result_dialogs.h"
#include "wbshared/run_questions.h"

namespace nalbora {

namespace {

// The name does double duty: it is the text in the Find list and the key of the result view in
// results_. RefreshProperties looks views up by the title of a session property, so a name that
// differs from that title leaves the property listed but without a view.
struct PropertyRow {
    const char* name;
    Task task;
    int kind;
};

// The Find list in position order, and the kind codes of the result views.
constexpr std::array<PropertyRow, 11> kFind = {{
    {"Atoms & Structure", Task::atoms, 12},
    {"Crystal Group", Task::group, 3},
    {"Charge Density", Task::self_consistency, 6},
    {"Fat Bands", Task::bands, 1},
    {"Density of States", Task::dos, 2},
    {"Hoppings", Task::hoppings_property, 9},
    {"Optics", Task::optics, 4},
    {"Full Potential", Task::full_potential, 7},
    {"Fermi Surface", Task::fermi_surface, 8},
    {"Green Function", Task::green_function, 10},
    {"Hybridization Function", Task::hybridization, 11},
}};

// The susceptibility follows the Find list's positions.
constexpr int kSusceptibilityRow = 11;

// Indexed by the position in the method box, so the order has to match both the entries Initialise
// adds and the values of Method: 0 is tight binding, 1 LMTO ASA, 2 LMTO PLW.
const char* const kExplanation[] = {
    "Tight-binding method\nrequiring set-up of\nhopping integrals\nis used.",
    "LMTO method working with\natomic sphere approximation\nis used.",
    "Full Potential LMTO method\nworking with plane wave\nrepresentation is used.",
};

}  // namespace

// The option and result dialogs get dialog_parent, not this bar, as their parent widget. They are
// all created here once and later only refreshed and shown, so their state lasts between openings.
CPropertiesBar::CPropertiesBar(TBandsSession& session, QWidget* dialog_parent, QWidget* parent)
    : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("CPropertiesBar"));
    // Three columns side by side, so that the bar stays low and the lists
    // show their entries: the method and the mode, the lists, the run.
    auto* columns = new QHBoxLayout(this);
    auto* layout = new QVBoxLayout;
    columns->addLayout(layout, 2);
    layout->addWidget(new QLabel(tr("Choose method for calculation:"), this));
    method_ = new QComboBox(this);
    layout->addWidget(method_);
    auto* method_buttons = new QHBoxLayout;
    settings_ = new QPushButton(tr("Settings..."), this);
    all_options_ = new QPushButton(tr("All Options..."), this);
    method_buttons->addWidget(settings_);
    method_buttons->addWidget(all_options_);
    layout->addLayout(method_buttons);
    explanation_ = new QTextEdit(this);
    explanation_->setReadOnly(true);
    // Room for four lines of text, the length of the longest explanation (tight binding).
    explanation_->setMaximumHeight(4 * explanation_->fontMetrics().height() + 8);
    layout->addWidget(explanation_);
    make_scf_ = new QRadioButton(tr("Make Self-Consistency"), this);
    find_property_ = new QRadioButton(tr("Find Property"), this);
    visualize_property_ = new QRadioButton(tr("Visualize Property"), this);
    auto* choice = new QButtonGroup(this);
    for (QRadioButton* b : {make_scf_, find_property_, visualize_property_}) {
        choice->addButton(b);
        layout->addWidget(b);
    }
    layout->addStretch(1);
    find_ = new QListWidget(this);
    visualize_ = new QListWidget(this);
    // Sorting means a row here says nothing about the position in the session's properties; each
    // item therefore carries its title as data, and the handlers go by that.
    visualize_->setSortingEnabled(true);
    // The lists fill their column: every property of the Find list is in
    // sight at once, the computed ones below.
    auto* lists = new QVBoxLayout;
    columns->addLayout(lists, 3);
    // No higher than that: the bar above the window's panes is as high as
    // its page, and taller lists would leave the live log a line or two.
    const auto rows_high = [](QListWidget* list, int rows) {
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With a line spacing of 15 and a frame of 1, the 11 Find rows give 11 * 17 + 2 + 4 = 193
        // pixels and the 4 rows of the lower list 74. Further computed properties are reached by
        // scrolling.
        list->setFixedHeight(rows * (list->fontMetrics().lineSpacing() + 2) + 2 * list->frameWidth() + 4);
    };
    rows_high(find_, static_cast<int>(std::size(kFind)));
    rows_high(visualize_, 4);
    lists->addWidget(find_, 3);
    lists->addWidget(visualize_, 1);
    // From here on `layout` is the third column; the first one already belongs to `columns`.
    layout = new QVBoxLayout;
    columns->addLayout(layout, 2);
    auto* grid = new QGridLayout;
    prepare_ = new QPushButton(tr("&Prepare..."), this);
    compute_ = new QPushButton(tr("&Compute..."), this);
    suspend_ = new QPushButton(tr("&Suspend"), this);
    resume_ = new QPushButton(tr("&Resume"), this);
    terminate_ = new QPushButton(tr("&Terminate"), this);
    show_ = new QPushButton(tr("&Visualize..."), this);
    remove_ = new QPushButton(tr("R&emove..."), this);
    compute_->setToolTip(tr("Start Computations"));
    terminate_->setToolTip(tr("Terminate Computations"));
    // The reading stops; the engine waits only once its unread output fills
    // the pipe.
    suspend_->setToolTip(tr("Suspend Calculation: the output stops; the engine runs on until its unread output fills the pipe"));
    resume_->setToolTip(tr("Resume Calculation"));
    prepare_->setToolTip(tr("Set Computing Options"));
    show_->setToolTip(tr("Visualize Property"));
    remove_->setToolTip(tr("Remove Property"));
    compute_->setStatusTip(tr("Start Computation with the selected options"));
    terminate_->setStatusTip(tr("Terminate Computation. Calculated data will be lost"));
    suspend_->setStatusTip(tr("Suspend current calculation"));
    resume_->setStatusTip(tr("Resume calculation which has been suspended."));
    prepare_->setStatusTip(tr("Set options for computation"));
    show_->setStatusTip(tr("Visualize property which has been calculated."));
    remove_->setStatusTip(tr("Remove property which has been calculated from the list."));
    grid->addWidget(prepare_, 0, 0);
    grid->addWidget(compute_, 0, 1);
    grid->addWidget(suspend_, 1, 0);
    grid->addWidget(resume_, 1, 1);
    grid->addWidget(terminate_, 2, 0, 1, 2);
    grid->addWidget(show_, 3, 0);
    grid->addWidget(remove_, 3, 1);
    layout->addLayout(grid);
    log_ = new QCheckBox(tr("Log output information ->"), this);
    layout->addWidget(log_);
    auto* file_row = new QGridLayout;
    file_row->addWidget(new QLabel(tr("File:"), this), 0, 0);
    file_ = new QLineEdit(this);
    file_row->addWidget(file_, 0, 1);
    layout->addLayout(file_row);
    layout->addStretch(1);

    // The result views name their tables and pages after the set-up.
    const auto context = [this] { return FrameViewContext([this] { return session_.title(); }); };
    for (const PropertyRow& row : kFind) results_[row.name] = MakeResultDialog(row.name, row.kind, context(), dialog_parent);
    // These two results have no row in the Find list, so the loop over kFind does not make their
    // views. Without them ShowResultDialog would find nothing under either title.
    results_["Susceptibility"] = MakeResultDialog("Susceptibility", 5, context(), dialog_parent);
    results_["Chi(q,w) Harmonics"] = MakeResultDialog("Chi(q,w) Harmonics", 13, context(), dialog_parent);
    // Only tasks for which the session returns an energy window get a dialog here; for the other
    // rows ComputeDialog gives nullptr. The keys are computed from the positions in kFind, so
    // these entries follow a reordering of that table.
    for (std::size_t row = 0; row < kFind.size(); ++row)
        if (EnergyWindowTask* options = session_.energy_task(kFind[row].task))
            options_[static_cast<int>(row)] = std::make_unique<CComputeEnergyDlg>(*options, dialog_parent);
    // Key 11 lies one past the last Find row, 10, so no selection in the list can reach this
    // dialog by accident. The task is dereferenced without a test: the session must have an energy
    // task for the susceptibility.
    options_[kSusceptibilityRow] =
        std::make_unique<CComputeEnergyDlg>(*session_.energy_task(Task::susceptibility), dialog_parent);
    fat_options_ = std::make_unique<CComputeFatDlg>(session_.fat_task, dialog_parent);
    // The row numbers are written out and have to agree with kFind: 0 atoms, 1 group, 5 hoppings,
    // 7 full potential. Inserting a property in the middle of that table means renumbering here,
    // as well as rows 3 and 8 in OnPrepare.
    const struct {
        int row;
        const char* caption;
        const char* text;
    } plain[] = {{0, "Atoms & Structure Calculation Options", "There are no additional options."},
                 {1, "Group Calculation Options", "There are no additional options."},
                 {5, "Hoppings Calculation Options", "There are no additional options"},
                 {7, "Full Potential Calculation Options", "There are no additional options."}};
    for (const auto& dialog : plain)
        plain_options_[dialog.row] = std::make_unique<CComputePlainDlg>(tr(dialog.caption), tr(dialog.text), dialog_parent);
    scf_options_ = std::make_unique<CComputeScfDlg>(session_.method_settings, dialog_parent);
    method_windows_ = std::make_unique<CMethodWindows>(session_.method_settings, dialog_parent);
    // This button and "All Options..." open two windows of the same CMethodWindows object. Both
    // refresh it first, since the windows outlive each showing and the method settings may have
    // changed meanwhile.
    connect(settings_, &QPushButton::clicked, this, [this] {
        method_windows_->RefreshAll();
        method_windows_->Dialog()->show();
        method_windows_->Dialog()->raise();
    });
    connect(all_options_, &QPushButton::clicked, this, [this] {
        method_windows_->RefreshAll();
        method_windows_->Sheet()->show();
        method_windows_->Sheet()->raise();
    });
    frs_options_ = std::make_unique<CComputeFrsDlg>(session_.frs_task, dialog_parent);

    // Connected after the dialogs exist, because OnSelChangeMethod reaches into method_windows_
    // and the first entry added to the box already triggers it.
    connect(method_, &QComboBox::currentIndexChanged, this, &CPropertiesBar::OnSelChangeMethod);
    // buttonClicked comes from a click and not from setChecked, so code that switches the mode
    // itself has to call OnChoice afterwards, as Initialise does.
    connect(choice, &QButtonGroup::buttonClicked, this, &CPropertiesBar::OnChoice);
    connect(log_, &QCheckBox::toggled, this, &CPropertiesBar::OnLogOutput);
    connect(file_, &QLineEdit::textChanged, this, [this] { session_.output_file = file_->text().toStdString(); });
    connect(compute_, &QPushButton::clicked, this, &CPropertiesBar::OnCompute);
    // The engine is aborted only after the user confirms; the question is given the time the run
    // has taken so far.
    connect(terminate_, &QPushButton::clicked, this, [this] {
        if (wbshared::ConfirmTerminate(session_.title(), session_.run().running_ms())) session_.AbortEngine();
    });
    connect(suspend_, &QPushButton::clicked, this, [this] { session_.run().suspend(); });
    connect(resume_, &QPushButton::clicked, this, [this] { session_.run().resume(); });
    connect(prepare_, &QPushButton::clicked, this, &CPropertiesBar::OnPrepare);
    connect(show_, &QPushButton::clicked, this, &CPropertiesBar::OnVisualize);
    connect(remove_, &QPushButton::clicked, this, &CPropertiesBar::OnRemove);
    connect(&session_, &TBandsSession::propertiesChanged, this, &CPropertiesBar::RefreshProperties);
    connect(&session_, &TBandsSession::showResult, this, &CPropertiesBar::ShowResultDialog);
}

// Defined here, where the dialog classes are complete, as std::unique_ptr needs in order to delete
// them.
CPropertiesBar::~CPropertiesBar() = default;

// Puts every control into its starting state and may be called again, since the lists are cleared
// before they are filled. The list of computed properties stays empty until RefreshProperties next
// runs.
void CPropertiesBar::Initialise() {
    // Filling the list selects its first entry; the session's method is
    // kept and selected afterwards.
    const Method method = session_.method;
    method_->clear();
    method_->addItems({tr("Tight Binding"), tr("LMTO ASA"), tr("LMTO PLW")});
    method_->setCurrentIndex(static_cast<int>(method));
    // setCurrentIndex signals only a change, and for tight binding index 0 is already current
    // after the filling. The direct call makes the result independent of which signals were sent.
    OnSelChangeMethod();
    find_->clear();
    for (const PropertyRow& row : kFind) find_->addItem(row.name);
    visualize_->clear();
    log_->setChecked(false);
    QString tmp = QString::fromStdString(session_.dirs().tmp_dir.string());
    if (!tmp.endsWith('/')) tmp += '/';
    // A directory "/tmp/w" and a case name "case1" give "/tmp/w/case1.out".
    file_->setText(tmp + QString::fromStdString(session_.case_name()) + ".out");
    // Called directly because setChecked(false) sends no toggled signal when the box was already
    // clear; the file field would then stay enabled and the session's log flag unset by this
    // panel.
    OnLogOutput();
    make_scf_->setChecked(true);
    OnChoice();
    EnableRunControls(true);
}

// The index is -1 while the box is empty, as it is during the clear() in Initialise. The range
// test then keeps session_.method as it was and guards the access to kExplanation.
void CPropertiesBar::OnSelChangeMethod() {
    const int m = method_->currentIndex();
    session_.method_settings.method = m;
    if (method_windows_) method_windows_->EnableForMethod(m);
    if (m >= 0 && m <= 2) {
        session_.method = static_cast<Method>(m);
        explanation_->setPlainText(tr(kExplanation[m]));
    } else {
        explanation_->clear();
    }
}

// Prepare and Compute are left alone here, as they depend on whether a run is going on. In the
// "Visualize Property" mode they can therefore still be pressed, and their handlers do nothing.
void CPropertiesBar::OnChoice() {
    find_->setEnabled(find_property_->isChecked());
    visualize_->setEnabled(visualize_property_->isChecked());
    show_->setEnabled(visualize_property_->isChecked());
    remove_->setEnabled(visualize_property_->isChecked());
}

// The file name is passed on even with logging off, so log_output alone tells whether it applies.
void CPropertiesBar::OnLogOutput() {
    file_->setEnabled(log_->isChecked());
    session_.log_output = log_->isChecked();
    session_.output_file = file_->text().toStdString();
}

// True is the idle state, false the state during a run. The two groups are always opposite, so a
// run cannot be started from the panel while Terminate is available.
void CPropertiesBar::EnableRunControls(bool enable) {
    prepare_->setEnabled(enable);
    compute_->setEnabled(enable);
    terminate_->setEnabled(!enable);
    suspend_->setEnabled(!enable);
    resume_->setEnabled(!enable);
}

// With "Find Property" the selected row picks the task: row 4, "Density of States", runs
// Task::dos. Without a current row, currentRow() is -1 and nothing starts. Row 2, "Charge
// Density", runs the same task as "Make Self-Consistency".
void CPropertiesBar::OnCompute() {
    if (make_scf_->isChecked()) {
        session_.OnCompute(Task::self_consistency);
    } else if (find_property_->isChecked()) {
        const int row = find_->currentRow();
        if (row >= 0 && row < static_cast<int>(kFind.size())) session_.OnCompute(kFind[static_cast<std::size_t>(row)].task);
    }
    // "Visualize Property" computes nothing, even when a run's end has
    // enabled the button.
}

// Gives the susceptibility dialog the table of q points and the action that computes them, so the
// dialog can start that run without knowing the session. The dialog pointer needs no test, because
// the constructor always creates this entry.
void CPropertiesBar::SetQPointTable(setup::BZoneTable& points) {
    ComputeDialog(kSusceptibilityRow)->SetQPointTable(points, [this] { session_.OnCompute(Task::q_points); });
}

void CPropertiesBar::RefreshQPoints() { ComputeDialog(kSusceptibilityRow)->Refresh(); }

CComputeEnergyDlg* CPropertiesBar::ComputeDialog(int find_row) const {
    const auto it = options_.find(find_row);
    return it == options_.end() ? nullptr : it->second.get();
}

// Opens the options that belong to what Compute would run. The dialogs are shown without waiting
// for them to close, and raise() brings one to the front that was already open behind other
// windows.
void CPropertiesBar::OnPrepare() {
    if (make_scf_->isChecked()) {
        scf_options_->Refresh();
        scf_options_->show();
        scf_options_->raise();
        return;
    }
    // -1 stands both for the "Visualize Property" mode and for a Find list without a current row;
    // neither has options to set.
    const int row = find_property_->isChecked() ? find_->currentRow() : -1;
    if (row < 0) return;
    // Fat bands (3) and the Fermi surface (8) have dialog classes of their own, which are not in
    // options_ or plain_options_, so they are handled before the lookups.
    if (row == 3 || row == 8) {
        QDialog* path = row == 3 ? static_cast<QDialog*>(fat_options_.get()) : frs_options_.get();
        // A default path is filled in only when there are no points, so a path the user has set
        // survives. It has to come before Refresh, or the dialog would open without the new
        // points.
        if (row == 3 && session_.fat_task.points.empty() && default_path) session_.fat_task.points = default_path();
        if (row == 3) fat_options_->Refresh();
        else frs_options_->Refresh();
        path->show();
        path->raise();
        return;
    }
    // Tried before the energy dialogs, so a row present in both maps opens its plain one. These
    // hold only a fixed text and need no refresh.
    if (CComputePlainDlg* plain = PlainDialog(row)) {
        plain->show();
        plain->raise();
        return;
    }
    CComputeEnergyDlg* dialog = ComputeDialog(row);
    if (dialog == nullptr) return;
    dialog->Refresh();
    dialog->show();
    dialog->raise();
}

CComputePlainDlg* CPropertiesBar::PlainDialog(int find_row) const {
    const auto it = plain_options_.find(find_row);
    return it == plain_options_.end() ? nullptr : it->second.get();
}

// The key is the bare title, without the mark that the list adds to results that did not converge.
CVisualizeResultDlg* CPropertiesBar::ResultDialog(const QString& property) const {
    const auto it = results_.find(property);
    return it == results_.end() ? nullptr : it->second.get();
}

// Serves both the Visualize button and the session's showResult signal; a title without a view is
// passed over silently.
void CPropertiesBar::ShowResultDialog(const QString& property) {
    if (CVisualizeResultDlg* dialog = ResultDialog(property)) {
        dialog->show();
        dialog->raise();
    }
}

namespace {
// Qt keeps the current item and the selection apart: an item can be current without being
// highlighted. Asking for both keeps Visualize and Remove from acting on an entry the user does
// not see as selected.
const QListWidgetItem* selected_entry(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}
}  // namespace

void CPropertiesBar::OnVisualize() {
    if (!visualize_property_->isChecked()) return;
    const QListWidgetItem* item = selected_entry(visualize_);
    if (item == nullptr) {
        platform::ask("Select property to visualize.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // The title comes from the item's data, because the visible text may end in the not-converged
    // mark and would then match no view.
    ShowResultDialog(item->data(Qt::UserRole).toString());
}

void CPropertiesBar::OnRemove() {
    if (!visualize_property_->isChecked()) return;
    const QListWidgetItem* item = selected_entry(visualize_);
    if (item == nullptr) {
        platform::ask("Select property to remove.", platform::PromptKind::ok, platform::PromptSeverity::warning);
        return;
    }
    // Copied out of the item, since the removal leads to RefreshProperties, whose clear() deletes
    // the list's items.
    const std::string name = item->data(Qt::UserRole).toString().toStdString();
    // The removal deletes the result file too: the question says so.
    std::string question = "Are you sure to remove property <" + name + "> from the list?";
    // A property without a result file adds no sentence, so the question mentions a deletion only
    // where there is a file to name.
    for (const PropertyEntry& entry : session_.properties())
        if (entry.title == name && !entry.file.empty())
            question += "\nIts result file " + entry.file.string() + " will be deleted.";
    if (platform::ask(question, platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
        platform::PromptAnswer::no)
        return;
    // The list follows the session's propertiesChanged.
    session_.RemoveProperty(name);
}

// Rebuilds the list from the session's properties, which also drops the user's selection. Views
// are loaded here whether or not they are open, so that ShowResultDialog only has to show them.
void CPropertiesBar::RefreshProperties() {
    visualize_->clear();
    for (const PropertyEntry& e : session_.properties()) {
        const QString title = QString::fromStdString(e.title);
        // The item shows the result's state; its data is the title.
        auto* item = new QListWidgetItem(title + (e.converged ? QString() : QString::fromLatin1(kNotConvergedMark)));
        item->setData(Qt::UserRole, title);
        if (!e.converged)
            item->setToolTip(tr("The self-consistent loop reached its number of iterations without converging."));
        visualize_->addItem(item);
        // A result is read again when its file changed: the pages the user
        // built in a view stay while other properties come and go.
        const QString file = QString::fromStdString(e.file.string());
        if (CVisualizeResultDlg* dialog = ResultDialog(title); dialog != nullptr && dialog->NeedsLoading(file))
            dialog->LoadResultFile(file);
    }
}

}  // namespace nalbora
