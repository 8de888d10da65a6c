/*
 * Provides the property pages for an atom's valence, semi-core and deep core states, on a common
 * base page. When a page opens, the base loads the element defaults, lets the derived page lay the
 * atom's stored fields over them, then greys or frees the custom controls by the tick box. User
 * edits mark the page modified, and a modified page writes its controls back into the atom's
 * fields on apply. The texts written on apply are the ones read back on opening, so both
 * directions must agree on separators, order and word counts.
 */
#include "setup/widgets/atom_state_pages.h"

#include "control_ids.h"

#include "setup/element_defaults.h"
#include "setup/engine_files.h"
#include "setup/text_tools.h"
#include "setup/widgets/table_window_view.h"

#include "glemmar/atom_state_list.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nalbora::setup {
namespace {

namespace af = atom_field;

// The control ids that differ between the two variants of the core page. The constructor there
// fills it by position, so the member order matters.
struct PageIds {
    int box, location, count, load;
};

}  // namespace

// Creates the shared controls without parent or layout; each derived constructor gives them ids
// and places them in its own layout, which makes the page their owner.
AtomStatesPage::AtomStatesPage(const QString& title, ItemTable& atoms, int index, std::filesystem::path atomic_dir)
    : PropertyPage(title), atoms_(atoms), index_(index), atomic_dir_(std::move(atomic_dir)) {
    use_defaults = new QCheckBox("Use default settings stored in");
    location = new QLineEdit;
    location->setEnabled(false);
    electrons = new QLineEdit;
    load_defaults = new QPushButton("Load Defaults");
    // clicked comes from the user's click, not from setChecked, so code that ticks the box must
    // call onUseDefaults itself, as OnInitDialog does.
    connect(use_defaults, &QCheckBox::clicked, this, [this] {
        onUseDefaults();
        SetModified(true);
    });
    connect(load_defaults, &QPushButton::clicked, this, [this] { onLoadDefaults(); });
    connect(electrons, &QLineEdit::textEdited, this, [this] { SetModified(true); });
}

// The order matters: defaults go in first and stored fields second, so a stored value wins and an
// empty field leaves the default visible. It relies on the derived page's overrides and controls,
// so it cannot run from the base constructor.
void AtomStatesPage::OnInitDialog() {
    loading_ = true;
    // Starting value for an atom that has no choice stored; showStored changes it on a stored "0"
    // or "1".
    use_defaults->setChecked(true);
    onLoadDefaults();
    showStored();
    // Has to follow showStored, because the enabled state depends on the final tick.
    onUseDefaults();
    loading_ = false;
    // Modified only once the user changes something.
    SetModified(false);
}

// Serves both the button and the opening of the page; loading_ tells them apart, so that opening
// does not count as a change. If the loader returns a message, it is shown as an error and the
// controls keep their contents, though a location that was found is still displayed.
void AtomStatesPage::onLoadDefaults() {
    // The charge is read from the atom's fields on each call, so a new charge takes effect at the
    // next load.
    const ElementDefaults d = LoadElementDefaults(editor().fields[af::charge], atomic_dir_);
    if (!d.location.empty()) location->setText(q(d.location));
    if (!d.message.empty()) {
        platform::CurrentPrompt().Ask(d.message, platform::PromptKind::ok, platform::PromptSeverity::error);
    } else {
        applyDefaults(d);
    }
    if (!loading_) SetModified(true);
}

void AtomStatesPage::onUseDefaults() {
    enableCustom(!use_defaults->isChecked());
    // The location merely shows where the defaults come from, so it stays disabled whether or not
    // the box is ticked.
    location->setEnabled(false);
}

