/*
 * Builds the modeless "All Options" window, whose three pages edit one shared set-up. Typed text
 * goes into the set-up at each keystroke; the General and Structure pages also call the copied
 * callback when an edit is finished or a choice is made, so that the owner can react. Refresh()
 * runs the other way, from the set-up to the controls, and raises a flag while it does so. The
 * set-up must outlive the window, because the pages keep writing into it. Reopening a hidden
 * window refreshes all pages first.
 */
#include "all_options_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "glemmar/property_help_sheet.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"

namespace nalbora {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Only OK counts as consent; every other answer, such as Cancel, leaves things as they are.
bool asked_ok(const std::string& question) {
    return platform::ask(question, platform::PromptKind::ok_cancel, platform::PromptSeverity::question) ==
           platform::PromptAnswer::ok;
}

// Equal text is left alone because setText() moves the cursor to the end and clears the selection
// and undo history, which would disturb someone typing in the field.
void show_text(QLineEdit* edit, const std::string& text) {
    if (edit->text() != q(text)) edit->setText(q(text));
}

// Labels indexed by vector, then component: [1][2] is Bz. The strain labels below are indexed by
// row, then column, in the same manner as the set-up's arrays.
const char* const kAxes[3][3] = {{"Ax", "Ay", "Az"}, {"Bx", "By", "Bz"}, {"Cx", "Cy", "Cz"}};
const char* const kStrain[3][3] = {{"Sxx", "Sxy", "Sxz"}, {"Syx", "Syy", "Syz"}, {"Szx", "Szy", "Szz"}};

}  // namespace

// ---------------------------------------------------------------- General

CAllOptionsGeneralPage::CAllOptionsGeneralPage(setup::SetupModel& setup, std::function<void()> copied)
    : platform::ui::PropertyPage(tr("General"), 5777), s_(setup), copied_(std::move(copied)) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    title = new QLineEdit(this);
    form->addRow(tr("Title for Compound"), title);
    layout->addLayout(form);
    auto* spin_group = new QGroupBox(tr("Spin Dependence"), this);
    auto* spin_layout = new QVBoxLayout(spin_group);
    spin = new QCheckBox(tr("Spin unrestricted treatment"), spin_group);
    ls_coupling = new QCheckBox(tr("LS coupling and non-collinear magnetizm"), spin_group);
    spin_layout->addWidget(spin);
    spin_layout->addWidget(ls_coupling);
    layout->addWidget(spin_group);
    auto* temperature_group = new QGroupBox(tr("Temperature Effects"), this);
    auto* temperature_form = new QFormLayout(temperature_group);
    temperature = new QLineEdit(temperature_group);
    temperature_form->addRow(tr("Use finite temperature, T(Ry)"), temperature);
    layout->addWidget(temperature_group);
    layout->addStretch(1);

    // The title is stored as typed but does not call the callback, unlike the other controls of
    // this page.
    connect(title, &QLineEdit::textEdited, this, [this](const QString& text) { s_.general_title = text.toStdString(); });
    // clicked() comes only from the user, so the setChecked() calls in Refresh() and copy() do not
    // lead back here.
    connect(spin, &QCheckBox::clicked, this, [this] { copy(); });
    connect(ls_coupling, &QCheckBox::clicked, this, [this] { copy(); });
    // Both copies of the temperature change with each keystroke so that they never differ. The
    // callback waits for editingFinished, that is for Enter or the loss of focus, and so does not
    // run for half-typed numbers.
    connect(temperature, &QLineEdit::textEdited, this, [this](const QString& text) {
        s_.atoms_bar.temperature = text.toStdString();
        s_.correlations.dmft.temp = s_.atoms_bar.temperature;
    });
    connect(temperature, &QLineEdit::editingFinished, this, [this] { copy(); });
    Refresh();
}

// Fills the controls from the set-up. The flag makes copy() return at once if it is reached
// meanwhile; otherwise controls not yet filled could be written back over the set-up.
void CAllOptionsGeneralPage::Refresh() {
    refreshing_ = true;
    show_text(title, s_.general_title);
    spin->setChecked(s_.atoms_bar.spin_unrestricted);
    ls_coupling->setChecked(s_.atoms_bar.ls_coupled);
    show_text(temperature, s_.atoms_bar.temperature);
    refreshing_ = false;
}

