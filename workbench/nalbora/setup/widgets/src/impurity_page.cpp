/*
 * Edits the impurity settings of one item in a states table: Slater integrals, coordinate system,
 * pointer table and local levels. The angular moment parsed from the item's label decides how many
 * integrals apply and how the two tables are laid out. Opening the page fills the controls from
 * the item's text fields, skipping lists whose length does not fit, and applying a modified page
 * writes them back and updates the item's row. Changing the coordinate system retitles the columns
 * of both tables.
 */
#include "setup/widgets/impurity_page.h"

#include "control_ids.h"

#include "setup/hub_words.h"
#include "setup/impurity_titles.h"
#include "setup/orbital_label.h"
#include "setup/text_tools.h"
#include "setup/widgets/table_window_view.h"

#include "platform/ui/context_help.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nalbora::setup {
namespace {

namespace cf = cstate_field;

// Returns -1 for a label that cannot be parsed. All Slater fields are then disabled, and OnApply
// stores an empty integral list.
int label_moment(const ItemEditor& e) {
    const auto label = parse_orbital_label(blank_free(e.label), 0);
    return label ? label->l : -1;
}

// Empty words are dropped, so the trailing comma that OnApply leaves after the levels adds no
// entry: "0.1,0.2," gives two words.
std::vector<std::string> comma_words(const std::string& text) {
    std::vector<std::string> out;
    for (auto& w : split_at(blank_free(text), ','))
        if (!w.empty()) out.push_back(w);
    return out;
}

}  // namespace

// The tables are built from the constructor's parameter rather than through moment(), which needs
// states_ and index_ to be set already.
CStateImpurityPage::CStateImpurityPage(ItemTable& states, int index, bool dmft)
    : PropertyPage("Impurity"),
      kstates(TableWindow::states_pointers(label_moment(states.editor(index)))),
      levels(TableWindow::local_levels(label_moment(states.editor(index)))),
      states_(states),
      index_(index),
      dmft_(dmft) {
    const int ids[] = {5978, 5979, 5980, 5981};
    const char* names[] = {"F0", "F2", "F4", "F6"};
    auto* layout = new QVBoxLayout(this);
    auto* g1 = new QGroupBox("Slater Integrals");
    auto* f1 = new QFormLayout(g1);
    for (std::size_t k = 0; k < 4; ++k) {
        slater[k] = control(new QLineEdit, ids[k]);
        f1->addRow(names[k], slater[k]);
        connect(slater[k], &QLineEdit::textEdited, this, [this] { SetModified(true); });
    }
    basis = control(new QComboBox, 6137);
    // One narrow column per spin-orbital for s and p states, wider ones for d and f.
    const int width = moment() <= 1 ? 30 : 50;
    kstates_view = control(new TableWindowView(kstates, nullptr, width), 6146);
    levels_view = control(new TableWindowView(levels, nullptr, width), 6147);
    auto* g2 = new QGroupBox("Symmetry");
    auto* f2 = new QFormLayout(g2);
    f2->addRow("Coordinate System", basis);
    f2->addRow(new QLabel("States Pointers Table"));
    f2->addRow(kstates_view);
    auto* g3 = new QGroupBox("Local Impurity Levels (bare values)");
    (new QVBoxLayout(g3))->addWidget(levels_view);
    layout->addWidget(g1);
    layout->addWidget(g2);
    layout->addWidget(g3);
    for (TableWindowView* v : {kstates_view, levels_view}) v->set_on_edit([this] { SetModified(true); });
    // activated fires on the user's choice, not on setCurrentIndex, so OnInitDialog has to call
    // the handler itself for the first titles.
    connect(basis, &QComboBox::activated, this, [this] { onSelChangeCoordinateSystem(); });
}

int CStateImpurityPage::moment() const { return label_moment(states_.editor(index_)); }

