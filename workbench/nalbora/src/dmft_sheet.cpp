#include "dmft_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "nalbora/dmft_settings.h"
#include "platform/prompt.h"

namespace nalbora {

CDMFTPage::CDMFTPage(const QString& title, DmftSettings& settings)
    : PropertyPage(title), settings_(settings), form_(new QFormLayout(this)) {}

QLineEdit* CDMFTPage::Edit(const QString& label, std::string DmftSettings::*field,
                           std::function<bool(const DmftSettings&)> enabled) {
    auto* edit = new QLineEdit(this);
    form_->addRow(label, edit);
    bindings_.push_back({[this, edit, field, enabled] {
        edit->setText(QString::fromStdString(settings_.*field));
        if (enabled) edit->setEnabled(enabled(settings_));
    }});
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        if (refreshing_) return;
        settings_.*field = edit->text().toStdString();
        if (focus_left) focus_left(edit);
    });
    return edit;
}

QComboBox* CDMFTPage::Combo(const QString& label, const QStringList& items, int DmftSettings::*field) {
    auto* combo = new QComboBox(this);
    combo->addItems(items);
    form_->addRow(label, combo);
    bindings_.push_back({[this, combo, field] { combo->setCurrentIndex(settings_.*field); }});
    connect(combo, &QComboBox::currentIndexChanged, this, [this, field](int index) {
        if (!refreshing_) settings_.*field = index;
    });
    return combo;
}