AtomValencePage::AtomValencePage(ItemTable& atoms, int index, std::filesystem::path atomic_dir)
    : AtomStatesPage("Valence", atoms, index, std::move(atomic_dir)) {
    control(use_defaults, 5932);
    control(location, 5928);
    control(electrons, 5792);
    control(load_defaults, 6106);
    lmax_basis = control(new QLineEdit, 5799);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(use_defaults);
    top->addWidget(location);
    layout->addLayout(top);
    auto* counts = new QFormLayout;
    counts->addRow("Specify # of valence electrons", electrons);
    counts->addRow(load_defaults);
    counts->addRow("Specify lmax for Basis functions", lmax_basis);
    layout->addLayout(counts);
    auto* group = new QGroupBox("Customize Valence States");
    auto* grid = new QGridLayout(group);
    const char* rows[] = {"State", "Active Orbital", "Location", "Energy (Ry)", "Log. Deriv"};
    for (int r = 0; r < 5; ++r) grid->addWidget(new QLabel(rows[r]), r, 0);
    // Each array is indexed by state column. The ids do not run evenly (the last state id is 5926,
    // and 5925 comes before 5924 in the last row), so they cannot be computed from the column.
    const int state_ids[] = {5929, 5930, 5931, 5926}, active_ids[] = {5911, 5912, 5913, 5914},
              where_ids[] = {5915, 5916, 5917, 5918}, energy_ids[] = {5919, 5920, 5921, 5922},
              deriv_ids[] = {5923, 5925, 5924, 5927};
    for (std::size_t j = 0; j < 4; ++j) {
        state[j] = control(new glemmar::CAtomStateList, state_ids[j]);
        // The same column index is passed to SetSelectedState when a state is selected, so list
        // and selection have to agree on it.
        state[j]->CreateAtomStateList(static_cast<int>(j));
        active[j] = control(new QCheckBox, active_ids[j]);
        where[j] = control(new QComboBox, where_ids[j]);
        where[j]->addItems({"Enu", "Dnu", "Bind", "Auto"});
        energy[j] = control(new QLineEdit, energy_ids[j]);
        log_deriv[j] = control(new QLineEdit, deriv_ids[j]);
        // Grid column 0 holds the row captions, so state 0 goes into column 1 and state 3 into
        // column 4.
        const int c = static_cast<int>(j) + 1;
        grid->addWidget(state[j], 0, c);
        grid->addWidget(active[j], 1, c);
        grid->addWidget(where[j], 2, c);
        grid->addWidget(energy[j], 3, c);
        grid->addWidget(log_deriv[j], 4, c);
        // These signals report user actions alone; filling the controls from defaults or stored
        // fields does not mark the page modified.
        connect(state[j], &QComboBox::activated, this, [this] { SetModified(true); });
        connect(where[j], &QComboBox::activated, this, [this] { SetModified(true); });
        connect(active[j], &QCheckBox::clicked, this, [this] { SetModified(true); });
        connect(energy[j], &QLineEdit::textEdited, this, [this] { SetModified(true); });
        connect(log_deriv[j], &QLineEdit::textEdited, this, [this] { SetModified(true); });
    }
    connect(lmax_basis, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    layout->addWidget(group);
}

// Each default is optional, and an absent one leaves its control as it was. An orbital flag other
// than 0 or 1 likewise leaves its check box untouched.
void AtomValencePage::applyDefaults(const ElementDefaults& d) {
    if (d.zval) electrons->setText(q(*d.zval));
    if (d.lmaxb) lmax_basis->setText(q(*d.lmaxb));
    for (std::size_t j = 0; j < 4; ++j) {
        if (d.mqn) state[j]->SetSelectedState((*d.mqn)[j], static_cast<int>(j));
        if (d.bas && ((*d.bas)[j] == 0 || (*d.bas)[j] == 1)) active[j]->setChecked((*d.bas)[j] == 1);
        if (d.mnu) where[j]->setCurrentIndex((*d.mnu)[j]);
        if (d.enu) energy[j]->setText(q((*d.enu)[j]));
        if (d.dnu) log_deriv[j]->setText(q((*d.dnu)[j]));
    }
}

// A list is taken over when it has exactly four entries and is otherwise ignored as a whole: "4 4
// 3 4" sets all four columns, "4 4 3" sets none.
void AtomValencePage::showStored() {
    const auto& f = editor().fields;
    if (f[af::val_default] == "0") use_defaults->setChecked(false);
    if (f[af::val_default] == "1") use_defaults->setChecked(true);
    if (!f[af::zval].empty()) electrons->setText(q(f[af::zval]));
    if (!f[af::lmaxb].empty()) lmax_basis->setText(q(f[af::lmaxb]));
    // Dropping empty pieces lets several blanks in a row count as one separator, so "1  1 0 0"
    // still gives four words.
    const auto blank_words = [](const std::string& text) {
        std::vector<std::string> out;
        for (auto& w : split_at(text, ' '))
            if (!w.empty()) out.push_back(w);
        return out;
    };
    if (const auto w = blank_words(f[af::mqn]); w.size() == 4)
        for (std::size_t j = 0; j < 4; ++j)
            if (const auto n = parse_int(w[j])) state[j]->SetSelectedState(*n, static_cast<int>(j));
    if (const auto w = blank_words(f[af::bas]); w.size() == 4)
        for (std::size_t j = 0; j < 4; ++j) {
            if (w[j] == "0") active[j]->setChecked(false);
            if (w[j] == "1") active[j]->setChecked(true);
        }
    if (const auto w = blank_words(f[af::mnu]); w.size() == 4)
        for (std::size_t j = 0; j < 4; ++j)
            if (const auto i = parse_int(w[j])) where[j]->setCurrentIndex(*i);
    // Energies and derivatives are separated by commas, and empty pieces are not filtered out
    // here, so an empty entry blanks its edit field.
    if (const auto w = split_at(f[af::enu], ','); w.size() == 4)
        for (std::size_t j = 0; j < 4; ++j) energy[j]->setText(q(blank_free(w[j])));
    if (const auto w = split_at(f[af::dnu], ','); w.size() == 4)
        for (std::size_t j = 0; j < 4; ++j) log_deriv[j]->setText(q(blank_free(w[j])));
}

// The tick box and the load button are left out, so they stay usable while the custom controls are
// greyed.
void AtomValencePage::enableCustom(bool on) {
    electrons->setEnabled(on);
    lmax_basis->setEnabled(on);
    for (std::size_t j = 0; j < 4; ++j)
        for (QWidget* w : std::initializer_list<QWidget*>{state[j], active[j], where[j], energy[j], log_deriv[j]})
            w->setEnabled(on);
}

// An unmodified page writes nothing, so just opening it does not copy the preloaded defaults into
// the atom. Once modified, it stores the custom values even with the box ticked.
bool AtomValencePage::OnApply() {
    if (IsModified()) {
        auto& f = editor().fields;
        f[af::val_default] = use_defaults->isChecked() ? "1" : "0";
        f[af::zval] = electrons->text().toStdString();
        f[af::lmaxb] = lmax_basis->text().toStdString();
        std::vector<std::string> mqn, bas, mnu, enu, dnu;
        for (std::size_t j = 0; j < 4; ++j) {
            int n = 0, l = 0;
            // A column without a selected state is stored as "0", which keeps the list at the four
            // words that showStored requires.
            mqn.push_back(state[j]->GetSelectedState(n, l) ? int_text(n) : std::string("0"));
            bas.push_back(active[j]->isChecked() ? "1" : "0");
            // The stored number is the position in the combo box, so "Bind" becomes 2. Reordering
            // the entries would change the meaning of stored fields.
            mnu.push_back(int_text(where[j]->currentIndex()));
            enu.push_back(energy[j]->text().toStdString());
            dnu.push_back(log_deriv[j]->text().toStdString());
        }
        f[af::mqn] = join(mqn, " ");
        f[af::bas] = join(bas, " ");
        f[af::mnu] = join(mnu, " ");
        f[af::enu] = join(enu, ",");
        f[af::dnu] = join(dnu, ",");
    }
    return PropertyPage::OnApply();
}

AtomCorePage::AtomCorePage(bool deep, ItemTable& atoms, int index, std::filesystem::path atomic_dir)
    : AtomStatesPage(deep ? "Deep Core" : "Semi Core", atoms, index, std::move(atomic_dir)),
      states(deep ? TableWindow::deep_core() : TableWindow::semi_core()),
      deep_(deep) {
    const PageIds ids = deep ? PageIds{5938, 5937, 5796, 6108} : PageIds{5934, 5933, 5785, 6107};
    control(use_defaults, ids.box);
    control(location, ids.location);
    control(electrons, ids.count);
    control(load_defaults, ids.load);
    // The view displays the states table, so code that replaces the table's contents calls refresh
    // afterwards.
    view = control(new TableWindowView(states), deep ? 5936 : 5935);
    view->set_on_edit([this] { SetModified(true); });
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(use_defaults);
    top->addWidget(location);
    layout->addLayout(top);
    auto* counts = new QFormLayout;
    counts->addRow(deep ? "Specify # of deep core electrons:" : "Specify # of semicore electrons", electrons);
    counts->addRow(load_defaults);
    layout->addLayout(counts);
    auto* group = new QGroupBox(deep ? "Customize Atomic Levels" : "Customize Semicore States");
    (new QVBoxLayout(group))->addWidget(view);
    layout->addWidget(group);
}

// The semi-core variant takes an electron count and two columns per row from the defaults; the
// deep core variant takes six columns and leaves the count as it is.
void AtomCorePage::applyDefaults(const ElementDefaults& d) {
    const int columns = deep_ ? 6 : 2;
    if (!deep_ && d.zsem) electrons->setText(q(*d.zsem));
    std::vector<std::vector<std::string>> rows;
    if (!deep_ && d.semi)
        for (const auto& r : *d.semi) rows.push_back({r[0], r[1]});
    if (deep_ && d.conf)
        for (const auto& r : *d.conf) rows.push_back({r.begin(), r.end()});
    // Without a list in the defaults the table stays untouched, whereas a list that is present but
    // empty goes on and sets zero rows.
    if ((!deep_ && !d.semi) || (deep_ && !d.conf)) return;
    // Columns count from 1 and rows from 0, so three rows span 0 to 2. With no rows the upper
    // bound is held at 0, and the real count is passed to set separately.
    CCharArr table(1, columns, 0, std::max<int>(static_cast<int>(rows.size()) - 1, 0));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int c = 1; c <= columns; ++c) table.SetVal(c, static_cast<int>(i), rows[i][static_cast<std::size_t>(c - 1)]);
    states.set(&table, static_cast<int>(rows.size()));
    view->refresh();
}

