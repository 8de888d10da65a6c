/*
 * Builds the DMFT settings sheet and the sheets of the solvers. A settings page ties each control
 * to a member of DmftSettings through a pointer to member: a binding shows the value on Refresh,
 * and a signal handler stores what the user enters. The pages share one settings object, held by
 * reference, which must outlive them. Choices that affect other controls end in a Refresh, which
 * also works out again which controls are enabled. The solver pages are built separately and have
 * no such bindings.
 */
#include "dmft_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "glemmar/property_help_sheet.h"
#include "nalbora/dmft_settings.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"

namespace nalbora {

namespace {

using platform::ui::SetControlId;

// A sheet with the caption's "?" button.
std::unique_ptr<platform::ui::PropertySheet> help_sheet(const QString& caption, QWidget* parent) {
    // The flag is set before the sheet is first shown, because changing window flags hides a
    // visible window in Qt.
    auto sheet = std::make_unique<glemmar::CPropertyHelpSheet>(caption, parent);
    sheet->setWindowFlag(Qt::WindowContextHelpButtonHint);
    return sheet;
}

}  // namespace

// Fields added before the first Group go into this form, which has no frame. On the General page
// these are the temperature and the effective bandwidth.
CDMFTPage::CDMFTPage(const QString& title, int help_id, DmftSettings& settings)
    : PropertyPage(title, help_id), settings_(settings), column_(new QVBoxLayout(this)), form_(new QFormLayout) {
    column_->addLayout(form_);
}

// From here on new rows go into this box, so the order of the calls is the layout of the page;
// there is no way back to an earlier group.
void CDMFTPage::Group(const QString& title) {
    auto* box = new QGroupBox(title, this);
    form_ = new QFormLayout(box);
    column_->addWidget(box);
}

// The enabled test is optional and is kept in the binding, so it is asked anew at each Refresh
// with the settings of that moment. Without one, Refresh leaves the field's enabled state alone.
QLineEdit* CDMFTPage::Edit(int id, const QString& label, std::string DmftSettings::*field,
                           std::function<bool(const DmftSettings&)> enabled) {
    auto* edit = new QLineEdit(this);
    SetControlId(edit, id);
    form_->addRow(label, edit);
    bindings_.push_back({[this, edit, field, enabled] {
        edit->setText(QString::fromStdString(settings_.*field));
        if (enabled) edit->setEnabled(enabled(settings_));
    }});
    // editingFinished comes with Return or when the field loses focus, so a half-typed number does
    // not reach the settings.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        if (refreshing_) return;
        settings_.*field = edit->text().toStdString();
        // focus_left is looked up when the signal arrives, so it may be set after the fields are
        // made. It is called after the store and therefore sees the new value.
        if (focus_left) focus_left(edit);
    });
    return edit;
}

// The setting is the position in items, so reordering the list changes what a stored number means:
// in Search Options, 1 is "Find after Total Charge".
QComboBox* CDMFTPage::Combo(int id, const QString& label, const QStringList& items, int DmftSettings::*field) {
    auto* combo = new QComboBox(this);
    SetControlId(combo, id);
    combo->addItems(items);
    form_->addRow(label, combo);
    bindings_.push_back({[this, combo, field] { combo->setCurrentIndex(settings_.*field); }});
    connect(combo, &QComboBox::currentIndexChanged, this, [this, field](int index) {
        if (!refreshing_) settings_.*field = index;
    });
    return combo;
}