void CAllOptionsGeneralPage::copy() {
    if (refreshing_) return;
    // Non-collinear magnetism needs both spins.
    if (ls_coupling->isChecked()) spin->setChecked(true);
    // Read after the line above has forced the box, so LS coupling is never stored here without
    // spin. Unticking spin while LS coupling is ticked is undone the same way.
    s_.atoms_bar.spin_unrestricted = spin->isChecked();
    s_.atoms_bar.ls_coupled = ls_coupling->isChecked();
    s_.atoms_bar.temperature = temperature->text().toStdString();
    s_.correlations.dmft.temp = s_.atoms_bar.temperature;
    // Called last, when the set-up already holds all new values. The callback may be empty, and
    // calling an empty std::function would throw.
    if (copied_) copied_();
}

// -------------------------------------------------------------- Structure

CAllOptionsStructurePage::CAllOptionsStructurePage(setup::SetupModel& setup, std::function<void()> copied)
    : platform::ui::PropertyPage(tr("Structure"), 5775), s_(setup), copied_(std::move(copied)) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    title = new QLineEdit(this);
    form->addRow(tr("Title for Structure"), title);
    layout->addLayout(form);

    auto* lattice = new QGroupBox(tr("Lattice Parameters"), this);
    auto* lattice_form = new QFormLayout(lattice);
    a = new QLineEdit(lattice);
    btoa = new QLineEdit(lattice);
    ctoa = new QLineEdit(lattice);
    data = new QComboBox(lattice);
    data->addItems({"face-c", "body-c", "hex-cp", "simple", "custom"});
    // No preset is selected at the start, and Refresh() does not choose one: the set-up holds the
    // vectors, not the name of the preset they came from.
    data->setCurrentIndex(-1);
    lattice_form->addRow(tr("a (a.u.)"), a);
    lattice_form->addRow(tr("b/a"), btoa);
    lattice_form->addRow(tr("c/a"), ctoa);
    lattice_form->addRow(tr("Data"), data);
    layout->addWidget(lattice);

    auto* angle_group = new QGroupBox(tr("Lattice Angles"), this);
    auto* angle_form = new QFormLayout(angle_group);
    use_angles = new QCheckBox(tr("Use"), angle_group);
    angle_form->addRow(use_angles);
    const char* angle_titles[] = {"Alp (A-B)", "Bet (B-C)", "Gam(C-A)"};
    // The order A-B, B-C, C-A must agree with the three angle bindings further down and with
    // Refresh(); the index is all that ties a label to its field.
    for (std::size_t k = 0; k < 3; ++k) {
        angles[k] = new QLineEdit(angle_group);
        angle_form->addRow(tr(angle_titles[k]), angles[k]);
    }
    layout->addWidget(angle_group);

    auto* tran_group = new QGroupBox(tr("Primitive Translations:"), this);
    auto* grid = new QGridLayout(tran_group);
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c) {
            // Each vector takes two grid columns, label and field, and each component a row. For
            // Bz, v = 1 and c = 2 give row 2, with the label in column 2 and the field in column
            // 3.
            translations[v][c] = new QLineEdit(tran_group);
            // Laid out by component: the x entries of A, B, C in the first row.
            grid->addWidget(new QLabel(tr(kAxes[v][c]), tran_group), static_cast<int>(c), static_cast<int>(2 * v));
            grid->addWidget(translations[v][c], static_cast<int>(c), static_cast<int>(2 * v + 1));
        }
    layout->addWidget(tran_group);
    layout->addStretch(1);

    const auto after_edit = [this] {
        if (!refreshing_ && copied_) copied_();
    };
    // Ties a field to a string of the set-up by its address, so that string must stay in place as
    // long as the page lives. The slot holds the pointer by value, since the parameters are gone
    // after the call. The last argument says whether finishing an edit also calls the callback.
    const auto bind = [&](QLineEdit* edit, std::string* field, bool copy) {
        connect(edit, &QLineEdit::textEdited, this, [field](const QString& text) { *field = text.toStdString(); });
        if (copy) connect(edit, &QLineEdit::editingFinished, this, after_edit);
    };
    bind(title, &s_.structure.title, false);
    bind(a, &s_.atoms_bar.lattice_a, true);
    bind(btoa, &s_.structure.btoa, true);
    bind(ctoa, &s_.structure.ctoa, true);
    bind(angles[0], &s_.structure.angle_ab, false);
    bind(angles[1], &s_.structure.angle_bc, false);
    bind(angles[2], &s_.structure.angle_ca, false);
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c) bind(translations[v][c], &s_.structure.translations[v][c], true);
    connect(use_angles, &QCheckBox::clicked, this, [this] { onUseAngles(); });
    // activated() also fires when the same entry is picked again, so a preset can be applied a
    // second time after the vectors were edited by hand.
    connect(data, &QComboBox::activated, this, [this](int choice) { onData(choice); });
    Refresh();
}

