/*
 * Keeps a combo box in step with the column catalogue: a fill stores its mode and arguments, and
 * Refill repeats it with the text now selected.
 */
#include "column_list.h"

#include "trevik_frame.h"

namespace trevik {

CColumnList::CColumnList(CTrevikFrame& workbench, QWidget* parent) : QComboBox(parent), workbench_(workbench) {
    workbench_.RegisterColumnList(this);
}

CColumnList::~CColumnList() {
    // workbench_ is used here only while GetTrevikFrame() still returns it; comparing the
    // addresses touches no member of it.
    if (GetTrevikFrame() == &workbench_) workbench_.UnregisterColumnList(this);
}

void CColumnList::Show(const std::string& select) {
    if (!fill_combo_) return;
    blockSignals(true);
    clear();
    for (const CatalogueEntry& entry : catalogue_.entries()) addItem(QString::fromStdString(entry.text));
    blockSignals(false);
    const int found = findText(QString::fromStdString(select), Qt::MatchStartsWith);
    // Adding items to an empty combo already selects index 0, silently because signals are
    // blocked. Going through -1 makes a match at index 0 signal too.
    setCurrentIndex(-1);
    setCurrentIndex(found);
    // In an empty list the index is -1 already and does not change, so the owner is told
    // explicitly.
    if (found < 0) emit currentIndexChanged(-1);
}

void CColumnList::FillColumns(int role, bool fill_combo, const std::string& select) {
    columns_mode_ = true;
    role_ = role;
    fill_combo_ = fill_combo;
    catalogue_.FillColumns(workbench_, role);
    Show(select);
}

void CColumnList::FillTables(bool fill_combo, const std::string& select) {
    columns_mode_ = false;
    fill_combo_ = fill_combo;
    catalogue_.FillTables(workbench_);
    Show(select);
}

int CColumnList::Refill() {
    const std::string select = fill_combo_ ? currentText().toStdString() : std::string();
    if (columns_mode_) FillColumns(role_, fill_combo_, select);
    else FillTables(fill_combo_, select);
    return 1;
}

}  // namespace trevik
