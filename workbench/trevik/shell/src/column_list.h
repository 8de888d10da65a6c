#pragma once
// A combo box of the data columns of all tables ("table::column") or of the
// tables themselves, which turns such a text back into the table or the
// column.  Every list registers with the workbench window, which refills
// it whenever tables or columns change.

#include <QComboBox>

#include <string>

#include "trevik/column_catalogue.h"

namespace trevik {

class CTrevikFrame;

class CColumnList : public QComboBox {
    Q_OBJECT
public:
    explicit CColumnList(CTrevikFrame& workbench, QWidget* parent = nullptr);
    ~CColumnList() override;

    // Lists the columns of that role (-1: all); selects the first entry
    // that begins with `select` (case ignored) and tells the owner by
    // currentIndexChanged.
    void FillColumns(int role, bool fill_combo, const std::string& select);
    void FillTables(bool fill_combo, const std::string& select);
    // Repeats the last fill, keeping the present text when it still exists.
    int Refill();

    const ColumnCatalogue& catalogue() const { return catalogue_; }
    CatalogueMatch Find(const std::string& text) const { return catalogue_.Find(text); }

private:
    void Show(const std::string& select);
    CTrevikFrame& workbench_;
    ColumnCatalogue catalogue_;
    bool columns_mode_ = true;
    bool fill_combo_ = false;
    int role_ = -1;
};

}  // namespace trevik