void CAllOptionsStructurePage::Refresh() {
    refreshing_ = true;
    show_text(title, s_.structure.title);
    show_text(a, s_.atoms_bar.lattice_a);
    show_text(btoa, s_.structure.btoa);
    show_text(ctoa, s_.structure.ctoa);
    show_text(angles[0], s_.structure.angle_ab);
    show_text(angles[1], s_.structure.angle_bc);
    show_text(angles[2], s_.structure.angle_ca);
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c) show_text(translations[v][c], s_.structure.translations[v][c]);
    use_angles->setChecked(s_.structure.use_angles);
    refreshing_ = false;
    // Only the enabling here: the values are the set-up's.
    const bool use = use_angles->isChecked();
    // With angles in use only the diagonal Ax, By, Cz stays editable, the angles open up and the
    // presets are locked. Without them it is the reverse, with all nine entries open.
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c) translations[v][c]->setEnabled(!use || v == c);
    for (QLineEdit* angle : angles) angle->setEnabled(use);
    data->setEnabled(!use);
}

// Writes both sides itself, because setText() does not emit textEdited and the binding would leave
// the set-up with the old value.
void CAllOptionsStructurePage::set_translation(std::size_t vector, std::size_t component, const QString& text) {
    s_.structure.translations[vector][component] = text.toStdString();
    translations[vector][component]->setText(text);
}

// Turning the angles on resets the vectors to the unit matrix; turning them off keeps the vectors
// as they stand. Refresh() at the end also switches the enabling to the new mode.
void CAllOptionsStructurePage::UpdateLatticeVectors() {
    s_.structure.use_angles = use_angles->isChecked();
    if (s_.structure.use_angles)
        for (std::size_t v = 0; v < 3; ++v)
            for (std::size_t c = 0; c < 3; ++c) set_translation(v, c, v == c ? "1.0" : "0.0");
    Refresh();
}

void CAllOptionsStructurePage::onUseAngles() {
    // The click has already ticked the box when this runs, so a refusal has to untick it, and
    // neither the set-up nor the callback is touched. Unticking by the user needs no question, as
    // no vector is overwritten.
    if (use_angles->isChecked() && !asked_ok("Set-up primitive translations as a new basis?")) {
        use_angles->setChecked(false);
        return;
    }
    UpdateLatticeVectors();
    if (copied_) copied_();
}

void CAllOptionsStructurePage::onData(int choice) {
    struct Preset {
        const char* question;
        const char* values[9];
    };
    // In the order of the combo box entries, which select a preset by index. The nine values run
    // through A, then B, then C: in the HCP row, k = 4 gives vector 4 / 3 = 1 and component 4 % 3
    // = 1, so sqrt(3)/2 becomes By.
    static const Preset presets[] = {
        {"Set primitive translations to FCC?", {"0.0", "1/2", "1/2", "1/2", "0.0", "1/2", "1/2", "1/2", "0.0"}},
        {"Set primitive translations to BCC?",
         {"-1/2", "+1/2", "+1/2", "+1/2", "-1/2", "+1/2", "+1/2", "+1/2", "-1/2"}},
        {"Set primitive translations to HCP?", {"1.0", "0.0", "0.0", "1/2", "sqrt(3)/2", "0.0", "0.0", "0.0", "1.0"}},
        {"Set primitive translations to CUBE?", {"1.0", "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0"}},
    };
    // The fifth entry, "custom", has no preset and leaves the vectors alone. The callback below
    // runs in any case, even after a refused question.
    if (choice >= 0 && choice < 4) {
        const Preset& preset = presets[choice];
        if (asked_ok(preset.question))
            for (std::size_t k = 0; k < 9; ++k) set_translation(k / 3, k % 3, preset.values[k]);
    }
    if (copied_) copied_();
}