void CStateImpurityPage::OnInitDialog() {
    // Lets onSelChangeCoordinateSystem set the titles below without marking the page modified.
    initialising_ = true;
    const ItemEditor& e = states_.editor(index_);
    const int l = moment();
    // The stored integrals are used when there are exactly l + 1 of them. For l = 2 that means
    // three values, for F0, F2 and F4, while F6 stays empty and disabled.
    const auto words = comma_words(e.fields[cf::slater]);
    for (int k = 0; k < 4; ++k) {
        slater[static_cast<std::size_t>(k)]->clear();
        slater[static_cast<std::size_t>(k)]->setEnabled(l >= k);
        if (l >= k && static_cast<int>(words.size()) == l + 1)
            slater[static_cast<std::size_t>(k)]->setText(QString::fromStdString(words[static_cast<std::size_t>(k)]));
    }
    basis->addItems({"Cubic", "Spherical", "Spinor", "RelCub"});
    // The match is exact and case-sensitive. Unknown text gives index -1, so nothing is selected,
    // and OnApply then leaves the stored name alone.
    basis->setCurrentIndex(basis->findText(QString::fromStdString(e.fields[cf::crdsys]), Qt::MatchExactly | Qt::MatchCaseSensitive));
    basis->setEnabled(dmft_);
    onSelChangeCoordinateSystem();

    const int columns = kstates.column_count();
    // An empty row count becomes -1 and an unreadable one has no value; the test below turns both
    // away, and the pointer table is not filled.
    const auto rows = e.fields[cf::imprun].empty() ? std::optional<int>(-1) : parse_int(e.fields[cf::imprun]);
    const auto pointers = comma_words(e.fields[cf::kstates]);
    // The pointers must fill the rows exactly: 2 rows of 10 columns need 20 words. A partial list
    // is ignored rather than shown in the wrong cells.
    if (rows && *rows > 0 && columns > 0 && pointers.size() <= 200 &&
        static_cast<int>(pointers.size()) == *rows * columns) {
        CCharArr a(1, columns, 0, *rows - 1);
        for (int r = 0; r < *rows; ++r)
            for (int c = 1; c <= columns; ++c) a.SetVal(c, r, pointers[static_cast<std::size_t>(r * columns + c - 1)]);
        kstates.set(&a, *rows);
    }
    const auto energies = comma_words(e.fields[cf::levels]);
    // The levels form a single row, so their number has to equal the column count.
    if (columns > 0 && static_cast<int>(energies.size()) == columns) {
        CCharArr a(1, columns, 0, 0);
        for (int c = 1; c <= columns; ++c) a.SetVal(c, 0, energies[static_cast<std::size_t>(c - 1)]);
        levels.set(&a, 1);
    }
    kstates_view->refresh();
    levels_view->refresh();
    // The tables, like the coordinate system, can be edited when dmft_ is set; the Slater fields
    // depend on the moment alone.
    kstates_view->setEnabled(dmft_);
    levels_view->setEnabled(dmft_);
    initialising_ = false;
    SetModified(false);
}

void CStateImpurityPage::onSelChangeCoordinateSystem() {
    const auto titles = ImpurityColumnTitles(moment(), basis->currentIndex());
    // Columns count from 1 and titles from 0. The second bound covers a title list shorter than
    // the table, whose remaining columns keep their titles. Both tables are built from the same
    // moment, so one loop serves them.
    for (int c = 1; c <= kstates.column_count() && c <= static_cast<int>(titles.size()); ++c) {
        kstates.set_column_title(c, titles[static_cast<std::size_t>(c - 1)]);
        levels.set_column_title(c, titles[static_cast<std::size_t>(c - 1)]);
    }
    kstates_view->refresh();
    levels_view->refresh();
    if (!initialising_) SetModified(true);
}

bool CStateImpurityPage::OnApply() {
    if (IsModified()) {
        auto& f = states_.editor(index_).fields;
        const int l = moment();
        std::vector<std::string> values;
        // Writes l + 1 values, at most four, with "0.0" for an empty field, so the list keeps the
        // length OnInitDialog expects. For l = 2, entries 4, blank and 6 give "4,0.0,6".
        for (int k = 0; k <= l && k < 4; ++k) {
            const std::string v = blank_free(slater[static_cast<std::size_t>(k)]->text().toStdString());
            values.push_back(v.empty() ? "0.0" : v);
        }
        f[cf::slater] = join(values, ",");
        if (basis->currentIndex() >= 0) f[cf::crdsys] = basis->currentText().toStdString();
        const int rows = kstates.count();
        // A table without rows is stored as an empty text, not as "0".
        f[cf::imprun] = rows >= 1 ? int_text(rows) : "";
        std::vector<std::string> cells;
        for (int r = 0; r < rows; ++r)
            for (int c = 1; c <= kstates.column_count(); ++c) cells.push_back(kstates.cell(r, c));
        f[cf::kstates] = join(cells, ",");
        std::string level_text;
        if (levels.count() >= 1)
            for (int c = 1; c <= levels.column_count(); ++c) level_text += levels.cell(0, c) + ",";
        f[cf::levels] = level_text;
        // Comes after the field writes, so that the row is updated from the new values.
        states_.update_row(index_);
    }
    return PropertyPage::OnApply();
}

}  // namespace nalbora::setup
