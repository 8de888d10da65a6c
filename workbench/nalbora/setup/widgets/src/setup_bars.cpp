/*
 * Builds the bars and tables of the set-up and keeps their controls in step with the model they
 * refer to. Edits go straight into the model from the signal handlers, with no apply step; refresh
 * goes the other way and has to be called after the model is changed from elsewhere. Most handlers
 * hang on signals that Qt sends for user action alone, so a refresh does not write back what it
 * has just read. The bars share one tip table, and the hoppings and correlations bars hold a state
 * table that they refresh with themselves.
 */
#include "setup/widgets/setup_bars.h"

#include "setup/widgets/number_edit.h"

#include "control_ids.h"

#include "setup/widgets/table_views.h"

#include "setup/bar_state.h"
#include "setup/correlations_script.h"

#include "glemmar/bar_button.h"

#include "platform/prompt.h"
#include "platform/ui/context_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace nalbora::setup {
namespace {

// The bars' tooltips and the longer texts the main window's status bar shows
// while the pointer rests on the control (Qt sends the status tip to the
// window's status bar and clears it when the pointer leaves).
struct Tip {
    int id;
    const char* tooltip;
    const char* status;
};
const Tip kTips[] = {
    {5238, "Check for LS coupling", "Check for including spin-orbit coupling in the calcuation"},
    {5240, "Lattice Parameter in atomic units", "Set lattice parameter in atomic units"},
    {5269, "b/a ratio", "Set b over a ratio"},
    {5273, "Find Group", "Press to find crystal group"},
    {5275, "Find MT Spheres", "Press to find MT Spheres"},
    {5279, "Check for both spins", "Check for resolving spin up and down states in the calcuation"},
    {5749, "Cartesian System", "Check if atoms positions are given with respect to Cartesian system"},
    {5750, "Basis of Translations", "Check if atoms positions are given with respect to primitive translations"},
    // The engine reads the temperature in Rydberg.
    {5438, "Temperature (Ry)", "Set temperature in Rydberg"},
    {5403, "Find Irreducible Hoppings", "Find irreducible hoppings from symmetry group."},
    {5551, "Rotate Hoppings Integrals", "Rotate hoppings to new coordinates."},
    {5552, "View in Cubic/Spherical Harmonics", "Toggle hoppings integrals between cubic and spherical harmonics."},
    {5379, "Clear all tables", "Clear content of all tables"},
    {5406, "View in Cubic/Spherical Harmonics", "Toggle hoppings integrals between cubic and spherical harmonics."},
    {5407, "Rotate Hoppings Integrals", "Rotate hoppings to new coordinates."},
    {5554, "Scheme Settings", "Select options for given scheme"},
};

// The table serves several bars: a widget is found by its object name, for example c5240, and a
// number this bar lacks is passed over. findChild looks through descendants alone, so the controls
// must already sit in the bar's layout when this runs.
void add_tips(QWidget* bar) {
    for (const Tip& t : kTips)
        if (auto* w = bar->findChild<QWidget*>(QString("c%1").arg(t.id))) {
            w->setToolTip(t.tooltip);
            w->setStatusTip(t.status);
        }
}

// Leaves an equal text alone, since setText would move the cursor to the end, drop the selection
// and clear the undo history.
void set_text(QLineEdit* e, const std::string& s) {
    if (e->text() != q(s)) e->setText(q(s));
}

}  // namespace

BZoneTableView::BZoneTableView(BZoneTable& points, QWidget* parent)
    : SetupGridView({"Title", "kx, ky, kz"}, 50, 1, parent), points_(points) {
    // The handler ignores what changed and copies the whole grid, so added and removed rows need
    // no cases of their own; the resize first gives the table the grid's row count.
    grid_.SetChangedHandler([this](const GridChange&) {
        const auto rows = grid_.Rows();
        points_.rows.resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            points_.rows[r].title = rows[r].at(0);
            points_.rows[r].coords = rows[r].at(1);
        }
    });
    refresh();
}

void BZoneTableView::refresh() {
    std::vector<std::vector<std::string>> rows;
    for (const auto& p : points_.rows) rows.push_back({p.title, p.coords});
    grid_.ShowRows(rows);
}