// The first button stands for 0 and the second for 1; any other value shows neither as chosen.
// Each button may have its own enabled test.
std::pair<QRadioButton*, QRadioButton*> CDMFTPage::Pair(std::pair<int, int> ids, const QString& first,
                                                        const QString& second, int DmftSettings::*field,
                                                        std::function<bool(const DmftSettings&)> first_enabled,
                                                        std::function<bool(const DmftSettings&)> second_enabled) {
    auto* a = new QRadioButton(first, this);
    auto* b = new QRadioButton(second, this);
    SetControlId(a, ids.first);
    SetControlId(b, ids.second);
    // Exclusion is left to the binding. A click on the chosen button unchecks it for a moment, but
    // the handler stores the same number again and Refresh checks it once more.
    a->setAutoExclusive(false);
    b->setAutoExclusive(false);
    form_->addRow(a);
    form_->addRow(b);
    bindings_.push_back({[this, a, b, field, first_enabled, second_enabled] {
        a->setChecked(settings_.*field == 0);
        b->setChecked(settings_.*field == 1);
        if (first_enabled) a->setEnabled(first_enabled(settings_));
        if (second_enabled) b->setEnabled(second_enabled(settings_));
    }});
    // clicked comes from the user and not from setChecked, so the handler needs no refreshing_
    // test and may call Refresh itself.
    connect(a, &QRadioButton::clicked, this, [this, field] {
        settings_.*field = 0;
        Refresh();
    });
    connect(b, &QRadioButton::clicked, this, [this, field] {
        settings_.*field = 1;
        Refresh();
    });
    return {a, b};
}

// Setting a text or an index can emit the signals that store values; the flag makes the handlers
// ignore them while the page is being filled.
void CDMFTPage::Refresh() {
    refreshing_ = true;
    for (const Binding& b : bindings_) b.show();
    refreshing_ = false;
}