// ------------------------------------------------------------ Common Tasks

CAllOptionsTasksPage::CAllOptionsTasksPage(setup::SetupModel& setup)
    : platform::ui::PropertyPage(tr("Common Tasks"), 5776), s_(setup) {
    auto* layout = new QVBoxLayout(this);
    auto* force_group = new QGroupBox(tr("Forces"), this);
    auto* force_layout = new QVBoxLayout(force_group);
    forces = new QComboBox(force_group);
    // The index of the entry is what the set-up stores, so a changed order would give stored
    // values another meaning.
    forces->addItems({"Automatic Handling", "No Force Calculation", "Fast Force Calculation", "Full Force Calculation"});
    force_layout->addWidget(forces);
    layout->addWidget(force_group);

    auto* compression_group = new QGroupBox(tr("Uniform Compression"), this);
    auto* compression_layout = new QGridLayout(compression_group);
    default_compression = new QCheckBox(tr("Use default value (no compression)"), compression_group);
    vv0 = new QLineEdit(compression_group);
    compression = new QComboBox(compression_group);
    // Runs parallel to the factors in the slot below: entry 2, "92%", stands for "0.92". Both
    // lists have eleven entries and have to be changed together.
    compression->addItems({"100%", "90%", "92%", "94%", "96%", "98%", "102%", "104%", "106%", "108%", "110%"});
    compression->setCurrentIndex(-1);
    compression_layout->addWidget(default_compression, 0, 0, 1, 3);
    compression_layout->addWidget(new QLabel(tr("V/V0"), compression_group), 1, 0);
    compression_layout->addWidget(vv0, 1, 1);
    compression_layout->addWidget(compression, 1, 2);
    layout->addWidget(compression_group);

    auto* strain_group = new QGroupBox(tr("Strain Matrix"), this);
    auto* strain_layout = new QGridLayout(strain_group);
    default_strain = new QCheckBox(tr("Use default matrix (no strain)"), strain_group);
    samples = new QComboBox(strain_group);
    samples->addItems({"Unstrained", "Stretching along X by XX% at const.Vol", "Stretching along Y by XX% at const.Vol",
                       "Stretching along Z by XX% at const.Vol", "Uniform expansion by XX%",
                       "Custom strain, set matrix below"});
    samples->setCurrentIndex(-1);
    value = new QLineEdit(strain_group);
    strain_layout->addWidget(default_strain, 0, 0, 1, 6);
    strain_layout->addWidget(new QLabel(tr("Sample strains"), strain_group), 1, 0);
    strain_layout->addWidget(samples, 1, 1, 1, 3);
    strain_layout->addWidget(new QLabel(tr("Value XX"), strain_group), 1, 4);
    strain_layout->addWidget(value, 1, 5);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            strain[r][c] = new QLineEdit(strain_group);
            strain_layout->addWidget(new QLabel(tr(kStrain[r][c]), strain_group), static_cast<int>(r + 2),
                                     static_cast<int>(2 * c));
            strain_layout->addWidget(strain[r][c], static_cast<int>(r + 2), static_cast<int>(2 * c + 1));
            connect(strain[r][c], &QLineEdit::textEdited, this,
                    [this, r, c](const QString& text) { s_.tasks.strain[r][c] = text.toStdString(); });
        }
    layout->addWidget(strain_group);
    layout->addStretch(1);

    connect(forces, &QComboBox::activated, this, [this](int choice) { s_.tasks.forces = choice; });
    connect(default_compression, &QCheckBox::clicked, this, [this] { OnUseDefaultValue(); });
    connect(vv0, &QLineEdit::textEdited, this, [this](const QString& text) { s_.tasks.vv0 = text.toStdString(); });
    connect(compression, &QComboBox::activated, this, [this](int choice) {
        static const char* const factors[] = {"1.00", "0.90", "0.92", "0.94", "0.96", "0.98",
                                              "1.02", "1.04", "1.06", "1.08", "1.10"};
        if (choice < 0 || choice > 10) return;
        // Setting the text from code does not emit textEdited, so the next line stores the factor
        // itself.
        vv0->setText(factors[choice]);
        s_.tasks.vv0 = factors[choice];
    });
    connect(default_strain, &QCheckBox::clicked, this, [this] { OnUseDefaultMatrix(); });
    connect(samples, &QComboBox::activated, this, [this] { applySample(); });
    // textChanged also reports changes made by code, unlike textEdited, hence the check of the
    // flag. While the user types, the matrix is rebuilt at each keystroke.
    connect(value, &QLineEdit::textChanged, this, [this] {
        if (!refreshing_) applySample();
    });
    Refresh();
}