HoppingsTableView::HoppingsTableView(HoppingsBar& bar, QWidget* parent)
    : SetupGridView({"From Orbital", "To Orbital", "Via Connection", "Energy", "Overlap"}, 50, 0, parent), bar_(bar) {
    grid_.SetChangedHandler([this](const GridChange&) {
        const auto rows = grid_.Rows();
        // Entry 0 of a hopping has no column in the grid, so column c belongs to entry c + 1:
        // Energy, column 3, goes to entry 4. The second bound in the inner loop stops columns that
        // would run past the last entry.
        bar_.hoppings.resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size() && c + 1 < bar_.hoppings[r].size(); ++c)
                bar_.hoppings[r][c + 1] = rows[r][c];
    });
    refresh();
}

void HoppingsTableView::refresh() {
    std::vector<std::vector<std::string>> rows;
    // Skips entry 0, the same shift by one as in the changed handler; the two must move together.
    for (const auto& h : bar_.hoppings) rows.emplace_back(h.begin() + 1, h.end());
    grid_.ShowRows(rows);
}

CAtomsBar::CAtomsBar(SetupModel& setup, QWidget* parent) : QWidget(parent), s_(setup) {
    auto* grid = new QGridLayout(this);
    lattice_a = control(new QLineEdit, 5240);
    btoa = control(new QLineEdit, 5269);
    ctoa = control(new QLineEdit, 5270);
    grid->addWidget(lattice_a, 0, 0);
    grid->addWidget(new QLabel("a (a.u.)"), 0, 1);
    grid->addWidget(btoa, 1, 0);
    grid->addWidget(new QLabel("b/a"), 1, 1);
    grid->addWidget(ctoa, 2, 0);
    grid->addWidget(new QLabel("c/a"), 2, 1);
    // Rows are the vectors and columns their components. Vector v, component c sits in grid row v
    // + 1, column 2 + c, so 5257 (v = 1, c = 1) lands in row 2, column 3.
    const int ids[3][3] = {{5245, 5249, 5252}, {5254, 5257, 5258}, {5264, 5266, 5268}};
    auto* translations_label = new QLabel("&Primitive Translations:");
    grid->addWidget(translations_label, 0, 2, 1, 3);
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c) {
            translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)] = control(new QLineEdit, ids[v][c]);
            grid->addWidget(translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)], v + 1, 2 + c);
        }
    // The ampersand marks the mnemonic: Alt+P goes to the first entry.
    translations_label->setBuddy(translations[0][0]);
    spin_unrestricted = control(new QCheckBox("Spin Unrestricted"), 5279);
    ls_coupled = control(new QCheckBox("LS Coupled"), 5238);
    temperature = control(new QLineEdit, 5438);
    cartesian = control(new QRadioButton("Use Cartesian System"), 5749);
    basis_of_translations = control(new QRadioButton("Basis of Translations"), 5750);
    grid->addWidget(spin_unrestricted, 0, 5);
    grid->addWidget(ls_coupled, 0, 6);
    grid->addWidget(new QLabel("Set Temperature (Ry)"), 1, 5);
    grid->addWidget(temperature, 1, 6);
    grid->addWidget(new QLabel("Select coordinate system for setting atomic positions:"), 4, 0, 1, 4);
    grid->addWidget(cartesian, 4, 5);
    grid->addWidget(basis_of_translations, 4, 6);
    access_all_options = control(new glemmar::CBarButton("Access All Options..."), 5277);
    find_group = control(new glemmar::CBarButton("Find &Group"), 5273);
    find_spheres = control(new glemmar::CBarButton("Find &Spheres"), 5275);
    grid->addWidget(access_all_options, 2, 5, 1, 2);
    grid->addWidget(find_group, 3, 5);
    grid->addWidget(find_spheres, 3, 6);
    // Comes before SetNumberRule, which keeps the tooltip it finds as the one to show while the
    // number fits. The other way round it would keep an empty tip and put that back at the next
    // edit.
    add_tips(this);
    SetNumberRule(lattice_a, number_rules::lattice_parameter());
    SetNumberRule(btoa, number_rules::b_over_a());
    SetNumberRule(ctoa, number_rules::c_over_a());
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            SetNumberRule(translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)],
                          number_rules::translation(v, c));

    for (QLineEdit* e : {lattice_a, btoa, ctoa, temperature})
        connect(e, &QLineEdit::textEdited, this, [this] { onFieldChanged(); });
    for (auto& row : translations)
        for (QLineEdit* e : row) connect(e, &QLineEdit::textEdited, this, [this] { onFieldChanged(); });
    connect(spin_unrestricted, &QCheckBox::clicked, this, [this] { onFieldChanged(); });
    connect(ls_coupled, &QCheckBox::clicked, this, [this] { onFieldChanged(); });
    // toggled, unlike clicked, also fires when refresh sets the button, hence the test of
    // updating_. The two radio buttons share a parent and exclude each other, so picking the other
    // one arrives here as on == false and needs no handler of its own.
    connect(cartesian, &QRadioButton::toggled, this, [this](bool on) {
        if (!updating_) s_.atoms_bar.cartesian = on;
    });
    refresh();
}