// Adds the controls page by page, then fills them all with one Refresh at the end. Only the
// controls that are needed again are kept in local variables.
CDMFTSettingsSheet::CDMFTSettingsSheet(DmftSettings& s, QWidget* parent) : settings_(s) {
    sheet_ = help_sheet(QObject::tr("DMFT Settings"), parent);
    auto* general = new CDMFTPage(QObject::tr("General"), 5784, s);
    QLineEdit* temperature = general->Edit(6149, QObject::tr("Temperature (Ry)"), &DmftSettings::temperature);
    general->Edit(6150, QObject::tr("Effective bandwidth"), &DmftSettings::bandwidth);
    // These two tests are handed to the fields of each axis and to the matching button of Grid
    // Choice, so an axis that is switched off greys out its fields and its button together.
    const auto imaginary = [](const DmftSettings& d) { return d.imaginary_axis_enabled; };
    const auto real = [](const DmftSettings& d) { return d.real_axis_enabled; };
    general->Group(QObject::tr("Imaginary Axis"));
    general->Edit(6151, QObject::tr("# of frequencies (log. grid)"), &DmftSettings::log_frequencies, imaginary);
    QLineEdit* linear =
        general->Edit(6148, QObject::tr("# of frequencies (linear grid)"), &DmftSettings::linear_frequencies, imaginary);
    // Shown but not typed: the value comes from UpdateCutoff, which runs when the temperature or
    // the linear grid has been edited.
    QLineEdit* cutoff = general->Edit(6153, QObject::tr("Cutoff Frequency pi*T(2N+1)"), &DmftSettings::cutoff);
    cutoff->setReadOnly(true);
    general->Group(QObject::tr("Real Axis"));
    general->Edit(6154, QObject::tr("# of frequencies (log. grid)"), &DmftSettings::real_frequencies, real);
    general->Edit(6156, QObject::tr("Min (leftmost) frequency"), &DmftSettings::real_min, real);
    general->Edit(6157, QObject::tr("Max (rightmost) frequency"), &DmftSettings::real_max, real);
    general->Group(QObject::tr("Grid Choice"));
    general->Pair({6158, 6159}, QObject::tr("Imaginary Axis"), QObject::tr("Real Axis"), &DmftSettings::grid, imaginary,
                  real);
    general->Group(QObject::tr("Fermi Level Options"));
    general->Edit(6160, QObject::tr("Fermi Energy"), &DmftSettings::fermi_energy);
    general->Combo(6161, QObject::tr("Search Options"),
                   {"Keep Constant", "Find after Total Charge", "Find after Band Filling"}, &DmftSettings::fermi_search);
    general->Edit(6163, QObject::tr("Filling"), &DmftSettings::filling,
                  [](const DmftSettings& d) { return d.filling_enabled; });
    // The fields are told apart by their pointers. The handler is stored in the page it refers to,
    // so the captured page pointer lives as long as the handler does. s is a reference to the
    // caller's settings.
    general->focus_left = [general, temperature, linear, &s](QLineEdit* edit) {
        if (edit == temperature || edit == linear) {
            // The cutoff must be worked out before the refresh, or the page would show the old
            // one.
            s.UpdateCutoff();
            general->Refresh();
        }
    };
    auto* gloc = new CDMFTPage(QObject::tr("Local Green function"), 5786, s);
    gloc->Group(QObject::tr("Computation"));
    // hermitian holds the list position, so 0 means "Hermitian" and 1 "Non-hermitian"; it is not a
    // true/false flag.
    gloc->Combo(6168, QObject::tr("Hamiltonian Diagonalization"), {"Hermitian", "Non-hermitian"},
                &DmftSettings::hermitian);
    gloc->Combo(6169, QObject::tr("K-sums for local Green function"), {"Tetrahedrons", "K-sums"},
                &DmftSettings::k_sums);
    gloc->Edit(6170, QObject::tr("Self-energy poles smearing"), &DmftSettings::self_energy_smearing);
    gloc->Edit(6171, QObject::tr("Green function poles smearing"), &DmftSettings::green_smearing);
    gloc->Group(QObject::tr("Projection"));
    gloc->Edit(6172, QObject::tr("Lowest Energy"), &DmftSettings::lowest_energy);
    gloc->Edit(6173, QObject::tr("Highest Energy"), &DmftSettings::highest_energy);
    gloc->Group(QObject::tr("Sorting Complex Eigenvalues"));
    gloc->Combo(6175, QObject::tr("Method"), {"Look up all", "Only if Im.ne.0"}, &DmftSettings::sorting);
    gloc->Edit(6176, QObject::tr("# of nearest states"), &DmftSettings::nearest_states);
    gloc->Edit(6177, QObject::tr("Imaginary part threshold"), &DmftSettings::imaginary_threshold);
    gloc->Edit(6178, QObject::tr("Accuracy"), &DmftSettings::sorting_accuracy);
    auto* iter = new CDMFTPage(QObject::tr("DMFT Iterations"), 5785, s);
    iter->Group(QObject::tr("Iterations"));
    iter->Edit(6164, QObject::tr("# of DMFT iterations"), &DmftSettings::iterations);
    iter->Edit(6167, QObject::tr("Accuracy"), &DmftSettings::accuracy);
    iter->Edit(6168, QObject::tr("Mixing parameter"), &DmftSettings::mixing);
    iter->Group(QObject::tr("Mixing Scheme"));
    // Here too the number names the button: broyden is 0 for Broyden Mixing and 1 for Linear
    // Mixing, the reverse of what a flag of that name would suggest.
    iter->Pair({6166, 6184}, QObject::tr("Broyden Mixing"), QObject::tr("Linear Mixing"), &DmftSettings::broyden);
    iter->Group(QObject::tr("Mixing Function"));
    iter->Pair({6169, 6170}, QObject::tr("Self-Energy"), QObject::tr("Hybridization"), &DmftSettings::mix_function);
    for (CDMFTPage* p : {general, gloc, iter}) {
        // pages_ is the list that Refresh walks, so a page left out of it would be shown but not
        // filled.
        pages_.push_back(p);
        sheet_->AddPage(p);
    }
    // Must follow the loop above, since with pages_ still empty it would do nothing.
    Refresh();
}

CDMFTSettingsSheet::~CDMFTSettingsSheet() = default;

// The settings take the scheme first; the refresh then shows the values and enabled states on all
// pages, not only the visible one.
void CDMFTSettingsSheet::OnSelChangeScheme(int scheme) {
    settings_.OnScheme(scheme);
    Refresh();
}

void CDMFTSettingsSheet::Refresh() {
    for (CDMFTPage* p : pages_) p->Refresh();
}

