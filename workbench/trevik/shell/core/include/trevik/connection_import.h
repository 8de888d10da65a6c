#pragma once
// Binds a curve's or surface's data connection from the column references
// of a page or scene hand-over record: the argument, function and error-bar
// roles of the owner at its position in the record.

#include <string>

namespace glemmar {
class CImportConnection;
}

namespace trevik {

class DataConnection;
class TableDirectory;

struct ImportPosition {
    int item, layer, graph, outer;  // curve or item, layer, graph, page or scene
};

// Roles whose flag is 0 are unbound.  A reference that names no column, or
// more than one, stops the binding there (roles bound so far stay bound,
// the others keep what they had, no data is read) and the reason is
// returned; empty when every role was bound and its data read.
std::string ImportConnection(DataConnection& connection, const glemmar::CImportConnection& record,
                             const ImportPosition& at, const TableDirectory& tables);

}  // namespace trevik