// Writes the whole bar to the model whichever control changed. Texts go in as typed, even when
// their number rule marks them.
void CAtomsBar::onFieldChanged() {
    if (updating_) return;
    // LS coupling needs both spins.
    if (ls_coupled->isChecked()) spin_unrestricted->setChecked(true);
    setup::AtomsBar& b = s_.atoms_bar;
    b.spin_unrestricted = spin_unrestricted->isChecked();
    b.ls_coupled = ls_coupled->isChecked();
    b.lattice_a = lattice_a->text().toStdString();
    b.temperature = temperature->text().toStdString();
    // The temperature lives in two places in the model; an edit on this bar, of whatever text or
    // check box, brings the dmft copy to the bar's value.
    s_.correlations.dmft.temp = b.temperature;
    s_.structure.btoa = btoa->text().toStdString();
    s_.structure.ctoa = ctoa->text().toStdString();
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            s_.structure.translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)] =
                translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]->text().toStdString();
}

// updating_ covers the whole fill, since a radio button set halfway would otherwise write to the
// model that is being read.
void CAtomsBar::refresh() {
    updating_ = true;
    set_text(lattice_a, s_.atoms_bar.lattice_a);
    set_text(btoa, s_.structure.btoa);
    set_text(ctoa, s_.structure.ctoa);
    set_text(temperature, s_.atoms_bar.temperature);
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            set_text(translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)],
                     s_.structure.translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]);
    spin_unrestricted->setChecked(s_.atoms_bar.spin_unrestricted);
    ls_coupled->setChecked(s_.atoms_bar.ls_coupled);
    cartesian->setChecked(s_.atoms_bar.cartesian);
    // Needed as well as the line above: Qt will not uncheck the checked button of an exclusive
    // pair, so with cartesian false it is checking this one that clears the other.
    basis_of_translations->setChecked(!s_.atoms_bar.cartesian);
    updating_ = false;
}

CHoppingsBar::CHoppingsBar(SetupModel& setup, QWidget* parent) : QWidget(parent), s_(setup) {
    auto* grid = new QGridLayout(this);
    cluster = control(new QLineEdit, 5405);
    filling = control(new QLineEdit, 5408);
    compute_irreducible = control(new glemmar::CBarButton("Compute &Irreducible"), 5403);
    rotate = control(new glemmar::CBarButton("&Rotate"), 5551);
    // Created without a caption; refresh fills it from the model, so a change of harmonics shows
    // after the next refresh.
    harmonics = control(new glemmar::CBarButton, 5552);
    states = MakeHStatesTableView(setup.hoppings.states);
    grid->addWidget(new QLabel("Cluster:"), 0, 0);
    grid->addWidget(cluster, 0, 1);
    grid->addWidget(new QLabel("Filling:"), 0, 2);
    grid->addWidget(filling, 0, 3);
    grid->addWidget(compute_irreducible, 0, 4);
    grid->addWidget(rotate, 0, 5);
    grid->addWidget(harmonics, 0, 6);
    grid->addWidget(new QLabel("Set tight-binding basis below:"), 1, 0, 1, 7);
    grid->addWidget(states, 2, 0, 1, 7);
    add_tips(this);
    // The cluster is kept with the methods, not with the hoppings like the filling.
    connect(cluster, &QLineEdit::textEdited, this, [this](const QString& t) { s_.methods.rcls = t.toStdString(); });
    connect(filling, &QLineEdit::textEdited, this, [this](const QString& t) { s_.hoppings.filling = t.toStdString(); });
    refresh();
}