namespace {

// A solver page: its fields are a form of their own, empty on every opening.
class CSolverPage : public platform::ui::PropertyPage {
public:
    // The flag picks one of two sets of fields. Each branch starts with Group, because form_ is
    // null until then and Add needs a form to put its row in.
    explicit CSolverPage(bool qmc) : PropertyPage(QObject::tr("General")), column_(new QVBoxLayout(this)) {
        if (qmc) {
            Group(QObject::tr("Main Settings"));
            auto* algorithm = Add(6196, QObject::tr("Algorithm"), new QComboBox(this));
            // The engine's two Hirsch-Fye codes: "qmcqx1"/"qmcqx2" and "qmcjw1"/"qmcjw2".
            algorithm->addItems({"Hirsch-Fye (qx)", "Hirsch-Fye (jw)"});
            // Filling an empty combo box selects its first item; -1 takes that away, so no
            // algorithm appears chosen until the user picks one.
            algorithm->setCurrentIndex(-1);
            const std::pair<int, const char*> edits[] = {{6197, "Temperature (Ry)"}, {6198, "Inverse Temp"},
                                                         {6208, "Max.Frequency"},    {6199, "# of Time Slices"},
                                                         {6200, "# of Sweeps"},      {6201, "Warmup Sweeps"}};
            for (const auto& [id, label] : edits) Add(id, QObject::tr(label), new QLineEdit(this));
            Group(QObject::tr("Analytical Tail for Green Function"));
            Add(6205, QString(), new QCheckBox(QObject::tr("Force Tail"), this));
            Add(6207, QObject::tr("Use # of Moments"), new QLineEdit(this));
            Add(6206, QObject::tr("Start Frequency"), new QLineEdit(this));
        } else {
            Group(QObject::tr("Main Settings"));
            Add(6211, QObject::tr("Algorithm"), new QComboBox(this));
            const std::pair<int, const char*> checks[] = {{6212, "Compute Quantum Numbers"},
                                                          {6213, "Produce Long Output"},
                                                          {6214, "Adjust Shell/Cluster Fermi Level"}};
            for (const auto& [id, label] : checks) Add(id, QString(), new QCheckBox(QObject::tr(label), this));
            Add(6224, QObject::tr("KPM Moments"), new QLineEdit(this));
            Add(6215, QObject::tr("Set Filling"), new QLineEdit(this));
            Group(QObject::tr("L-Shell Settings"));
            const std::pair<int, const char*> shell[] = {{6216, "Switch Spin Field"}, {6217, "Switch Orbital Field"},
                                                         {6219, "Set LS Coupling"},   {6220, "Mean Filling"},
                                                         {6222, "Fluctuations"}};
            for (const auto& [id, label] : shell) Add(id, QObject::tr(label), new QLineEdit(this));
        }
    }

private:
    void Group(const QString& title) {
        auto* box = new QGroupBox(title, this);
        form_ = new QFormLayout(box);
        column_->addWidget(box);
    }
    // Returns the control with its own type, so a caller can go on setting it up, as is done with
    // the algorithm list. An empty label gives the control the full width of the row, which suits
    // check boxes that carry their own text.
    template <typename W>
    W* Add(int id, const QString& label, W* control) {
        SetControlId(control, id);
        if (label.isEmpty())
            form_->addRow(control);
        else
            form_->addRow(label, control);
        return control;
    }
    QVBoxLayout* column_;
    QFormLayout* form_ = nullptr;
};

}  // namespace

// Solver 3 gets the Monte Carlo page and 2 the exact diagonalization page. Other numbers from 0
// up, such as 0, 1 or 4, only bring the message, and a negative number does nothing visible. In
// both of those cases the result is null, so the caller must test it before use; otherwise the
// caller owns the sheet.
std::unique_ptr<platform::ui::PropertySheet> make_solver_sheet(int solver, QWidget* parent) {
    if (solver == 2 || solver == 3) {
        auto sheet = help_sheet(
            solver == 3 ? QObject::tr("Quantum Monte Carlo Settings") : QObject::tr("Exact Diagonalization Settings"),
            parent);
        sheet->AddPage(new CSolverPage(solver == 3));
        return sheet;
    }
    if (solver >= 0)
        platform::ask("There are no additional options.", platform::PromptKind::ok, platform::PromptSeverity::information);
    return nullptr;
}

}  // namespace nalbora