// The stored list begins with the number of rows, followed by the cells row by row.
void AtomCorePage::showStored() {
    const auto& f = editor().fields;
    const int box = deep_ ? af::core_default : af::sem_default;
    const int count = deep_ ? af::zcor : af::zsem;
    const int list = deep_ ? af::core_list : af::semi_list;
    const int columns = deep_ ? 6 : 2;
    if (f[static_cast<std::size_t>(box)] == "0") use_defaults->setChecked(false);
    if (f[static_cast<std::size_t>(box)] == "1") use_defaults->setChecked(true);
    if (!f[static_cast<std::size_t>(count)].empty()) electrons->setText(q(f[static_cast<std::size_t>(count)]));
    std::vector<std::string> words;
    for (auto& w : split_at(f[static_cast<std::size_t>(list)], ' '))
        if (!w.empty()) words.push_back(w);
    // The limit includes the leading count: 100 words leave 99 cells, which is 49 full semi-core
    // rows and one more cell.
    const std::size_t limit = deep_ ? 1000 : 100;
    if (words.size() > limit) words.resize(limit);
    if (words.empty()) return;
    // A missing, unreadable or negative count becomes 0, and the table then keeps what
    // applyDefaults put there.
    const int n = std::max(parse_int(words[0]).value_or(0), 0);
    if (n == 0) return;
    CCharArr table(1, columns, 0, n - 1);
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= columns; ++c) {
            // Word 0 is the count, so the cells start at word 1. In "2 3 0 3 1" with two columns,
            // row 1 column 1 is word 3. Cells beyond the last word become empty.
            const std::size_t w = static_cast<std::size_t>(columns * i + c);
            table.SetVal(c, i, w < words.size() ? blank_free(words[w]) : std::string{});
        }
    states.set(&table, n);
    view->refresh();
}

void AtomCorePage::enableCustom(bool on) {
    electrons->setEnabled(on);
    view->setEnabled(on);
}

bool AtomCorePage::OnApply() {
    if (IsModified()) {
        auto& f = editor().fields;
        f[deep_ ? af::core_default : af::sem_default] = use_defaults->isChecked() ? "1" : "0";
        f[deep_ ? af::zcor : af::zsem] = electrons->text().toStdString();
        const int n = states.count();
        std::string list = int_text(n);
        // Writes the layout that showStored reads: rows (3, 0) and (3, 1) give "2 3 0 3 1". Blanks
        // are removed from a cell because a blank inside it would split it into two words.
        for (int i = 0; i < n; ++i)
            for (int c = 1; c <= states.column_count(); ++c) list += " " + blank_free(states.cell(i, c));
        f[deep_ ? af::core_list : af::semi_list] = list;
    }
    return PropertyPage::OnApply();
}

}  // namespace nalbora::setup
