#pragma once
// Column references "table::column" resolved against the workbench's data
// tables.  A reference that names one column exactly wins (of columns of
// one table sharing a title, the first); otherwise the columns whose
// references are equal with case and blanks ignored are the candidates,
// and more than one of them makes the reference ambiguous: it is refused
// with the reason, never resolved to the first by chance.

#include <string>
#include <vector>

#include "trevik/data_connection.h"

namespace trevik {

class DataColumn;
class DataTable;

struct CatalogueEntry {
    DataTable* table = nullptr;
    DataColumn* column = nullptr;  // null in the tables list
    std::string text;              // "table::column", or the table's name
};

struct CatalogueMatch {
    DataTable* table = nullptr;
    DataColumn* column = nullptr;
    int entry = 0;        // 1-based, 0 for none
    std::string problem;  // why nothing matched, when it did not
};

class ColumnCatalogue {
public:
    // Every column of every table whose role is `role` (-1: every role), in
    // table order then column order.
    void FillColumns(const TableDirectory& tables, int role);
    // One entry per table.
    void FillTables(const TableDirectory& tables);

    const std::vector<CatalogueEntry>& entries() const noexcept { return entries_; }
    CatalogueMatch Find(const std::string& text) const;

private:
    std::vector<CatalogueEntry> entries_;
};

// Lower case, every blank, CR and LF removed: the loose form of a name.
std::string LooseName(const std::string& text);

}  // namespace trevik