std::pair<QRadioButton*, QRadioButton*> CDMFTPage::Pair(const QString& first, const QString& second,
                                                        int DmftSettings::*field,
                                                        std::function<bool(const DmftSettings&)> first_enabled,
                                                        std::function<bool(const DmftSettings&)> second_enabled) {
    auto* a = new QRadioButton(first, this);
    auto* b = new QRadioButton(second, this);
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

void CDMFTPage::Refresh() {
    refreshing_ = true;
    for (const Binding& b : bindings_) b.show();
    refreshing_ = false;
}

CDMFTSettingsSheet::CDMFTSettingsSheet(DmftSettings& s, QWidget* parent) : settings_(s) {
    sheet_ = std::make_unique<platform::ui::PropertySheet>(QObject::tr("DMFT Settings"), parent);
    auto* general = new CDMFTPage(QObject::tr("General"), s);
    QLineEdit* temperature = general->Edit(QObject::tr("Temperature (Ry)"), &DmftSettings::temperature);
    general->Edit(QObject::tr("Effective bandwidth"), &DmftSettings::bandwidth);
    const auto imaginary = [](const DmftSettings& d) { return d.imaginary_axis_enabled; };
    const auto real = [](const DmftSettings& d) { return d.real_axis_enabled; };
    general->Edit(QObject::tr("# of frequencies (log. grid)"), &DmftSettings::log_frequencies, imaginary);
    QLineEdit* linear = general->Edit(QObject::tr("# of frequencies (linear grid)"), &DmftSettings::linear_frequencies, imaginary);
    QLineEdit* cutoff = general->Edit(QObject::tr("Cutoff Frequency pi*T(2N+1)"), &DmftSettings::cutoff);
    cutoff->setReadOnly(true);
    general->Edit(QObject::tr("# of frequencies (log. grid), real axis"), &DmftSettings::real_frequencies, real);
    general->Edit(QObject::tr("Min (leftmost) frequency"), &DmftSettings::real_min, real);
    general->Edit(QObject::tr("Max (rightmost) frequency"), &DmftSettings::real_max, real);
    general->Pair(QObject::tr("Imaginary Axis"), QObject::tr("Real Axis"), &DmftSettings::grid, imaginary, real);
    general->Edit(QObject::tr("Fermi Energy"), &DmftSettings::fermi_energy);
    general->Combo(QObject::tr("Search Options"), {"Keep Constant", "Find after Total Charge", "Find after Band Filling"},
                   &DmftSettings::fermi_search);
    general->Edit(QObject::tr("Filling"), &DmftSettings::filling, [](const DmftSettings& d) { return d.filling_enabled; });
    general->focus_left = [general, temperature, linear, &s](QLineEdit* edit) {
        if (edit == temperature || edit == linear) {
            s.UpdateCutoff();
            general->Refresh();
        }
    };
    auto* gloc = new CDMFTPage(QObject::tr("Local Green function"), s);
    gloc->Combo(QObject::tr("Hamiltonian Diagonalization"), {"Hermitian", "Non-hermitian"}, &DmftSettings::hermitian);
    gloc->Combo(QObject::tr("K-sums for local Green function"), {"Tetrahedrons", "K-sums"}, &DmftSettings::k_sums);
    gloc->Edit(QObject::tr("Self-energy poles smearing"), &DmftSettings::self_energy_smearing);
    gloc->Edit(QObject::tr("Green function poles smearing"), &DmftSettings::green_smearing);
    gloc->Edit(QObject::tr("Lowest Energy"), &DmftSettings::lowest_energy);
    gloc->Edit(QObject::tr("Highest Energy"), &DmftSettings::highest_energy);
    gloc->Combo(QObject::tr("Method"), {"Look up all", "Only if Im.ne.0"}, &DmftSettings::sorting);
    gloc->Edit(QObject::tr("# of nearest states"), &DmftSettings::nearest_states);
    gloc->Edit(QObject::tr("Imaginary part threshold"), &DmftSettings::imaginary_threshold);
    gloc->Edit(QObject::tr("Accuracy"), &DmftSettings::sorting_accuracy);
    auto* iter = new CDMFTPage(QObject::tr("DMFT Iterations"), s);
    iter->Edit(QObject::tr("# of DMFT iterations"), &DmftSettings::iterations);
    iter->Edit(QObject::tr("Accuracy"), &DmftSettings::accuracy);
    iter->Edit(QObject::tr("Mixing parameter"), &DmftSettings::mixing);
    iter->Pair(QObject::tr("Broyden Mixing"), QObject::tr("Linear Mixing"), &DmftSettings::broyden);
    iter->Pair(QObject::tr("Self-Energy"), QObject::tr("Hybridization"), &DmftSettings::mix_function);
    for (CDMFTPage* p : {general, gloc, iter}) {
        pages_.push_back(p);
        sheet_->AddPage(p);
    }
    Refresh();
}

CDMFTSettingsSheet::~CDMFTSettingsSheet() = default;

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
    CSolverPage(bool qmc) : PropertyPage(QObject::tr("General")) {
        auto* form = new QFormLayout(this);
        auto* algorithm = new QComboBox(this);
        form->addRow(QObject::tr("Algorithm"), algorithm);
        if (qmc) {
            // The engine's two Hirsch-Fye codes: "qmcqx1"/"qmcqx2" and "qmcjw1"/"qmcjw2".
            algorithm->addItems({"Hirsch-Fye (qx)", "Hirsch-Fye (jw)"});
            algorithm->setCurrentIndex(-1);
            for (const char* label : {"Temperature (Ry)", "Inverse Temp", "Max.Frequency", "# of Time Slices",
                                      "# of Sweeps", "Warmup Sweeps"})
                form->addRow(QObject::tr(label), new QLineEdit(this));
            form->addRow(new QCheckBox(QObject::tr("Force Tail"), this));
            form->addRow(QObject::tr("Use # of Moments"), new QLineEdit(this));
            form->addRow(QObject::tr("Start Frequency"), new QLineEdit(this));
        } else {
            for (const char* label : {"Compute Quantum Numbers", "Produce Long Output", "Adjust Shell/Cluster Fermi Level"})
                form->addRow(new QCheckBox(QObject::tr(label), this));
            for (const char* label : {"KPM Moments", "Set Filling", "Switch Spin Field", "Switch Orbital Field",
                                      "Set LS Coupling"})
                form->addRow(QObject::tr(label), new QLineEdit(this));
        }
    }
};

}  // namespace

std::unique_ptr<platform::ui::PropertySheet> make_solver_sheet(int solver, QWidget* parent) {
    if (solver == 2 || solver == 3) {
        auto sheet = std::make_unique<platform::ui::PropertySheet>(
            solver == 3 ? QObject::tr("Quantum Monte Carlo Settings") : QObject::tr("Exact Diagonalization Settings"),
            parent);
        sheet->AddPage(new CSolverPage(solver == 3));
        return sheet;
    }
    if (solver >= 0)
        platform::ask("There is no additional options.", platform::PromptKind::ok, platform::PromptSeverity::information);
    return nullptr;
}

}  // namespace nalbora