void CAllOptionsTasksPage::Refresh() {
    refreshing_ = true;
    // A number outside the list is shown as the first entry, but the set-up keeps its number until
    // the user chooses another.
    forces->setCurrentIndex(s_.tasks.forces >= 0 && s_.tasks.forces < forces->count() ? s_.tasks.forces : 0);
    default_compression->setChecked(s_.tasks.default_compression);
    show_text(vv0, s_.tasks.vv0);
    default_strain->setChecked(s_.tasks.default_strain);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) show_text(strain[r][c], s_.tasks.strain[r][c]);
    refreshing_ = false;
    // These run after both boxes have been set: they store the boxes' state, which equals what was
    // just loaded, and bring the enabling in line with it.
    OnUseDefaultValue();
    OnUseDefaultMatrix();
}

// Only the enabling and the flag change. The typed V/V0 stays in the set-up and is there again
// when the default is switched off.
void CAllOptionsTasksPage::OnUseDefaultValue() {
    s_.tasks.default_compression = default_compression->isChecked();
    vv0->setEnabled(!s_.tasks.default_compression);
    compression->setEnabled(!s_.tasks.default_compression);
}

// Likewise the nine strain entries keep their values while the default is in use; they are locked,
// not reset to the unit matrix.
void CAllOptionsTasksPage::OnUseDefaultMatrix() {
    s_.tasks.default_strain = default_strain->isChecked();
    const bool edit = !s_.tasks.default_strain;
    value->setEnabled(edit);
    samples->setEnabled(edit);
    for (auto& row : strain)
        for (QLineEdit* entry : row) entry->setEnabled(edit);
}

void CAllOptionsTasksPage::set_strain(std::size_t row, std::size_t column, const QString& text) {
    s_.tasks.strain[row][column] = text.toStdString();
    strain[row][column]->setText(text);
}

// Starts from the unit matrix, so entries typed by hand are lost, off-diagonal ones included. With
// no sample chosen, or with the first or the last entry, the unit matrix is the result.
void CAllOptionsTasksPage::applySample() {
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) set_strain(r, c, r == c ? "1.0" : "0.0");
    const int sample = samples->currentIndex();
    if (sample < 1 || sample > 4) return;
    bool number = false;
    // Only the success flag matters here; the text itself goes into the expressions below. Text
    // that is no number, an emptied field included, is replaced by 1.02 at once.
    value->text().trimmed().toDouble(&number);
    if (!number) {
        // Written back without running this again.
        refreshing_ = true;
        value->setText(QStringLiteral("1.02"));
        refreshing_ = false;
    }
    const QString x = value->text().trimmed();
    // Stretching by x along one axis keeps the volume: x**(2/3) times two factors of x**(-1/3) is
    // 1. With sample 1 and 1.02, Sxx is 1.02**(2.0/3.0), while Syy and Szz are
    // 1.0/1.02**(1.0/3.0). The entries stay expressions and are not evaluated here.
    const QString stretched = x + "**(2.0/3.0)", shrunk = "1.0/" + x + "**(1.0/3.0)";
    for (std::size_t d = 0; d < 3; ++d) {
        // Samples 1 to 3 stretch X, Y or Z, so the stretched diagonal index is the sample less
        // one. Sample 4 puts x itself on all three places and does change the volume.
        const QString entry = sample == 4 ? x : static_cast<int>(d) == sample - 1 ? stretched : shrunk;
        set_strain(d, d, entry);
    }
}

