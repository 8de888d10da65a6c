/*
 * Lists the columns or tables of a directory under their reference texts and resolves a reference
 * to one of them. A Fill method must run before Find and replaces the earlier list. The entries
 * point to the tables and columns themselves, so a list is usable only while those exist.
 */
#include "trevik/column_catalogue.h"

#include "lorvex/conversions.h"
#include "lorvex/text_split.h"
#include "trevik/data_table.h"

namespace trevik {

std::string LooseName(const std::string& text) {
    std::string loose = text;
    lorvex::ConvertToLowCase(loose);
    lorvex::RemoveBlanksAndContinuations(loose);
    return loose;
}

// Role -1 takes the columns of all roles. An entry reads table::column, the form in which Find
// expects a reference.
void ColumnCatalogue::FillColumns(const TableDirectory& tables, int role) {
    entries_.clear();
    for (int t = 1; t <= tables.TableCount(); ++t) {
        DataTable* table = tables.TableAt(t);
        for (int c = 1; c <= table->column_count(); ++c) {
            DataColumn& column = table->column(c);
            if (role != -1 && column.role() != role) continue;
            entries_.push_back({table, &column, tables.TableName(t) + "::" + column.name()});
        }
    }
}

void ColumnCatalogue::FillTables(const TableDirectory& tables) {
    entries_.clear();
    for (int t = 1; t <= tables.TableCount(); ++t) entries_.push_back({tables.TableAt(t), nullptr, tables.TableName(t)});
}

CatalogueMatch ColumnCatalogue::Find(const std::string& text) const {
    CatalogueMatch match;
    // Holds the place of the match counted from 1, so that 0 can mean none; entries_ is indexed
    // with one less.
    int exact = 0;
    for (std::size_t k = 0; k < entries_.size(); ++k)
        if (entries_[k].text == text) {
            if (exact == 0) exact = static_cast<int>(k) + 1;
            // Columns of one table that share a title are the first of them
            // (the Fermi-surface view sends one such "E(k)" per graph, all
            // alike); only a reference that reaches into two tables is
            // refused.
            else if (entries_[k].table == entries_[static_cast<std::size_t>(exact - 1)].table) continue;
            else {
                match.problem = "The reference " + text + " names more than one column.";
                return match;
            }
        }
    if (exact == 0) {
        // The loose comparison runs only without an exact match, so "T::E" is found at once even
        // if "t::e" exists. Two loose matches are refused even within one table.
        const std::string loose = LooseName(text);
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            if (LooseName(entries_[k].text) != loose) continue;
            if (exact != 0) {
                match.problem = "The reference " + text + " is ambiguous: " + entries_[static_cast<std::size_t>(exact - 1)].text +
                                " and " + entries_[k].text + " differ only in case or blanks.";
                return match;
            }
            exact = static_cast<int>(k) + 1;
        }
    }
    if (exact == 0) {
        match.problem = "The reference " + text + " names no column.";
        return match;
    }
    const CatalogueEntry& entry = entries_[static_cast<std::size_t>(exact - 1)];
    match.table = entry.table;
    // Null for a list made by FillTables, where a match names a table only.
    match.column = entry.column;
    match.entry = exact;
    return match;
}

}  // namespace trevik
