/*
 * Binds the three roles of a connection to the columns that an imported record names. Each
 * reference is resolved through a catalogue of all columns, and the numbers are read once after
 * the last role. An empty string means success, any other the problem.
 */
#include "trevik/connection_import.h"

#include "glemmar/import_objects.h"
#include "trevik/column_catalogue.h"
#include "trevik/data_connection.h"

namespace trevik {

std::string ImportConnection(DataConnection& connection, const glemmar::CImportConnection& record,
                             const ImportPosition& at, const TableDirectory& tables) {
    ColumnCatalogue catalogue;
    catalogue.FillColumns(tables, -1);
    const glemmar::CIntArr* flags[3] = {record.XBound.get(), record.YBound.get(), record.ZBound.get()};
    const glemmar::CCharArr* references[3] = {record.XColumn.get(), record.YColumn.get(), record.ZColumn.get()};
    for (int role = 0; role < 3; ++role) {
        if (flags[role] == nullptr || references[role] == nullptr) return "the record holds no column binding";
        if (flags[role]->GetVal(at.item, at.layer, at.graph, at.outer) == 0) {
            connection.Unbind(role);
            continue;
        }
        std::string reference = references[role]->GetVal(at.item, at.layer, at.graph, at.outer);
        // A reference into a table received under a new name goes there.
        if (const std::size_t cut = reference.find("::"); cut != std::string::npos)
            reference = tables.ReceivedAs(reference.substr(0, cut)) + reference.substr(cut);
        const CatalogueMatch match = catalogue.Find(reference);
        // The first failure ends the import, with the earlier roles already bound and the numbers
        // not yet read.
        if (match.column == nullptr) return match.problem;
        connection.Bind(role, match.table, match.column);
    }
    connection.GetData(true, true, true);
    connection.UpdateTreeItems(true, true, true);
    return {};
}

}  // namespace trevik