// ------------------------------------------------------------------ Sheet

CAllOptionsSheet::CAllOptionsSheet(setup::SetupModel& setup, std::function<void()> copied, QWidget* parent)
    : sheet_(std::make_unique<glemmar::CPropertyHelpSheet>(QObject::tr("All Options"), parent)),
      general_(new CAllOptionsGeneralPage(setup, copied)),
      structure_(new CAllOptionsStructurePage(setup, copied)),
      tasks_(new CAllOptionsTasksPage(setup)) {
    sheet_->setWindowFlag(Qt::Window);
    // The caption's "?" button: a control clicked in What's This mode, like
    // F1 on the control that has the focus, asks for the control's topic.
    sheet_->setWindowFlag(Qt::WindowContextHelpButtonHint);
    // The window stays open beside the others, so the set-up can change elsewhere while it is
    // shown.
    sheet_->setModal(false);
    sheet_->AddPage(general_);
    sheet_->AddPage(structure_);
    sheet_->AddPage(tasks_);
    SetControlIds();
}

// Gives the controls the numbers by which help finds their topics. The matrices are numbered
// column by column: By has v = 1 and c = 1, so 6016 + 1 + 3 = 6020, and Syz has r = 1 and c = 2,
// so 6031 + 1 + 6 = 6038.
void CAllOptionsSheet::SetControlIds() {
    using platform::ui::SetControlId;
    SetControlId(general_->title, 6010);
    SetControlId(general_->spin, 6011);
    SetControlId(general_->ls_coupling, 6012);
    SetControlId(general_->temperature, 5250);

    SetControlId(structure_->title, 5244);
    SetControlId(structure_->a, 6013);
    SetControlId(structure_->btoa, 6014);
    SetControlId(structure_->ctoa, 6015);
    SetControlId(structure_->data, 6111);
    SetControlId(structure_->use_angles, 6112);
    const int angle_ids[3] = {5242, 5272, 5274};
    // The angles' numbers are not consecutive, so they come from a table in the order of the angle
    // fields.
    for (std::size_t k = 0; k < 3; ++k) SetControlId(structure_->angles[k], angle_ids[k]);
    // Ax 6016, Bx 6017, Cx 6018, Ay 6019, ... Cz 6024.
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c)
            SetControlId(structure_->translations[v][c], 6016 + static_cast<int>(v + 3 * c));

    SetControlId(tasks_->forces, 6109);
    SetControlId(tasks_->default_compression, 6026);
    SetControlId(tasks_->vv0, 6025);
    SetControlId(tasks_->compression, 6029);
    SetControlId(tasks_->default_strain, 6027);
    SetControlId(tasks_->samples, 6030);
    SetControlId(tasks_->value, 6028);
    // Sxx 6031, Syx 6032, Szx 6033, Sxy 6034, ... Szz 6039.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) SetControlId(tasks_->strain[r][c], 6031 + static_cast<int>(r + 3 * c));
}

// Defined here, where the sheet's header is included, because unique_ptr needs the complete type
// to delete the sheet.
CAllOptionsSheet::~CAllOptionsSheet() = default;

void CAllOptionsSheet::Show() {
    // Only a hidden window is filled from the set-up before it appears. One that is already open
    // keeps its contents and is just brought to the front.
    if (!sheet_->isVisible()) {
        general_->Refresh();
        structure_->Refresh();
        tasks_->Refresh();
        sheet_->show();
    }
    sheet_->raise();
    sheet_->activateWindow();
}

}  // namespace nalbora