void CHoppingsBar::refresh() {
    set_text(cluster, s_.methods.rcls);
    set_text(filling, s_.hoppings.filling);
    harmonics->setText(q(s_.hoppings.harmonics));
    states->refresh();
}

CHubbardsBar::CHubbardsBar(SetupModel& setup, QWidget* parent) : QWidget(parent), s_(setup) {
    auto* grid = new QGridLayout(this);
    scheme = control(new QComboBox, 5432);
    // Item positions are the scheme numbers stored in the model, so the order of kSchemeChoices
    // carries meaning.
    for (const auto& text : kSchemeChoices) scheme->addItem(q(text));
    settings = control(new glemmar::CBarButton("&Settings..."), 5554);
    rotate = control(new glemmar::CBarButton("&Rotate"), 5407);
    harmonics = control(new glemmar::CBarButton, 5406);
    clear_all = control(new glemmar::CBarButton("&Clear All"), 5379);
    results = control(new QComboBox, 5439);
    for (const auto& [entry, key] : kResultTables) results->addItem(q(entry));
    // Adding the first item selects it; -1 takes the list back to showing no table.
    results->setCurrentIndex(-1);
    states = MakeCStatesTableView(setup.correlations.states);
    grid->addWidget(new QLabel("Hubbards Parameters:     Scheme:"), 0, 0);
    grid->addWidget(scheme, 0, 1);
    grid->addWidget(settings, 0, 2);
    grid->addWidget(rotate, 0, 3);
    grid->addWidget(harmonics, 0, 4);
    grid->addWidget(new QLabel("Set correlatred orbitals below:"), 1, 0, 1, 5);
    grid->addWidget(states, 2, 0, 1, 5);
    grid->addWidget(new QLabel("View density matrix and self-energy tables below:"), 3, 0, 1, 2);
    grid->addWidget(results, 3, 2, 1, 2);
    grid->addWidget(clear_all, 3, 4);
    add_tips(this);
    // activated reports a user's choice only, so the -1 that refresh may show for an unlisted
    // scheme is not written back.
    connect(scheme, &QComboBox::activated, this, [this](int i) { s_.correlations.scheme = i; });
    connect(settings, &QPushButton::clicked, this, [this] { onSettings(); });
    connect(clear_all, &QPushButton::clicked, this, [this] { onClearAll(); });
    // The list position picks the pair in kResultTables, and its second part is handed to
    // on_show_section. With no callback set the choice does nothing.
    connect(results, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(kResultTables.size()) && on_show_section)
            on_show_section(kResultTables[static_cast<std::size_t>(i)].second);
    });
    refresh();
}

void CHubbardsBar::refresh() {
    const int i = s_.correlations.scheme;
    // A scheme the list does not offer shows no selection but stays in the set-up.
    scheme->setCurrentIndex(i >= 0 && i < scheme->count() ? i : -1);
    harmonics->setText(q(s_.correlations.harmonics));
    states->refresh();
}

void CHubbardsBar::onClearAll() {
    const auto answer = platform::CurrentPrompt().Ask("Are you sure to clear the content of Hubbard data?",
                                                      platform::PromptKind::ok_cancel,
                                                      platform::PromptSeverity::question);
    if (answer == platform::PromptAnswer::cancel) return;
    ScriptText shown;
    ClearScript(s_.correlations.window_lines, shown);
}

void CHubbardsBar::onSettings() {
    auto& prompt = platform::CurrentPrompt();
    // Takes the scheme from the list, not the model, so a stored scheme that the list does not
    // offer counts as none and gets the warning. Positions 0 to 2 get the information prompt; from
    // 3 on no prompt is shown here.
    const int i = scheme->currentIndex();
    if (i < 0)
        prompt.Ask("Select scheme first.", platform::PromptKind::ok, platform::PromptSeverity::warning);
    else if (i <= 2)
        prompt.Ask("There are no additional options.", platform::PromptKind::ok, platform::PromptSeverity::information);
}

}  // namespace nalbora::setup
