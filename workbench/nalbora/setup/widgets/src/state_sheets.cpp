/*
 * Builds the property sheets that edit one row of a state table, for correlated and for hopping
 * states. A page works on the table and a row index: OnInitDialog loads the controls from the
 * row's label and text fields, user edits set the modified flag, and OnApply writes the controls
 * back and then calls update_row. An unmodified page writes nothing. The two Make functions choose
 * the pages, and for correlated states the scheme number decides which pages there are and how
 * many choices they offer.
 */
#include "setup/widgets/state_sheets.h"

#include "control_ids.h"

#include "setup/widgets/impurity_page.h"

#include "setup/hub_words.h"
#include "setup/orbital_label.h"
#include "setup/text_tools.h"

#include "glemmar/atom_state_list.h"
#include "lorvex/notations.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nalbora::setup {
namespace {

namespace cf = cstate_field;

// Starts with nothing selected, because adding items selects the first one and would make an unset
// field look chosen.
QComboBox* list(int id, const QStringList& entries) {
    auto* box = control(new QComboBox, id);
    box->addItems(entries);
    box->setCurrentIndex(-1);
    return box;
}

// A text the list does not offer gives index -1 and so clears the selection. Case counts: "None"
// matches the entry None, "none" does not.
void select_text(QComboBox* box, const std::string& text) {
    box->setCurrentIndex(box->findText(q(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Keeps the stored text when nothing is selected. Example: without dmft the solver list ends at
// Hartree Fock, so a stored "Quantum Monte Carlo" shows as no selection and is still in the field
// after Apply.
void store_selection(QComboBox* box, std::string& field) {
    if (box->currentIndex() >= 0) field = box->currentText().toStdString();
}

void report(const std::string& text) {
    platform::CurrentPrompt().Ask(text, platform::PromptKind::ok, platform::PromptSeverity::error);
}

}  // namespace

StateGeneralPage::StateGeneralPage(ItemTable& states, int index, const ItemTable& atoms, const StateGeneralIds& ids,
                                   bool pointer_enabled)
    : PropertyPage("General"), states_(states), index_(index), atoms_(atoms) {
    title = control(new QComboBox, ids.title);
    atom = control(new QComboBox, ids.atom);
    state = control(new glemmar::CAtomStateList, ids.state);
    // These three form the state's label. Disabling them only blocks the user; OnApply reads their
    // selections all the same.
    for (QWidget* w : std::initializer_list<QWidget*>{title, atom, state}) w->setEnabled(pointer_enabled);
    global = control(new QRadioButton("Use Global Coordinate System"), ids.global);
    local = control(new QRadioButton("Use Local Coordinate System by applying"), ids.local);
    axis = control(new QLineEdit, ids.axis);
    angle = control(new QLineEdit, ids.angle);
    inversion = list(ids.inversion, {"no", "yes"});
    auto* layout = new QVBoxLayout(this);
    auto* pointer = new QGroupBox(pointer_enabled ? "Hopping State Pointer" : "Correlated State Pointer");
    auto* pf = new QFormLayout(pointer);
    pf->addRow("Title", title);
    pf->addRow("Atom #", atom);
    pf->addRow("State", state);
    auto* system = new QGroupBox("Coordinate System");
    auto* sf = new QFormLayout(system);
    sf->addRow(global);
    sf->addRow(local);
    sf->addRow("Rotation around axis: Nx, Ny, Nz", axis);
    sf->addRow("Rotation Angle", angle);
    sf->addRow("Inversion", inversion);
    layout->addWidget(pointer);
    layout->addWidget(system);
    connect(global, &QRadioButton::clicked, this, [this] { onCoordinateSystem(); });
    connect(local, &QRadioButton::clicked, this, [this] { onCoordinateSystem(); });
    for (QComboBox* b : std::initializer_list<QComboBox*>{title, atom, state, inversion})
        connect(b, &QComboBox::activated, this, [this] { SetModified(true); });
    for (QLineEdit* e : {axis, angle}) connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

void StateGeneralPage::OnInitDialog() {
    state->CreateAtomStateList(-1);
    // Position i in both lists stands for atom i + 1. That lets the atom number alone choose the
    // title below, even when two atoms share one.
    for (int i = 0; i < atoms_.count(); ++i) {
        atom->addItem(QString::number(i + 1));
        title->addItem(q(atoms_.editor(i).label));
    }
    const ItemEditor& e = states_.editor(index_);
    const auto label = parse_orbital_label(blank_free(e.label), 0);
    const int a = label ? label->atom : -1;
    // The label's atom number becomes a list position: with 5 atoms, atom 3 selects position 2,
    // while atom 7 or a label that does not parse selects nothing. In that last case OnApply
    // refuses a changed page, as it finds no title.
    title->setCurrentIndex(a >= 1 && a <= atoms_.count() ? a - 1 : -1);
    atom->setCurrentIndex(a >= 1 && a <= atoms_.count() ? a - 1 : -1);
    if (label) state->SetSelectedState(label->n, label->l);
    axis->setText(q(blank_free(e.fields[2])));
    angle->setText(q(blank_free(e.fields[3])));
    select_text(inversion, blank_free(e.fields[4]));
    // Local needs axis, angle and inversion together; with any of them empty the state counts as
    // global. The inversion test reads the field, not the list, so a word the list does not offer
    // still counts.
    const bool is_local = !axis->text().isEmpty() && !angle->text().isEmpty() && !blank_free(e.fields[4]).empty();
    local->setChecked(is_local);
    global->setChecked(!is_local);
    onCoordinateSystem();
    // Comes last, so that filling the controls does not count as an edit.
    SetModified(false);
}

void StateGeneralPage::onCoordinateSystem() {
    // The three controls keep their contents while disabled, so going to global and back loses
    // nothing as long as Apply has not been pressed.
    const bool on = local->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{axis, angle, inversion}) w->setEnabled(on);
    if (IsInitialized()) SetModified(true);
}

bool StateGeneralPage::OnApply() {
    if (IsModified()) {
        // Everything is checked before anything is stored.
        const std::string t = blank_free(title->currentText().toStdString());
        const auto a = parse_int(atom->currentText().toStdString());
        int n = 0, l = 0;
        std::string failure;
        if (t.empty())
            failure = "Valid atom title should be selected";
        else if (!a)
            failure = "Valid atom # should be selected";
        else if (!state->GetSelectedState(n, l))
            failure = "Valid atom state should be selected";
        else if (local->isChecked() && axis->text().trimmed().isEmpty())
            failure = "Valid axis should be specified";
        else if (local->isChecked() && angle->text().trimmed().isEmpty())
            failure = "Valid angle should be specified";
        // Returning here leaves the row untouched, does not clear the modified flag and skips the
        // base class's OnApply.
        if (!failure.empty()) {
            report(failure);
            return false;
        }
        ItemEditor& e = states_.editor(index_);
        // The label is built anew from the title, atom number, n and l on the page; the other
        // arguments are fixed and the old label is not consulted.
        e.label = lorvex::SetLMBasData(t, *a, 0, 0, n, l, 0, nullptr);
        if (local->isChecked()) {
            e.fields[2] = axis->text().toStdString();
            e.fields[3] = angle->text().toStdString();
            // An empty inversion is stored as "no", because OnInitDialog takes a row with an empty
            // inversion field for a global one, whatever its axis and angle.
            e.fields[4] = inversion->currentText().isEmpty() ? "no" : inversion->currentText().toStdString();
        } else {
            e.fields[2].clear();
            e.fields[3].clear();
            e.fields[4].clear();
        }
        states_.update_row(index_);
    }
    return PropertyPage::OnApply();
}

// The rotation lives in one text field, either the word global or five parts with commas between
// them. global_selects_no chooses the density matrix wording and makes a stored global show its
// inversion as "no".
StateRotatePage::StateRotatePage(ItemTable& states, int index, const StateRotateIds& ids, bool global_selects_no)
    : PropertyPage("Rotate"), states_(states), index_(index), global_selects_no_(global_selects_no) {
    rotate = control(new QCheckBox(global_selects_no ? "Rotate density matrix to new coordinate system"
                                                     : "Rotate hopping integrals to new coordinate system"),
                     ids.rotate);
    global = control(new QRadioButton("Use Global Coordinate System"), ids.global);
    local = control(new QRadioButton("Use Local Coordinate System by applying"), ids.local);
    axis = control(new QLineEdit, ids.axis);
    angle = control(new QLineEdit, ids.angle);
    inversion = list(ids.inversion, {"no", "yes"});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rotate);
    auto* system = new QGroupBox("New Coordinate System");
    auto* sf = new QFormLayout(system);
    sf->addRow(global);
    sf->addRow(local);
    sf->addRow("Rotation around axis: Nx, Ny, Nz", axis);
    sf->addRow("Rotation Angle", angle);
    sf->addRow("Inversion", inversion);
    layout->addWidget(system);
    connect(rotate, &QCheckBox::clicked, this, [this] { onRotate(); });
    connect(global, &QRadioButton::clicked, this, [this] { onCoordinateSystem(); });
    connect(local, &QRadioButton::clicked, this, [this] { onCoordinateSystem(); });
    for (QLineEdit* e : {axis, angle}) connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(inversion, &QComboBox::activated, this, [this] { SetModified(true); });
}

void StateRotatePage::OnInitDialog() {
    const std::string s = blank_free(states_.editor(index_).fields[5]);
    rotate->setChecked(false);
    global->setChecked(true);
    const auto words = split_at(s, ',');
    // Five parts mean a local rotation: "0,0,1,90,no" gives axis 0,0,1, angle 90 and inversion no.
    // Other texts except global, an empty field included, leave the box unticked with the global
    // button preselected.
    if (words.size() == 5) {
        rotate->setChecked(true);
        axis->setText(q(words[0] + "," + words[1] + "," + words[2]));
        angle->setText(q(words[3]));
        select_text(inversion, words[4]);
        local->setChecked(true);
    } else if (setup::lower(s) == "global") {
        rotate->setChecked(true);
        if (global_selects_no_) inversion->setCurrentIndex(0);
    }
    // setChecked sends no clicked signal, so the enabled state has to be worked out by a direct
    // call once the buttons are set.
    onRotate();
    SetModified(false);
}

void StateRotatePage::onRotate() {
    const bool on = rotate->isChecked();
    // The five are switched together first and narrowed afterwards: onCoordinateSystem looks at
    // local->isEnabled(), so it must run after local has been enabled here. With the box unticked
    // there is nothing to narrow.
    for (QWidget* w : std::initializer_list<QWidget*>{global, local, axis, angle, inversion}) w->setEnabled(on);
    if (on) onCoordinateSystem();
    if (IsInitialized()) SetModified(true);
}

void StateRotatePage::onCoordinateSystem() {
    const bool on = local->isChecked() && local->isEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{axis, angle, inversion}) w->setEnabled(on);
    if (IsInitialized()) SetModified(true);
}

bool StateRotatePage::OnApply() {
    if (IsModified() && rotate->isChecked()) {
        std::string& f = states_.editor(index_).fields[5];
        // The axis text brings two commas of its own, so 0,0,1 with 90 and no makes "0,0,1,90,no",
        // the five parts that OnInitDialog counts. An axis must therefore hold three parts to be
        // read back as a local rotation.
        if (global->isChecked())
            f = "global";
        else if (local->isChecked())
            f = axis->text().toStdString() + "," + angle->text().toStdString() + "," +
                (inversion->currentText().isEmpty() ? std::string("no") : inversion->currentText().toStdString());
        states_.update_row(index_);
    }
    return PropertyPage::OnApply();
}

CStateCorrelationsPage::CStateCorrelationsPage(ItemTable& states, int index, bool dmft)
    : PropertyPage("Correlations"), states_(states), index_(index), dmft_(dmft) {
    QStringList solvers{"None", "Hartree Fock"}, sigmas{"Matrix Hartree Fock", "SU(N) Hartree Fock"},
        dcs{"None", "U*(Ns-1/2)", "U*(Na-1/2)"};
    // The extra choices are appended, so None and Hartree Fock keep positions 0 and 1 with and
    // without dmft, and onSettings can rely on 2, 3 and 4 being Exact Diagonalization, Quantum
    // Monte Carlo and External.
    if (dmft) {
        solvers << "Exact Diagonalization" << "Quantum Monte Carlo" << "External (Read Sigma)";
        sigmas << "From Impurity Solver" << "External (Read Sigma)";
        dcs << "U*(Ns-n)" << "U*(Na-n)" << "After impurity levels" << "External (Read Vdc)" << "Sigma(0)" << "Sigma(oo)";
    }
    solver = list(5982, solvers);
    levels = list(5985, {"LDA based - matrix", "LDA based - SU(N)", "Vdc based - matrix", "Vdc based - SU(N)", "Fixed Levels"});
    sigma = list(5984, sigmas);
    dcount = list(5983, dcs);
    settings = control(new QPushButton("Settings..."), 6136);
    freeze = control(new QCheckBox("Freeze after 1st iter"), 6182);
    aconst = control(new QLineEdit, 6135);
    self_consistent = control(new QRadioButton("self-consistent"), 6147);
    from_impurity = control(new QRadioButton("from impurity solver"), 6148);
    auto* layout = new QVBoxLayout(this);
    auto* g1 = new QGroupBox("Choice of Impurity Solver");
    auto* f1 = new QFormLayout(g1);
    f1->addRow(solver);
    f1->addRow(settings, freeze);
    auto* g2 = new QGroupBox("Choice of Impurity Levels");
    (new QFormLayout(g2))->addRow(levels);
    auto* g3 = new QGroupBox;
    auto* f3 = new QFormLayout(g3);
    f3->addRow("Self-Energy at Infinity", sigma);
    f3->addRow("Double Counting Potential", dcount);
    f3->addRow("A-constant", aconst);
    auto* g4 = new QGroupBox("Use Density Matrices");
    auto* f4 = new QFormLayout(g4);
    f4->addRow(self_consistent);
    f4->addRow(from_impurity);
    f3->addRow(g4);
    layout->addWidget(g1);
    layout->addWidget(g2);
    layout->addWidget(g3);
    for (QComboBox* b : {solver, levels, sigma, dcount})
        connect(b, &QComboBox::activated, this, [this] { SetModified(true); });
    connect(aconst, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    connect(freeze, &QCheckBox::clicked, this, [this] { SetModified(true); });
    connect(self_consistent, &QRadioButton::clicked, this, [this] { SetModified(true); });
    connect(from_impurity, &QRadioButton::clicked, this, [this] { SetModified(true); });
    connect(settings, &QPushButton::clicked, this, [this] { onSettings(); });
}

void CStateCorrelationsPage::OnInitDialog() {
    const auto& f = states_.editor(index_).fields;
    select_text(solver, f[cf::solver]);
    select_text(levels, f[cf::implev]);
    select_text(sigma, f[cf::sigmai]);
    select_text(dcount, f[cf::dcount]);
    freeze->setChecked(f[cf::fixsig] == "freeze");
    aconst->setText(q(f[cf::aconst]));
    // Any occupation word but "nimp", an empty one included, shows as self-consistent. With dmft
    // on, applying a changed page then stores "nscf" unless the user picks the other button.
    self_consistent->setChecked(f[cf::occupation] != "nimp");
    from_impurity->setChecked(f[cf::occupation] == "nimp");
    if (!dmft_) {
        for (QWidget* w : std::initializer_list<QWidget*>{freeze, settings, levels, self_consistent, from_impurity})
            w->setEnabled(false);
        // One of the two buttons was checked above, and Qt will not uncheck the checked button of
        // an exclusive set. Taking self_consistent out of the set lets both be cleared, so OnApply
        // finds neither checked and leaves the stored occupation alone.
        self_consistent->setAutoExclusive(false);
        self_consistent->setChecked(false);
        from_impurity->setChecked(false);
    }
    SetModified(false);
}

namespace {
// One callback shared by all pages and empty until SetSolverSheet is called. A static inside a
// function is made on first use, so it can be set even during start-up.
CStateCorrelationsPage::SolverSheet& solver_sheet() {
    static CStateCorrelationsPage::SolverSheet show;
    return show;
}
}  // namespace

// Takes effect for pages already open as well, since onSettings looks the callback up at each
// click.
void CStateCorrelationsPage::SetSolverSheet(SolverSheet show) { solver_sheet() = std::move(show); }

void CStateCorrelationsPage::onSettings() {
    // The list position decides: 0, 1 and 4 have nothing to set, while 2 and 3 pass their number
    // to the solver's sheet. With no selection (-1), or with 2 or 3 and no callback, the click
    // does nothing.
    const int i = solver->currentIndex();
    if (i == 0 || i == 1 || i == 4)
        platform::CurrentPrompt().Ask("There are no additional options.", platform::PromptKind::ok,
                                      platform::PromptSeverity::information);
    if ((i == 2 || i == 3) && solver_sheet()) {
        solver_sheet()(i, this);
        // Whatever button closed the solver's sheet, the page counts as changed.
        SetModified(true);
    }
}

bool CStateCorrelationsPage::OnApply() {
    if (IsModified()) {
        auto& f = states_.editor(index_).fields;
        // Lists without a selection leave their field as it was, but freeze and the A-constant are
        // written as shown, so an unticked freeze empties its field.
        store_selection(solver, f[cf::solver]);
        f[cf::fixsig] = freeze->isChecked() ? "freeze" : "";
        store_selection(levels, f[cf::implev]);
        store_selection(sigma, f[cf::sigmai]);
        store_selection(dcount, f[cf::dcount]);
        f[cf::aconst] = aconst->text().toStdString();
        if (self_consistent->isChecked()) f[cf::occupation] = "nscf";
        if (from_impurity->isChecked()) f[cf::occupation] = "nimp";
        states_.update_row(index_);
    }
    return PropertyPage::OnApply();
}

CStateInterpolationPage::CStateInterpolationPage(ItemTable& states, int index)
    : PropertyPage("Interpolation"), states_(states), index_(index) {
    sig_scheme = list(6133, {"Automatic"});
    sig_method = list(6135, {"None", "2 Moments", "4 Moments", "6 Moments", "N Moments"});
    sig_rational = control(new QCheckBox("Force Rational Form"), 6136);
    sig_polynomials = control(new QLineEdit, 6137);
    del_scheme = list(6131, {"Automatic", "Mat.Inversion", "Crf.Inversion", "Eig.Inversion"});
    del_method = list(6130, {"None", "1 Moment", "2 Moments", "3 Moments", "4 Moments", "5 Moments", "6 Moments",
                             "N Moments", "Uniform Grid", "Conjugate Gradient", "Pade Interpolation"});
    del_rational = control(new QCheckBox("Force Rational Form"), 6129);
    del_polynomials = control(new QLineEdit, 6132);
    auto* layout = new QVBoxLayout(this);
    auto* g1 = new QGroupBox("Self-Energy");
    auto* f1 = new QFormLayout(g1);
    f1->addRow("Computational Scheme", sig_scheme);
    f1->addRow("Interpolation method", sig_method);
    f1->addRow(sig_rational);
    f1->addRow("# of Polynomials", sig_polynomials);
    auto* g2 = new QGroupBox("Hybridization");
    auto* f2 = new QFormLayout(g2);
    f2->addRow("Computational Scheme", del_scheme);
    f2->addRow("Interpolation method", del_method);
    f2->addRow(del_rational);
    f2->addRow("# of Polynomials", del_polynomials);
    layout->addWidget(g1);
    layout->addWidget(g2);
    for (QComboBox* b : {sig_scheme, sig_method, del_scheme, del_method})
        connect(b, &QComboBox::activated, this, [this] { SetModified(true); });
    for (QCheckBox* c : {sig_rational, del_rational}) connect(c, &QCheckBox::clicked, this, [this] { SetModified(true); });
    for (QLineEdit* e : {sig_polynomials, del_polynomials})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

void CStateInterpolationPage::OnInitDialog() {
    const auto& f = states_.editor(index_).fields;
    select_text(sig_scheme, f[cf::sigfun]);
    select_text(sig_method, f[cf::sigint]);
    select_text(del_scheme, f[cf::delfun]);
    select_text(del_method, f[cf::delint]);
    sig_rational->setChecked(f[cf::sigrat] == "rat");
    del_rational->setChecked(f[cf::delrat] == "rat");
    sig_polynomials->setText(q(f[cf::npol]));
    del_polynomials->setText(q(f[cf::npld]));
    SetModified(false);
}

bool CStateInterpolationPage::OnApply() {
    if (IsModified()) {
        // A reference into the table: each assignment changes the row at once, and update_row
        // follows the last one.
        auto& f = states_.editor(index_).fields;
        f[cf::npol] = sig_polynomials->text().toStdString();
        f[cf::npld] = del_polynomials->text().toStdString();
        if (sig_scheme->currentIndex() == 0) f[cf::sigfun] = "Automatic";
        store_selection(sig_method, f[cf::sigint]);
        store_selection(del_scheme, f[cf::delfun]);
        store_selection(del_method, f[cf::delint]);
        // The unticked word differs by field, "sig" here and "del" for the hybridization.
        // OnInitDialog ticks a box for "rat" alone, so both words load as unticked.
        f[cf::sigrat] = sig_rational->isChecked() ? "rat" : "sig";
        f[cf::delrat] = del_rational->isChecked() ? "rat" : "del";
        states_.update_row(index_);
    }
    return PropertyPage::OnApply();
}

// The scheme sets the pages: below 2 there are General and Rotate, 2 adds Correlations with its
// short lists and the impurity page, and 3 and up give the longer lists and Interpolation too. The
// scheme is read once, so a sheet already built keeps its pages when it changes. The caller owns
// the sheet, and index must name a row of the correlated states.
std::unique_ptr<glemmar::CPropertyHelpSheet> MakeCStatePropertySheet(SetupModel& setup, int index, QWidget* parent) {
    ItemTable& states = setup.correlations.states;
    const int scheme = setup.correlations.scheme;
    auto sheet = std::make_unique<glemmar::CPropertyHelpSheet>("Correlated State Properties", parent, 0);
    // The numbers fill StateGeneralIds by position, so their order must follow that type. The
    // final false locks title, atom and state: a correlated state cannot be pointed at another
    // orbital from this page.
    sheet->AddPage(new StateGeneralPage(states, index, setup.atoms,
                                        {6098, 6099, 5973, 5974, 5975, 5970, 5976, 5977}, false));
    sheet->AddPage(new StateRotatePage(states, index, {6100, 6101, 6102, 6103, 6104, 6105}, true));
    if (scheme >= 2) {
        sheet->AddPage(new CStateCorrelationsPage(states, index, scheme >= 3));
        sheet->AddPage(new CStateImpurityPage(states, index, scheme >= 3));
    }
    if (scheme >= 3) sheet->AddPage(new CStateInterpolationPage(states, index));
    return sheet;
}

// Hopping states get the same two pages whatever the scheme. Here title, atom and state can be
// changed, so Apply may give the row a new label.
std::unique_ptr<glemmar::CPropertyHelpSheet> MakeHStatePropertySheet(SetupModel& setup, int index, QWidget* parent) {
    ItemTable& states = setup.hoppings.states;
    auto sheet = std::make_unique<glemmar::CPropertyHelpSheet>("Hopping State Properties", parent, 0);
    sheet->AddPage(new StateGeneralPage(states, index, setup.atoms,
                                        {5958, 5959, 5956, 5952, 5953, 5957, 5951, 5954}, true));
    sheet->AddPage(new StateRotatePage(states, index, {6097, 6091, 6092, 6093, 6094, 6095}, false));
    return sheet;
}

}  // namespace nalbora::setup
